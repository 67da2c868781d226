#include "cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

#include "calclink/calc_backend.h"
#include "cli/rdml_input.h"
#include "cli/workbook_output.h"
#include "engine/data_table.h"
#include "engine/text_util.h"
#include "version.h"

namespace velmora {
namespace {

// Every option but the flags takes a value.
constexpr const char* kOptionNames[] = {"--session",
                                        "--value",
                                        "--condition",
                                        "--where",
                                        "--missing",
                                        "--apply-to",
                                        "--decimal-separator",
                                        "--output",
                                        "--report",
                                        "--sheet",
                                        "--range",
                                        "--rdml-version",
                                        "--experiment",
                                        "--chemistry",
                                        "--tissue",
                                        "--amplicon",
                                        "--mean-eff",
                                        "--indiv-eff",
                                        "--n0",
                                        "--n0-corrected",
                                        "--max-sessions",
                                        "--report-html",
                                        "--plots",
                                        "--office",
                                        "--book"};

// The options that shape an RDML output only.
constexpr const char* kRdmlOutputOptions[] = {"--rdml-version", "--experiment", "--chemistry",
                                              "--tissue",       "--amplicon",   "--mean-eff",
                                              "--indiv-eff",    "--n0",         "--n0-corrected"};
// Of these, the ones that name columns of workbook and CSV inputs.
constexpr const char* kWorkbookColumnOptions[] = {"--tissue",    "--amplicon", "--mean-eff",
                                                  "--indiv-eff", "--n0",       "--n0-corrected"};

bool is_option(const std::string& name) {
    return std::find(std::begin(kOptionNames), std::end(kOptionNames), name) !=
           std::end(kOptionNames);
}

void set_once(std::optional<std::string>& field, const std::string& name,
              const std::string& value) {
    if (field) throw UsageError(name + " is given more than once");
    field = value;
}

// One cell of a range text, such as 'H200'; false when the text has another form.
bool parse_cell(std::string_view text, int& column, int& row) {
    size_t letters = 0;
    while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters]))) {
        ++letters;
    }
    const std::string_view digits = text.substr(letters);
    // Three letters and seven digits reach beyond the sheet's last column and row.
    if (letters == 0 || letters > 3 || digits.empty() || digits.size() > 7 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return false;
    }
    column = columnnumber(text.substr(0, letters));
    row = std::stoi(std::string(digits));
    return true;
}

}  // namespace

CellRange parse_range(const std::string& text) {
    const size_t colon = text.find(':');
    CellRange range;
    if (colon == std::string::npos ||
        !parse_cell(std::string_view(text).substr(0, colon), range.first_col, range.first_row) ||
        !parse_cell(std::string_view(text).substr(colon + 1), range.last_col, range.last_row)) {
        throw UsageError("--range '" + text + "' is no range: write it as A1:H200");
    }
    for (const int column : {range.first_col, range.last_col}) {
        if (column > max_sheet_columns) {
            throw UsageError("--range '" + text + "' reaches beyond the last column, " +
                             column_letters(max_sheet_columns));
        }
    }
    for (const int row : {range.first_row, range.last_row}) {
        if (row < 1 || row > max_sheet_rows) {
            throw UsageError("--range '" + text + "' names a row outside 1 to " +
                             std::to_string(max_sheet_rows));
        }
    }
    if (range.last_col < range.first_col || range.last_row < range.first_row) {
        throw UsageError("--range '" + text +
                         "' is reversed: its last column or row lies before its first");
    }
    return range;
}

WhereOption parse_where(const std::string& text) {
    const size_t differs = text.find("<>");
    const size_t equals = text.find('=');
    WhereOption where;
    size_t at = 0;
    size_t length = 0;
    if (differs != std::string::npos && (equals == std::string::npos || differs < equals)) {
        where.op = CriterionOp::not_equal;
        at = differs;
        length = 2;
    } else if (equals != std::string::npos) {
        where.op = CriterionOp::equal;
        at = equals;
        length = 1;
    } else {
        throw UsageError("--where '" + text + "' has no operator: write COL=TEXT or COL<>TEXT");
    }
    where.column = trim(text.substr(0, at));
    where.value = trim(text.substr(at + length));
    if (where.column.empty()) throw UsageError("--where '" + text + "' names no column");
    return where;
}

