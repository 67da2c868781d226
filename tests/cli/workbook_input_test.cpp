/*
 * Feeds .xlsx, .ods and CSV inputs to the table and correct commands and checks how sheets, ranges
 * and cells turn into rows of text. The fixture builds the workbooks on the spot, through
 * WorkbookStore and write_xlsx or as a zip of hand-written XML, so that the tests know each cell.
 * The first two tests compare whole output tables, the second also the session factors worked out
 * across three file formats. The last one goes through inputs and ranges that must end with exit
 * code 2 and a one-line message.
 */
#include "cli_fixture.h"
#include "spreadsheet/sheet_value.h"
#include "spreadsheet/workbook_store.h"
#include "spreadsheet/xlsx_writer.h"

namespace velmora {
namespace {

using namespace cli_testing;

// Workbook inputs, written by the store's own .xlsx writer or as hand-made .ods archives.
class WorkbookInputTest : public CliTest {
  protected:
    // A workbook with a first sheet "Notes" (one text cell), a sheet "Plates" whose block
    // starts at B3 and an empty sheet "Empty".
    std::string write_plates(const std::string& name) const {
        // The store owns the workbook and its sheets, so the references below are valid only while
        // it lives, and the file has to be written before the function returns.
        WorkbookStore store;
        Workbook& book = store.new_workbook();
        book.rename_sheet(0, "Notes");
        book.sheet(0).set_value(1, 1, SheetValue::of_text("read me"));
        Sheet& plates = book.add_sheet("Plates");
        const char* headers[] = {"sample", "date", "N0", " note "};
        // Cells are addressed by column first, then row, both from 1: c = 0 gives column 2, which
        // is B. The blanks around "note" are there to be trimmed on reading.
        for (int c = 0; c < 4; ++c) plates.set_value(c + 2, 3, SheetValue::of_text(headers[c]));
        plates.set_value(2, 4, SheetValue::of_text("x"));
        plates.set_value(3, 4, SheetValue::of_date(*date_serial({2026, 12, 21})));
        plates.set_value(4, 4, SheetValue::of_number(0.5));
        plates.set_value(5, 4, SheetValue::of_text("a"));
        plates.set_value(2, 5, SheetValue::of_text("y"));
        // C5 is left unset beside this value, as are E5 and E6 in the block, to show how gaps are
        // read. The number itself is expected back as "1E-20".
        plates.set_value(4, 5, SheetValue::of_number(1e-20));
        plates.set_value(2, 6, SheetValue::of_text(" z "));
        // A number under a date format that is no calendar day stays a number.
        plates.set_number_format(3, 6, "yyyy-mm-dd");
        plates.set_value(3, 6, SheetValue::of_number(-5));
        // More digits than are read back: the table shows 15 significant ones, 12345678.9012346.
        plates.set_value(4, 6, SheetValue::of_number(12345678.9012345678));
        // Has no cells at all, for the message about a sheet without values; its name also appears
        // in the list of sheets in another message.
        book.add_sheet("Empty");
        write_xlsx(book, path(name));
        return path(name);
    }

    // An .xlsx workbook with one sheet "Data" holding these rows from A1.
    std::string write_rows(const std::string& name,
                           const std::vector<std::vector<SheetValue>>& rows) const {
        WorkbookStore store;
        Workbook& book = store.new_workbook();
        book.rename_sheet(0, "Data");
        // Rows may differ in length; cells beyond the end of a short row are never set and are
        // read as missing. The indices count from 0, the sheet from 1.
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) {
                book.sheet(0).set_value(static_cast<int>(c) + 1, static_cast<int>(r) + 1,
                                        rows[r][c]);
            }
        }
        write_xlsx(book, path(name));
        return path(name);
    }

    // An .ods spreadsheet whose <office:spreadsheet> holds `tables`.
    std::string write_ods(const std::string& name, const std::string& tables) const {
        // The tables are inserted without escaping, so callers pass well-formed XML that uses only
        // the prefixes office, text and table declared here.
        const std::string content =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "office:version=\"1.3\"><office:body><office:spreadsheet>" +
            tables + "</office:spreadsheet></office:body></office:document-content>";
        return write_zip(name, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                {"content.xml", content}});
    }
};

