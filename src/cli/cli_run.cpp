#include "cli/cli_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>

#include "cli/cli_options.h"
#include "cli/csv_guard.h"
#include "cli/export_command.h"
#include "cli/file_checks.h"
#include "cli/help_pages.h"
#include "cli/json_text.h"
#include "cli/module_loader.h"
#include "cli/rdml_input.h"
#include "cli/rdml_output.h"
#include "cli/recording_ui.h"
#include "cli/workbook_input.h"
#include "cli/workbook_output.h"
#include "engine/block_import.h"
#include "engine/correction_model.h"
#include "engine/csv_io.h"
#include "engine/factor_interval.h"
#include "engine/number_text.h"
#include "engine/parallel.h"
#include "engine/session_sort.h"
#include "engine/text_util.h"
#include "engine/xml_text.h"
#include "messages/calculation_messages.h"
#include "rdmlprep/cq_correction.h"
#include "spreadsheet/corrected_block.h"
#include "spreadsheet/sheet_value.h"
#include "version.h"

namespace velmora {
namespace {

// A message of several lines as one line for standard error.
std::string one_line(std::string text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        text.replace(at, 1, ". ");
    }
    return text;
}

// The block of one input: the columns of a CSV file, or the block of a workbook file.
struct InputBlock {
    ColumnBlock columns;  // a CSV file
    TextBlock rows;       // a workbook file
    bool empty = true;    // no row at all
    size_t width = 0;     // fields of the header row
};

InputBlock read_input_block(const CliOptions& options, const std::string& path, bool workbook) {
    InputBlock block;
    try {
        if (workbook) {
            block.rows = read_workbook_block(path, options.sheet, options.range);
            block.empty = block.rows.empty();
            block.width = block.empty ? 0 : block.rows[0].size();
            return block;
        }
        CsvColumns csv = read_csv_columns(path);
        // A row may end in empty fields (spreadsheet exports pad rows), but a filled
        // cell without a header would be lost.
        if (csv.overlong_row > 0) {
            throw InputError(path + ": case row " + std::to_string(csv.overlong_row) + " has " +
                             std::to_string(csv.overlong_fields) + " fields, the header row " +
                             std::to_string(csv.columns.size()));
        }
        block.columns = std::move(csv.columns);
        block.empty = block.columns.empty();
        block.width = block.columns.size();
        return block;
    } catch (const CsvError& e) {
        throw InputError(e.what());
    } catch (const SpreadsheetError& e) {
        throw InputError(e.what());
    }
}

// Reads every input file into the model's tables, each file a data set of its own.
// Returns the experiment ids of RDML inputs; what their imports analysed or assumed goes
// to `notes` when given.
std::vector<std::string> read_inputs(const CliOptions& options, CorrectionModel& model,
                                     std::ostream* notes = nullptr) {
    std::vector<bool> workbook;
    if (!options.rdml) {
        for (const auto& path : options.inputs) workbook.push_back(is_workbook_input(path));
    }
    if ((options.sheet || options.range) && !options.office &&
        std::find(workbook.begin(), workbook.end(), true) == workbook.end()) {
        throw InputError(std::string(options.sheet ? "--sheet" : "--range") +
                         " applies to .xlsx and .ods inputs only, and none is given");
    }
    if (options.rdml) {
        try {
            return read_rdml_inputs(options.inputs, model, options.decimal_separator,
                                    {options.curves, options.efficiency}, notes);
        } catch (const RdmlInputError& e) {
            throw InputError(e.what());
        }
    }

    DataTable& table = model.data_table;
    BlockReadState state;
    if (options.office) {
        try {
            const OfficeModule& office = office_module("--office");
            add_block(
                table, state,
                office.read_block(*options.office, options.book, options.sheet, *options.range),
                options.missing);
        } catch (const SpreadsheetError& e) {
            throw InputError(one_line(e.what()));
        } catch (const BlockImportError& e) {
            throw InputError("--office: " + std::string(e.what()));
        }
        return {};
    }
    size_t first_columns = 0;
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        const std::string& path = options.inputs[i];
        InputBlock block = read_input_block(options, path, workbook[i]);
        if (!block.empty) {
            // Appended files must have the same headers as the first, not only a prefix;
            // the header checks of the block still come first.
            if (state.firstexcelread) {
                first_columns = block.width;
            } else if (block.width != first_columns) {
                std::vector<std::string> headers;
                if (workbook[i]) {
                    headers = block.rows[0];
                } else {
                    for (const auto& column : block.columns) headers.emplace_back(column[0]);
                }
                try {
                    check_block_headers(headers);
                } catch (const BlockImportError& e) {
                    throw InputError(path + ": " + e.what());
                }
                throw InputError(path + ": " + kStructureDiffers);
            }
        }
        try {
            if (workbook[i]) {
                add_block(table, state, block.rows, options.missing);
            } else {
                add_block(table, state, std::move(block.columns), options.missing);
            }
        } catch (const BlockImportError& e) {
            throw InputError(path + ": " + e.what());
        }
    }
    return {};
}

