#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/data_table.h"
#include "engine/rdml_details.h"
#include "rdml/xml_stream.h"

namespace velmora {

// Identifiers that every written RDML document carries.
inline constexpr const char* kRdmlDocumentationId = "RDML created by Velmora";
inline constexpr const char* kRdmlDocumentationPrefix = "Output Velmora (2020.0): ";
inline constexpr const char* kRdmlCombinedRunId = "Velmora Combined Runs";

// The two date texts of a written document.
struct RdmlTimestamp {
    std::string date_time;  // yyyy-mm-ddThh:mm:ss, for dateMade and runDate
    std::string date;       // yyyy-mm-dd, for the documentation text
};

RdmlTimestamp rdml_timestamp(const std::tm& local);
// The current local date and time.
RdmlTimestamp current_rdml_timestamp();

// What the writers read from the main window.
struct RdmlOutputInput {
    std::string chemistry;   // dye id and every target's dyeId
    std::string experiment;  // experiment id
    const DataTable& data_table;
    const DataTable& amplicon_table;
    const DataTable& tissue_table;
    std::string amplicon_header;  // header of the data table's amplicon column
    RdmlTimestamp timestamp;
    // The process-wide separator of the number texts in the tables, '.' or ','.
    char separator = '.';
    // Called after each reaction written with its number and the number of reactions.
    std::function<void(int, int)> on_progress;
    // What RDML inputs told of their targets and reactions; nullptr for other data.
    const RdmlInputDetails* details = nullptr;
};

// A number cell of the tables: written with `separator`, or with the other one (the
// tables may hold texts of an import that used the file's separator). Throws
// ConversionError naming the text when it is neither.
double rdml_cell_number(std::string_view text, char separator);

// Packs the document text into the .rdml archive `rdml_file`: a new archive, or the
// document entry replaced in an existing one. An existing file that is not a ZIP archive is
// replaced by a new archive only when `replace_confirmed` (the user said yes to replacing
// it); otherwise RdmlError says so and the file stays. The old file stays intact whenever
// writing fails. Throws RdmlError.
void write_rdml_file(std::string_view document, const std::string& rdml_file,
                     bool replace_confirmed);

// Saves one version's document: the table's numbers are read with the decimal separator
// in force before the save, the document text is made by `build` and written
// (write_rdml_file) under ".", and the separator is restored on every path.
void save_rdml_document(RdmlOutputInput input,
                        const std::function<std::string(const RdmlOutputInput&)>& build,
                        const std::string& rdml_file, bool replace_confirmed);

// Building blocks of both writers, in the element order of the document, written to an
// XmlStream as the document is made.

// The target id of each amplicon by lower-cased name: the amplicon table's spelling, else
// the spelling of the first reaction that names it.
// Each id is kept as written in its target's element (XmlValue), so that a reaction
// repeats it without escaping it again.
using RdmlTargetIds = std::unordered_map<std::string, XmlValue>;

// The XML declaration and the root element of `version` (left open) with dateMade, the
// documentation and the dye.
void write_rdml_start(XmlStream& xml, const char* version, const RdmlOutputInput& input);
// The sample type of every tissue, by tissue number (place 0 unused): the type that every
// reaction of the tissue has in the RDML inputs, when it is one the written versions know;
// "unkn" otherwise and for other data.
std::vector<std::string> rdml_tissue_types(const RdmlOutputInput& input, int tissues);

// One target per amplicon row: id, type (the inputs' type where they agree on "ref" or
// "toi", else "toi"), amplificationEfficiency, with `with_se`
// amplificationEfficiencySE, and dyeId. Amplicons of reactions that the table lacks (all
// their reactions were left out of the efficiencies) follow as targets without
// efficiency, so that every reaction names a declared target. Returns the ids of all.
RdmlTargetIds write_rdml_targets(XmlStream& xml, const RdmlOutputInput& input, bool with_se);
// The experiment, its run with pcrFormat and runDate, and one reaction per data row:
// id = row number, sample id = `sample_ids[tissue number]` (written by the caller's sample
// elements) (the tissueID cell's number,
// see rdml_tissue_number), one data element with tar (the amplicon's id of `targets`), cq
// (CqCorr; -1 followed by excl "excluded" when below 0) and quantFluor 1.
// A reaction whose threshold and baseline came from the curve analysis keeps them:
// bgFluor (and, with `with_slope`, bgFluorSlp when the baseline drifts) and quantFluor
// the analysis's threshold, with cq the cycles in which its corrected N0 grows to that
// threshold at the amplicon's efficiency, CqCorr + log(threshold) / log(Overall_Eff)
// (an excluded reaction keeps cq -1). Then closes the run, the experiment and the root.
// The reactions are formatted in slices on the engine's threads and joined in order, so
// the text never depends on the thread count; on_progress is called on the calling
// thread for every reaction in order. Throws, for the first faulty reaction, RdmlError
// when the amplicon, "CqCorr" or "tissueID" column is missing and ConversionError when a
// CqCorr holds no number.
void write_rdml_run(XmlStream& xml, const RdmlOutputInput& input,
                    const std::vector<XmlValue>& sample_ids, const RdmlTargetIds& targets,
                    bool with_slope);

// The tissue number a reaction's "tissueID" cell holds, 1 ... `tissues`; throws
// ConversionError when it is no integer and RdmlError when it names no tissue row.
int rdml_tissue_number(const std::string& text, int tissues, int row);

// Whether `path` exists and is no ZIP archive, so packing would have to replace it.
bool exists_as_non_archive(const std::string& path);

}  // namespace velmora
