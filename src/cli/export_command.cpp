/*
 * Turns the arguments of the export command into options and carries the export out.
 * run_export_command parses first and then hands over to run_export, which passes one data table
 * through reading, coding, the choice of columns and the criteria before the sheets are built in
 * an in-memory workbook. The order matters: columns are coded before names and criteria are
 * resolved against the table, and the output path is used only in the last step. Failures travel
 * as exceptions to run_guarded, while a refusal by save_export comes back as a status.
 */
#include "cli/export_command.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>

#include "cli/cli_run.h"
#include "cli/rdml_input.h"
#include "cli/workbook_input.h"
#include "cli/workbook_output.h"
#include "engine/number_text.h"
#include "engine/text_util.h"
#include "export/criteria_text.h"
#include "export/export_sheets.h"
#include "spreadsheet/workbook_store.h"
#include "version.h"

namespace velmora {
namespace {

// Binary mode hands the bytes over unchanged, line ends included. An empty file gives an empty
// string: the insertion then sets only the fail state of the string stream, which does not affect
// str().
std::string read_criteria_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Index of the first entry named `name` (letter case ignored), or -1.
int entry_of(const std::vector<std::string>& names, const std::string& name) {
    const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& entry) {
        return equals_ignore_case(entry, name);
    });
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// Codes the --code columns, then fills the export list with the --variables columns in
// the order given, as "get variables", ">" and "code >" would.
ExportVariables choose_variables(const ExportOptions& options, DataTable& table) {
    // Columns count from 1 here, so a result below 1 from find_header means that no header
    // matched.
    ExportVariables variables;
    for (const std::string& name : options.code) {
        const int column = table.find_header(trim(name), 1);
        if (column < 1) throw InputError("--code: unknown column '" + name + "'");
        variables.code_column(table, column, std::string(table.header(column)));
    }
    // Called after the coding loop, so the list of available columns is taken from the table as
    // code_column leaves it and a "c_" name can be found in it.
    variables.getvariables(table);
    for (const std::string& name : options.variables) {
        // The export list is searched first, so a repeated name gets its own message. Letter case
        // does not matter: with "Cq cq" the first name is added, the second is found at index 0
        // and refused.
        if (entry_of(variables.exported.names, trim(name)) >= 0) {
            throw InputError("--variables names the column '" + name + "' twice");
        }
        // The index is looked up anew for each name, after the previous add_to_export, so no index
        // is used across a change of the lists.
        const int index = entry_of(variables.available.names, trim(name));
        if (index < 0) throw InputError("--variables: unknown column '" + name + "'");
        variables.add_to_export({index});
    }
    return variables;
}

// Returns kExitUsage or kExitFailed itself only when save_export refuses; the other failures leave
// as exceptions. Needs at least one input, and inputs that are all RDML or all not, as
// parse_export_options ensures.
int run_export(const ExportOptions& options, std::ostream& err, const InputReader& read_inputs) {
    // One date for the sheet names and the date cell, also across midnight.
    const std::string date = iso_date(today());
    const std::string base = options.sheet_base ? *options.sheet_base : default_sheet_base(date);
    // An empty problem text means that the name can be used. The check stands before the first
    // file is read, so a bad name is reported without waiting for large inputs.
    if (const std::string problem = sheet_base_problem(base); !problem.empty()) {
        throw UsageError("--sheet-base: " + problem);
    }
    CriteriaText criteria_text;
    try {
        // Only parse errors get the path put in front here. The InputError of read_criteria_file
        // already carries it and passes this handler by.
        criteria_text = parse_criteria_text(read_criteria_file(options.criteria));
    } catch (const CriteriaTextError& e) {
        throw InputError(options.criteria + ": " + e.what());
    }

    // Owns the tables behind model and table, so it has to outlive both references.
    CommandModel command_model;
    CorrectionModel& model = command_model.get();
    CliOptions inputs;
    inputs.inputs = options.inputs;
    // Looking at the first input is enough, because the parser has refused a mix of RDML and other
    // files.
    inputs.rdml = is_rdml_input(options.inputs.front());
    try {
        read_inputs(inputs, model);
    } catch (const std::exception& e) {
        // Whatever the reader throws becomes an InputError, so that a bad input ends with exit
        // code 2 and not with the 1 of other failures.
        throw InputError(e.what());
    }
    DataTable& table = model.inputgrid;
    const ExportVariables variables = choose_variables(options, table);
    ExportCriteria criteria;
    try {
        // The second stage of the criteria: the text was parsed without a table, and here its rows
        // are resolved against the actual columns. Both stages report their errors with the path
        // of the criteria file.
        criteria = build_criteria(table, criteria_text);
    } catch (const CriteriaTextError& e) {
        throw InputError(options.criteria + ": " + e.what());
    }

    // The sheets go into a new workbook whose first, empty sheet is removed afterwards.
    WorkbookStore store;
    // The link works on the store through this backend, which is why the book made by newbook()
    // can be fetched from the store afterwards.
    StoreBackend backend(store);
    TExcelcom link(backend);
    link.newbook();
    Workbook& book = *store.active_workbook();
    // The name is copied before save_export adds sheets, so the later deletion does not depend on
    // where the first sheet then stands.
    const std::string first_sheet = book.sheet(0).name();
    ExportRequest request;
    request.base = base;
    request.date_text = date;
    const ExportOutcome outcome =
        save_export(link, table, model.factorgrid, model.historygrid, criteria, variables, request);
    // The new workbook has not been saved at this point, so returning here leaves the output path
    // untouched. A refused marking gives 1, any other refusal 2.
    if (outcome.status != ExportStatus::written) {
        err << "velmora-cli: " << export_refusal_text(outcome) << '\n';
        return outcome.status == ExportStatus::marking_refused ? kExitFailed : kExitUsage;
    }
    // Possible only now that other sheets exist, since a workbook has to keep at least one.
    link.deletesheet(first_sheet);
    try {
        // A failed save becomes an InputError and thus exit code 2, as the help text promises for
        // outputs that cannot be written.
        store.save_as_xlsx(book, options.output, {});
    } catch (const SpreadsheetError& e) {
        throw InputError(e.what());
    }
    return kExitOk;
}

}  // namespace

