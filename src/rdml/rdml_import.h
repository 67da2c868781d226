#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/correction_model.h"
#include "rdml/rdml12_reader.h"

namespace velmora {

// Messages of an RDML import.
inline constexpr const char* kUnzipFailedMessage =
    "Unzipping RDML file failed. Maybe unzipping, rezipping and renaming from .zip to .rdml "
    "will help.";
inline constexpr const char* kAnnotationStructureMessage =
    "Sample annotation structure should be the same in RDML files. File not imported.";
inline constexpr const char* kImportFailedMessage = "Import RDML data failed";

// The warning that refuses a document whose version scan gave `version`; nothing for
// "1.0", "1.1", "1.2" and "1.3", the versions we read. Other texts (also "not found")
// are refused.
std::optional<std::string> version_refusal(const std::string& version);

// The warning that refuses a parsed document whose root element's own version attribute
// is not exactly one of the versions we read: the text scan reads only three characters
// ("1.20", "1.2.1" and "1.2x" pass it) and can be misled by a comment before the root.
std::optional<std::string> root_version_refusal(const RdmlDocument& document);

// When the import analyses amplification curves: for the runs and targets whose
// efficiency or thresholds the file lacks, for all, or never.
enum class CurveChoice { when_missing, always, never };

// What complete_rdml_values analysed and assumed, for the import message and the
// report's methods paragraph.
struct RdmlCompletion {
    CurveChoice choice = CurveChoice::when_missing;  // when curves were to be analysed
    int analysed_targets = 0;                        // runs x targets whose curves were analysed
    int analysed_reactions = 0;                      // rows whose curves were analysed
    int no_amplification = 0;       // analysed rows without amplification (N0 "-999")
    int below_threshold = 0;        // analysed rows that amplified but reached no threshold
    int without_curve = 0;          // rows of an analysed run and target that had no curve
    int assumed_efficiency = 0;     // runs x targets read with the efficiency given
    int assumed_threshold = 0;      // rows read with the threshold 1
    double efficiency = 2.0;        // the efficiency given
    bool asked_efficiency = false;  // some run and target needed it
    // The calls of the analysed rows, and how many counted for their target's mean
    // efficiency.
    int plateaus = 0;
    int baseline_errors = 0;
    int efficiency_outliers = 0;
    int counted_efficiencies = 0;
    // The analysed runs x targets that found a window of linearity, and the smallest and
    // largest of their bounds and thresholds in corrected fluorescence (not base-10
    // logarithms); meaningful when `windows` > 0.
    int windows = 0;
    double lower_low = 0.0, lower_high = 0.0;
    double upper_low = 0.0, upper_high = 0.0;
    double threshold_low = 0.0, threshold_high = 0.0;
};

// Adds the counts and ranges of `more` (a further file's import) to `total`; the choice,
// the efficiency given and whether it was asked are those of the latest file.
void add_completion(RdmlCompletion& total, const RdmlCompletion& more);

// Where complete_rdml_values keeps the analysed curves for the picture "Curves", and how
// it names the run of a file's run index.
struct CurveKeeping {
    std::vector<AnalysedCurves>* curves = nullptr;
    std::function<std::string(int run)> run_name;
};

// Whether a file lacks values that complete_rdml_values supplies with `choice`: a target
// efficiency or a reaction's threshold (quantFluor), or, with `always`, any curve at all.
bool needs_curves(const RdmlFileData& data, CurveChoice choice);

// Fills what the import reads and the file does not give. Per run and target whose rows
// have curves, when `choice` asks for it (`when_missing`: the target's efficiency or a
// row's quantFluor is missing), analyse_target gives the run's efficiency and standard
// error of the target, every row's threshold (quantFluor), Cq and calls; a
// row without a Cq there gets none, so N0 "-999". A run and target left without an
// efficiency gets `efficiency()` (asked once, only when needed) and standard error 0, a
// row without quantFluor the threshold 1.
// With `keep.curves` the curves of every analysed run and target are appended there, with
// their rows' names and their analysis.
RdmlCompletion complete_rdml_values(RdmlFileData& data, CurveChoice choice,
                                    const std::function<double()>& efficiency,
                                    const CurveKeeping& keep = {});

// The experiment name once a file of the experiments `ids` is read: `current`, whose
// names are separated by ";  ", followed by each id that is none of them yet, so files
// of one experiment give its name once. Empty ids are passed over.
std::string add_experiment_names(const std::string& current, const std::vector<std::string>& ids);

// The experiment ids of the file's runs, each once, in document order.
std::vector<std::string> experiment_ids(const RdmlFileData& data);

// The information message of a reading failure: "Import RDML data failed" and, on a
// second line, what was missing or malformed.
std::string import_failure_text(const std::string& detail);

// Whether every property of the file's first sample is one of `annotations` (the
// annotation list of the table being added to; case ignored).
bool annotation_structure_matches(const RdmlFileData& data,
                                  const std::vector<std::string>& annotations);

// Puts one file's values into the model's tables. `first`: the file starts a new data
// table; otherwise its reactions are appended. Each run of the file is a session of the
// column "Run", numbered on from `runcounter` (the runs read so far); the column is
// inserted at column 2 when a file is added to a table of one run, and stands from the
// start for a file of several runs, which also gets the column "Run ID" ("file:
// experiment/run"). Rows of analysed curves fill the columns "amplification",
// "plateau", "baseline error" and "efficiency outlier" ("1" or "0"). Builds the
// file's sample table (annotation values by property), keeps the sample type of every
// reaction, the threshold and baseline of analysed curves and the types of the targets
// in `model.rdml_details`, adds the file's new targets to
// `amplicon_table`, writes one row per reaction ("name", "ampliconID", "tissueID", the
// annotation columns, "Nq threshold", "Mean PCR E", "Cq" and "N0" = quantFluor /
// efficiency^cq when cq > 0, else "-999"), numbers the unique tissues of `annotations`
// into "tissueID" and `tissue_table`, and pools the target efficiencies over all
// files into SumEff, SumRes2, N, MeanEff and SEM. For the first file `annotations`
// becomes the first sample's property names. A reaction whose target is not declared in
// the file keeps "Mean PCR E" empty and "-999" in "N0"; one whose sample is not declared
// keeps its annotation cells empty. Numbers are written with `separator`.
// Throws RdmlError when the data table has lost the columns of an RDML import; the
// tables and `annotations` change only when the whole import succeeds.
void import_rdml_data(const RdmlFileData& data, bool first, int runcounter, char separator,
                      CorrectionModel& model, std::vector<std::string>& annotations);

}  // namespace velmora