TEST_F(WorkbookInputTest, SheetAndRangeChooseTheBlockAndCellsBecomeTexts) {
    const std::string plates = write_plates("plates.xlsx");
    // The copy has an extension that says nothing about its format, so it can only be recognised
    // by its content.
    fs::copy_file(plates, path("plates.dat"));
    // Blank cells come out as -999 unless --missing names another text. The columns "case" and
    // "included" are added in front of the sheet's own.
    const std::vector<CsvRow> whole = {{"case", "included", "sample", "date", "N0", "note"},
                                       {"1", "", "x", "2026-12-21", "0.5", "a"},
                                       {"2", "", "y", "-999", "1E-20", "-999"},
                                       {"3", "", "z", "-5", "12345678.9012346", "-999"}};
    // The delimiter has a default because only the decimal comma changes it: with "0,5" in a cell,
    // the file is separated by semicolons.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<CsvRow> rows;
        char delimiter = ',';
    };
    // The first row of a range is its header, whatever it holds. D4:E7 thus takes "0.5" and "a" as
    // column names and keeps rows 5 and 6 as cases. Sheet names and column letters are accepted in
    // either case, and option values may follow a blank or an equals sign.
    const Case cases[] = {
        {"used range of the named sheet", {plates, "--sheet", "plates"}, whole},
        {"a zip archive of another name", {path("plates.dat"), "--sheet", "Plates"}, whole},
        {"range inside the block",
         {plates, "--sheet", "Plates", "--range", "c3:D5"},
         {{"case", "included", "date", "N0"},
          {"1", "", "2026-12-21", "0.5"},
          {"2", "", "-999", "1E-20"}}},
        // The row below the values is empty in every column and is not read.
        {"range beyond the values",
         {plates, "--sheet=Plates", "--range=D4:E7", "--missing", "NA"},
         {{"case", "included", "0.5", "a"},
          {"1", "", "1E-20", "NA"},
          {"2", "", "12345678.9012346", "NA"}}},
        {"decimal comma",
         {plates, "--sheet", "Plates", "--range", "B3:D4", "--decimal-separator", ","},
         {{"case", "included", "sample", "date", "N0"}, {"1", "", "x", "2026-12-21", "0,5"}},
         ';'},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"table"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--output", path("t.csv")});
        const RunResult r = run(args);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(table("t.csv", c.delimiter), c.rows) << c.name;
        // Removed so that a later case cannot be compared with the table of an earlier one.
        fs::remove(path("t.csv"));
    }
}