// Column of a header named on the command line: trimmed, letter case ignored, first match
// from column 2.
int column_of(const DataTable& table, const std::string& name) {
    const int column = table.find_header(trim(name), 2);
    if (column < 2) throw InputError("unknown column '" + name + "'");
    return column;
}

// A session or condition column with decimal points is taken as the user named it.
void note_discreteness(const DataTable& table, int column, std::ostream& err) {
    if (!is_discrete(table, column)) {
        err << "note: column '" << table.header(column)
            << "': Values contain (decimal) points; it is used as given\n";
    }
}

// Sets the definition of the correction as the window's choices would.
void define_correction(const CliOptions& options, CorrectionModel& model, std::ostream& err) {
    DataTable& table = model.data_table;
    model.sessioncolumn = column_of(table, *options.session);
    note_discreteness(table, model.sessioncolumn, err);
    model.valuecolumn = column_of(table, *options.value);
    if (!is_numeric(table, model.valuecolumn)) {
        throw InputError("illegal character found: value variable must be numeric (column '" +
                         std::string(table.header(model.valuecolumn)) + "')");
    }
    for (const auto& name : options.conditions) {
        const int column = column_of(table, name);
        note_discreteness(table, column, err);
        model.chosen_conditions.emplace_back(table.header(column));
        model.conditioncolumn = column;
    }
    model.combinedcondition = model.chosen_conditions.size() > 1;
    model.rebuildcombined = true;
    for (const auto& where : options.where) {
        model.add_criterion(column_of(table, where.column), where.op, where.value,
                            CriterionOrigin::user);
    }
    model.applytoall = options.applytoall;
    model.splitneeded = true;
}

