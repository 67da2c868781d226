#include "cli/export_command.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "cli/cli_run.h"
#include "cli/file_checks.h"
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

// The criteria file's text; a device, a folder or a file beyond kMaxCriteriaBytes is refused
// before it is read.
std::string read_criteria_file(const std::string& path) {
    check_readable_file("--criteria", path, kMaxCriteriaBytes);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A name as the variables are matched: letter case ignored.
std::string match_key(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Codes the --code columns, then fills the export list with the --variables columns in
// the order given, as "get variables", ">" and "code >" would.
ExportVariables choose_variables(const CliOptions& options, DataTable& table) {
    ExportVariables variables;
    for (const std::string& name : options.code) {
        const int column = table.find_header(trim(name), 1);
        if (column < 1) throw InputError("--code: unknown column '" + name + "'");
        variables.code_column(table, column, std::string(table.header(column)));
    }
    variables.getvariables(table);
    // The first available entry of each name; looked up once each, so that an export of
    // thousands of variables stays linear.
    std::unordered_map<std::string, int> available;
    const std::vector<std::string>& names = variables.available.names;
    for (int i = static_cast<int>(names.size()) - 1; i >= 0; --i)
        available[match_key(names[static_cast<size_t>(i)])] = i;
    std::unordered_set<int> chosen;
    std::vector<int> indices;
    for (const std::string& name : options.variables) {
        const auto found = available.find(match_key(trim(name)));
        if (found == available.end())
            throw InputError("--variables: unknown column '" + name + "'");
        if (!chosen.insert(found->second).second) {
            throw InputError("--variables names the column '" + name + "' twice");
        }
        indices.push_back(found->second);
    }
    variables.add_to_export_in_order(indices);
    return variables;
}

int run_export(const CliOptions& options, std::ostream& err, const InputReader& read_inputs) {
    std::vector<NamedFile> inputs;
    for (const std::string& input : options.inputs) {
        check_readable_file("cannot read", input);
        inputs.push_back({"the input file", input});
    }
    inputs.push_back({"the criteria file", options.criteria});
    check_outputs(inputs, {{"--output", *options.output}});
    // One date for the sheet names and the date cell, also across midnight.
    const std::string date = iso_date(today());
    const std::string base = options.sheet_base ? *options.sheet_base : default_sheet_base(date);
    if (const std::string problem = sheet_base_problem(base); !problem.empty()) {
        throw UsageError("--sheet-base: " + problem);
    }
    CriteriaText criteria_text;
    try {
        criteria_text = parse_criteria_text(read_criteria_file(options.criteria));
    } catch (const CriteriaTextError& e) {
        throw InputError(options.criteria + ": " + e.what());
    }

    CommandModel command_model;
    CorrectionModel& model = command_model.get();
    try {
        read_inputs(options, model);
    } catch (const std::exception& e) {
        throw InputError(e.what());
    }
    DataTable& table = model.data_table;
    const ExportVariables variables = choose_variables(options, table);
    ExportCriteria criteria;
    try {
        criteria = build_criteria(table, criteria_text, MissingCode(options.missing));
    } catch (const CriteriaTextError& e) {
        throw InputError(options.criteria + ": " + e.what());
    }

    // The sheets go into a new workbook whose first, empty sheet is removed afterwards.
    WorkbookStore store;
    StoreBackend backend(store);
    TExcelcom link(backend);
    link.newbook();
    Workbook& book = *store.active_workbook();
    const std::string first_sheet = book.sheet(0).name();
    ExportRequest request;
    request.base = base;
    request.date_text = date;
    request.missing = options.missing;
    const XmlReplacementNote note("--output", *options.output);
    ExportOutcome outcome;
    try {
        outcome = save_export(link, table, model.factor_table, model.history_table, criteria,
                              variables, request);
    } catch (const SpreadsheetError& e) {
        // The only cells a new workbook refuses are those beyond a sheet's size.
        throw InputError(std::string(e.what()) + " A sheet holds at most " +
                         std::to_string(max_sheet_rows) + " rows and " +
                         std::to_string(max_sheet_columns) +
                         " columns: export fewer cases or --variables.");
    }
    if (outcome.status != ExportStatus::written) {
        err << "velmora-cli: " << export_refusal_text(outcome) << '\n';
        return outcome.status == ExportStatus::marking_refused ? kExitFailed : kExitUsage;
    }
    link.deletesheet(first_sheet);
    try {
        store.save_as_xlsx(book, *options.output, {});
    } catch (const SpreadsheetError& e) {
        throw InputError(e.what());
    }
    note.tell(err);
    if (!options.quiet) {
        const int cases = table.row_count() - 1;
        err << "velmora-cli: " << outcome.marking.marked << " of " << cases
            << (cases == 1 ? " case" : " cases") << " exported\nvelmora-cli: wrote "
            << *options.output << '\n';
    }
    return kExitOk;
}

}  // namespace

int run_export_command(const CliOptions& options, std::ostream& err,
                       const InputReader& read_inputs) {
    ScopedDecimalSeparator separator(options.decimal_separator);
    return run_export(options, err, read_inputs);
}

}  // namespace velmora
