/*
 * Describes the command line as data: one row per option with its names, the arguments it takes,
 * the commands it belongs to, the option it depends on, its help texts and a setter that stores
 * the argument in CliOptions. The table is built at the first request and then shared unchanged.
 * find_option searches it by name and command, and its caller works from the row returned. Setters
 * that check their text throw UsageError and look at no other option; what an option needs beside
 * it is recorded in the row and worded by needs_text.
 */
#include "cli/option_table.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "calclink/calc_backend.h"
#include "cli/cli_options.h"
#include "engine/text_util.h"
#include "version.h"

namespace velmora {
namespace {

// A whole number of at least 1 for `name`.
int positive_number(const std::string& name, const std::string& text) {
    // from_chars leaves its target untouched when nothing can be parsed or the number does not
    // fit, so the start value is what remains after such an error.
    int number = 0;
    // from_chars reads decimal digits without regard to the locale and skips nothing in front: \"
    // 4\" and \"+4\" are errors, where stoi would take both as 4. It also reports where it
    // stopped, which the next test needs.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Each part catches another kind of bad text. \"abc\" and the empty text set an error, as does
    // 99999999999, which is too large for a 32-bit int; \"4x\" parses as 4 but stops before the x,
    // so `end` falls short of the text's end; \"0\" and \"-3\" parse completely and fail only the
    // lower bound. There is no upper bound other than the range of int.
    if (error != std::errc() || end != text.data() + text.size() || number < 1) {
        throw UsageError(name + " must be a whole number of at least 1, not '" + text + "'");
    }
    return number;
}

// Builds the rows by value, so every call would make a new table. Only cli_option_table calls it,
// once; pointers that find_option hands out refer to that single copy and not to a result of this
// function.
std::vector<CliOption> make_table() {
    // The help texts take both limits from their constants, so a changed constant shows in the
    // help at once. `sessions` goes into the text of --max-sessions, `ratios` into those of
    // --report-ratios and --report; the concatenation copies them, so the rows do not depend on
    // these locals.
    const std::string sessions = std::to_string(kManySessions);
    const std::string ratios = std::to_string(kReportRatiosLimit);
    // Command sets are joined with | and tested with & in find_option, so one row can serve
    // several commands. Options about reading the input or writing the plain table share this set;
    // --missing widens it by kExport, while --output has a separate row for kExport because its
    // help there describes another kind of file.
    const CommandSet reading = kCorrect | kTable;
    using V = OptionValue;
    using N = OptionNeeds;
    // Each row is filled by position: name, alias (empty for none), kind of argument, whether it
    // may be repeated, commands, needs, pairs of argument name and help text, setter. An option
    // with several forms has several pairs, as --where and --output do. The four column options
    // after --amplicon have empty help texts because the text of --amplicon explains all five
    // together. Setters of repeatable and list options append with push_back, one element per call
    // and in the order given; the others assign, so a second call would replace the first value.
    return {
        {"--analysis",
         "",
         V::one,
         false,
         kCorrect,
         N::nothing,
         {{"FILE.velmora",
           "Runs the analysis saved by the window's \"Save analysis…\": its input files, "
           "blocks and definition (session, conditions, value, missing-value code, "
           "selection, apply-to). Give no INPUT file and none of these options beside it; "
           "the outputs are chosen as usual. An input whose SHA-256 differs from the saved "
           "one is warned of by name; a missing input stops the run (exit 2)."}},
         [](CliOptions& o, const std::string& v) { o.analysis = v; }},
        {"--session",
         "",
         V::one,
         false,
         kCorrect,
         N::nothing,
         {{"COL",
           "Column of the session (run, plate). With several inputs the sessions are usually "
           "the files: --session RunFC. Default with RDML inputs of two or more runs (files, "
           "or runs of one file): \"Run\"; required otherwise."}},
         [](CliOptions& o, const std::string& v) { o.session = v; }},
        {"--value",
         "",
         V::one,
         false,
         kCorrect,
         N::nothing,
         {{"COL",
           "Column of the values to correct (numbers, e.g. N0). Default with RDML inputs: "
           "\"N0\"; required otherwise."}},
         [](CliOptions& o, const std::string& v) { o.value = v; }},
        {"--condition",
         "",
         V::one,
         true,
         kCorrect,
         N::nothing,
         {{"COL",
           "Column of the condition; cases of one condition in different sessions are "
           "expected to have the same level. Repeat it for a combined condition (the column "
           "\"comb_cond\", in the order given; it names each combination by its texts, "
           "\"liver / 24h\" for liver and 24h). Without it all cases are one condition."}},
         [](CliOptions& o, const std::string& v) { o.conditions.push_back(v); }},
        {"--where",
         "",
         V::one,
         true,
         kCorrect,
         N::nothing,
         {{"'COL=TEXT'", "Only cases whose cell equals TEXT feed the factors."},
          {"'COL<>TEXT'",
           "Only cases whose cell differs from TEXT feed the factors. COL and TEXT are "
           "trimmed of blanks. Criteria add up (all must hold); texts compare exactly, letter "
           "case included. Cases whose session, condition or value holds the missing-value "
           "code are always left out of the factors."}},
         [](CliOptions& o, const std::string& v) { o.where.push_back(parse_where(v)); }},
        {"--missing",
         "",
         V::one,
         false,
         reading | kExport,
         N::nothing,
         {{"CODE",
           "The missing-value code (default -999; RDML inputs take no other). A code "
           "that is text, such as NA, may also stand in numeric columns: a cell that "
           "holds it is missing."}},
         [](CliOptions& o, const std::string& v) {
             // The code is stored without the blanks around it, so \" NA \" and \"NA\" mean the
             // same code. The text is otherwise kept as it is: it need not be a number.
             o.missing = trim(v);
             // Tested after trimming, so an argument of blanks only is refused like an empty one.
             // An empty code would make every empty cell count as marked.
             if (o.missing.empty()) {
                 throw UsageError(
                     "--missing needs a code: an empty text cannot mark missing values");
             }
         }},
        {"--apply-to",
         "",
         V::one,
         false,
         kCorrect,
         N::nothing,
         {{"all|included",
           "all (default): every case with a value other than the code is corrected; "
           "included: only the cases that fed the factors."}},
         [](CliOptions& o, const std::string& v) {
             // The comparison is exact: \"All\" or \"included \" with a trailing blank is refused
             // instead of being taken for the nearest word, since the choice decides which cases
             // get corrected.
             if (v != "all" && v != "included") {
                 throw UsageError("--apply-to must be 'all' or 'included', not '" + v + "'");
             }
             // Only two words can reach this line, so testing for one of them settles the choice.
             // A third word would have to be added here as well as to the check above; added to
             // the check alone it would silently select all_valid_cases. Despite its name the
             // member holds an ApplyTo value, not a bool.
             o.applytoall =
                 v == "included" ? ApplyTo::included_cases_only : ApplyTo::all_valid_cases;
         }},
        {"--decimal-separator",
         "",
         V::one,
         false,
         kEveryCommand,
         N::nothing,
         {{".|,",
           "Decimal separator of the number texts read and written (default \".\"). With "
           "\",\" the output CSV separates fields by \";\". Of 'export': of the number "
           "texts of the inputs and of the criteria."}},
         [](CliOptions& o, const std::string& v) {
             // Compares the whole text and not just its first character, so \".,\" and the empty
             // text are refused. What passes is exactly one character long.
             if (v != "." && v != ",") {
                 throw UsageError("--decimal-separator must be '.' or ',', not '" + v + "'");
             }
             // Reading the first character relies on the check above, which has ruled out an empty
             // text. Only the character is kept, as the member stands for a single separator.
             o.decimal_separator = v[0];
         }},
        {"--output",
         "-o",
         V::one,
         false,
         reading,
         N::nothing,
         {{"TABLE.csv",
           "(\"-\": standard output; a device or pipe such as /dev/stdout is written in "
           "place) The whole data table as CSV (comma, or \";\" with the decimal comma; RFC 4180 "
           "quoting; LF line ends): the header row, then every case in the table's order "
           "(sorted by session after 'correct'), every column including \"case\", "
           "\"included\", \"comb_cond\" and the new \"r_\" column. Written only when the "
           "correction was applied. Other names than .csv, .xlsx and .rdml are refused. "
           "Without --output, --report or --report-html 'correct' prints the factor table on "
           "standard output."},
          {"FILE.xlsx",
           "('correct' only; the name ends in .xlsx, letter case ignored) The corrected data "
           "as \"Save corrected N0 to &Excel\" lays them out, from cell A1 of the only sheet "
           "of a new workbook: \"FACTOR CORRECTION\" and \"version: " VELMORA_VERSION
           "\" (F1), \"data set corrected on\" and today's date as yyyy-mm-dd (F2, with the "
           "date format \"d mmmm yyyy\"), \"correction factors\" and the factor table from "
           "row 4, after an empty row \"correction history\" and the history table, then "
           "\"corrected data\" and the data table without its \"case\" column from column B, "
           "and one empty row. Cells that hold integers or reals are numbers, every other "
           "cell text; the factors have the number format \"0.000\", every other cell General, "
           "so that small values such as N0 show their digits. The file is written "
           "under a temporary name beside it and then renamed."},
          {"FILE.rdml",
           "('correct' only; the name ends in .rdml, letter case ignored) The corrected data "
           "as an RDML file, as \"Create RDML File\" writes it: one experiment with one run "
           "\"Velmora Combined Runs\" in which every case is one reaction with its "
           "efficiency-corrected Cq (\"CqCorr\"; -1 and \"excluded\" for a reaction without "
           "one), one sample per unique tissue and one target per amplicon with its mean "
           "efficiency over all plates (and, in RDML 1.2, its standard error). Samples and "
           "targets keep the type (\"ntc\", \"ref\", ...) every RDML input gives them alike, "
           "else \"unkn\" and \"toi\"; a reaction whose curve was analysed keeps the "
           "threshold (quantFluor) and background (bgFluor) of the analysis, and its cq is the "
           "cycles in which its corrected N0 grows to that threshold. Workbook and "
           "CSV inputs first get the efficiencies per amplicon (the amplicon table: "
           "\"Overall_Eff\" and \"CqCorr\" are appended) and the unique tissues of the "
           "tissue columns (\"tissueID\" is appended); RDML inputs bring both. A new file is "
           "made, or the document entry of an existing RDML archive is replaced; an "
           "existing file that is no archive is refused."}},
         [](CliOptions& o, const std::string& v) { o.output = v; }},
        {"--rdml-version",
         "",
         V::one,
         false,
         kCorrect,
         N::rdml_output,
         {{"1.2|1.1",
           "The RDML version written (default 1.2). RDML 1.1 names each sample by its "
           "tissue's annotation values joined by \"_\" and writes no standard errors."}},
         [](CliOptions& o, const std::string& v) {
             // The version is compared as text, not as a number: \"1.20\" and \"1\" are refused
             // although a numeric reading could accept the first. That leaves two possible
             // spellings for the code that later tests the member.
             if (v != "1.2" && v != "1.1")
                 throw UsageError("--rdml-version must be '1.2' or '1.1', not '" + v + "'");
             // Runs only when the option is given, so the default that the help promises has to be
             // in the member beforehand.
             o.rdml_version = v;
         }},
        {"--experiment",
         "",
         V::one,
         false,
         kCorrect,
         N::rdml_output,
         {{"NAME",
           "The experiment id. Default with RDML inputs: their experiment ids joined by \";  "
           "\", each once; required with workbook and CSV inputs."}},
         [](CliOptions& o, const std::string& v) { o.experiment = v; }},
        {"--chemistry",
         "",
         V::one,
         false,
         kCorrect,
         N::rdml_output,
         {{"TEXT",
           "The monitoring chemistry, the dye of every target (for instance \"DNA binding "
           "Dye\", \"Hydrolysis Probe\", \"Hybridisation probe\", \"LUX primer\", \"Scorpion "
           "probe\"). Default with RDML inputs: the dye the last of them names, else "
           "\"Unknown\"."}},
         [](CliOptions& o, const std::string& v) {
             // Trimming serves the test only: a text of nothing but blanks is refused, since it
             // would leave every target with a dye that cannot be seen.
             if (trim(v).empty()) throw UsageError("--chemistry needs a text");
             // The text is stored as typed, with any blanks around it, unlike the code of
             // --missing, which is stored trimmed.
             o.chemistry = v;
         }},
        {"--tissue",
         "",
         V::one,
         true,
         kCorrect,
         N::table_rdml_output,
         {{"COL",
           "(workbook and CSV inputs) A column that describes the sample; repeat it for "
           "several, in the order given. Every distinct combination of their values is one "
           "tissue. Default: the --condition columns other than \"Amplicon\"."}},
         [](CliOptions& o, const std::string& v) { o.tissues.push_back(v); }},
        {"--amplicon",
         "",
         V::one,
         false,
         kCorrect,
         N::table_rdml_output,
         {{"COL",
           "(workbook and CSV inputs) The columns of the efficiency per amplicon: the "
           "amplicon name, the amplicon's mean efficiency on the reaction's plate, the "
           "reaction's own efficiency, its N0 and its corrected N0. Defaults: the columns "
           "headed exactly \"Amplicon\", \"mean_PCR_eff\", \"indiv_PCR_eff\", \"N0\" and "
           "\"r_N0\". A reaction counts when its N0 is above 0."}},
         [](CliOptions& o, const std::string& v) { o.amplicon = v; }},
        {"--mean-eff",
         "",
         V::one,
         false,
         kCorrect,
         N::table_rdml_output,
         {{"COL", ""}},
         [](CliOptions& o, const std::string& v) { o.mean_eff = v; }},
        {"--indiv-eff",
         "",
         V::one,
         false,
         kCorrect,
         N::table_rdml_output,
         {{"COL", ""}},
         [](CliOptions& o, const std::string& v) { o.indiv_eff = v; }},
        {"--n0",
         "",
         V::one,
         false,
         kCorrect,
         N::table_rdml_output,
         {{"COL", ""}},
         [](CliOptions& o, const std::string& v) { o.n0 = v; }},
        {"--n0-corrected",
         "",
         V::one,
         false,
         kCorrect,
         N::table_rdml_output,
         {{"COL", ""}},
         [](CliOptions& o, const std::string& v) { o.n0_corrected = v; }},
        {"--max-sessions",
         "",
         V::one,
         false,
         kCorrect,
         N::nothing,
         {{"N", "The most sessions a calculation runs on (default " + sessions +
                    "). More sessions are refused before the calculation, since a session "
                    "column with thousands of different texts (a well or sample column) is a "
                    "wrong choice as a rule; the time and memory of the ratio tables grow "
                    "with the square of the number of sessions."}},
         [](CliOptions& o, const std::string& v) {
             // The option's name is passed along because positive_number writes it into its
             // message: the argument 0 gives \"--max-sessions must be a whole number of at least
             // 1, not '0'\". --threads shares the function in the same way. A value above the
             // default is accepted, which is how a user allows a larger calculation on purpose.
             o.max_sessions = positive_number("--max-sessions", v);
         }},
        {"--report-ratios",
         "",
         V::none,
         false,
         kCorrect,
         N::report,
         {{"",
           "With --report and --report-html: the ratio table (\"ratios\") whatever the "
           "number of sessions; without it the table is written up to " +
               ratios + " sessions and left empty (in the HTML page: out) beyond."}},
         [](CliOptions& o, const std::string&) { o.report_ratios = true; }},
        {"--restore-order",
         "",
         V::none,
         false,
         kCorrect,
         N::workbook_output,
         {{"",
           "With --output FILE.xlsx: puts the cases back into the order in which they "
           "were read (ascending \"case\") before the data are written; without it they "
           "stay sorted by session."}},
         [](CliOptions& o, const std::string&) { o.restore_order = true; }},
        {"--quiet",
         "-q",
         V::none,
         false,
         kEveryCommand,
         N::nothing,
         {{"",
           "Prints no summary on standard error after a successful run (the sessions, the "
           "cases, the factors and every file written) and no warnings about the definition: "
           "conditions that pool different targets of RDML data (ampliconID is not a "
           "condition), and a value column of cycle numbers (headed Cq or Ct, or all values "
           "between 5 and 50) where the ratio method needs values on a linear scale (N0). "
           "Other warnings and errors are still shown."}},
         [](CliOptions& o, const std::string&) { o.quiet = true; }},
        {"--curves",
         "",
         V::one,
         false,
         reading,
         N::nothing,
         {{"auto|always|never",
           "(RDML inputs) When the amplification curves are analysed: auto (the default) for "
           "the targets of a run whose efficiency or whose reactions' thresholds the file "
           "lacks, always for every run and target with curves, never. The analysis gives "
           "each target its efficiency per run and each reaction its threshold and Cq; a "
           "reaction without amplification gets N0 -999."}},
         [](CliOptions& o, const std::string& v) {
             // The three words are matched exactly, letter case included. \"auto\" becomes
             // when_missing, so the analysis is tied to what the file lacks; the other two words
             // settle the matter whatever the file holds.
             if (v == "auto") {
                 o.curves = CurveChoice::when_missing;
             } else if (v == "always") {
                 o.curves = CurveChoice::always;
             } else if (v == "never") {
                 o.curves = CurveChoice::never;
             } else {
                 // Thrown before anything is assigned, so a wrong word leaves the choice as it
                 // was. A new word needs a branch above, an entry in this message and one in the
                 // help text.
                 throw UsageError("--curves must be 'auto', 'always' or 'never', not '" + v + "'");
             }
         }},
        {"--efficiency",
         "",
         V::one,
         false,
         reading,
         N::nothing,
         {{"E",
           "(RDML inputs) The efficiency (amplification per cycle, above 1) of targets that "
           "have neither an efficiency nor curves to analyse (default 2); their reactions "
           "without a threshold get the threshold 1."}},
         [](CliOptions& o, const std::string& v) {
             // Parsed here and not by positive_number, as an efficiency is usually a fraction such
             // as 1.9. The local keeps an unchecked number out of the options until every test
             // below has passed.
             double value = 0.0;
             // from_chars knows only the point as decimal sign, whatever the locale and whatever
             // --decimal-separator says: with \"1,9\" it reads 1 and stops at the comma, which the
             // test of `end` then turns into an error rather than an efficiency of 1.
             const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), value);
             // The finite test is needed because from_chars accepts \"inf\" and \"nan\" as
             // numbers, and a NaN would slip through the last comparison, which is false for it.
             // \"2x\" fails for its unread rest and \"1e400\" as out of range. The bound is
             // strict: an efficiency of 1 multiplies the amount by 1 in every cycle, which is no
             // amplification. So \"1.0\" is refused, while \"1.05\" and \"2\" pass; there is no
             // upper limit.
             if (v.empty() || error != std::errc() || end != v.data() + v.size() ||
                 !std::isfinite(value) || value <= 1.0) {
                 throw UsageError("--efficiency must be a number above 1, not '" + v + "'");
             }
             o.efficiency = value;
         }},
        {"--sheet",
         "",
         V::one,
         false,
         reading,
         N::nothing,
         {{"NAME",
           "The sheet of every workbook input (letter case ignored); default: its first "
           "sheet (with --office: the active sheet of the document read)."}},
         [](CliOptions& o, const std::string& v) { o.sheet = v; }},
        {"--office",
         "",
         V::one,
         false,
         reading,
         N::nothing,
         {{"PIPE",
           "Reads the block of --range (default: the used range) from a running LibreOffice "
           "Calc instead of INPUT files: PIPE is the name of the pipe the office listens on "
           "or a port on 127.0.0.1. Start the office with soffice "
           "--accept=\"pipe,name=PIPE;urp;\", or without a display with soffice --headless "
           "--invisible --accept=\"pipe,name=PIPE;urp;\" & and --open FILE. The block is "
           "read as a workbook input's, and reading activates nothing in the office. The "
           "link to the office is a module of its own (velmora_office.so), loaded only for "
           "this option."}},
         [](CliOptions& o, const std::string& v) {
             // A malformed address is reported as a mistake in the command line, while the options
             // are being read, and not later as a failure of the spreadsheet link. Only
             // SpreadsheetError is translated; an exception of another type passes through
             // unchanged.
             try {
                 // Called for its check alone, and the parsed address is dropped. The functions of
                 // the office module take the text and parse it again for their own backend.
                 OfficeAddress::parse(v);
             } catch (const SpreadsheetError& e) {
                 // The prefix ties the message to the option; the rest is the parser's own
                 // explanation of what is wrong with the address.
                 throw UsageError("--office: " + std::string(e.what()));
             }
             // Reached only when the parser did not throw, so the stored text is one that it
             // accepts.
             o.office = v;
         }},
        {"--book",
         "",
         V::one,
         false,
         reading,
         N::office,
         {{"NAME",
           "With --office: the document to read (its title as the office shows it, letter "
           "case ignored; a document open read-only also without \" (read-only)\"); "
           "default: the document of --open, else the active document."}},
         [](CliOptions& o, const std::string& v) { o.book = v; }},
        {"--open",
         "",
         V::one,
         false,
         reading,
         N::office,
         {{"FILE",
           "With --office: the office opens the spreadsheet FILE (.ods, .xlsx, .csv, ...) "
           "first, hidden when it runs headless, and it becomes the document read; a file "
           "open already is taken as it is."}},
         [](CliOptions& o, const std::string& v) { o.open = v; }},
        {"--output-office",
         "",
         V::none,
         false,
         kCorrect,
         N::office,
         {{"",
           "With --office: writes the corrected data, laid out as by --output FILE.xlsx, "
           "into a new sheet of that document: the data first and the \"FACTOR "
           "CORRECTION\" head last, and the sheet removed again when the write fails."}},
         [](CliOptions& o, const std::string&) { o.output_office = true; }},
        {"--range",
         "",
         V::one,
         false,
         reading,
         N::nothing,
         {{"A1:H200",
           "The block of every workbook input, from its top left to its bottom right cell; "
           "its first row holds the headers, so it needs at least two rows. Default: the "
           "sheet's used range (also with --office), or on a sheet of corrected data that "
           "Velmora wrote its data from the column after \"included\", below \"corrected "
           "data\"."}},
         [](CliOptions& o, const std::string& v) { o.range = parse_range(v); }},
        {"--report",
         "",
         V::one,
         false,
         kCorrect,
         N::nothing,
         {{"REPORT.json",
           "The outcome as JSON, written after every calculation:\n"
           " {\"status\": \"ok\"|\"failed\", \"warningcode\": int,\n"
           "  \"messages\": [{\"title\": str, \"text\": str}, ...],\n"
           "  \"sessions\": [{\"session\": str, \"nrvalues\": int, \"nrvalid\": int,\n"
           "                \"factor\": number|null, \"empty\": bool,\n"
           "                \"interval\": [low, high]|null,\n"
           "                \"unconnected\": int|null}, ...],\n"
           "  \"product\": number|null, \"intervalnote\": str,\n"
           "  \"ratios\": [[number, ...], ...],\n"
           "  \"history\": [[str x 8], ...],\n"
           "  \"amplicons\": [[str x 7], ...],\n"
           "  \"tissues\": [[str, ...], ...]}\n"
           "messages: every message of the calculation, in order; warningcode: +1 zero "
           "values ignored, +2 empty sessions; sessions: in session order (byte order of the "
           "session texts), factor null for an empty session or a failed calculation; "
           "interval: the 95 % Student t interval of the factor from the jackknife over the "
           "shared conditions, drawn in 500 rounds of a bootstrap (fixed seed), each end null "
           "when the session was left unconnected in more rounds than one tail holds; "
           "unconnected: the rounds that drew none of the session's shared conditions; both "
           "null where the factor is; intervalnote: why there are fewer rounds or no "
           "intervals (too large, too few shared conditions), else empty; "
           "ratios[x][y]: substituted ratio of session x to session y (null in every cell "
           "after a failed substitution, empty when the calculation stopped before); "
           "history: one row of 8 texts per correction (\"correction\", \"method used\", "
           "\"factors based on\", \"condition\", \"applied to\", \"resulting in\", "
           "\"selection criteria\", \"corrected cases\"); ratios is empty beyond " +
               ratios +
               " sessions unless --report-ratios is given; amplicons: the amplicon table of "
               "RDML inputs, one row per target in order of first appearance, the texts of "
               "its columns (row number, \"Amplicon\", \"SumEff\", \"SumRes2\", \"N\", "
               "\"MeanEff\", \"SEM\"), or of the efficiencies an RDML output computed; empty "
               "otherwise; tissues: the unique tissues, one row per tissue (its number, or "
               "after an RDML 1.1 output its composed name, then its annotation values); "
               "empty when there are none."}},
         [](CliOptions& o, const std::string& v) { o.report = v; }},
        {"--report-html",
         "",
         V::one,
         false,
         kCorrect,
         N::nothing,
         {{"REPORT.html",
           "One self-contained HTML page (no scripts, nothing fetched), written after every "
           "calculation: a summary with its verdict, a methods paragraph made from the run, "
           "the design (which sessions share conditions, weak ties marked), the inputs with "
           "their sizes and SHA-256 checksums, the definition (session, conditions, value, "
           "criteria, apply-to, missing-value code, decimal separator), the messages met, the "
           "factors with cases used, sessions shared with and their intervals, the factor "
           "table, the history, the ratio table (row session over column session, as "
           "ratios[x][y] of --report) with the origin of every ratio (observed, substituted "
           "in round 1 or 2, failed), the pictures as inline SVG, the program version and the "
           "date. Numbers show 4 significant digits, every digit on hovering. Needs the "
           "picture module (velmora_pictures.so)."}},
         [](CliOptions& o, const std::string& v) { o.report_html = v; }},
        {"--report-pdf",
         "",
         V::one,
         false,
         kCorrect,
         N::nothing,
         {{"REPORT.pdf",
           "The report as a PDF, made without a browser and written after every calculation: "
           "the summary, the methods, the design, the definition, the factors and the tables "
           "of the HTML report (the ratio table up to 40 sessions, in blocks of columns), "
           "then every picture on a page of its own as vectors, and an appendix with the "
           "inputs' sizes and SHA-256 checksums; pages numbered, on Letter paper where the "
           "locale measures in US units, on A4 otherwise. Needs the picture module "
           "(velmora_pictures.so)."}},
         [](CliOptions& o, const std::string& v) { o.report_pdf = v; }},
        {"--plots",
         "",
         V::one,
         false,
         kCorrect,
         N::nothing,
         {{"DIR",
           "Writes the pictures as DIR/<name>.svg and DIR/<name>.png, without a display (DIR "
           "is created): factors (bars on a log axis with their intervals), before_after "
           "(the condition measured in the most sessions, before and after), ratios (the "
           "ratio table as a heat map of the ratios' origins; when the calculation reached "
           "it) and cq (CqCorr against Cq per amplicon; RDML data only). Needs the picture "
           "module (velmora_pictures.so), which draws with Qt; no other option loads it."}},
         [](CliOptions& o, const std::string& v) {
             // Only a name without any character is refused, and the argument is not trimmed
             // first: blanks are legal in a folder name, so they are kept as typed.
             if (v.empty()) throw UsageError("--plots needs a folder: an empty name is none");
             // Stores the name and touches no disk. A folder that cannot be created or written
             // therefore does not show at this point.
             o.plots = v;
         }},
        {"--criteria",
         "",
         V::one,
         false,
         kExport,
         N::nothing,
         {{"FILE",
           "The criterion lines, one per row (UTF-8):\n"
           "  # a comment; empty rows are skipped\n"
           "  group = a b\n"
           "  AND Cq < 30 35\n"
           "  (OR) tissue <> \"left lung\" liver\n"
           "The first row is VARIABLE OPERATOR VALUE...; every later row begins with the "
           "combination operator that joins it to the rows before: (AND), (OR), AND, OR or "
           "NOT (any letter case). Fields are separated by blanks; a field with blanks is put "
           "in double quotes, a quote inside it doubled. Operators: = and <> compare texts "
           "exactly (letter case included), < <= >= > compare numbers. A row holds for a case "
           "when it holds for at least one of its values; a case whose text is empty or the "
           "missing-value code (--missing) holds for no value of < <= >= >. Operators in "
           "parentheses bind "
           "first, then AND, then OR, then NOT (A NOT B OR C is A and not (B or C)); equal "
           "ones from the left. A file whose only row is ALL CASES exports every case.\n"
           "A variable names a column (letter case ignored, \"included\" and \"case\" "
           "excepted); = and <> cannot be used on a column whose texts hold a point, the "
           "numeric operators only on one whose texts are numbers (1.5, 1.071E-6, 1.5e+05) "
           "or missing. An error is reported with its row number."}},
         [](CliOptions& o, const std::string& v) { o.criteria = v; }},
        {"--variables",
         "",
         V::list,
         false,
         kExport,
         N::nothing,
         {{"COL...",
           "The columns of the data sheet in this order (every argument up to the next "
           "option; \"included\" may be named, and c_COL for a coded column)."}},
         [](CliOptions& o, const std::string& v) { o.variables.push_back(v); }},
        {"--code",
         "",
         V::list,
         false,
         kExport,
         N::nothing,
         {{"COL...",
           "Columns to code: each distinct text (letter case ignored) gets its number of "
           "first appearance, in a new column \"c_\" + COL. A coded column that --variables "
           "does not name is written as a last column of the data sheet."}},
         [](CliOptions& o, const std::string& v) { o.code.push_back(v); }},
        {"--output",
         "-o",
         V::one,
         false,
         kExport,
         N::nothing,
         {{"FILE.xlsx",
           "The workbook to write; it holds the two or three sheets only. It is written "
           "under a temporary name beside it and then renamed."}},
         [](CliOptions& o, const std::string& v) { o.output = v; }},
        {"--sheet-base",
         "",
         V::one,
         false,
         kExport,
         N::nothing,
         {{"NAME",
           "The sheets' base name (default \"FC_\" and today's date as yyyy-mm-dd); with its "
           "suffix a name has at most 31 characters and none of : \\ / ? * [ ]."}},
         [](CliOptions& o, const std::string& v) { o.sheet_base = v; }},
        {"--csv-text-guard",
         "",
         V::none,
         false,
         reading,
         N::nothing,
         {{"",
           "Writes every text of a CSV output that a spreadsheet would take for a formula "
           "(one that begins with =, +, @, or - followed by no digit) with a leading "
           "apostrophe, so that opening the file runs nothing; numbers are never changed. "
           "Without it such texts are written as they are and a warning names each column "
           "that holds them."}},
         [](CliOptions& o, const std::string&) { o.csv_text_guard = true; }},
        {"--threads",
         "",
         V::one,
         false,
         kEveryCommand,
         N::nothing,
         {{"N",
           "The threads of the calculation's large loops (default: the environment variable "
           "VELMORA_THREADS, else one per processor the program may use, at most 8). The "
           "results are the same, to the bit, whatever the number."}},
         [](CliOptions& o, const std::string& v) { o.threads = positive_number("--threads", v); }},
        {"--help",
         "-h",
         V::none,
         false,
         kEveryCommand,
         N::nothing,
         {{"", "This text."}},
         [](CliOptions& o, const std::string&) { o.help = true; }},
        {"--version",
         "",
         V::none,
         false,
         kEveryCommand,
         N::nothing,
         {{"", "The program's name and version."}},
         [](CliOptions& o, const std::string&) { o.version = true; }},
        {"--",
         "",
         V::none,
         true,
         kEveryCommand,
         N::nothing,
         {{"", "Every later argument is an INPUT."}},
         nullptr},
    };
}

}  // namespace