ExportOptions parse_export_options(const std::vector<std::string>& args) {
    ExportOptions options;
    // A separate first pass lets a help request win over every usage error, wherever it stands:
    // "export --bogus --help" shows the help.
    for (const auto& arg : args) {
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
    }
    // Optionals tell an option that was not given from one given with an empty value, and let
    // set_once notice a repetition.
    std::optional<std::string> criteria, output;
    bool variables_given = false;
    std::vector<std::string>* list = nullptr;  // the option whose values follow
    bool only_inputs = false;
    const auto set_once = [](std::optional<std::string>& field, const std::string& name,
                             const std::string& value) {
        if (field) throw UsageError(name + " is given more than once");
        field = value;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as values, not options. With "a.csv --code group
        // --variables Cq -- b.csv", a.csv goes to the inputs, group to code, Cq to variables, and
        // b.csv to the inputs again.
        if (only_inputs || arg.size() < 2 || arg[0] != '-') {
            (list ? *list : options.inputs).push_back(arg);
            continue;
        }
        // Any option ends the running column list, so in "--variables Cq --criteria c.txt b.csv"
        // the last argument is an input and not a column.
        list = nullptr;
        if (arg == "--") {
            only_inputs = true;
            continue;
        }
        if (arg == "--variables" || arg == "--code") {
            // A repeated --variables or --code appends to its list, unlike the single-valued
            // options, which set_once refuses the second time.
            list = arg == "--variables" ? &options.variables : &options.code;
            variables_given = variables_given || arg == "--variables";
            continue;
        }
        if (arg != "--criteria" && arg != "--output" && arg != "--sheet-base") {
            throw UsageError("unknown option '" + arg + "' of 'export' (see export --help)");
        }
        if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
        // Takes the next argument as it is, even one that begins with "-", and moves i past it so
        // that the loop does not look at it again.
        const std::string& value = args[++i];
        if (arg == "--criteria") {
            set_once(criteria, arg, value);
        } else if (arg == "--output") {
            set_once(output, arg, value);
        } else {
            set_once(options.sheet_base, arg, value);
        }
    }
    if (options.inputs.empty()) throw UsageError("'export' needs at least one INPUT file");
    if (!criteria) throw UsageError("'export' needs --criteria FILE");
    if (!variables_given || options.variables.empty()) {
        throw UsageError("'export' needs --variables COL...");
    }
    if (!output) throw UsageError("'export' needs --output FILE.xlsx");
    if (!is_workbook_output(*output)) {
        throw UsageError("'export' writes a workbook: give --output FILE.xlsx");
    }
    const auto rdml_inputs =
        std::count_if(options.inputs.begin(), options.inputs.end(),
                      [](const std::string& path) { return is_rdml_input(path); });
    // All or none may be RDML: one among two inputs gives 1 > 0 and 1 < 2 and is refused, while
    // two of two pass. The cast matches the signed count of count_if.
    if (rdml_inputs > 0 && rdml_inputs < static_cast<std::ptrdiff_t>(options.inputs.size())) {
        throw UsageError("RDML inputs cannot be mixed with CSV or workbook inputs");
    }
    options.criteria = *criteria;
    options.output = *output;
    return options;
}