CliOptions parse_cli_options(const std::vector<std::string>& args) {
    CliOptions options;
    for (const auto& arg : args) {
        if (arg == "--help" || arg == "-h") return options;
    }
    if (args.empty())
        throw UsageError("no command given: use 'correct', 'table' or 'export' (see --help)");
    if (args[0] == "correct") {
        options.command = CliCommand::correct;
    } else if (args[0] == "table") {
        options.command = CliCommand::table;
    } else {
        throw UsageError("unknown command '" + args[0] +
                         "': use 'correct', 'table' or 'export' (see --help)");
    }

    std::optional<std::string> missing, apply_to, separator, max_sessions, version, chemistry;
    std::vector<std::string> given;
    bool only_inputs = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (only_inputs || arg.size() < 2 || arg[0] != '-') {
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_inputs = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        const size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (name == "--restore-order" || name == "--report-ratios" || name == "--output-office") {
            if (value) throw UsageError(name + " takes no value");
            (name == "--restore-order"   ? options.restore_order
             : name == "--report-ratios" ? options.report_ratios
                                         : options.output_office) = true;
            given.push_back(name);
            continue;
        }
        if (!is_option(name)) throw UsageError("unknown option '" + name + "' (see --help)");
        given.push_back(name);
        if (!value) {
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
            value = args[++i];
        }
        if (name == "--session") {
            set_once(options.session, name, *value);
        } else if (name == "--value") {
            set_once(options.value, name, *value);
        } else if (name == "--condition") {
            options.conditions.push_back(*value);
        } else if (name == "--where") {
            options.where.push_back(parse_where(*value));
        } else if (name == "--missing") {
            set_once(missing, name, *value);
        } else if (name == "--apply-to") {
            set_once(apply_to, name, *value);
        } else if (name == "--decimal-separator") {
            set_once(separator, name, *value);
        } else if (name == "--output") {
            set_once(options.output, name, *value);
        } else if (name == "--report") {
            set_once(options.report, name, *value);
        } else if (name == "--report-html") {
            set_once(options.report_html, name, *value);
        } else if (name == "--plots") {
            set_once(options.plots, name, *value);
        } else if (name == "--sheet") {
            set_once(options.sheet, name, *value);
        } else if (name == "--range") {
            if (options.range) throw UsageError(name + " is given more than once");
            options.range = parse_range(*value);
        } else if (name == "--rdml-version") {
            set_once(version, name, *value);
        } else if (name == "--experiment") {
            set_once(options.experiment, name, *value);
        } else if (name == "--chemistry") {
            set_once(chemistry, name, *value);
        } else if (name == "--tissue") {
            options.tissues.push_back(*value);
        } else if (name == "--amplicon") {
            set_once(options.amplicon, name, *value);
        } else if (name == "--mean-eff") {
            set_once(options.mean_eff, name, *value);
        } else if (name == "--indiv-eff") {
            set_once(options.indiv_eff, name, *value);
        } else if (name == "--n0") {
            set_once(options.n0, name, *value);
        } else if (name == "--n0-corrected") {
            set_once(options.n0_corrected, name, *value);
        } else if (name == "--max-sessions") {
            set_once(max_sessions, name, *value);
        } else if (name == "--office") {
            set_once(options.office, name, *value);
        } else if (name == "--book") {
            set_once(options.book, name, *value);
        }
    }

    if (missing) {
        options.missing = trim(*missing);
        if (options.missing.empty()) {
            throw UsageError("--missing needs a code: an empty text cannot mark missing values");
        }
    }
    if (max_sessions) {
        int number = 0;
        const auto [end, error] = std::from_chars(
            max_sessions->data(), max_sessions->data() + max_sessions->size(), number);
        if (error != std::errc() || end != max_sessions->data() + max_sessions->size() ||
            number < 1) {
            throw UsageError("--max-sessions must be a whole number of at least 1, not '" +
                             *max_sessions + "'");
        }
        options.max_sessions = number;
    }
    if (apply_to) {
        if (*apply_to == "all") {
            options.applytoall = ApplyTo::all_valid_cases;
        } else if (*apply_to == "included") {
            options.applytoall = ApplyTo::included_cases_only;
        } else {
            throw UsageError("--apply-to must be 'all' or 'included', not '" + *apply_to + "'");
        }
    }
    if (separator) {
        if (*separator != "." && *separator != ",") {
            throw UsageError("--decimal-separator must be '.' or ',', not '" + *separator + "'");
        }
        options.decimal_separator = (*separator)[0];
    }
    if (options.office) {
        try {
            OfficeAddress::parse(*options.office);
        } catch (const SpreadsheetError& e) {
            throw UsageError("--office: " + std::string(e.what()));
        }
        if (!options.inputs.empty()) {
            throw UsageError("--office reads from the running office: give no INPUT file");
        }
        if (!options.range) throw UsageError("--office needs --range A1:H200");
    } else {
        for (const char* name : {"--book", "--output-office"}) {
            if (std::find(given.begin(), given.end(), name) != given.end()) {
                throw UsageError(std::string(name) + " applies to --office only");
            }
        }
    }
    if (options.output_office && options.command != CliCommand::correct) {
        throw UsageError("--output-office applies to 'correct' only");
    }
    if (options.inputs.empty() && !options.office) throw UsageError("no INPUT file given");
    const auto rdml_inputs =
        std::count_if(options.inputs.begin(), options.inputs.end(),
                      [](const std::string& path) { return is_rdml_input(path); });
    if (rdml_inputs > 0 && rdml_inputs < static_cast<std::ptrdiff_t>(options.inputs.size())) {
        throw UsageError("RDML inputs cannot be mixed with CSV or workbook inputs");
    }
    options.rdml = rdml_inputs > 0;
    // The RDML import marks a reaction without N0 with -999, whatever the code.
    if (options.rdml && options.missing != "-999") {
        throw UsageError("--missing does not apply to RDML inputs: their missing N0 is -999");
    }

    if (version) {
        if (*version != "1.2" && *version != "1.1")
            throw UsageError("--rdml-version must be '1.2' or '1.1', not '" + *version + "'");
        options.rdml_version = *version;
    }
    if (chemistry) {
        if (trim(*chemistry).empty()) throw UsageError("--chemistry needs a text");
        options.chemistry = *chemistry;
    }
    const bool rdml_output = options.output && is_rdml_input(*options.output);
    for (const char* name : kRdmlOutputOptions) {
        if (!rdml_output && std::find(given.begin(), given.end(), name) != given.end())
            throw UsageError(std::string(name) + " applies to an --output FILE.rdml only");
    }
    if (rdml_output) {
        if (options.command == CliCommand::table)
            throw UsageError("'table' writes CSV only: give --output TABLE.csv");
        if (options.rdml) {
            for (const char* name : kWorkbookColumnOptions) {
                if (std::find(given.begin(), given.end(), name) != given.end()) {
                    throw UsageError(std::string(name) +
                                     " applies to workbook and CSV inputs only: RDML inputs "
                                     "bring their columns and tissues");
                }
            }
        } else if (!options.experiment || trim(*options.experiment).empty()) {
            throw UsageError(
                "--output FILE.rdml of workbook and CSV inputs needs --experiment NAME");
        }
        if (options.experiment && trim(*options.experiment).empty())
            throw UsageError("--experiment needs a name");
    }

    if (options.restore_order && options.command == CliCommand::correct &&
        !(options.output && is_workbook_output(*options.output)) && !options.output_office) {
        throw UsageError(
            "--restore-order applies to an --output FILE.xlsx only (or --output-office)");
    }
    if (options.command == CliCommand::table) {
        for (const char* name :
             {"--session", "--value", "--condition", "--where", "--apply-to", "--report",
              "--restore-order", "--max-sessions", "--report-ratios", "--report-html", "--plots"}) {
            if (std::find(given.begin(), given.end(), name) != given.end()) {
                throw UsageError(std::string(name) + " does not apply to 'table'");
            }
        }
        if (!options.output) throw UsageError("'table' needs --output TABLE.csv");
        if (is_workbook_output(*options.output)) {
            throw UsageError("'table' writes CSV only: give --output TABLE.csv");
        }
    } else if (options.rdml) {
        // As after adding RDML files in the window: the files are the sessions, N0 the
        // value. A single file has no "Run" column, and its sessions are for the user
        // to name.
        if (!options.session) {
            if (options.inputs.size() < 2) {
                throw UsageError(
                    "'correct' on a single RDML file needs --session COL: the column \"Run\" "
                    "numbers the files only when there are two or more");
            }
            options.session = "Run";
        }
        if (!options.value) options.value = "N0";
    } else {
        if (!options.session) throw UsageError("'correct' needs --session COL");
        if (!options.value) throw UsageError("'correct' needs --value COL");
    }
    if (options.command == CliCommand::correct) {
        if (options.report_ratios && !options.report && !options.report_html) {
            throw UsageError(
                "--report-ratios applies to --report REPORT.json and --report-html only");
        }
        // Column names are looked up trimmed and ignoring letter case.
        const auto same = [](const std::string& a, const std::string& b) {
            return equals_ignore_case(trim(a), trim(b));
        };
        if (same(*options.value, *options.session)) {
            throw UsageError("--value '" + *options.value +
                             "' is the session column: the values to correct need a column "
                             "of their own");
        }
        for (const std::string& condition : options.conditions) {
            if (same(condition, *options.session)) {
                throw UsageError("--condition '" + condition +
                                 "' is the session column: a condition shared by no two "
                                 "sessions gives no ratio");
            }
            if (same(condition, *options.value)) {
                throw UsageError("--condition '" + condition +
                                 "' is the value column: the values to correct cannot be "
                                 "their own condition");
            }
        }
    }
    return options;
}

