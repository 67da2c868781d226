#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/correction_model.h"
#include "rdml/rdml12_reader.h"
#include "rdml/rdml_archive.h"
#include "rdml/rdml_import.h"

namespace velmora {

// How the import of one RDML file ended; each step names the first one that refused it.
enum class RdmlImportStatus {
    imported,
    not_extracted,       // the archive gave no document (see RdmlImportOutcome::extract)
    version_refused,     // a version other than 1.0 to 1.3; detail: the refusal text
    reading_failed,      // the reader failed; detail: what was missing or malformed
    annotations_differ,  // an added file's sample annotations differ from the table's
    import_failed,       // the values could not be put into the tables; detail: why
};

// The outcome of import_rdml_file().
struct RdmlImportOutcome {
    RdmlImportStatus status = RdmlImportStatus::imported;
    std::string detail;
    // not_extracted: how the extraction ended.
    ExtractResult extract;
    // The decimal separator found in the file ('.' before the scan).
    char separator = '.';
    // The file's experiment and dye, once it was read, and the ids of all its
    // experiments that hold runs, each once.
    std::string experimentid;
    std::string dyeid;
    std::vector<std::string> experimentids;
    // What was read, once it was read: the version, the runs, the rows (one per data
    // element of a reaction), the targets, whether the sample annotations were made
    // from the sample ids, and what the curve analysis and the assumptions supplied.
    std::string version;
    int runs = 0;
    int reactions = 0;
    int targets = 0;
    bool annotations_made = false;
    bool sample_types = false;
    RdmlCompletion completion;
    // With RdmlImportHooks::keep_curves, the curves of every analysed run and target.
    std::vector<AnalysedCurves> curves;

    bool ok() const { return status == RdmlImportStatus::imported; }
};

// What the curve analyses of the RDML files of one data table found, over all its files:
// the counts and ranges for the report's methods paragraph, and the curves kept for the
// picture "Curves".
struct RdmlCurveRecord {
    RdmlCompletion totals;
    std::vector<AnalysedCurves> curves;
    // Adds an import's completion and takes over its curves.
    void add(RdmlImportOutcome& outcome);
};

// What the window supplies to an import: the entry question and the progress window.
struct RdmlImportHooks {
    // Asks for the XML entry when an archive lacks "rdml_data.xml" and holds several;
    // empty: the first XML entry is taken.
    ChooseXmlEntry choose;
    // Called with the reader when its reading starts and whenever its bar moves. The
    // caller releases its progress window once the import returns.
    std::function<void(const TRDML12*)> progress;
    // When amplification curves are analysed.
    CurveChoice curves = CurveChoice::when_missing;
    // The efficiency for targets that have neither an efficiency nor curves, asked only
    // when one is needed; unset: 2.
    std::function<double()> efficiency;
    // Keeps the analysed curves in the outcome, for the picture "Curves"; without it the
    // points are dropped once analysed.
    bool keep_curves = false;
};

// Imports one RDML file into the model's tables: inflates the document into memory
// (extract_rdml_document), scans its version and decimal separator, refuses a version
// other than 1.0 to 1.3 (by the scan, and by the root element's own version attribute
// once parsed), reads it (under the file's separator, restored afterwards; the curves
// only when `hooks.curves` needs them), refuses a file without reactions, completes the
// values it lacks (complete_rdml_values), checks that an added file (`first` false) has
// the annotation structure of `annotations`, and imports it with
// import_rdml_data(`first`, `runcounter`, `table_separator`); `runcounter` is the number
// of runs read so far, and grows by `outcome.runs`. The tables and `annotations` change
// only when the outcome is `imported`.
RdmlImportOutcome import_rdml_file(const std::string& path, bool first, int runcounter,
                                   char table_separator, CorrectionModel& model,
                                   std::vector<std::string>& annotations,
                                   const RdmlImportHooks& hooks = {});

}  // namespace velmora
