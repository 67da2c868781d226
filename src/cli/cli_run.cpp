#include "cli/cli_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "cli/batch_correction.h"
#include "cli/cli_options.h"
#include "cli/export_command.h"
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
                                     std::ostream* notes = nullptr) {
    if (options.office) {
        DataTable& table = model.inputgrid;
        BlockReadState state;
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
    return read_input_files(options, model, notes);
}

// Whether two paths name one file: by device and inode when both exist, else by their
// absolute forms with links and "." and ".." resolved as far as the paths exist. The
// paths are made absolute first: a relative name none of whose parts exists yet would
// otherwise stay as written, and "out.csv" would differ from "./out.csv".
bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    std::error_code error;
    const auto resolved = [&error](const std::string& path) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    };
    const std::filesystem::path one = resolved(a);
    const std::filesystem::path other = resolved(b);
    return !error && one == other;
}

// Refuses, before anything is read, an input that is no regular file (a device such as
// /dev/zero would be read without end) and an output that would overwrite an input or
// the other output.
void check_files(const CliOptions& options) {
    for (const std::string& input : options.inputs) {
        struct stat info {};
        if (::stat(input.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            throw InputError(
                "cannot read '" + input +
                "': " + (S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file"));
        }
    }
    std::vector<std::pair<const char*, std::string>> outputs;
    if (options.output) outputs.emplace_back("--output", *options.output);
    if (options.report) outputs.emplace_back("--report", *options.report);
    for (const auto& [option, output] : outputs) {
        for (const std::string& input : options.inputs) {
            if (same_file(output, input)) {
                throw UsageError(std::string(option) + " '" + output + "' is the input file '" +
                                 input + "', which it would overwrite");
            }
        }
    }
    if (outputs.size() == 2 && same_file(outputs[0].second, outputs[1].second)) {
        throw UsageError("--output '" + outputs[0].second + "' and --report '" + outputs[1].second +
                         "' name the same file");
    }
}

int run_table(const CliOptions& options) {
    check_files(options);
    CommandModel command_model;
    CorrectionModel& model = command_model.get();
    read_inputs(options, model);
    write_csv_output(*options.output, model.inputgrid, output_delimiter(options.decimal_separator));
    return kExitOk;
}

int run_correct(const CliOptions& options, std::ostream& err) {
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
    model.misval = options.missing;
    const std::vector<std::string> experiments = read_inputs(options, model, &err);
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
    const plots::PictureSource source{&model, ok, &sums, &intervals};
    std::vector<PictureFile> picture_files;
    std::string html;
    std::string pdf;
    try {
        if (options.plots) picture_files = pictures->render_plots(source);
        if (options.report_html)
            html = pictures->report_html(source, report_context(options, ui.messages()));
        if (options.report_pdf)
            pdf = pictures->report_pdf(source, report_context(options, ui.messages()));
    } catch (const std::runtime_error& e) {
        throw InputError(e.what());
    }

    // The table is written only when the correction was applied, and before the report,
    // so that a report with status "ok" always comes with its table.
    if (ok && options.output) {
        if (is_rdml_input(*options.output)) {
            try {
                write_rdml_output(options, model, experiments, ui, err);
            } catch (const RdmlOutputError& e) {
                throw InputError(e.what());
            }
        } else if (is_workbook_output(*options.output)) {
            if (options.restore_order) {
                // The next correction would split the sessions again.
                model.splitneeded = true;
                restore_case_order(model.inputgrid);
            }
            try {
                write_corrected_workbook(model, iso_date(today()), *options.output);
            } catch (const SpreadsheetError& e) {
                throw InputError(e.what());
            }
        } else {
            write_csv_output(*options.output, model.inputgrid,
                             output_delimiter(options.decimal_separator));
        }
    }
    if (ok && options.output_office) {
        if (options.restore_order) {
            model.splitneeded = true;
            restore_case_order(model.inputgrid);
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
        return options.command == CliCommand::table ? run_table(options)
                                                    : run_correct(options, err);
    });
}

}  // namespace velmora