std::string cli_help_text() {
    return R"(velmora-cli: factor correction of multi-session qPCR data by the ratio method

Usage:
  velmora-cli correct INPUT... --session COL --value COL [--condition COL]...
               [--where 'COL=TEXT']... [--where 'COL<>TEXT']... [--missing CODE]
               [--apply-to all|included] [--decimal-separator .|,]
               [--sheet NAME] [--range A1:H200]
               [--output TABLE.csv | --output FILE.xlsx [--restore-order]
                | --output FILE.rdml --experiment NAME [RDML options]]
               [--report REPORT.json [--report-ratios]] [--max-sessions N]
               [--report-html REPORT.html] [--plots DIR]
  velmora-cli correct --office PIPE [--book NAME] [--sheet NAME] --range A1:H200
               --session COL --value COL [further options of 'correct']
               [--output-office]
  velmora-cli correct RDML... [--session COL] [--value COL] [--condition COL]...
               [further options of 'correct' but --missing, --sheet, --range]
  velmora-cli table INPUT... [--missing CODE] [--decimal-separator .|,]
               [--sheet NAME] [--range A1:H200] --output TABLE.csv
  velmora-cli export INPUT... --criteria FILE --variables COL... [--code COL...]
               --output FILE.xlsx [--sheet-base NAME]     (see velmora-cli export --help)
  velmora-cli --help

Commands:
  correct   Reads the inputs into one data table, estimates one factor per session
            from the cases that sessions share and appends the corrected values of
            the value column as the column "r_" + its header.
  table     Writes the data table that the inputs make, without a calculation.
  export    Writes the cases that criteria select, with chosen and coded variables,
            into the sheets of a new workbook.

Inputs:
  INPUT     A CSV file: UTF-8 with or without byte order mark; fields separated by
            comma, semicolon or tab (detected from the first line, outside quotes);
            RFC 4180 quoting; CR LF or LF line ends; empty lines are skipped. The first
            row holds the column headers, every further row is one case. Cells are
            trimmed of blanks; an empty cell receives the missing-value code.
            The first file builds the table: "case" (the case number), "included"
            (filled by the calculation), then the file's columns. Each further file
            must have the same headers (trimmed, letter case ignored) and is appended:
            the column "RunFC" is inserted in front of the variables and numbers the
            files (1, 2, ...), and the case numbers run on. A header "RunFC" in a file
            and an empty header are refused.
            A workbook file (.xlsx or .ods; another name that is not .csv but holds a
            zip archive is read as a workbook too): the block of --range, or else the
            used range of the sheet (the smallest rectangle holding every value), of
            --sheet or else of the first sheet. The block's first row holds the headers;
            it is taken into the table as a CSV file is. Cell values become texts:
            numbers in general form (up to 15 significant digits, the decimal separator
            of --decimal-separator, no grouping), dates (cells with a date format) as
            yyyy-mm-dd, truth values as TRUE and FALSE, error values as their text
            (#DIV/0!), formulas as their stored result, texts unchanged.
            CSV and workbook inputs may be mixed; each file is one data set.
            An RDML file (.rdml, letter case ignored): an RDML 1.2 archive, read as the
            window's RDML import reads it. Its entry "rdml_data.xml" (else its single
            or first XML entry) holds the document; every reaction of the first run of
            the first experiment is one case. The first file builds the table: "case",
            "included", "name" (reaction id, sample and target), "ampliconID",
            "tissueID" (the number of the sample's combination of annotation values,
            the same over all files), one column per annotation property of the first
            sample, "Nq threshold", "Mean PCR E" (the target's efficiency in this
            file), "Cq" and "N0" (Nq / E^Cq; -999 when Cq is not above 0). Each further
            file must have the same annotation properties and is appended: the column
            "Run" is inserted in front of "name" and numbers the files (1, 2, ...). The
            target efficiencies of all files are pooled per target into the amplicon
            table (see "amplicons" of --report). The file's own decimal separator (found
            in its Cq values) is read; the table's numbers are written with the one of
            --decimal-separator. Versions 1.0 and 1.1 and every other version than 1.2
            are refused. RDML inputs cannot be mixed with CSV or workbook inputs, and
            their missing-value code is -999. With RDML inputs 'correct' takes "Run" as
            session column and "N0" as value column unless told otherwise, and after
            the correction also appends "Overall_Eff" (the target's pooled efficiency
            MeanEff) and "CqCorr" (the cycles in which the corrected r_N0 grows to 1 at
            that efficiency; -1 for a reaction without N0, without r_N0 or without an
            efficiency above 1, which a warning counts). A single RDML file has no "Run"
            column: name its session column with --session (an annotation column that
            names the plate, for instance); there is no default, since one file is one
            run.

