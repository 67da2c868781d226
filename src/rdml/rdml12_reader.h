#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "rdml/rdml_document.h"
#include "rdmlprep/curve_analysis.h"

namespace velmora {

// One annotation of a sample: property name and value, as written in the file.
struct RdmlAnnotation {
    std::string property;
    std::string value;
};

// A sample with exactly `RdmlFileData::annotationcount` annotations, and its type as the
// file gives it ("unkn" when it gives none, as the schemas say).
struct RdmlSample {
    std::string id;
    std::vector<RdmlAnnotation> annotations;
    std::string type = "unkn";
};

// One run of a file: the ids of its experiment and of itself, and its date.
struct RdmlRun {
    std::string experimentid;
    std::string runid;
    std::string rundate;
};

// What the curve analysis called for one row of an analysed run and target.
struct RdmlCurveCalls {
    bool analysed = false;
    bool amplification = false;
    bool plateau = false;
    bool baseline_error = false;
    bool efficiency_outlier = false;
    // The background line subtracted: level at cycle 0 and drift per cycle.
    double baseline_level = 0.0;
    double baseline_drift = 0.0;
};

// The values read from one RDML file (versions 1.0 to 1.3). Numbers are read in double
// precision; a value the file does not give is NaN (absent_value).
// The per-row arrays have n+1 places; place 0 is not used, row i is at i. A row is one
// data element of a reaction (one target of a well), of any run of any experiment.
struct RdmlFileData {
    std::string source;        // the file's name, for the column "Run ID"; may be empty
    std::string version;       // the root element's version attribute
    std::string experimentid;  // id of the first experiment
    std::string runid;         // id and date of its first run (not used further)
    std::string rundate;
    std::string dyeid;  // id of the first dye (RDML 1.0: of the first target's dye)

    // Every run of every experiment, in document order.
    std::vector<RdmlRun> runs;

    // Targets in document order, index t = 0 ... T-1; an efficiency or standard error
    // the file does not give is NaN.
    std::vector<std::string> targetids;
    std::vector<double> targeteffs;
    std::vector<double> targeteffses;
    // The type of each target ("ref", "toi"); empty when the file gives none.
    std::vector<std::string> targettypes;

    // Samples in document order; A, the largest annotation count, at least 1. When no
    // sample carries an annotation, each gets its id as the annotation "sample" and, when
    // any sample gives a type, its type as "sample type" (annotations_made).
    std::vector<RdmlSample> samples;
    size_t annotationcount = 1;
    bool annotations_made = false;

    // Rows i = 1 ... n.
    int reactioncount = 0;
    std::vector<std::string> reactsamples;
    std::vector<std::string> reacttargets;
    std::vector<double> reactnq;  // quantFluor, NaN when absent
    std::vector<double> reactcq;  // cq, NaN when absent
    std::vector<std::string> reactnames;
    // The run of each row, as an index into `runs`.
    std::vector<int> reactruns;
    // The amplification curve of each row (cycles and fluorescence of its adp points);
    // read only when the reading asks for curves.
    std::vector<ReactionCurve> reactcurves;
    // The calls of the curve analysis.
    std::vector<RdmlCurveCalls> reactcalls;

    // Efficiency and its standard error per run and target, [run][target]: filled where
    // the curve analysis found them; NaN elsewhere, where the target's own values hold.
    std::vector<std::vector<double>> runtargeteffs;
    std::vector<std::vector<double>> runtargetses;
};

// The number that stands for a value the file does not give.
inline constexpr double absent_value = std::numeric_limits<double>::quiet_NaN();

// Sizes the per-row arrays to n+1 places and records n.
void setarraylengths(RdmlFileData& data, int n);

// One run and its reactions, as the reader walks them.
struct RdmlRunReactions {
    RdmlElement experiment;
    RdmlElement run;
    RdmlList reactions;
};

// The reader of RDML files of versions 1.0 to 1.3, with the state of its progress window
// "Preparing RDML 1.2": a bar from 0 to n advanced once per reaction read. The document
// is parsed once by readRDMLlengths and reused by readRDMLdata for the same file.
// Every reading failure throws RdmlError saying which element of which sample, target
// or reaction is missing or malformed; values a file may lack (efficiencies, cq,
// quantFluor, annotations, dyes) are left absent for the import to complete.
class TRDML12 {
  public:
    static constexpr const char* caption = "Preparing RDML 1.2";

    // Loads the document and returns n, the number of reactions of all its runs; sets
    // the bar's range to 0 ... n.
    int readRDMLlengths(const std::string& xml_file);
    // The same on a document already in memory, which read_document then reads.
    int readRDMLlengths(const RdmlDocument& document);
    // Reads all values of the document, numbers written with `separator`.
    RdmlFileData readRDMLdata(const std::string& xml_file, char separator);

    // The same on a document in memory. count_reactions keeps the reactions it found, so
    // that the next read_document of the same document, unchanged in between, does not
    // walk the lists again; reaction_count keeps nothing.
    static int reaction_count(const RdmlDocument& document);
    int count_reactions(const RdmlDocument& document);
    RdmlFileData read_document(const RdmlDocument& document, char separator);

    // Whether read_document also reads the amplification curves (the adp points), which
    // only the curve analysis needs and which make up most of a large file.
    bool read_curves = false;

    int progress_max() const { return progress_max_; }
    int progress_position() const { return progress_position_; }
    // Called whenever the bar changes, so that the window can repaint it.
    std::function<void()> on_progress;

  private:
    void set_progress(int position);

    std::optional<RdmlDocument> document_;
    std::string document_file_;
    // The runs found by count_reactions and the serial of their document, until
    // read_document takes them.
    std::optional<std::vector<RdmlRunReactions>> reactions_;
    std::uint64_t reactions_document_ = 0;
    int progress_max_ = 0;
    int progress_position_ = 0;
};

}  // namespace velmora