// A count cell of the session table; 0 while it is not filled.
int count_of(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// [low, high] of a session's interval, an end null without bounds; null without a factor.
void write_interval(JsonText& out, const FactorIntervals& intervals, int session, bool has_factor) {
    if (!has_factor || session >= static_cast<int>(intervals.sessions.size())) return out.null();
    const SessionInterval& iv = intervals.sessions[session];
    out.begin_array();
    if (iv.bounded) {
        out.number(iv.low);
        out.number(iv.high);
    } else {
        out.null();
        out.null();
    }
    out.end_array();
}

// The ratio table as rows of numbers (null where the calculation failed), the rows made
// on several threads when the table is large.
void write_ratios(JsonText& out, const RatioMatrix& ratios, int n, bool ok) {
    std::vector<std::string> rows(static_cast<size_t>(n));
    // The rows lie two levels deep: in the report and in its "ratios" array. Slices of at
    // least about 10,000 numbers.
    for_slices(n, 1 + 10000 / std::max(n, 1), [&](long begin, long end) {
        for (long x = begin; x < end; ++x) {
            JsonText row(2);
            row.begin_array();
            for (int y = 0; y < n; ++y) ok ? row.number(ratios.at(x, y)) : row.null();
            row.end_array();
            rows[static_cast<size_t>(x)] = row.take();
        }
    });
    for (std::string& row : rows) {
        out.raw(row);
        std::string().swap(row);
    }
}

// The report of a calculation as the JSON text written to --report, a line end added;
// `ok`: the correction was applied. The warning code adds 1 for zero values ignored and 2
// for empty sessions, also when the calculation stopped after meeting them.
std::string build_report(const CorrectionModel& model, const CalcOutcome& outcome, bool ok,
                         const std::vector<ShownMessage>& messages, bool all_ratios,
                         const FactorIntervals& intervals) {
    JsonText out;
    // JSON holds UTF-8 only: a text in another code page keeps its bytes as Latin-1.
    const auto text = [&out](std::string_view cell) { out.text(as_utf8(cell)); };
    out.begin_object();
    out.key("status");
    out.text(ok ? "ok" : "failed");
    int warningcode = 0;
    if (outcome.has(CalcWarning::zero_values_ignored)) warningcode |= 1;
    if (outcome.has(CalcWarning::empty_sessions)) warningcode |= 2;
    out.key("warningcode");
    out.integer(warningcode);
    out.key("messages");
    out.begin_array();
    for (const auto& m : messages) {
        out.begin_object();
        out.key("title");
        text(m.title);
        out.key("text");
        text(m.text);
        out.end_object();
    }
    out.end_array();

    const int n = model.session_count();
    out.key("sessions");
    out.begin_array();
    for (int s = 1; s <= n; ++s) {
        const bool empty =
            s < static_cast<int>(model.session_is_empty.size()) && model.session_is_empty[s];
        const bool has_factor = ok && !empty;
        out.begin_object();
        out.key("session");
        text(model.session_table.cell(0, s));
        out.key("nrvalues");
        out.integer(count_of(model.session_table.cell(1, s)));
        out.key("nrvalid");
        out.integer(count_of(model.session_table.cell(2, s)));
        out.key("factor");
        has_factor ? out.number(model.factor_values[s]) : out.null();
        out.key("empty");
        out.boolean(empty);
        out.key("interval");
        write_interval(out, intervals, s - 1, has_factor);
        out.key("unconnected");
        if (has_factor && s <= static_cast<int>(intervals.sessions.size())) {
            out.integer(intervals.sessions[s - 1].unconnected);
        } else {
            out.null();
        }
        out.end_object();
    }
    out.end_array();
    out.key("product");
    ok ? out.number(model.product) : out.null();
    out.key("intervalnote");
    text(intervals.note);
    out.key("ratios");
    out.begin_array();
    const bool substitution_failed = outcome.failure == CalcFailure::substitution_failed;
    // The table has n * n cells: beyond a few hundred sessions only when asked for.
    if ((ok || substitution_failed) && (n <= kReportRatiosLimit || all_ratios)) {
        write_ratios(out, model.ratios, n, ok);
    }
    out.end_array();
    out.key("history");
    out.begin_array();
    for (int r = 1; r + 1 < model.history_table.row_count(); ++r) {
        out.begin_array();
        for (int c = 0; c < 8; ++c) text(model.history_table.cell(c, r));
        out.end_array();
    }
    out.end_array();
    // A result table's rows below its header row, as arrays of its texts.
    const auto rows_of = [&](const char* name, const DataTable& table) {
        out.key(name);
        out.begin_array();
        for (int r = 1; r < table.row_count(); ++r) {
            out.begin_array();
            for (int c = 0; c < table.col_count(); ++c) text(table.cell(c, r));
            out.end_array();
        }
        out.end_array();
    };
    rows_of("amplicons", model.amplicon_table);
    rows_of("tissues", model.tissue_table);
    out.end_object();
    std::string report = out.take();
    report += '\n';
    return report;
}

// The inputs of a command as check_outputs names them.
std::vector<NamedFile> named_inputs(const CliOptions& options) {
    std::vector<NamedFile> inputs;
    for (const std::string& input : options.inputs) inputs.push_back({"the input file", input});
    return inputs;
}

// The outputs named on the command line; the files of --plots are known after drawing.
std::vector<NamedFile> named_outputs(const CliOptions& options) {
    std::vector<NamedFile> outputs;
    if (options.output) outputs.push_back({"--output", *options.output});
    if (options.report) outputs.push_back({"--report", *options.report});
    if (options.report_html) outputs.push_back({"--report-html", *options.report_html});
    if (options.report_pdf) outputs.push_back({"--report-pdf", *options.report_pdf});
    return outputs;
}

std::vector<std::string> named_paths(const std::vector<NamedFile>& files) {
    std::vector<std::string> paths;
    for (const NamedFile& file : files) paths.push_back(file.path);
    return paths;
}

// Refuses, before anything is read, an input that is no regular file and an output that
// would overwrite an input or another output.
void check_files(const CliOptions& options) {
    for (const std::string& input : options.inputs) check_readable_file("cannot read", input);
    check_outputs(named_inputs(options), named_outputs(options));
}

// Whether session s (from 1) is empty; an empty session has no factor.
bool empty_session(const CorrectionModel& model, int s) {
    return s < static_cast<int>(model.session_is_empty.size()) && model.session_is_empty[s];
}

// The session texts of `sessions` (from 1) joined by ", ", the first kNamed of them.
std::string session_names(const CorrectionModel& model, const std::vector<int>& sessions) {
    constexpr size_t kNamed = 20;
    std::string names;
    for (size_t i = 0; i < sessions.size() && i < kNamed; ++i) {
        names += (i > 0 ? ", " : "") + as_utf8(model.session_table.cell(0, sessions[i]));
    }
    if (sessions.size() > kNamed)
        names += " and " + std::to_string(sessions.size() - kNamed) + " more";
    return names;
}

// After a failed substitution: the sessions outside the largest group of sessions that
// are linked by ratios (a missing one is below 0), directly or through others; when all
// are linked (the substitution looks only so far), the sessions that lack a ratio to
// another one.
std::vector<int> unconnected_sessions(const CorrectionModel& model) {
    const int n = model.ratios.size();
    std::vector<int> group(static_cast<size_t>(n), -1);
    std::vector<int> sizes;
    for (int first = 0; first < n; ++first) {
        if (group[first] >= 0 || empty_session(model, first + 1)) continue;
        const int g = static_cast<int>(sizes.size());
        sizes.push_back(1);
        group[first] = g;
        std::vector<int> open{first};
        while (!open.empty()) {
            const int s = open.back();
            open.pop_back();
            for (int t = 0; t < n; ++t) {
                if (group[t] >= 0 || empty_session(model, t + 1) || model.ratios.at(s, t) <= 0.0)
                    continue;
                group[t] = g;
                ++sizes[g];
                open.push_back(t);
            }
        }
    }
    std::vector<int> outside;
    if (sizes.empty()) return outside;
    const int largest =
        static_cast<int>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    for (int s = 0; s < n; ++s) {
        if (group[s] < 0) continue;
        bool lacking = false;
        for (int t = 0; t < n && sizes.size() == 1 && !lacking; ++t)
            lacking = group[t] >= 0 && model.ratios.at(s, t) <= 0.0;
        if (sizes.size() > 1 ? group[s] != largest : lacking) outside.push_back(s + 1);
    }
    return outside;
}

// The outcome's messages as the window shows them, except those that point at the
// window: the ratio table's tab and a session without its row.
void show_outcome_on_command_line(RecordingUserInterface& ui, const CorrectionModel& model,
                                  const CalcOutcome& outcome) {
    CalcOutcome shown = outcome;
    const bool own = outcome.failure == CalcFailure::invalid_values ||
                     outcome.failure == CalcFailure::substitution_failed;
    if (own) shown.failure = CalcFailure::none;
    bool emptywarned = false;
    show_calculation_outcome(ui, model, shown, emptywarned);
    if (outcome.failure == CalcFailure::invalid_values) {
        const DataTable& table = model.data_table;
        std::string where = "session " + outcome.detail;
        for (int r = 1; r < table.row_count(); ++r) {
            const std::string_view value = table.cell(model.valuecolumn, r);
            if (table.cell(model.sessioncolumn, r) == outcome.detail && !value.empty() &&
                value[0] == '-' && value != model.missing_code) {
                where += ", case " + std::string(table.cell(0, r));
                break;
            }
        }
        ui.record("INVALID VALUES IN DATA FILE", "Please remove negative values in column " +
                                                     std::string(table.header(model.valuecolumn)) +
                                                     " (" + where + "). CALCULATIONS STOPPED");
    } else if (outcome.failure == CalcFailure::substitution_failed) {
        ui.record("substitution failed",
                  "In the calculation of the session factors it was not possible to determine "
                  "a between-session ratio for each pair of sessions. These sessions share no "
                  "condition with the others, directly or through third sessions: " +
                      session_names(model, unconnected_sessions(model)) +
                      ". Please add observations that link them.");
    }
}

// Refuses a calculation on more sessions than --max-sessions allows.
void check_session_count(const CliOptions& options, const CorrectionModel& model) {
    const int sessions = count_sessions(model.data_table, model.sessioncolumn);
    if (sessions > options.max_sessions) {
        throw InputError(
            "the session column '" + std::string(model.data_table.header(model.sessioncolumn)) +
            "' holds " + std::to_string(sessions) + " sessions, more than " +
            std::to_string(options.max_sessions) + ": is it the right column? (--max-sessions " +
            std::to_string(sessions) + " allows them)");
    }
}

// What the HTML report tells beside the model: the inputs, the messages met, the
// program and the time of writing.
plots::ReportContext report_context(const CliOptions& options, const RecordingUserInterface& ui) {
    plots::ReportContext context;
    context.input_files = options.inputs;
    for (const auto& m : ui.messages()) context.warnings.emplace_back(m.title, m.text);
    context.program_version = VELMORA_VERSION;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S %Z", &local);
    context.date = stamp;
    context.decimal_separator = options.decimal_separator;
    context.seed = IntervalOptions{}.seed;
    if (options.report_ratios) context.ratio_table_limit = std::numeric_limits<int>::max();
    return context;
}

char output_delimiter(const CliOptions& options) {
    return options.decimal_separator == ',' ? ';' : ',';
}

void write_output(const std::string& path, std::string_view text) {
    try {
        write_text_file(path, text);
    } catch (const CsvError& e) {
        throw InputError(e.what());
    }
}

// Writes the table as CSV, its formula-like texts warned of or guarded first.
void write_csv_output(const CliOptions& options, const std::string& path, DataTable& table,
                      std::ostream& err) {
    guard_csv_texts(table, options.csv_text_guard, err);
    try {
        write_csv_file(path, table, output_delimiter(options));
    } catch (const CsvError& e) {
        throw InputError(e.what());
    }
}

// The rows of a table without their empty cells at the end: the factor table keeps room
// for the columns of later corrections.
std::vector<CsvRow> filled_rows(const DataTable& table) {
    std::vector<CsvRow> rows;
    for (int r = 0; r < table.row_count(); ++r) {
        CsvRow& row = rows.emplace_back();
        for (int c = 0; c < table.col_count(); ++c) row.emplace_back(table.cell(c, r));
        while (!row.empty() && row.back().empty()) row.pop_back();
    }
    return rows;
}

// The summary of a successful run on standard error, unless --quiet: one line of what
// was read and calculated, one of the files written.
void print_summary(const CliOptions& options, const std::string& what,
                   const std::vector<std::string>& written, std::ostream& err) {
    if (options.quiet) return;
    err << "velmora-cli: " << what << '\n';
    if (written.empty()) return;
    err << "velmora-cli: wrote ";
    for (size_t i = 0; i < written.size(); ++i) {
        err << (i > 0 ? ", " : "") << (written[i] == "-" ? "standard output" : written[i]);
    }
    err << '\n';
}

// "N cases" or "1 case".
std::string cases_text(int cases) {
    return std::to_string(cases) + (cases == 1 ? " case" : " cases");
}

// The sessions, cases and factors of a correction: every factor up to kListedFactors
// sessions, the smallest and the largest beyond.
std::string correction_summary(const CorrectionModel& model) {
    constexpr int kListedFactors = 8;
    const int n = model.session_count();
    std::string text = std::to_string(n) + (n == 1 ? " session, " : " sessions, ") +
                       cases_text(model.data_table.row_count() - 1) + "; factors ";
    const auto factor = [&model](int s) {
        char number[32];
        std::snprintf(number, sizeof number, "%.4g", model.factor_values[s]);
        return std::string(as_utf8(model.session_table.cell(0, s))) + ": " + number;
    };
    std::vector<int> shown;
    for (int s = 1; s <= n; ++s) {
        const bool empty =
            s < static_cast<int>(model.session_is_empty.size()) && model.session_is_empty[s];
        if (!empty) shown.push_back(s);
    }
    if (shown.empty()) return text + "none: every session is empty";
    if (static_cast<int>(shown.size()) <= kListedFactors) {
        for (size_t i = 0; i < shown.size(); ++i) text += (i > 0 ? ", " : "") + factor(shown[i]);
        return text;
    }
    const auto [low, high] = std::minmax_element(
        shown.begin(), shown.end(),
        [&model](int a, int b) { return model.factor_values[a] < model.factor_values[b]; });
    return text + "from " + factor(*low) + " to " + factor(*high);
}

int run_table(const CliOptions& options, std::ostream& err) {
    check_files(options);
    CommandModel command_model;
    CorrectionModel& model = command_model.get();
    read_inputs(options, model);
    write_csv_output(options, *options.output, model.data_table, err);
    print_summary(options, cases_text(model.data_table.row_count() - 1) + " read",
                  {*options.output}, err);
    return kExitOk;
}

int run_correct(const CliOptions& options, std::ostream& out, std::ostream& err) {
    check_files(options);
    // A missing module is told before the inputs are read and the factors calculated.
    const PictureModule* pictures = nullptr;
    if (options.plots || options.report_html || options.report_pdf) {
        pictures = &picture_module(options.plots         ? "--plots"
                                   : options.report_html ? "--report-html"
                                                         : "--report-pdf");
    }
    RecordingUserInterface ui(err);
    CommandModel command_model;
    CorrectionModel& model = command_model.get();
    model.missing_code = options.missing;
    const std::vector<std::string> experiments = read_inputs(options, model, &err);
    define_correction(options, model, err);
    check_session_count(options, model);
    // A definition that cannot give the true factors is reported, not refused: a batch
    // run cannot be asked.
    if (!options.quiet) {
        for (CalcWarning warning : model.definition_warnings(options.rdml))
            err << "warning: " << definition_warning_text(model, warning) << '\n';
    }

    CalcOutcome outcome = model.calculate();
    show_outcome_on_command_line(ui, model, outcome);
    bool ok = outcome.state == CalcState::corrected;
    if (outcome.failure == CalcFailure::not_a_number) ui.record("error", outcome.detail);
    try {
        // A correction of RDML data also gives the efficiency-corrected Cq of every
        // reaction, as the window does after "Calculate".
        if (ok && options.rdml) {
            const CqCorrOutcome cq = calculate_cq_after_rdml_input(
                model.data_table, model.amplicon_table, model.derived_tag());
            if (cq.appended) model.derived_correction = model.correction_count();
            show_cq_correction_outcome(ui, cq);
        }
    } catch (const ConversionError& e) {
        ui.record("error", e.what());
        ok = false;
    }
    if (ok) model.finish_factor_table();

    // The intervals, the pictures and the HTML report read the sessions in their sorted
    // order, so they are made before a workbook output puts the cases back; only when one
    // of these outputs is asked for.
    const bool explained =
        options.report || options.report_html || options.report_pdf || options.plots;
    // The calculation's own sums where it reached the walk, else those of the tables.
    ConditionSums sums;
    if (explained) sums = outcome.sums ? std::move(*outcome.sums) : condition_log_sums(model);
    const FactorIntervals intervals = ok && explained ? factor_intervals(sums) : FactorIntervals{};
    const plots::PictureSource source{&model, ok, &sums, &intervals};
    std::vector<PictureFile> picture_files;
    std::string html;
    std::string pdf;
    try {
        if (options.plots) {
            const XmlReplacementNote note("--plots", *options.plots);
            picture_files = pictures->render_plots(source);
            note.tell(err);
        }
        if (options.report_html) {
            const XmlReplacementNote note("--report-html", *options.report_html);
            html = pictures->report_html(source, report_context(options, ui));
            note.tell(err);
        }
        if (options.report_pdf) pdf = pictures->report_pdf(source, report_context(options, ui));
    } catch (const std::runtime_error& e) {
        throw InputError(e.what());
    }
    if (options.plots) {
        // The pictures' names are known once they are drawn, still before anything is written.
        std::vector<NamedFile> outputs = named_outputs(options);
        for (const PictureFile& file : picture_files) {
            outputs.push_back(
                {"--plots", (std::filesystem::path(*options.plots) / file.name).string()});
        }
        check_outputs(named_inputs(options), outputs);
    }

    // The table is written only when the correction was applied, and before the report,
    // so that a report with status "ok" always comes with its table.
    if (ok && options.output) {
        if (is_rdml_input(*options.output)) {
            try {
                const XmlReplacementNote note("--output", *options.output);
                write_rdml_output(options, model, experiments, ui, err);
                note.tell(err);
            } catch (const RdmlOutputError& e) {
                throw InputError(e.what());
            }
        } else if (is_workbook_output(*options.output)) {
            if (options.restore_order) {
                // The next correction would split the sessions again.
                model.splitneeded = true;
                restore_case_order(model.data_table);
            }
            try {
                const XmlReplacementNote note("--output", *options.output);
                write_corrected_workbook(model, iso_date(today()), *options.output);
                note.tell(err);
            } catch (const SpreadsheetError& e) {
                throw InputError(e.what());
            }
        } else {
            write_csv_output(options, *options.output, model.data_table, err);
        }
    }
    if (ok && options.output_office) {
        if (options.restore_order) {
            model.splitneeded = true;
            restore_case_order(model.data_table);
        }
        try {
            office_module("--output-office")
                .write_corrected(model, iso_date(today()), *options.office, options.book);
        } catch (const SpreadsheetError& e) {
            throw InputError(one_line(e.what()));
        }
    }
    if (options.report) {
        write_output(*options.report, build_report(model, outcome, ok, ui.messages(),
                                                   options.report_ratios, intervals));
    }
    if (options.plots) {
        try {
            pictures->write_plots(*options.plots, picture_files);
        } catch (const std::runtime_error& e) {
            throw InputError(e.what());
        }
    }
    if (options.report_html) write_output(*options.report_html, html);
    if (options.report_pdf) write_output(*options.report_pdf, pdf);
    const bool no_output = !options.output && !options.report && !options.report_html &&
                           !options.report_pdf && !options.plots && !options.output_office;
    if (ok && no_output) {
        // Nothing asked to be written: the factors are what the user came for.
        guard_csv_texts(model.factor_table, options.csv_text_guard, err);
        out << format_csv(filled_rows(model.factor_table), output_delimiter(options));
    }
    if (ok) {
        std::vector<std::string> written = named_paths(named_outputs(options));
        if (options.plots) {
            for (const PictureFile& file : picture_files) {
                written.push_back((std::filesystem::path(*options.plots) / file.name).string());
            }
        }
        if (options.output_office) written.push_back("a new sheet of the office document");
        print_summary(options, correction_summary(model), written, err);
    }
    return ok ? kExitOk : kExitFailed;
}

}  // namespace

