/*
 * Runs velmora-cli on small CSV inputs and checks the .xlsx files that its 'correct' command
 * writes. One test opens the workbook through WorkbookStore and compares a fixed block of cells
 * and their number formats. Another sends the same correction to a workbook and to a CSV, reads
 * the workbook back with 'table' and compares the two texts. The last one runs command lines that
 * must be refused and checks exit code, message and that no output file exists. Cells are compared
 * as strings in which a leading "#" marks a number, so a wrong cell type fails just as a wrong
 * value does.
 */
#include <cstdio>
#include <ctime>

#include "cli_fixture.h"
#include "spreadsheet/sheet_value.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {
namespace {

using namespace cli_testing;

// Today's date as yyyy-mm-dd.
std::string today_text() {
    // Takes local time, not UTC, as the expected date cell must agree with the day on this
    // machine. In std::tm the year counts from 1900 and the month from 0, hence the two additions
    // below.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

// A cell as text: a number as "#" and its value to ten digits, a text itself.
std::string shown(const SheetValue& value) {
    // The "#" keeps the number 12 ("#12") apart from the text "12". A cell that is neither number
    // nor text gives an empty string, so it compares equal to a cell holding an empty text.
    if (value.kind == SheetValue::Kind::number) {
        char text[32];
        // Ten significant digits hide rounding in the last bits: the square root of 2 becomes
        // "#1.414213562".
        std::snprintf(text, sizeof text, "#%.10g", value.number);
        return text;
    }
    return value.kind == SheetValue::Kind::text ? value.text : std::string();
}

// The first `rows` rows of a sheet, `columns` cells each.
std::vector<std::vector<std::string>> rows_of(const Sheet& sheet, int rows, int columns) {
    std::vector<std::vector<std::string>> result;
    for (int r = 1; r <= rows; ++r) {
        std::vector<std::string> cells;
        // Sheet::value takes the column before the row, and both count from 1, while the vectors
        // built here count from 0. Cell F2 is value(6, 2) and ends up in result[1][5].
        for (int c = 1; c <= columns; ++c) cells.push_back(shown(sheet.value(c, r)));
        result.push_back(cells);
    }
    return result;
}

using Rows = std::vector<std::vector<std::string>>;

TEST_F(CliTest, WorkbookOutputHoldsTheLayoutOfTheSavedCorrectedData) {
    // Cases 1 to 4 alternate between plates 2 and 1; the correction sorts them by plate.
    // The note "1;5" stays a text, "12" and the missing-value code become numbers.
    const std::string input = write("in.csv",
                                    "plate,target,N0,note\n"
                                    "2,A,20,1;5\n1,A,10,x\n2,A,40,12\n1,A,20,\n");
    // Sheet rows 1 to 15, the same for both cases below; "DATE" only holds the place of the date
    // cell. The factors follow from the input: plate 1 holds 10 and 20 (geometric mean 14.14),
    // plate 2 holds 20 and 40 (28.28). The plates differ by a factor 2, which is split evenly into
    // 0.7071 and 1.4142, with product 1.
    const std::vector<std::string> header_block[] = {
        {"FACTOR CORRECTION", "", "", "", "", "version: 2020.0", "", ""},
        {"data set corrected on", "", "", "", "", "DATE", "", ""},
        {"correction factors", "", "", "", "", "", "", ""},
        {"plate", "N0", "", "", "", "", "", ""},
        {"method: ", "ratio", "", "", "", "", "", ""},
        {"#1", "#0.7071067812", "", "", "", "", "", ""},
        {"#2", "#1.414213562", "", "", "", "", "", ""},
        {"product", "#1", "", "", "", "", "", ""},
        {"", "", "", "", "", "", "", ""},
        {"correction history", "", "", "", "", "", "", ""},
        {"correction", "method used", "factors based on", "condition", "applied to", "resulting in",
         "selection criteria", "corrected cases"},
        {"#1", "ratio", "plate", "", "N0", "r_N0", "", "ALL valid cases"},
        {"", "", "", "", "", "", "", ""},
        {"corrected data", "", "", "", "", "", "", ""},
        {"", "included", "plate", "target", "N0", "note", "r_N0", ""},
    };
    struct Case {
        const char* name;
        std::vector<std::string> options;
        Rows cases;  // block rows 16 to 19
    };
    // Each r_N0 is N0 divided by its plate's factor: 10 / 0.7071 = 14.14 on plate 1 and 40 /
    // 1.4142 = 28.28 on plate 2. Both options must give the same four rows and differ only in
    // their order.
    const Case cases[] = {
        // The exchange sort of the session split leaves cases 2, 4, 3, 1.
        {"session order",
         {},
         {{"", "#1", "#1", "A", "#10", "x", "#14.14213562", ""},
          {"", "#1", "#1", "A", "#20", "#-999", "#28.28427125", ""},
          {"", "#1", "#2", "A", "#40", "#12", "#28.28427125", ""},
          {"", "#1", "#2", "A", "#20", "1;5", "#14.14213562", ""}}},
        {"original order",
         {"--restore-order"},
         {{"", "#1", "#2", "A", "#20", "1;5", "#14.14213562", ""},
          {"", "#1", "#1", "A", "#10", "x", "#14.14213562", ""},
          {"", "#1", "#2", "A", "#40", "#12", "#28.28427125", ""},
          {"", "#1", "#1", "A", "#20", "#-999", "#28.28427125", ""}}},
    };
    for (const auto& c : cases) {
        // The upper-case extension is deliberate: the output must become a workbook whatever the
        // case of its extension.
        std::vector<std::string> args{
            "correct", input,      "--session",      "plate",    "--value",
            "N0",      "--output", path("out.XLSX"), "--report", path("report.json")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The date is taken on both sides of the run, because midnight may pass while the program
        // works; either day is then accepted.
        const std::string before = today_text();
        const RunResult r = run(args);
        const std::string after = today_text();
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(report()["status"], "ok") << c.name;

        WorkbookStore store;
        const Workbook& book = store.open_file(path("out.XLSX"));
        ASSERT_EQ(book.sheet_count(), 1) << c.name;
        const Sheet& sheet = book.sheet(0);
        // A fresh copy for each case, since the date and the case rows are put into it below.
        Rows expected(std::begin(header_block), std::end(header_block));
        const std::string date = shown(sheet.value(6, 2));
        EXPECT_TRUE(date == before || date == after) << c.name << ": " << date;
        // The date has been checked just above, so the cell's own text goes into the expected
        // block and the comparison of the whole block cannot fail on it.
        expected[1][5] = date;
        expected.insert(expected.end(), c.cases.begin(), c.cases.end());
        // Rows 20 and 21 and, through the resize, column 9 are expected empty. This catches
        // anything written below or to the right of the block.
        expected.push_back(std::vector<std::string>(8));
        expected.push_back(std::vector<std::string>(9));
        for (auto& row : expected) row.resize(9);
        EXPECT_EQ(rows_of(sheet, 21, 9), expected) << c.name;

        // The factors and their product show three decimals, the date cell the date, every
        // other cell (the data's values, the missing-value code) its digits.
        for (int row = 4; row <= 8; ++row) {
            EXPECT_EQ(sheet.number_format(2, row), "0.000") << c.name << " B" << row;
        }
        EXPECT_EQ(sheet.number_format(6, 2), std::string(date_cell_format)) << c.name;
        // Pairs are column, then row: {5, 16} is E16, the first N0, and {6, 17} is F17, which
        // holds the missing-value code in session order. {8, 20} and {9, 1} lie outside the filled
        // block.
        for (const auto& [col, row] :
             {std::pair{1, 1}, {1, 6}, {3, 6}, {5, 16}, {6, 17}, {7, 16}, {8, 20}, {9, 1}}) {
            EXPECT_EQ(sheet.number_format(col, row), "General")
                << c.name << " " << col << "," << row;
        }
        // Without this, the next case could read the workbook of the previous one if its own run
        // wrote nothing.
        fs::remove(path("out.XLSX"));
    }
}

TEST_F(CliTest, TheWorkbookOutputReadsBackAsTheCorrectedTable) {
    // Plates at levels 1 and 4 over two targets, N0 near 1E-6 and a missing value: the
    // corrected workbook read by 'table' gives the corrected CSV's columns and values.
    const std::string input = write("in.csv",
                                    "plate,target,N0\n"
                                    "1,A,1.5E-6\n2,A,6E-6\n1,B,2.5E-7\n2,B,1E-6\n2,B,-999\n");
    // The empty string stands for a run without the option; it must not be passed on as an
    // argument.
    for (const char* order : {"", "--restore-order"}) {
        SCOPED_TRACE(order);
        std::vector<std::string> correct{"correct",     input,           "--session", "plate",
                                         "--condition", "target",        "--value",   "N0",
                                         "--output",    path("out.xlsx")};
        if (*order != '\0') correct.emplace_back(order);
        ASSERT_EQ(run(correct).code, 0);
        // Index 9 is the value of --output, so the list above must keep its order. The option was
        // added last, which lets pop_back take it off again; a CSV output refuses --restore-order.
        correct[9] = path("out.csv");
        if (*order != '\0') correct.pop_back();
        ASSERT_EQ(run(correct).code, 0);
        const RunResult back = run({"table", path("out.xlsx"), "--output", path("back.csv")});
        ASSERT_EQ(back.code, 0) << back.err;
        // The CSV holds "case" and "included" in front, as the table read back does; the
        // read numbers the cases anew, in the order the workbook holds them.
        const std::string csv = read_all(path("out.csv"));
        const std::string read = read_all(path("back.csv"));
        EXPECT_NE(read.find("case,included,plate,target,N0,r_N0\n"), std::string::npos) << read;
        // Skips the header line and cuts each row after its second comma, so "1,1,1,A,1.5E-6,3E-6"
        // becomes "1,A,1.5E-6,3E-6". Only rows ended by a line feed are collected.
        const auto body = [](const std::string& text) {
            std::vector<std::string> rows;
            std::size_t start = text.find('\n') + 1;
            for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                // Each row without its case number and included flag.
                const std::string row = text.substr(start, end - start);
                rows.push_back(row.substr(row.find(',', row.find(',') + 1) + 1));
            }
            return rows;
        };
        // An empty cell (the uncorrected missing value) reads as the missing-value code.
        std::vector<std::string> expected = body(csv);
        for (std::string& row : expected) {
            // A trailing comma means that the last column, r_N0, is empty: "2,B,-999," becomes
            // "2,B,-999,-999".
            if (row.ends_with(',')) row += "-999";
        }
        // The vectors are compared position by position, which needs both outputs in the same
        // order. With --restore-order the workbook follows the input instead, so that run is
        // checked by the single rows below.
        if (*order == '\0') {
            EXPECT_EQ(body(read), expected);
        }
        // The plates differ by a factor 4, giving the factors 0.5 and 2, and 1.5E-6 / 0.5 = 3E-6.
        EXPECT_NE(read.find("1,A,1.5E-6,3E-6\n"), std::string::npos) << read;
        EXPECT_NE(read.find("2,B,-999,-999\n"), std::string::npos) << read;
    }
}

TEST_F(CliTest, WorkbookOutputRefusalsWriteNoFile) {
    const std::string good = write("good.csv", "plate,N0\n1,10\n2,20\n");
    const std::string negative = write("negative.csv", "plate,N0\n1,10\n2,-20\n");
    const std::string csv_output = path("out.csv");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;  // part of standard error
        std::string file;     // the output that must not exist
    };
    // Exit code 1 is for data that cannot be corrected, here a negative N0; code 2 is for options
    // that do not fit and for a path that cannot be written. In the row without --output there is
    // no target to look for, so it checks that out.csv has not appeared.
    const Case cases[] = {
        {{"correct", negative, "--session", "plate", "--value", "N0", "--output", path("o.xlsx")},
         1,
         "Please remove negative values",
         path("o.xlsx")},
        {{"correct", good, "--session", "plate", "--value", "N0", "--output",
          path("no/dir/o.xlsx")},
         2,
         "velmora-cli: ",
         path("no/dir/o.xlsx")},
        {{"correct", good, "--session", "plate", "--value", "N0", "--restore-order", "--output",
          csv_output},
         2,
         "--restore-order applies to an --output FILE.xlsx only",
         csv_output},
        {{"correct", good, "--session", "plate", "--value", "N0", "--restore-order"},
         2,
         "--restore-order applies to an --output FILE.xlsx only",
         csv_output},
        {{"correct", good, "--session", "plate", "--value", "N0", "--output", path("o.xlsx"),
          "--restore-order=yes"},
         2,
         "--restore-order takes no value",
         path("o.xlsx")},
        {{"table", good, "--output", path("t.xlsx")}, 2, "'table' writes CSV only", path("t.xlsx")},
        {{"table", good, "--output", csv_output, "--restore-order"},
         2,
         "--restore-order does not apply to 'table'",
         csv_output},
    };
    // The rows share one directory and several name the same output, so a file left behind by one
    // row also fails later rows that look for it.
    for (const auto& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << ": " << r.err;
        EXPECT_FALSE(fs::exists(c.file)) << c.message;
    }
}

}  // namespace
}  // namespace velmora
