#pragma once

// A saved analysis (a ".velmora" file, JSON; docs/ANALYSIS.md): where the data came from
// and every choice made on them, never a result. Opening one reads the inputs again and
// calculates anew, so nothing in it can be stale. The window and velmora-cli share it.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// The version of the file's layout that this program writes; it reads this one and older.
inline constexpr int kAnalysisFormatVersion = 1;
// The file name's ending and the file dialog's filter.
inline constexpr const char* kAnalysisExtension = ".velmora";
inline constexpr const char* kAnalysisFilter = "Velmora analyses (*.velmora)|*.velmora";

// A file that is no analysis this program can read, or that cannot be written; the
// message names the file.
class AnalysisFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An input file by its path (absolute, as read) and the SHA-256 of its bytes then.
struct AnalysisInput {
    std::string path;
    std::string sha256;  // 64 lower-case hex digits; empty when the file could not be read
    bool operator==(const AnalysisInput&) const = default;
};

// One data set read into the table, in reading order.
struct AnalysisBlock {
    enum class Kind { workbook, rdml };
    Kind kind = Kind::workbook;
    // The file read: an RDML file, or the file a workbook was opened from; empty for a
    // document of a running office or a workbook never saved.
    std::string file;
    // Of a workbook block: the workbook's name as the spreadsheet shows it, the sheet, the
    // block ("B3:D40") and the missing-value code given for its empty cells.
    std::string book;
    std::string sheet;
    std::string range;
    std::string missing_code;
    // How it became sessions: the run number of its first session and the number of runs
    // it holds (a workbook block is one run of "RunFC", an RDML file one of "Run" per run).
    int first_run = 1;
    int runs = 1;
    bool operator==(const AnalysisBlock&) const = default;
};

// The cells of a block's range text such as "B3:D40" (column letters in any letter case),
// from 1; nothing for another text or a reversed range.
struct BlockCells {
    int first_col = 0, last_col = 0, first_row = 0, last_row = 0;
    bool operator==(const BlockCells&) const = default;
};
std::optional<BlockCells> parse_block_range(const std::string& text);

// A criterion of the selection: the variable's header, "=" or "<>", the value.
struct AnalysisCriterion {
    std::string variable;
    std::string op;
    std::string value;
    bool operator==(const AnalysisCriterion&) const = default;
};

// The definition of the correction by column headers.
struct AnalysisDefinition {
    std::string session;
    std::string value;
    std::vector<std::string> conditions;  // in the order chosen
    std::string missing_code = "-999";
    bool included_only = false;  // " apply factors to: " "included cases ONLY"
    bool operator==(const AnalysisDefinition&) const = default;
};

// A criterion line of the case export, by the texts of its cells.
struct AnalysisExportLine {
    std::string combination;  // empty on line 1
    std::string variable;
    std::string op;
    std::vector<std::string> values;
    bool operator==(const AnalysisExportLine&) const = default;
};

// The case export: its criteria ("export all" or lines), the variables exported and coded
// (headers), the sheets' base name and whether existing sheets are replaced.
struct AnalysisExport {
    bool export_all = false;
    std::vector<AnalysisExportLine> lines;
    std::vector<std::string> variables;
    std::vector<std::string> coded;
    std::string sheet_base;
    bool overwrite = false;
    bool operator==(const AnalysisExport&) const = default;
};

// The page "Save Results to RDML": the experiment's name, the chemistry, the RDML version
// ("1.1" or "1.2"), the headers chosen for the efficiency columns and the annotation
// columns.
struct AnalysisRdmlSettings {
    std::string experiment;
    std::string chemistry;
    std::string version = "1.2";
    std::string amplicon, indiv_eff, mean_eff, n0, n0_corrected;
    std::vector<std::string> annotations;
    bool operator==(const AnalysisRdmlSettings&) const = default;
};

struct SavedAnalysis {
    int format_version = kAnalysisFormatVersion;
    // The spreadsheet the blocks were read through: "builtin" or "calc".
    std::string spreadsheet = "builtin";
    std::vector<AnalysisInput> inputs;
    std::vector<AnalysisBlock> blocks;
    AnalysisDefinition definition;
    std::vector<AnalysisCriterion> selection;
    AnalysisExport export_settings;
    AnalysisRdmlSettings rdml;
    bool operator==(const SavedAnalysis&) const = default;
};

// The analysis as the JSON text of its file (two blanks of indent, a line end added).
std::string analysis_json(const SavedAnalysis& analysis);
// Reads the text of a file; `name` names it in the messages. Throws AnalysisFileError for
// text that is no JSON, a newer format version, or a member of the wrong kind.
SavedAnalysis parse_analysis(const std::string& text, const std::string& name);

// Writes the file under a temporary name beside it and renames it into place. Throws
// AnalysisFileError.
void write_analysis_file(const std::string& path, const SavedAnalysis& analysis);
// Reads and parses a file. Throws AnalysisFileError.
SavedAnalysis read_analysis_file(const std::string& path);

// What became of an input since the analysis was saved.
enum class InputState { same, changed, missing };
struct InputCheck {
    std::string path;
    InputState state = InputState::same;
};
// Hashes every input again; the same order as the analysis's inputs.
std::vector<InputCheck> check_inputs(const SavedAnalysis& analysis);
// The warning for an input that changed or is missing, naming the file; empty for one that
// is the same.
std::string input_warning(const InputCheck& check);

// The input entry of `path`: its absolute path and its checksum now.
AnalysisInput input_of(const std::string& path);

}  // namespace velmora
