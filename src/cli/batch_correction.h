#pragma once

// The steps of a correction run without a window, shared by velmora-cli and the Python
// module: reading the input files into the data table, the definition from column names,
// the calculation with its messages recorded, and the JSON report. They link no Qt and no
// UNO (library velmora_batch).

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "cli/recording_ui.h"
#include "engine/correction_model.h"
#include "engine/factor_interval.h"
#include "plots/report_html.h"
#include "rdml/rdml_file_import.h"

namespace velmora {

// An input or output problem; velmora-cli's exit code 2 with this one-line message.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads every input file of `options` (CSV, .xlsx/.ods with --sheet and --range, or RDML)
// into the model's tables, each file a data set of its own; an office input is the
// caller's. Returns the experiment ids of RDML inputs; what their imports analysed or
// assumed goes to `notes` when given, and what their curve analyses found to `curves`
// (with the curves themselves when a picture or a report is asked for). Throws InputError.
std::vector<std::string> read_input_files(const CliOptions& options, CorrectionModel& model,
                                          std::ostream* notes = nullptr,
                                          RdmlCurveRecord* curves = nullptr);

// Sets the definition of the correction from the session, value, condition and --where
// column names of `options`, as the window's choices would; a session or condition column
// with decimal points is noted on `err`. Without a session (a single RDML input) the runs
// are the sessions, "Run", when the file has several. Throws InputError for an unknown or
// non-numeric column, or a single run without a session named.
void define_correction(const CliOptions& options, CorrectionModel& model, std::ostream& err);

// Refuses a calculation on more sessions than options.max_sessions allows.
void check_session_count(const CliOptions& options, const CorrectionModel& model);

// Reports on `err`, unless options.quiet, each warning of a definition that cannot give the
// true factors: a batch run cannot ask, so it goes on.
void warn_about_definition(const CliOptions& options, const CorrectionModel& model,
                           std::ostream& err);

// What a calculation ended with: its outcome and whether the correction was applied.
struct CorrectionRun {
    CalcOutcome outcome;
    bool ok = false;
};

// Calculates the defined correction and records its messages on `ui` in the order met;
// after a correction of RDML data (`rdml`) also the efficiency-corrected Cq. On success the
// factor table gets its labels.
CorrectionRun run_correction(CorrectionModel& model, RecordingUserInterface& ui, bool rdml);

// The report of a calculation as the JSON text written to --report, a line end added;
// `ok`: the correction was applied. The warning code adds 1 for zero values ignored and 2
// for empty sessions, also when the calculation stopped after meeting them.
std::string build_report(const CorrectionModel& model, const CalcOutcome& outcome, bool ok,
                         const std::vector<ShownMessage>& messages, bool all_ratios,
                         const FactorIntervals& intervals);

// What the HTML report tells beside the model: the inputs, the messages met, the
// program, the time of writing and, when RDML inputs had their curves analysed, how.
plots::ReportContext report_context(const CliOptions& options,
                                    const std::vector<ShownMessage>& messages,
                                    const RdmlCurveRecord* curves = nullptr);

// The CSV field delimiter that goes with a decimal separator: ';' beside ',', else ','.
char output_delimiter(char decimal_separator);

// Writes a text or a table as CSV to a file; InputError naming the file on failure.
void write_output(const std::string& path, std::string_view text);
void write_csv_output(const std::string& path, const DataTable& table, char delimiter);

}  // namespace velmora
