#include "cli/batch_correction.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>

#include "cli/json_text.h"
#include "cli/rdml_input.h"
#include "cli/workbook_input.h"
#include "engine/block_import.h"
#include "engine/csv_io.h"
#include "engine/number_text.h"
#include "engine/parallel.h"
#include "engine/session_sort.h"
#include "engine/text_util.h"
#include "messages/calculation_messages.h"
#include "messages/rdml_import_messages.h"
#include "rdmlprep/cq_correction.h"
#include "spreadsheet/sheet_value.h"
#include "version.h"

namespace velmora {
namespace {

// The block of one input: the columns of a CSV file, or the block of a workbook file.
struct InputBlock {
    ColumnBlock columns;  // a CSV file
    TextBlock rows;       // a workbook file
    bool empty = true;    // no row at all
    size_t width = 0;     // fields of the header row
};

InputBlock read_input_block(const CliOptions& options, const std::string& path, bool workbook,
                            const InputPlace* place) {
    InputBlock block;
    try {
        if (workbook) {
            block.rows = place ? read_workbook_block(path, place->sheet, place->range)
                               : read_workbook_block(path, options.sheet, options.range);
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

// A count cell of the session table; 0 while it is not filled.
int count_of(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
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
void show_outcome_without_window(RecordingUserInterface& ui, const CorrectionModel& model,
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

}  // namespace

std::vector<std::string> read_input_files(const CliOptions& options, CorrectionModel& model,
                                          std::ostream* notes, RdmlCurveRecord* curves) {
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
            const bool pictures = options.plots || options.report_html || options.report_pdf;
            return read_rdml_inputs(options.inputs, model, options.decimal_separator,
                                    {options.curves, options.efficiency, pictures}, notes, curves);
        } catch (const RdmlInputError& e) {
            throw InputError(e.what());
        }
    }

    DataTable& table = model.data_table;
    BlockReadState state;
    size_t first_columns = 0;
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        const std::string& path = options.inputs[i];
        // A block of a saved analysis is read as the window read it, CSV files too.
        const InputPlace* place =
            i < options.input_places.size() ? &options.input_places[i] : nullptr;
        if (place) workbook[i] = true;
        InputBlock block = read_input_block(options, path, workbook[i], place);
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
                add_block(table, state, block.rows, place ? place->missing : options.missing);
            } else {
                add_block(table, state, std::move(block.columns), options.missing);
            }
        } catch (const BlockImportError& e) {
            throw InputError(path + ": " + e.what());
        }
    }
    return {};
}

void define_correction(const CliOptions& options, CorrectionModel& model, std::ostream& err) {
    DataTable& table = model.data_table;
    // A single RDML file of several runs is corrected by its runs, as several files are.
    constexpr const char* run_header = "Run";
    if (!options.session) {
        if (table.find_header(run_header, 2) < 0) {
            throw InputError(
                "'correct' on an RDML file of one run needs --session COL: the column \"Run\" "
                "numbers the runs only when there are two or more");
        }
        CliOptions by_runs = options;
        by_runs.session = run_header;
        try {
            check_correction_columns(by_runs);
        } catch (const UsageError& e) {
            throw InputError(e.what());
        }
    }
    model.sessioncolumn = column_of(table, options.session.value_or(run_header));
    note_discreteness(table, model.sessioncolumn, err);
    model.valuecolumn = column_of(table, *options.value);
    if (!is_numeric(table, model.valuecolumn, model.missing_code)) {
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

void warn_about_definition(const CliOptions& options, const CorrectionModel& model,
                           std::ostream& err) {
    if (options.quiet) return;
    for (CalcWarning warning : model.definition_warnings(options.rdml))
        err << "warning: " << definition_warning_text(model, warning) << '\n';
}

CorrectionRun run_correction(CorrectionModel& model, RecordingUserInterface& ui, bool rdml) {
    CorrectionRun run;
    run.outcome = model.calculate();
    show_outcome_without_window(ui, model, run.outcome);
    run.ok = run.outcome.state == CalcState::corrected;
    if (run.outcome.failure == CalcFailure::not_a_number) ui.record("error", run.outcome.detail);
    try {
        // A correction of RDML data also gives the efficiency-corrected Cq of every
        // reaction, as the window does after "Calculate".
        if (run.ok && rdml) {
            const CqCorrOutcome cq = calculate_cq_after_rdml_input(
                model.data_table, model.amplicon_table, model.derived_tag());
            if (cq.appended) model.derived_correction = model.correction_count();
            show_cq_correction_outcome(ui, cq);
        }
    } catch (const ConversionError& e) {
        ui.record("error", e.what());
        run.ok = false;
    }
    if (run.ok) model.finish_factor_table();
    return run;
}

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

plots::ReportContext report_context(const CliOptions& options,
                                    const std::vector<ShownMessage>& messages,
                                    const RdmlCurveRecord* curves) {
    plots::ReportContext context;
    if (curves) context.curve_analysis = curve_analysis_methods(curves->totals);
    context.input_files = options.inputs;
    for (const auto& m : messages) context.warnings.emplace_back(m.title, m.text);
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

char output_delimiter(char decimal_separator) {
    return decimal_separator == ',' ? ';' : ',';
}

void write_output(const std::string& path, std::string_view text) {
    try {
        write_text_file(path, text);
    } catch (const CsvError& e) {
        throw InputError(e.what());
    }
}

void write_csv_output(const std::string& path, const DataTable& table, char delimiter) {
    try {
        write_csv_file(path, table, delimiter);
    } catch (const CsvError& e) {
        throw InputError(e.what());
    }
}

}  // namespace velmora