TEST_F(WorkbookInputTest, OdsXlsxAndCsvFilesAreRunsOfOneCorrection) {
    // Repeated rows and columns, a truth value, a date and trailing empty rows, as
    // spreadsheet applications write them.
    const std::string ods = write_ods(
        "run1.ods",
        "<table:table table:name=\"Plate\"><table:table-row>"
        "<table:table-cell office:value-type=\"string\"><text:p>sample</text:p></table:table-cell>"
        "<table:table-cell><text:p>N0</text:p></table:table-cell>"
        "<table:table-cell><text:p>ok</text:p></table:table-cell>"
        "<table:table-cell><text:p>day</text:p></table:table-cell></table:table-row>"
        "<table:table-row><table:table-cell><text:p>x</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"10\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2026-12-21\"/>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell>"
        "<text:p>y</text:p></table:table-cell><table:table-cell office:value-type=\"float\" "
        "office:value=\"5\" table:number-columns-repeated=\"1\"/><table:table-cell "
        "table:number-columns-repeated=\"2\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row></table:table>");
    // The headers differ from those of the .ods file in case only, which must not count as another
    // column structure. The row of y stops after two cells, so its truth value and day are
    // missing.
    const std::string xlsx = write_rows(
        "run2.xlsx",
        {{SheetValue::of_text("Sample"), SheetValue::of_text("n0"), SheetValue::of_text("OK"),
          SheetValue::of_text("Day")},
         {SheetValue::of_text("x"), SheetValue::of_number(20), SheetValue::of_text("TRUE"),
          SheetValue::of_date(*date_serial({2026, 12, 22}))},
         {SheetValue::of_text("y"), SheetValue::of_number(10)}});
    const std::string csv = write("run3.csv", "sample,N0,ok,day\nx,40,FALSE,2026-12-23\n");

    const RunResult t = run({"table", ods, xlsx, csv, "--output", path("t.csv")});
    ASSERT_EQ(t.code, 0) << t.err;
    // The names are spelled as in the first file. RunFC numbers the inputs in the order of the
    // arguments, and cases are counted on across files. The .ods row repeated twice gives cases 2
    // and 3, while the 1048570 repeated empty rows give none.
    EXPECT_EQ(table("t.csv"),
              (std::vector<CsvRow>{{"case", "included", "RunFC", "sample", "N0", "ok", "day"},
                                   {"1", "", "1", "x", "10", "TRUE", "2026-12-21"},
                                   {"2", "", "1", "y", "5", "-999", "-999"},
                                   {"3", "", "1", "y", "5", "-999", "-999"},
                                   {"4", "", "2", "x", "20", "TRUE", "2026-12-22"},
                                   {"5", "", "2", "y", "10", "-999", "-999"},
                                   {"6", "", "3", "x", "40", "FALSE", "2026-12-23"}}));

    // RunFC is not a column of any input, yet it can serve as the session once several files are
    // read.
    const RunResult r = run({"correct", ods, xlsx, csv, "--session", "RunFC", "--value", "N0",
                             "--condition", "sample", "--report", path("report.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    // Both samples double from run to run where they occur, so the runs stand as 1 : 2 : 4. Scaled
    // to a product of 1, that is divided by 2, the cube root of 8, this gives the expected
    // factors.
    const json rep = report();
    // x links the runs at 10, 20 and 40, y the first two at 5 and 10: factors 1/2, 1, 2.
    expect_session_factors(rep, {0.5, 1, 2});
}

TEST_F(WorkbookInputTest, WorkbookErrorsExitWithTwo) {
    const std::string plates = write_plates("plates.xlsx");
    const std::string csv = write("plain.csv", "sample,N0\nx,1\n");
    // Only the third column name differs from the sheet "Plates", which is enough for the files
    // not to fit together.
    const std::string other = write("other.csv", "sample,date,Cq,note\nx,1,2,3\n");
    // CSV text under an .xlsx name: it must be refused as a workbook and not quietly read as CSV.
    const std::string damaged = write("damaged.xlsx", "sample,N0\nx,1\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;  // part of the one-line message
    };
    // Without --sheet the first sheet is read, and the single cell of "Notes" is a header without
    // cases. XFD is column 16384 and 1048576 the last row, so A1:XFD1048576 is within the limits
    // but too large, while XFE or row 1048577 lies one step outside. In the last case --sheet is
    // accepted beside a CSV file because a workbook is among the inputs; with CSV alone it is
    // refused.
    const Case cases[] = {
        {{plates}, plates + ": The block holds no cases"},
        {{plates, "--sheet", "Plate"},
         plates + ": no sheet is named 'Plate'; the sheets are 'Notes', 'Plates', 'Empty'"},
        {{plates, "--sheet", "empty"}, plates + ": sheet 'Empty' holds no values"},
        {{plates, "--sheet", "Plates", "--range", "B3:E3"}, plates + ": The block holds no cases"},
        {{plates, "--sheet", "Plates", "--range", "A3:E6"},
         plates + ": A column in your Excel file has no header."},
        {{plates, "--sheet", "Plates", "--range", "A1:XFD1048576"},
         "The range A1:XFD1048576 is too large to read at once."},
        {{plates, "--range", "B3"}, "--range 'B3' is no range: write it as A1:H200"},
        {{plates, "--range", "B3:"}, "--range 'B3:' is no range"},
        {{plates, "--range", "3B:E6"}, "--range '3B:E6' is no range"},
        {{plates, "--range", "B3:E6:F7"}, "--range 'B3:E6:F7' is no range"},
        {{plates, "--range", "B0:E6"}, "--range 'B0:E6' names a row outside 1 to 1048576"},
        {{plates, "--range", "B1:E1048577"}, "names a row outside 1 to 1048576"},
        {{plates, "--range", "XFE1:XFE2"}, "reaches beyond the last column, XFD"},
        {{plates, "--range", "E3:B6"},
         "--range 'E3:B6' is reversed: its last column or row lies before its first"},
        {{plates, "--range", "B6:E3"}, "is reversed"},
        {{plates, "--range", "B3:E6", "--range", "B3:E5"}, "--range is given more than once"},
        {{csv, "--sheet", "Plates"}, "--sheet applies to .xlsx and .ods inputs only"},
        {{csv, "--range", "A1:B2"}, "--range applies to .xlsx and .ods inputs only"},
        {{damaged}, "Cannot open \"" + damaged + "\""},
        {{plates, other, "--sheet", "Plates"},
         other + ": Column structure differs from already imported data."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"table"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--output", path("t.csv")});
        const RunResult r = run(args);
        const std::string shown = c.message;
        EXPECT_EQ(r.code, 2) << shown;
        // A result of 0 from rfind with start position 0 means that the text begins with the
        // program's name.
        EXPECT_EQ(r.err.rfind("velmora-cli: ", 0), 0u) << shown << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << ": " << r.err;
        // One line break in all: the message must neither run over several lines nor be followed
        // by a second one.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
        EXPECT_FALSE(fs::exists(path("t.csv"))) << shown;
    }
}

}  // namespace
}  // namespace velmora