// The raw string is closed and reopened around VELMORA_VERSION, which must therefore be a string
// literal for the pieces to join. Within the text a closing parenthesis directly before a double
// quote would end the literal.
std::string export_help_text() {
    return R"(velmora-cli export: the case export of "export options"

Usage:
  velmora-cli export INPUT... --criteria FILE --variables COL... [--code COL...]
               --output FILE.xlsx [--sheet-base NAME]

Reads the inputs into one data table as 'table' does (CSV, .xlsx/.ods or RDML files;
see velmora-cli --help; numbers use the decimal point), codes the --code columns,
marks the cases that the criteria select and writes three sheets into a new workbook:
  NAME_info   "FACTOR CORRECTION", "version: )" VELMORA_VERSION R"(" (F1), "data set corrected on"
              and today's date as yyyy-mm-dd (F2, date format "d mmmm yyyy"),
              "correction factors" with the factor table, "correction history" with
              the history table, "selected data" with the criteria table, one empty row
  NAME_data   the headers of the export columns, then one row per marked case
  NAME_code   (with --code only) per coded column its texts and their codes, side by
              side, with an empty pair of columns at the right; the last sheet written
              has the text format "@", the others the number format "0.000"
Nothing is written when an input, the criteria or an option cannot be used.

Options:
  --criteria FILE      The criterion lines, one per row (UTF-8):
                         # a comment; empty rows are skipped
                         group = a b
                         AND Cq < 30 35
                         (OR) tissue <> "left lung" liver
                       The first row is VARIABLE OPERATOR VALUE...; every later row
                       begins with the combination operator that joins it to the rows
                       before: (AND), (OR), AND, OR or NOT (any letter case). Fields are
                       separated by blanks; a field with blanks is put in double quotes,
                       a quote inside it doubled. Operators: = and <> compare texts
                       exactly (letter case included), < <= >= > compare numbers. A row
                       holds for a case when it holds for at least one of its values.
                       Operators in parentheses bind first, then AND, then OR, then NOT
                       (A NOT B OR C is A and not (B or C)); equal ones from the left.
                       A file whose only row is ALL CASES exports every case.
                       A variable names a column (letter case ignored, "included" and
                       "case" excepted); = and <> cannot be used on a column whose texts
                       hold a point, the numeric operators not on one whose texts hold a
                       letter. An error is reported with its row number.
  --variables COL...   The columns of the data sheet in this order (every argument up
                       to the next option; "included" may be named, and c_COL for a
                       coded column).
  --code COL...        Columns to code: each distinct text (letter case ignored) gets
                       its number of first appearance, in a new column "c_" + COL. A
                       coded column that --variables does not name is written as a last
                       column of the data sheet.
  --output FILE.xlsx   The workbook to write; it holds the two or three sheets only. It
                       is written under a temporary name beside it and then renamed.
  --sheet-base NAME    The sheets' base name (default "FC_" and today's date as
                       yyyy-mm-dd); with its suffix a name has at most 31 characters and
                       none of : \ / ? * [ ].
  -h, --help           This text.

Exit status: 0 written; 1 the marking failed (a text that is no number under a numeric
operator); 2 usage, input or criteria errors and outputs that cannot be written.
)";
}

int run_export_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       const InputReader& read_inputs) {
    // Parsing runs inside the guard too, so a UsageError also becomes a message and an exit code.
    return run_guarded(err, [&] {
        const ExportOptions options =
            parse_export_options(std::vector<std::string>(args.begin() + 1, args.end()));
        if (options.help) {
            out << export_help_text();
            return kExitOk;
        }
        // A named object, so the decimal point stays in force until run_export has returned, for
        // reading, criteria and writing alike.
        ScopedDecimalSeparator separator('.');
        return run_export(options, err, read_inputs);
    });
}

}  // namespace velmora
