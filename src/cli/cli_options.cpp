/*
 * Turns the words of a command line into a CliOptions, or throws UsageError at the first thing
 * that cannot be run. One pass looks up each option in the option table, whose apply functions
 * fill the struct, and remembers the entries met. A saved analysis is applied next, and only then
 * are combinations checked, since they depend on the final inputs and outputs. Each command leaves
 * at its own return once its rules hold, so the later checks and defaults concern fewer commands.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <cctype>

#include "cli/analysis_input.h"
#include "cli/option_table.h"
#include "cli/rdml_input.h"
#include "cli/workbook_output.h"
#include "engine/csv_io.h"
#include "engine/data_table.h"
#include "engine/text_util.h"
#include "spreadsheet/file_extension.h"

namespace velmora {
namespace {

// Refuses an --output whose name promises another format than the one written: CSV text
// under "out.ods" would be taken for a workbook. "-" and an existing device or pipe
// (/dev/stdout) get the CSV text as they are.
void check_output_name(const std::string& path) {
    if (written_in_place(path)) return;
    const std::string extension = lower_extension(path);
    // Passing here is not enough for 'table', which refuses .xlsx and .rdml later in
    // parse_cli_options.
    if (extension != ".csv" && extension != ".xlsx" && extension != ".rdml") {
        throw UsageError("--output '" + path +
                         "': the name must end in .csv, .xlsx or .rdml, the formats written");
    }
}

}  // namespace

CliOptions parse_cli_options(const std::vector<std::string>& args) {
    CliOptions options;
    // Stays 0 for a word that is no command. The error waits until help and version have been
    // looked for, so that '--help' in the place of the command still works.
    CommandSet command = 0;
    std::string command_name = args.empty() ? std::string() : args[0];
    if (command_name == "correct") {
        command = kCorrect;
    } else if (command_name == "table") {
        options.command = CliCommand::table;
        command = kTable;
    } else if (command_name == "export") {
        // Set before the early return for help, because run_cli picks the help page by
        // options.command.
        options.command = CliCommand::export_cases;
        command = kExport;
    }
    // Help and version win over everything else, wherever they stand.
    for (const auto& arg : args) options.help = options.help || arg == "--help" || arg == "-h";
    for (const auto& arg : args) options.version = options.version || arg == "--version";
    // The scan does not tell options from values, so 'correct --session -h' also ends here.
    if (options.help || options.version) return options;
    if (args.empty())
        throw UsageError("no command given: use 'correct', 'table' or 'export' (see --help)");
    if (command == 0) {
        throw UsageError("unknown command '" + args[0] +
                         "': use 'correct', 'table' or 'export' (see --help)");
    }

    std::vector<const CliOption*> given;
    const CliOption* list = nullptr;  // the list option whose values follow
    bool only_inputs = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone '-' and an empty argument count as values, not options. An open list option takes
        // these words, so inputs have to stand before the list or after an option that closes it.
        if (only_inputs || arg.size() < 2 || arg[0] != '-') {
            list ? list->apply(options, arg) : options.inputs.push_back(arg);
            continue;
        }
        // Closed before the option is looked up, so that words after an option without an apply
        // function become inputs, not list values.
        list = nullptr;
        std::string name = arg;
        std::optional<std::string> value;
        const size_t equals = arg.find('=');
        // Only long options are split, and at the first '=': '--where=COL=TEXT' gives the name
        // '--where' and the value 'COL=TEXT'.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const CliOption* option = find_option(name, command);
        // An option that belongs to the other one of 'correct' and 'table' is told apart from an
        // unknown one. For 'export' both cases end in the unknown option message below.
        if (option != nullptr && (option->commands & command) == 0 && command != kExport &&
            (option->commands & (kCorrect | kTable)) != 0) {
            throw UsageError(name + " does not apply to '" + command_name + "'");
        }
        if (option == nullptr || (option->commands & command) == 0) {
            throw UsageError(command == kExport
                                 ? "unknown option '" + name + "' of 'export' (see export --help)"
                                 : "unknown option '" + name + "' (see --help)");
        }
        if (option->apply == nullptr) {
            only_inputs = true;
            continue;
        }
        // Table entries are compared, not the text typed, so two spellings that lead to one entry
        // count as a repetition.
        if (!option->repeatable && std::find(given.begin(), given.end(), option) != given.end()) {
            throw UsageError(name + " is given more than once");
        }
        given.push_back(option);
        switch (option->value) {
            case OptionValue::none:
                if (value) throw UsageError(name + " takes no value");
                option->apply(options, std::string());
                break;
            case OptionValue::one:
                if (!value) {
                    if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
                    // Taken whatever its first character is, so a value such as -999 can follow as
                    // a word of its own.
                    value = args[++i];
                }
                option->apply(options, *value);
                break;
            case OptionValue::list:
                // A value after '=' is the first of the list, and the words that follow are added
                // to it. A list left empty is no error in this loop; 'export' tests its variables
                // below.
                if (value) option->apply(options, *value);
                list = option;
                break;
        }
    }
    // Has to run before the checks below, because the saved analysis supplies inputs and the
    // definition that they test.
    if (options.analysis) apply_analysis(options);
    const auto rdml_inputs =
        std::count_if(options.inputs.begin(), options.inputs.end(),
                      [](const std::string& path) { return is_rdml_input(path); });
    // All or none: one RDML file among three inputs gives 0 < 1 < 3 and is refused. Without inputs
    // the count is 0 and options.rdml stays false.
    if (rdml_inputs > 0 && rdml_inputs < static_cast<std::ptrdiff_t>(options.inputs.size())) {
        throw UsageError("RDML inputs cannot be mixed with CSV or workbook inputs");
    }
    options.rdml = rdml_inputs > 0;
    if (command == kExport) {
        if (options.inputs.empty()) throw UsageError("'export' needs at least one INPUT file");
        if (options.criteria.empty()) throw UsageError("'export' needs --criteria FILE");
        if (options.variables.empty()) throw UsageError("'export' needs --variables COL...");
        if (!options.output) throw UsageError("'export' needs --output FILE.xlsx");
        if (!is_workbook_output(*options.output)) {
            throw UsageError("'export' writes a workbook: give --output FILE.xlsx");
        }
        // The text is compared, not the number: '-999' given explicitly passes like the default,
        // '-999.0' does not.
        if (options.rdml && options.missing != "-999") {
            throw UsageError("--missing does not apply to RDML inputs: their missing N0 is -999");
        }
        return options;
    }

    if (options.office) {
        if (!options.inputs.empty()) {
            throw UsageError("--office reads from the running office: give no INPUT file");
        }
    }
    if (options.output) check_output_name(*options.output);
    const bool rdml_output = options.output && is_rdml_input(*options.output);
    const bool workbook_output = options.output && is_workbook_output(*options.output);
    // Checked after the whole line is read, so an option may stand before the one it depends on.
    // Only options typed on the command line are in this list, not settings taken from a saved
    // analysis.
    for (const CliOption* option : given) {
        const bool met =
            option->needs == OptionNeeds::nothing ||
            (option->needs == OptionNeeds::office && options.office) ||
            (option->needs == OptionNeeds::report && (options.report || options.report_html)) ||
            ((option->needs == OptionNeeds::rdml_output ||
              option->needs == OptionNeeds::table_rdml_output) &&
             rdml_output) ||
            (option->needs == OptionNeeds::workbook_output &&
             (workbook_output || options.output_office));
        if (!met) throw UsageError(option->name + " applies to " + needs_text(option->needs));
    }
    if (options.inputs.empty() && !options.office) throw UsageError("no INPUT file given");
    // The RDML import marks a reaction without N0 with -999, whatever the code.
    if (options.rdml && options.missing != "-999") {
        throw UsageError("--missing does not apply to RDML inputs: their missing N0 is -999");
    }
    if (rdml_output) {
        if (command == kTable) throw UsageError("'table' writes CSV only: give --output TABLE.csv");
        if (options.rdml) {
            for (const CliOption* option : given) {
                if (option->needs == OptionNeeds::table_rdml_output) {
                    throw UsageError(option->name +
                                     " applies to workbook and CSV inputs only: RDML inputs "
                                     "bring their columns and tissues");
                }
            }
        } else if (!options.experiment || trim(*options.experiment).empty()) {
            // Holds for --office as well, whose empty input list leaves options.rdml false.
            throw UsageError(
                "--output FILE.rdml of workbook and CSV inputs needs --experiment NAME");
        }
        // Matters for RDML inputs, where the name may be left out but not be blank; for other
        // inputs the branch above has already thrown.
        if (options.experiment && trim(*options.experiment).empty())
            throw UsageError("--experiment needs a name");
    }
    // Returns before the session and value rules, which 'table' does not need. Its .rdml output
    // was refused above, so only .csv or a path written in place gets through.
    if (command == kTable) {
        if (!options.output) throw UsageError("'table' needs --output TABLE.csv");
        if (workbook_output) throw UsageError("'table' writes CSV only: give --output TABLE.csv");
        return options;
    }
    if (options.rdml) {
        // As after adding RDML files in the window: the runs are the sessions, N0 the
        // value. Whether a single file has several runs, and so the column "Run", is
        // known once it is read (define_correction).
        if (!options.session && options.inputs.size() >= 2) options.session = "Run";
        if (!options.value) options.value = "N0";
    } else {
        if (!options.session) throw UsageError("'correct' needs --session COL");
        if (!options.value) throw UsageError("'correct' needs --value COL");
    }
    // Comes after the defaults so that they are compared too: two RDML inputs with '--value Run'
    // clash with the session 'Run' filled in above.
    check_correction_columns(options);
    return options;
}

}  // namespace velmora
