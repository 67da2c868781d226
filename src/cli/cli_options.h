#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/correction_model.h"
#include "engine/session_sort.h"
#include "rdml/rdml_import.h"
#include "spreadsheet/sheet_value.h"

namespace velmora {

// A command line that cannot be run; the message is one line for standard error.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class CliCommand { correct, table, export_cases };

// One --where criterion: the cell of `column` equals or differs from `value`.
struct WhereOption {
    std::string column;
    CriterionOp op = CriterionOp::equal;
    std::string value;
};

// Where one input's block lies and the code its empty cells get (from a saved analysis).
struct InputPlace {
    std::optional<std::string> sheet;
    std::optional<CellRange> range;
    std::string missing = "-999";
};

// The parsed command line of velmora-cli.
struct CliOptions {
    CliCommand command = CliCommand::correct;
    bool help = false;     // --help: the help of the command instead of running it
    bool version = false;  // --version: the program's name and version
    // --csv-text-guard: texts a spreadsheet would run as formulas get a leading apostrophe.
    bool csv_text_guard = false;
    // The engine's threads (--threads); 0: its default.
    int threads = 0;
    std::vector<std::string> inputs;
    // --analysis: the saved analysis that gave the inputs and the definition; the place of
    // every input's block (read as a workbook, CSV files too) and the inputs that changed
    // since it was saved.
    std::optional<std::string> analysis;
    std::vector<InputPlace> input_places;
    std::vector<std::string> analysis_warnings;
    std::optional<std::string> session;
    std::optional<std::string> value;
    std::vector<std::string> conditions;  // in the order given
    std::vector<WhereOption> where;       // in the order given
    std::string missing = "-999";
    ApplyTo applytoall = ApplyTo::all_valid_cases;
    char decimal_separator = '.';
    std::optional<std::string> output;
    std::optional<std::string> report;
    std::optional<std::string> report_html;  // the HTML report
    std::optional<std::string> report_pdf;   // the report as a PDF
    std::optional<std::string> plots;        // folder of the pictures
    std::optional<std::string> sheet;        // of every workbook input
    std::optional<CellRange> range;          // of every workbook input
    bool rdml = false;                       // the inputs are RDML files
    // When RDML inputs have their amplification curves analysed (--curves), and the
    // efficiency of targets without efficiency or curves (--efficiency).
    CurveChoice curves = CurveChoice::when_missing;
    double efficiency = 2.0;
    bool restore_order = false;  // case order restored in an .xlsx output
    // The most sessions a calculation runs on (--max-sessions); more are refused, since
    // thousands of sessions mean a wrong session column as a rule.
    int max_sessions = kManySessions;
    // The report holds the ratio table whatever the number of sessions (--report-ratios);
    // otherwise only up to kReportRatiosLimit sessions.
    bool report_ratios = false;
    // The data come from a running office (pipe name or port) instead of files: the
    // block --range (else the used range) of the sheet --sheet of the document --book
    // (else the active ones), or of the file --open, which the office opens first.
    std::optional<std::string> office;
    std::optional<std::string> book;
    std::optional<std::string> open;
    // The corrected data go into a new sheet of that office document.
    bool output_office = false;
    // The summary of a successful run and the warnings about the definition (targets
    // pooled, cycle numbers) are not printed (-q, --quiet).
    bool quiet = false;

    // With --output FILE.rdml: the RDML version ("1.2" or "1.1"), the experiment id
    // (default with RDML inputs: their experiment ids), the monitoring chemistry, the
    // tissue columns and the headers of the five efficiency column roles of workbook
    // and CSV inputs (empty: found automatically).
    std::string rdml_version = "1.2";
    std::optional<std::string> experiment;
    std::optional<std::string> chemistry;  // unset: the RDML inputs' dye, else "Unknown"
    std::vector<std::string> tissues;
    std::optional<std::string> amplicon, mean_eff, indiv_eff, n0, n0_corrected;

    // Of 'export': the criteria file, the exported and the coded columns, the base name of
    // the sheets.
    std::string criteria;
    std::vector<std::string> variables;
    std::vector<std::string> code;
    std::optional<std::string> sheet_base;
};

// Up to this many sessions the report holds the ratio table unasked.
inline constexpr int kReportRatiosLimit = 400;

// Splits 'COL=TEXT' or 'COL<>TEXT' at the first operator; column and text are trimmed.
WhereOption parse_where(const std::string& text);

// Parses a block range such as 'A1:H200' (column letters in any letter case). Throws
// UsageError for another form, a cell outside the sheet or a reversed range.
CellRange parse_range(const std::string& text);

// Refuses a value column that is the session column and a condition that is the session
// or the value column (names trimmed, letter case ignored). Throws UsageError.
void check_correction_columns(const CliOptions& options);

// Parses the arguments after the program name: the command, then its options and inputs
// as the option table describes them. With --help or --version nothing else is checked.
// Throws UsageError.
CliOptions parse_cli_options(const std::vector<std::string>& args);

}  // namespace velmora
