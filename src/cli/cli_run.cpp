#include "cli/cli_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cli/batch_correction.h"
#include "cli/cli_options.h"
#include "cli/csv_guard.h"
#include "cli/export_command.h"
#include "cli/file_checks.h"
#include "cli/help_pages.h"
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
#include "engine/session_sort.h"
#include "engine/text_util.h"
#include "engine/xml_text.h"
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

// Reads the inputs into the model's tables: the block of a running office, else every
// input file. Returns the experiment ids of RDML inputs; what their imports analysed or
// assumed goes to `notes` when given.
std::vector<std::string> read_inputs(const CliOptions& options, CorrectionModel& model,
                                     std::ostream* notes = nullptr,
                                     RdmlCurveRecord* curves = nullptr) {
    if (options.office) {
        DataTable& table = model.data_table;
        BlockReadState state;
        try {
            const OfficeModule& office = office_module("--office");
            add_block(table, state,
                      office.read_block(*options.office, options.open, options.book, options.sheet,
                                        options.range),
                      options.missing);
        } catch (const SpreadsheetError& e) {
            throw InputError(one_line(e.what()));
        } catch (const BlockImportError& e) {
            throw InputError("--office: " + std::string(e.what()));
        }
        return {};
    }
    return read_input_files(options, model, notes, curves);
}

// The inputs of a command as check_outputs names them.
std::vector<NamedFile> named_inputs(const CliOptions& options) {
    std::vector<NamedFile> inputs;
    for (const std::string& input : options.inputs) inputs.push_back({"the input file", input});
    if (options.open) inputs.push_back({"the --open file", *options.open});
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
    if (options.open) check_readable_file("--open: cannot read", *options.open);
    check_outputs(named_inputs(options), named_outputs(options));
}

// Writes the table as CSV, its formula-like texts warned of or guarded first.
void write_csv_output(const CliOptions& options, const std::string& path, DataTable& table,
                      std::ostream& err) {
    guard_csv_texts(table, options.csv_text_guard, err);
    write_csv_output(path, table, output_delimiter(options.decimal_separator));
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
    if (!options.quiet) {
        for (const std::string& warning : options.analysis_warnings)
            err << "warning: " << warning << '\n';
    }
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
    model.text_missing_code = true;
    RdmlCurveRecord curves;
    const std::vector<std::string> experiments = read_inputs(options, model, &err, &curves);
    define_correction(options, model, err);
    check_session_count(options, model);
    warn_about_definition(options, model, err);

    CorrectionRun run = run_correction(model, ui, options.rdml);
    CalcOutcome& outcome = run.outcome;
    bool ok = run.ok;

    // The intervals, the pictures and the HTML report read the sessions in their sorted
    // order, so they are made before a workbook output puts the cases back; only when one
    // of these outputs is asked for.
    const bool explained =
        options.report || options.report_html || options.report_pdf || options.plots;
    // The calculation's own sums where it reached the walk, else those of the tables.
    ConditionSums sums;
    if (explained) sums = outcome.sums ? std::move(*outcome.sums) : condition_log_sums(model);
    const FactorIntervals intervals = ok && explained ? factor_intervals(sums) : FactorIntervals{};
    const plots::PictureSource source{&model, ok, &sums, &intervals, &curves.curves};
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
            html = pictures->report_html(source, report_context(options, ui.messages(), &curves));
            note.tell(err);
        }
        if (options.report_pdf)
            pdf = pictures->report_pdf(source, report_context(options, ui.messages(), &curves));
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
        out << format_csv(filled_rows(model.factor_table),
                          output_delimiter(options.decimal_separator));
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