// Gives access to the one table of the program. The reference stays valid until the program ends,
// and so do pointers to its rows, because the vector is const and never grows or moves. The row
// \"--\" has a null setter: it marks where the options end and stores nothing, so code that
// applies a row has to deal with it before calling the setter.
const std::vector<CliOption>& cli_option_table() {
    // A local static is initialised at the first call and only once, even when several threads
    // arrive together. Being built on demand, the table also does not depend on the order in which
    // globals of other source files are initialised.
    static const std::vector<CliOption> table = make_table();
    return table;
}

// Has three outcomes. A row that belongs to `command` is returned as soon as it is found. If the
// name exists only for other commands, the first such row comes back, so that the caller can tell
// an option given to the wrong command from a misspelt one. An unknown name gives null. A caller
// must therefore test the row's command set as well as the pointer before it applies the option.
const CliOption* find_option(std::string_view name, CommandSet command) {
    // Holds the fallback: the first row with a matching name but other commands. It stays null as
    // long as no name has matched.
    const CliOption* other = nullptr;
    for (const CliOption& option : cli_option_table()) {
        // Most rows have an empty alias, and an empty `name` would equal it; without the test for
        // emptiness a search for \"\" would end at the first row, --analysis. Names and aliases
        // are compared whole and with letter case, so \"--out\" does not find --output, and a text
        // such as \"--sheet=Data\" matches nothing unless the value is cut off first.
        if (option.name != name && (option.alias.empty() || option.alias != name)) continue;
        // A match by name is not enough, because --output stands in the table twice. For \"-o\"
        // with kExport the first of its rows, made for the reading commands, has no bit in common
        // and is passed over; the search goes on to the later row, whose set contains kExport.
        if ((option.commands & command) != 0) return &option;
        // Keeps the first match and ignores later ones, so the fallback follows the table's order.
        // The loop must not stop here, as a row for the right command may still come.
        if (other == nullptr) other = &option;
    }
    // Either the fallback or null. For instance --criteria asked for with kCorrect gives its
    // export row, whose command set shows the mismatch.
    return other;
}

// Words the dependency as a fragment without a verb or a final point, to be put into a longer
// sentence. An empty result means that the option stands on its own, so a caller should test for
// it before adding any words around it.
std::string needs_text(OptionNeeds needs) {
    // There is no default branch, so a compiler that checks switches over an enum can point out a
    // value added to OptionNeeds without a text here.
    switch (needs) {
        case OptionNeeds::office:
            return "--office only";
        case OptionNeeds::report:
            return "--report REPORT.json and --report-html only";
        // Both needs share one text because both ask for the same output. They stay separate
        // values since the options marked table_rdml_output, such as --tissue and --amplicon, are
        // meant for workbook and CSV inputs only, a condition that this text leaves out.
        case OptionNeeds::rdml_output:
        case OptionNeeds::table_rdml_output:
            return "an --output FILE.rdml only";
        // Names two ways to meet the need, as a sheet written into the office is laid out like the
        // workbook file and --restore-order concerns the order of the cases in either.
        case OptionNeeds::workbook_output:
            return "an --output FILE.xlsx only (or --output-office)";
        // Leaves the switch for the common return below, which also gives a defined result for a
        // value that matches no enumerator.
        case OptionNeeds::nothing:
            break;
    }
    return {};
}

}  // namespace velmora