Options:
  --session COL        Column of the session (run, plate). With several inputs the
                       sessions are usually the files: --session RunFC. Default with
                       two or more RDML inputs: "Run"; required otherwise.
  --value COL          Column of the values to correct (numbers, e.g. N0). Default
                       with RDML inputs: "N0"; required otherwise.
  --condition COL      Column of the condition; cases of one condition in different
                       sessions are expected to have the same level. Repeat it for a
                       combined condition (the column "comb_cond", in the order given).
                       Without it all cases are one condition.
  --where 'COL=TEXT'   Only cases whose cell equals TEXT feed the factors.
  --where 'COL<>TEXT'  Only cases whose cell differs from TEXT feed the factors.
                       COL and TEXT are trimmed of blanks. Criteria add up (all must
                       hold); texts compare exactly, letter case included. Cases whose
                       session, condition or value holds the missing-value code are
                       always left out of the factors.
  --missing CODE       The missing-value code (default -999; RDML inputs take no
                       other).
  --apply-to all|included
                       all (default): every case with a value other than the code is
                       corrected; included: only the cases that fed the factors.
  --decimal-separator .|,
                       Decimal separator of the number texts read and written
                       (default "."). With "," the output CSV separates fields by ";".
  --output TABLE.csv   The whole data table as CSV (comma, or ";" with the decimal
                       comma; RFC 4180 quoting; LF line ends): the header row, then every
                       case in the table's order (sorted by session after 'correct'),
                       every column including "case", "included", "comb_cond" and the
                       new "r_" column. Written only when the correction was applied.
  --output FILE.xlsx   ('correct' only; the name ends in .xlsx, letter case ignored)
                       The corrected data as "Save corrected N0 to &Excel" lays them out,
                       from cell A1 of the only sheet of a new workbook: "FACTOR
                       CORRECTION" and "version: )" VELMORA_VERSION
           R"(" (F1), "data set corrected on"
                       and today's date as yyyy-mm-dd (F2, with the date format "d mmmm
                       yyyy"), "correction factors" and the factor table from row 4,
                       after an empty row "correction history" and the history table,
                       then "corrected data" and the data table without its "case"
                       column from column B, and one empty row. Cells that hold integers
                       or reals are numbers, every other cell text; the whole block has
                       the number format "0.000". The file is written under a temporary
                       name beside it and then renamed.
  --output FILE.rdml   ('correct' only; the name ends in .rdml, letter case ignored)
                       The corrected data as an RDML file, as "Create RDML File" writes
                       it: one experiment with one run "Velmora Combined Runs" in which
                       every case is one reaction with its efficiency-corrected Cq
                       ("CqCorr"; -1 and "excluded" for a reaction without one), one
                       sample per unique tissue and one target per amplicon with its mean
                       efficiency over all plates (and, in RDML 1.2, its standard error).
                       Workbook and CSV inputs first get the efficiencies per amplicon
                       (the amplicon table: "Overall_Eff" and "CqCorr" are appended) and
                       the unique tissues of the tissue columns ("tissueID" is appended);
                       RDML inputs bring both. A new file is made, or the document entry
                       of an existing RDML archive is replaced; an existing file that is
                       no archive is refused.
  --rdml-version 1.2|1.1
                       The RDML version written (default 1.2). RDML 1.1 names each sample
                       by its tissue's annotation values joined by "_" and writes no
                       standard errors.
  --experiment NAME    The experiment id. Default with RDML inputs: their experiment ids
                       joined by ";  "; required with workbook and CSV inputs.
  --chemistry TEXT     The monitoring chemistry, the dye of every target (default
                       "Unknown"; for instance "DNA binding Dye", "Hydrolysis Probe",
                       "Hybridisation probe", "LUX primer", "Scorpion probe").
  --tissue COL         (workbook and CSV inputs) A column that describes the sample;
                       repeat it for several, in the order given. Every distinct
                       combination of their values is one tissue. Default: the
                       --condition columns other than "Amplicon".
  --amplicon COL       (workbook and CSV inputs) The columns of the efficiency per
  --mean-eff COL       amplicon: the amplicon name, the amplicon's mean efficiency on the
  --indiv-eff COL      reaction's plate, the reaction's own efficiency, its N0 and its
  --n0 COL             corrected N0. Defaults: the columns headed exactly "Amplicon",
  --n0-corrected COL   "mean_PCR_eff", "indiv_PCR_eff", "N0" and "r_N0". A reaction counts
                       when its N0 is above 0.
  --max-sessions N     The most sessions a calculation runs on (default 2000). More
                       sessions are refused before the calculation, since a session
                       column with thousands of different texts (a well or sample
                       column) is a wrong choice as a rule; the time and memory of the
                       ratio tables grow with the square of the number of sessions.
  --report-ratios      With --report and --report-html: the ratio table ("ratios")
                       whatever the number of sessions; without it the table is written
                       up to 400 sessions and left empty (in the HTML page: out) beyond.
  --restore-order      With --output FILE.xlsx: puts the cases back into the order in
                       which they were read (ascending "case") before the data are
                       written; without it they stay sorted by session.
  --sheet NAME         The sheet of every workbook input (letter case ignored);
                       default: its first sheet (with --office: the active sheet).
  --office PIPE        Reads the block of --range from a running LibreOffice Calc
                       instead of INPUT files: PIPE is the name of the pipe the office
                       listens on (start it with soffice --accept="pipe,name=PIPE;urp;")
                       or a port on 127.0.0.1. The block is read as a workbook input's.
  --book NAME          With --office: the document to read (its title as the office
                       shows it, letter case ignored); default: the active document.
  --output-office      With --office: writes the corrected data, laid out as by
                       --output FILE.xlsx, into a new sheet of that document.
  --range A1:H200      The block of every workbook input, from its top left to its
                       bottom right cell; its first row holds the headers, so it needs
                       at least two rows. Default: the sheet's used range.
  --report REPORT.json The outcome as JSON, written after every calculation:
                       {"status": "ok"|"failed", "warningcode": int,
                        "messages": [{"title": str, "text": str}, ...],
                        "sessions": [{"session": str, "nrvalues": int, "nrvalid": int,
                                      "factor": number|null, "empty": bool,
                                      "interval": [low, high]|null,
                                      "unconnected": int|null}, ...],
                        "product": number|null,
                        "ratios": [[number, ...], ...],
                        "history": [[str x 8], ...],
                        "amplicons": [[str x 7], ...],
                        "tissues": [[str, ...], ...]}
                       messages: every message of the calculation, in order;
                       warningcode: +1 zero values ignored, +2 empty sessions;
                       sessions: in session order (byte order of the session texts),
                       factor null for an empty session or a failed calculation;
                       interval: the 95 % interval of the factor from 500 rounds of a
                       bootstrap over the shared conditions (fixed seed), each end null
                       when the session was left unconnected in more rounds than one
                       tail holds; unconnected: the rounds in which the session could
                       not be connected; both null where the factor is;
                       ratios[x][y]: substituted ratio of session x to session y (null
                       in every cell after a failed substitution, empty when the
                       calculation stopped before); history: one row of 8 texts per
                       correction ("correction", "method used", "factors based on",
                       "condition", "applied to", "resulting in", "selection criteria",
                       "corrected cases"); ratios is empty beyond 400 sessions
                       unless --report-ratios is given; amplicons: the amplicon table of RDML
                       inputs, one row per target in order of first appearance, the
                       texts of its columns (row number, "Amplicon", "SumEff",
                       "SumRes2", "N", "MeanEff", "SEM"), or of the efficiencies an
                       RDML output computed; empty otherwise; tissues: the unique tissues,
                       one row per tissue (its number, or after an RDML 1.1 output its
                       composed name, then its annotation values); empty when there are
                       none.
  --report-html REPORT.html
                       One self-contained HTML page (no scripts, nothing fetched), written
                       after every calculation: the inputs with their sizes and SHA-256
                       checksums, the definition (session, conditions, value, criteria,
                       apply-to, missing-value code, decimal separator), the messages
                       met, the factors with cases used, sessions shared with and their
                       intervals, the factor table, the history, the ratio table with the
                       origin of every ratio (observed, substituted in round 1 or 2,
                       failed), the pictures as inline SVG, the program version and the
                       date.
  --plots DIR          Writes the pictures as DIR/<name>.svg and DIR/<name>.png, without a
                       display (DIR is created): factors (bars on a log axis with their
                       intervals), before_after (the condition measured in the most
                       sessions, before and after), ratios (the ratio table as a heat
                       map of the ratios' origins; when the calculation reached it) and
                       cq (CqCorr against Cq per amplicon; RDML data only).
  -h, --help           This text.
  --                   Every later argument is an INPUT.
  Options also take their value as --option=VALUE.
  Refused before any input is read: a value column that is the session column, a
  condition that is the session or the value column, an empty --missing code, an
  input that is no regular file (a folder, a device such as /dev/zero, a pipe), and
  an --output or --report that names an input file or the other output (the same
  file under any name). CSV and JSON outputs are written under a temporary name
  beside the target and then renamed, so a failed write leaves an existing file as
  it was.

Exit status:
  0  the correction was applied (warnings such as ignored zero values or empty
     sessions go to standard error and the report), or 'table' wrote the table;
  1  the calculation stopped or failed (negative values, substitution failed, a
     value that is not a number): the message goes to standard error and the report
     has status "failed";
  2  usage and input errors (unknown option or column, unreadable or malformed file,
     a missing sheet, an empty sheet, a block of a single row, a file whose columns
     differ from the first one's, a value column that is not numeric, an RDML file
     that cannot be imported, RDML mixed with other inputs, an output that cannot be
     written, an RDML output whose preparation or checks fail), with a one-line
     message.
)";
}

}  // namespace velmora
