// Writes the corpus of the command line's byte-for-byte check: one folder per case, with
// its input files and a file "args" (the arguments, one a line, file names relative to the
// folder), and "cases.txt" listing the cases in order.
//
//   corpus_gen OUTDIR [--scale K] [--heavy]
//
// --scale multiplies the row count of every generated table (the larger runs of
// compare_cli.sh); the goldens are made at scale 1. --heavy adds the cases whose outputs
// are too large to store as goldens (ratio tables of 400 sessions and more); compare_cli.sh
// runs them live.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "table_gen.h"

namespace velmora::corpus {
namespace {

// One input file of a case: a generated table in a CSV style, or a literal text.
struct InputFile {
    // Relative to the case folder. The arguments of the case refer to the file by this same text,
    // so renaming one means renaming the other.
    std::string name;
    // Zero rows mark a literal file: run then writes the text as it stands and uses neither the
    // style nor the edit.
    SessionTableShape shape;
    CsvStyle style;
    // Applied after generation and before writing, so edited cells still get the quoting of
    // write_csv. An empty function leaves the table alone.
    std::function<void(TextTable&)> edit;  // changes made to the generated table
    std::string literal;                   // the text of a file whose shape holds no rows
};

// The name is both the folder and the line in cases.txt. It must be unique among the cases, since
// run throws when a case folder already exists.
struct Case {
    std::string name;
    std::vector<InputFile> inputs;
    std::vector<std::string> args;
    // Last and with a default, so the initializer in add can leave it out.
    bool heavy = false;  // only with --heavy
};

using Args = std::vector<std::string>;

// Extends a copy of the first list, so shared lists such as base and by_sample stay unchanged from
// case to case.
Args join(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Cases that need other output names, or no report, spell out their whole argument list instead of
// calling correct, which appends these to whatever it is given.
const Args kOutputs = {"--output", "out.csv", "--report", "out.json"};

// Puts the files right after the command, then the options, then the outputs. With {"in.csv"} and
// base the result is: correct in.csv --session plate --value N0 --output out.csv --report
// out.json.
Args correct(const Args& files, const Args& options) {
    return join(join(join(Args{"correct"}, files), options), kOutputs);
}

// Sets only what nearly every case varies. The span stays 0, which the generator takes as the full
// number of conditions, so any session can draw any condition unless the caller narrows the
// window.
SessionTableShape shape(int rows, int sessions, int conditions, RowOrder order, uint64_t seed) {
    SessionTableShape s;
    s.rows = rows;
    s.sessions = sessions;
    s.conditions = conditions;
    s.order = order;
    s.seed = seed;
    return s;
}

InputFile generated(const std::string& name, SessionTableShape s, CsvStyle style = {},
                    std::function<void(TextTable&)> edit = {}) {
    return {name, s, style, std::move(edit), {}};
}

// A file written as it is; its shape holds no rows.
InputFile literal(const std::string& name, const std::string& text) {
    SessionTableShape none;
    // A default shape has 1000 rows. Without this zero, run would generate a table and ignore the
    // text.
    none.rows = 0;
    return {name, none, {}, {}, text};
}

// Sets the value of every case of one session to `text`.
std::function<void(TextTable&)> session_values(const std::string& session,
                                               const std::string& text) {
    // Captures copies, because the returned function is called from run, long after the two
    // parameters are gone. Column 0 is the plate and column 4 is N0, as laid out by
    // session_table_headers.
    return [=](TextTable& t) {
        for (auto& row : t.rows)
            if (row[0] == session) row[4] = text;
    };
}

// The order of the add calls is the order of cases.txt. Each table follows from its shape and seed
// alone, so changing either changes the input bytes of that case, while a new case with its own
// shape leaves the others as they were.
std::vector<Case> make_cases() {
    using R = RowOrder;
    // Names no condition column. Cases append their own options to this list.
    const Args base = {"--session", "plate", "--value", "N0"};
    const Args by_sample = join(base, {"--condition", "sample"});
    std::vector<Case> cases;
    auto add = [&](std::string name, std::vector<InputFile> inputs, Args args) {
        cases.push_back({std::move(name), std::move(inputs), std::move(args)});
    };
    auto add_heavy = [&](std::string name, std::vector<InputFile> inputs, Args args) {
        cases.push_back({std::move(name), std::move(inputs), std::move(args), true});
    };

    // Orders, run lengths and numbers of sessions.
    add("grouped_basic", {generated("in.csv", shape(300, 4, 12, R::grouped, 11))},
        correct({"in.csv"}, by_sample));
    {
        // 5000 rows over 20 sessions give 250 rows each. Shuffling moves the session numbers but
        // keeps these counts.
        auto s = shape(5000, 20, 60, R::shuffled, 12);
        add("shuffled", {generated("in.csv", s)},
            correct({"in.csv"}, join(by_sample, {"--report-ratios"})));
    }
    // Grouped order keeps each session in one run of 4000 rows. With 30 conditions the gene,
    // numbered modulo 40, still tells all conditions apart.
    add("long_runs", {generated("in.csv", shape(12000, 3, 30, R::grouped, 13))},
        correct({"in.csv"}, join(base, {"--condition", "gene"})));
    // The blocks are cut from the grouped sequence without regard to session borders, so one block
    // can hold the end of one session and the start of the next.
    add("blocks", {generated("in.csv", shape(10000, 12, 40, R::blocks, 14))},
        correct({"in.csv"}, by_sample));
    {
        // 150 sessions share 5000 rows, which leaves 33 or 34 rows for each.
        auto s = shape(5000, 150, 40, R::shuffled, 15);
        add("many_sessions", {generated("in.csv", s)}, correct({"in.csv"}, by_sample));
    }
    {
        auto s = shape(8000, 420, 50, R::shuffled, 16);
        s.session_prefix = "P";
        add("over_400_sessions", {generated("in.csv", s)}, correct({"in.csv"}, by_sample));
        // Uses the same table as the case before it. Only the ratio report is added, and that is
        // what makes the output large.
        add_heavy("over_400_sessions_ratios", {generated("in.csv", s)},
                  correct({"in.csv"}, join(by_sample, {"--report-ratios"})));
    }
    add("one_condition", {generated("in.csv", shape(2000, 6, 10, R::shuffled, 17))},
        correct({"in.csv"}, base));
    {
        // Each session shares one condition with the next: ratios are substituted.
        auto s = shape(3000, 30, 200, R::blocks, 18);
        // Session s draws from the four conditions starting at 3s: the first from S0 to S3, the
        // second from S3 to S6, so S3 is their only link. The last window ends at S90, well below
        // 200, so the chain does not close into a ring.
        s.span = 4;
        s.step = 3;
        add("chain", {generated("in.csv", s)},
            correct({"in.csv"}, join(by_sample, {"--report-ratios"})));
    }
    {
        // No session shares a condition with another.
        auto s = shape(400, 4, 20, R::shuffled, 19);
        // A step as wide as the span makes the windows touch without overlapping: S0 to S4, S5 to
        // S9, S10 to S14 and S15 to S19. Fewer than 20 conditions would wrap the last window round
        // into the first.
        s.span = 5;
        s.step = 5;
        add("share_nothing", {generated("in.csv", s)}, correct({"in.csv"}, by_sample));
        // Two islands of two sessions each.
        auto t = shape(400, 4, 16, R::shuffled, 20);
        // The windows are S0 to S3, S2 to S5, S4 to S7 and S6 to S9, which still links all four
        // sessions. The edit below cuts the middle link.
        t.span = 4;
        t.step = 2;
        add("two_islands",
            {generated("in.csv", t, {},
                       [](TextTable& tab) {
                           // Plates 3 and 4 get renamed samples, so their S4 and S5 become XS4 and
                           // XS5 and no longer match those of plate 2. Both are renamed alike, so
                           // they keep sharing XS6 and XS7.
                           for (auto& row : tab.rows)
                               if (row[0] == "plate 3" || row[0] == "plate 4")
                                   row[2] = "X" + row[2];
                       })},
            correct({"in.csv"}, by_sample));
    }

    // Zeros, negatives, missing values.
    {
        auto s = shape(3000, 8, 30, R::shuffled, 21);
        s.zero_share = 0.05;
        add("zeros", {generated("in.csv", s)}, correct({"in.csv"}, by_sample));
        auto n = shape(3000, 8, 30, R::shuffled, 22);
        n.negative_share = 0.01;
        add("negatives", {generated("in.csv", n)}, correct({"in.csv"}, by_sample));
        auto m = shape(3000, 8, 30, R::blocks, 23);
        // The shares apply one after the other: 5% of the rows get the code, 3% of the remaining
        // 95% are left empty, and 1% of what is then left becomes zero.
        m.missing_share = 0.05;
        m.empty_share = 0.03;
        m.zero_share = 0.01;
        add("missing_default", {generated("in.csv", m)}, correct({"in.csv"}, by_sample));
        // Copies the shares of m but takes its own seed, so the gaps fall on other rows than in
        // the case above.
        auto na = m;
        na.missing_code = "NA";
        na.seed = 24;
        add("missing_text_code", {generated("in.csv", na)},
            correct({"in.csv"}, join(by_sample, {"--missing", "NA"})));
        auto neg = m;
        // No negative share is set, so generated values are zero or above and a cell holding -1
        // can only be the missing code.
        neg.missing_code = "-1";
        neg.seed = 25;
        // The equals form keeps a code that starts with a minus in the same argument as its
        // option.
        add("missing_minus_one", {generated("in.csv", neg)},
            correct({"in.csv"}, join(by_sample, {"--missing=-1", "--apply-to=included"})));
        auto e = shape(2000, 6, 20, R::shuffled, 26);
        // "-999" is the default code of the shape and the case passes no --missing. Plate 3 keeps
        // its rows but holds no measured value.
        add("empty_session", {generated("in.csv", e, {}, session_values("plate 3", "-999"))},
            correct({"in.csv"}, by_sample));
        // Spoils a single cell, the value in the eighteenth data row, in the same table that
        // empty_session starts from.
        add("not_a_number",
            {generated("in.csv", e, {}, [](TextTable& t) { t.rows[17][4] = "1.5x"; })},
            correct({"in.csv"}, by_sample));
        add("all_missing",
            {generated("in.csv", shape(50, 3, 5, R::shuffled, 27), {},
                       [](TextTable& t) {
                           for (auto& row : t.rows) row[4] = "-999";
                       })},
            correct({"in.csv"}, by_sample));
    }

    // Decimal commas, delimiters, quoting.
    {
        auto s = shape(4000, 10, 50, R::shuffled, 31);
        s.decimal = ',';
        s.missing_share = 0.02;
        // csv_field quotes a field only if it holds the delimiter, a quote or a line break. With
        // semicolons between fields, decimal commas therefore go out unquoted.
        CsvStyle semi;
        semi.delimiter = ';';
        add("decimal_comma", {generated("in.csv", s, semi)},
            correct({"in.csv"}, join(by_sample, {"--decimal-separator", ","})));
        CsvStyle tab;
        tab.delimiter = '\t';
        s.seed = 32;
        // Gives the separator in one argument, where the case above uses two, so both spellings of
        // the option are covered.
        add("decimal_comma_tab", {generated("in.csv", s, tab)},
            correct({"in.csv"}, join(by_sample, {"--decimal-separator=,"})));
        auto d = shape(2000, 5, 20, R::shuffled, 33);
        CsvStyle semi_padded = semi;
        semi_padded.pad = true;
        add("semicolon_dot_padded", {generated("in.csv", d, semi_padded)},
            correct({"in.csv"}, by_sample));
        auto q = shape(2000, 7, 25, R::blocks, 34);
        q.text_column = true;
        CsvStyle quoted;
        quoted.quote_all = true;
        // Only the line ends turn into CR LF. The break inside the note "two\nlines" stays a bare
        // LF within its quotes, so the file holds both kinds.
        quoted.crlf = true;
        quoted.bom = true;
        quoted.blank_lines = true;
        add("quoted_crlf_bom", {generated("in.csv", q, quoted)}, correct({"in.csv"}, by_sample));
        q.seed = 35;
        // Without quote_all, quotes appear only where the text needs them. Under this delimiter
        // the note with the tab is quoted, while the ones with a comma or a semicolon are not.
        add("quoted_tab", {generated("in.csv", q, tab)}, correct({"in.csv"}, by_sample));
        q.seed = 36;
        q.decimal = ',';
        add("quoted_comma_decimal", {generated("in.csv", q, semi)},
            correct({"in.csv"}, join(by_sample, {"--decimal-separator", ","})));
    }

    // Sessions whose texts sort differently by bytes than by number or letter case.
    {
        // Twelve sessions, one for each entry of the names below. The two counts must stay equal,
        // as the session number is used as an index.
        auto s = shape(3000, 12, 30, R::shuffled, 41);
        add("session_texts",
            {generated("in.csv", s, {},
                       [](TextTable& t) {
                           // By bytes "10" comes before "9" and "Z" before "a". The list also has
                           // a text with outer blanks, one with quotes that csv_field doubles, and
                           // one equal to the column's own header.
                           static const char* const names[] = {"b",  "B",  "Ä1",    "a",
                                                               "10", "9",  "-1",    " x ",
                                                               "Z",  "äb", "plate", "\"q\""};
                           // Skips the six characters of "plate " and reads the number behind
                           // them: "plate 12" gives 12 and so index 11, the last name. Another
                           // session_prefix would break this.
                           for (auto& row : t.rows) row[0] = names[std::stoi(row[0].substr(6)) - 1];
                       })},
            correct({"in.csv"}, by_sample));
    }

    // Several input files.
    {
        // The plates of every file are numbered from 1, so "plate 1" and "plate 2" stand in all
        // three. The seeds differ, and with them the session effects and condition levels behind
        // equal names.
        auto a = shape(1500, 3, 20, R::shuffled, 51);
        auto b = shape(1200, 3, 20, R::grouped, 52);
        auto c = shape(900, 2, 20, R::blocks, 53);
        // The generated headers have no column RunFC; these cases name it as the session all the
        // same.
        const Args runs = {"--session", "RunFC", "--value", "N0", "--condition", "sample"};
        add("three_files", {generated("a.csv", a), generated("b.csv", b), generated("c.csv", c)},
            correct({"a.csv", "b.csv", "c.csv"}, runs));
        // Here the session is the plate, whose names repeat in both files, so the file a row came
        // from is not part of its session name.
        add("three_files_plate", {generated("a.csv", a), generated("b.csv", b)},
            correct({"a.csv", "b.csv"}, by_sample));
        CsvStyle semi_bom;
        semi_bom.delimiter = ';';
        semi_bom.bom = true;
        CsvStyle crlf;
        crlf.crlf = true;
        add("files_mixed_styles",
            {generated("a.csv", a), generated("b.csv", b, semi_bom), generated("c.csv", c, crlf)},
            correct({"a.csv", "b.csv", "c.csv"}, runs));
        add("files_header_case",
            {generated("a.csv", a),
             generated("b.csv", b, {},
                       [](TextTable& t) {
                           // The same five names in the same order, changed only in letter case
                           // and outer blanks. The list replaces all headers, so its length must
                           // match the width of the rows.
                           t.headers = {" PLATE", "Gene ", "SAMPLE", "group", "n0"};
                       })},
            correct({"a.csv", "b.csv"}, runs));
        add("files_headers_differ",
            {generated("a.csv", a),
             generated("b.csv", b, {}, [](TextTable& t) { t.headers[3] = "cohort"; })},
            correct({"a.csv", "b.csv"}, runs));
        add("files_extra_column",
            {generated("a.csv", a), generated("b.csv", b, {},
                                              [](TextTable& t) {
                                                  t.headers.push_back("extra");
                                                  // Every row grows along with the header, so this
                                                  // file is still rectangular in itself and differs
                                                  // from the first only in its number of columns.
                                                  for (auto& row : t.rows) row.push_back("e");
                                              })},
            correct({"a.csv", "b.csv"}, runs));
        add("table_three_files",
            {generated("a.csv", a), generated("b.csv", b), generated("c.csv", c)},
            {"table", "a.csv", "b.csv", "c.csv", "--output", "out.csv"});
    }

    // Criteria, combined conditions, apply-to.
    {
        auto s = shape(5000, 9, 40, R::shuffled, 61);
        s.missing_share = 0.01;
        // Returns a new list for every call, always with the same shape and seed. The cases of
        // this block thus read identical tables and differ only in their arguments.
        auto in = [&] { return std::vector<InputFile>{generated("in.csv", s)}; };
        // The group column holds "ctrl" and "Ctrl", and "treated" with and without a blank at the
        // end, so these criteria meet values that differ only in case or outer blanks.
        add("where_equal", in(), correct({"in.csv"}, join(by_sample, {"--where", "group=ctrl"})));
        add("where_not_equal_twice", in(),
            correct({"in.csv"},
                    join(by_sample, {"--where", " group <> treated", "--where=sample<>S3"})));
        add("where_apply_included", in(),
            correct({"in.csv"},
                    join(by_sample, {"--where", "group=treated ", "--apply-to", "included"})));
        // No generated row has the group "none".
        add("where_selects_nothing", in(),
            correct({"in.csv"}, join(by_sample, {"--where", "group=none"})));
        add("condition_twice", in(),
            correct({"in.csv"}, join(base, {"--condition", "gene", "--condition", "group"})));
        add("condition_twice_where", in(),
            correct({"in.csv"}, join(base, {"--condition", "group", "--condition", "sample",
                                            "--where", "gene<>g1", "--apply-to", "all"})));
    }

    // The table command.
    {
        auto s = shape(3000, 5, 20, R::shuffled, 71);
        s.decimal = ',';
        s.missing_share = 0.03;
        s.empty_share = 0.02;
        s.missing_code = "NA";
        CsvStyle semi;
        semi.delimiter = ';';
        add("table_decimal_comma", {generated("in.csv", s, semi)},
            {"table", "in.csv", "--missing", "NA", "--decimal-separator", ",", "--output",
             "out.csv"});
        auto q = shape(1000, 4, 10, R::grouped, 72);
        q.text_column = true;
        q.empty_share = 0.05;
        add("table_quoted", {generated("in.csv", q)}, {"table", "in.csv", "--output", "out.csv"});
    }

    // Workbook outputs.
    {
        auto s = shape(400, 5, 15, R::shuffled, 81);
        s.zero_share = 0.02;
        // Written out in full, because correct would append the CSV output and the JSON report of
        // kOutputs.
        add("xlsx_sorted", {generated("in.csv", s)},
            {"correct", "in.csv", "--session", "plate", "--value", "N0", "--condition", "sample",
             "--output", "out.xlsx", "--report", "out.json"});
        // Same table as above, with the file extension in capitals and no report.
        add("xlsx_restore_order", {generated("in.csv", s)},
            {"correct", "in.csv", "--session", "plate", "--value", "N0", "--condition", "sample",
             "--where", "group<>Ctrl", "--output", "OUT.XLSX", "--restore-order"});
        auto c = shape(300, 4, 10, R::blocks, 82);
        c.decimal = ',';
        c.text_column = true;
        CsvStyle semi;
        semi.delimiter = ';';
        add("xlsx_decimal_comma", {generated("in.csv", c, semi)},
            {"correct", "in.csv", "--session", "plate", "--value", "N0", "--condition", "gene",
             "--decimal-separator", ",", "--output", "out.xlsx"});
    }

    // Usage and input errors: the message and the exit code are the outputs.
    {
        auto s = shape(200, 3, 10, R::shuffled, 91);
        auto in = [&] { return std::vector<InputFile>{generated("in.csv", s)}; };
        add("error_unknown_column", in(),
            correct({"in.csv"}, {"--session", "plates", "--value", "N0"}));
        add("error_value_is_session", in(),
            correct({"in.csv"}, {"--session", "plate", "--value", "plate"}));
        add("error_condition_is_value", in(),
            correct({"in.csv"}, join(base, {"--condition", "N0"})));
        add("error_no_value", in(), correct({"in.csv"}, {"--session", "plate"}));
        add("error_unknown_option", in(), correct({"in.csv"}, join(base, {"--frobnicate"})));
        // The empty argument becomes an empty line in the file "args", so whoever reads that file
        // must not drop empty lines.
        add("error_empty_missing", in(), correct({"in.csv"}, join(base, {"--missing", ""})));
        // The table has three sessions, one more than the limit given here.
        add("error_max_sessions", in(), correct({"in.csv"}, join(base, {"--max-sessions", "2"})));
        add("error_value_not_numeric", in(),
            correct({"in.csv"}, {"--session", "plate", "--value", "group"}));
        add("error_no_such_file", in(), correct({"none.csv"}, base));
        // File names are relative to the case folder, so "." is that folder itself.
        add("error_input_is_folder", in(), correct({"."}, base));
        add("error_output_is_input", in(),
            {"correct", "in.csv", "--session", "plate", "--value", "N0", "--output", "in.csv"});
        // Both options lead to one file through different spellings, so comparing the two texts
        // alone would not show it.
        add("error_report_is_output", in(),
            {"correct", "in.csv", "--session", "plate", "--value", "N0", "--output", "out.csv",
             "--report", "./out.csv"});
        add("error_no_input", {}, {"correct", "--session", "plate", "--value", "N0"});
        add("error_bad_apply_to", in(), correct({"in.csv"}, join(base, {"--apply-to", "some"})));
        add("error_bad_separator", in(),
            correct({"in.csv"}, join(base, {"--decimal-separator", ";"})));
        add("error_bad_where", in(), correct({"in.csv"}, join(base, {"--where", "group"})));
        add("error_table_no_output", in(), {"table", "in.csv"});
        add("error_unknown_command", in(), {"fix", "in.csv"});
        add("help", {}, {"--help"});
        // The quote before S2 is never closed, so everything up to the end of the file belongs to
        // that field.
        add("error_unterminated_quote",
            {literal("in.csv", "plate,sample,N0\np1,S1,1\np1,\"S2,2\np2,S1,3\n")},
            correct({"in.csv"}, base));
        add("error_runfc_header", {literal("in.csv", "plate,RunFC,N0\np1,1,1\np2,1,2\n")},
            correct({"in.csv"}, base));
        add("error_empty_header", {literal("in.csv", "plate,,N0\np1,a,1\np2,a,2\n")},
            correct({"in.csv"}, base));
        add("header_only", {literal("in.csv", "plate,sample,N0\n")},
            correct({"in.csv"}, by_sample));
        add("error_plus_sign", {literal("in.csv", "plate,sample,N0\np1,S1,1\np1,S2,+2\np2,S1,3\n")},
            correct({"in.csv"}, base));
        add("error_blank_before_quote",
            {literal("in.csv", "plate,sample,N0\np1, \"S1\",1\np2,S1,3\n")},
            correct({"in.csv"}, base));
        // Empty text still makes a file, because run tells literals by their zero rows and not by
        // whether the text is empty.
        add("empty_file", {literal("in.csv", "")}, correct({"in.csv"}, base));
        // Against three headers, the second data row has two fields and the third has four.
        add("ragged_rows",
            {literal("in.csv", "plate,sample,N0\np1,S1,1\np1,S2\np2,S1,3,4\np2,S2,5\n")},
            correct({"in.csv"}, by_sample));
        add("duplicate_headers",
            {literal("in.csv", "plate,sample,N0,N0\np1,S1,1,2\np1,S2,2,3\np2,S1,3,4\np2,S2,5,6\n")},
            correct({"in.csv"}, by_sample));
    }

    // A few large tables.
    {
        auto s = shape(50000, 100, 300, R::shuffled, 101);
        // Session s draws from the 60 conditions starting at s. Neighbours have 59 of them in
        // common, while sessions 60 or more apart have none. The last window ends at S158, so no
        // window wraps round.
        s.span = 60;
        s.step = 1;
        s.zero_share = 0.001;
        s.missing_share = 0.01;
        add("large_shuffled", {generated("in.csv", s)}, correct({"in.csv"}, by_sample));
        // Leaves 125 rows per session to draw from 2500 conditions, so each session holds only a
        // small part of them.
        auto many = shape(50000, 400, 2500, R::grouped, 103);
        add_heavy("large_400_sessions", {generated("in.csv", many)},
                  correct({"in.csv"}, by_sample));
        auto c = shape(50000, 60, 300, R::blocks, 102);
        c.decimal = ',';
        c.empty_share = 0.01;
        CsvStyle semi;
        semi.delimiter = ';';
        add("large_decimal_comma", {generated("in.csv", c, semi)},
            correct({"in.csv"}, join(base, {"--condition", "sample", "--condition", "group",
                                            "--decimal-separator", ","})));
    }
    return cases;
}

// Binary mode keeps line ends exactly as given. A failure is thrown and ends the program through
// main.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + path);
}

// Returns 2 for wrong usage and 0 on success; other failures leave as exceptions, which main turns
// into 1.
int run(int argc, char** argv) {
    int scale = 1;
    bool heavy = false;
    bool usage = argc < 2;
    // argv[1] is the output folder, so options start at 2. A --scale without a number behind it
    // falls through to the usage message.
    for (int k = 2; k < argc && !usage; ++k) {
        const std::string option = argv[k];
        if (option == "--heavy")
            heavy = true;
        else if (option == "--scale" && k + 1 < argc)
            scale = std::atoi(argv[++k]);
        else
            usage = true;
    }
    // atoi gives 0 for a text that is no number, so "--scale x" ends here too.
    if (usage || scale < 1) {
        std::cerr << "usage: corpus_gen OUTDIR [--scale K] [--heavy]\n";
        return 2;
    }
    // The result of making this folder is ignored, since it may exist already. If it could not be
    // made, the first case folder fails below and reports it.
    const std::string root = argv[1];
    ::mkdir(root.c_str(), 0755);
    std::string list;
    for (const Case& c : make_cases()) {
        // Skipped before anything is made, so without --heavy such a case has neither a folder nor
        // a line in cases.txt.
        if (c.heavy && !heavy) continue;
        const std::string dir = root + "/" + c.name;
        // An existing folder counts as an error, so the output folder must not hold cases of an
        // earlier run.
        if (::mkdir(dir.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + dir);
        for (const InputFile& input : c.inputs) {
            const std::string path = dir + "/" + input.name;
            if (input.shape.rows == 0) {
                write_text(path, input.literal);
                continue;
            }
            SessionTableShape s = input.shape;
            // Only rows grow: at scale 3 the 300 rows of grouped_basic become 900, with the same
            // sessions and conditions. Literal files have been written by now and are not scaled.
            s.rows *= scale;
            TextTable table = make_session_table(s);
            if (input.edit) input.edit(table);
            write_csv(path, table, input.style);
        }
        std::string args;
        // Every argument ends with a line feed, the last one too. An argument that itself
        // contained a line break could not be told apart from two.
        for (const std::string& a : c.args) args += a + "\n";
        write_text(dir + "/args", args);
        list += c.name + "\n";
    }
    // Written after all case folders, so a run that throws midway does not get as far as this
    // list.
    write_text(root + "/cases.txt", list);
    return 0;
}

}  // namespace
}  // namespace velmora::corpus

// Exit code 1 stands for a failure while writing, apart from the 2 that run returns for wrong
// usage.
int main(int argc, char** argv) {
    try {
        return velmora::corpus::run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "corpus_gen: " << error.what() << "\n";
        return 1;
    }
}