namespace {

bool tables_left_to_exit = false;
// The model of the last command whose tables are left to the end of the process; kept
// here so that it stays reachable.
CorrectionModel* left_model = nullptr;

}  // namespace

void leave_tables_to_exit() {
    tables_left_to_exit = true;
}

CommandModel::CommandModel() : model_(std::make_unique<CorrectionModel>()) {}

CommandModel::~CommandModel() {
    if (!tables_left_to_exit) return;
    delete left_model;
    left_model = model_.release();
}

XmlReplacementNote::XmlReplacementNote(std::string option, std::string path)
    : option_(std::move(option)), path_(std::move(path)), before_(xml_replacements()) {}

void XmlReplacementNote::tell(std::ostream& err) const {
    const std::size_t replaced = xml_replacements() - before_;
    if (replaced == 0) return;
    err << "note: " << option_ << " '" << path_ << "': " << replaced
        << (replaced == 1 ? " character" : " characters")
        << " that XML cannot hold written as U+FFFD\n";
}

int run_guarded(std::ostream& err, const std::function<int()>& command) {
    try {
        return command();
    } catch (const UsageError& e) {
        err << "velmora-cli: " << e.what() << '\n';
        return kExitUsage;
    } catch (const InputError& e) {
        err << "velmora-cli: " << e.what() << '\n';
        return kExitUsage;
    } catch (const std::exception& e) {
        err << "velmora-cli: " << e.what() << '\n';
        return kExitFailed;
    }
}

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return run_guarded(err, [&] {
        const CliOptions options = parse_cli_options(args);
        if (options.help) {
            out << (options.command == CliCommand::export_cases ? export_help_text()
                                                                : cli_help_text());
            return kExitOk;
        }
        if (options.version) {
            out << "velmora-cli " VELMORA_VERSION "\n";
            return kExitOk;
        }
        if (options.threads > 0) set_parallel_threads(options.threads);
        if (options.command == CliCommand::export_cases) {
            return run_export_command(options, err,
                                      [](const CliOptions& inputs, CorrectionModel& model) {
                                          read_inputs(inputs, model);
                                      });
        }
        ScopedDecimalSeparator separator(options.decimal_separator);
        return options.command == CliCommand::table ? run_table(options, err)
                                                    : run_correct(options, out, err);
    });
}

}  // namespace velmora
