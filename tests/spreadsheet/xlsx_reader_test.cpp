/*
 * Opens .xlsx packages built part by part in memory and checks what the reader makes of them: cell
 * values, styles, date systems, parts found through relationships, and damaged files. The
 * constants below form one worksheet with its shared strings and styles; cells point into the
 * strings and styles by position, so the order of those lists matters. Each test writes its
 * package to a temporary directory and opens it through a store, except the last, which reads a
 * zip archive directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "spreadsheet/workbook_store.h"
#include "spreadsheet/zip_archive.h"

namespace velmora {
namespace {

using testing::Entries;
using testing::TempDir;

// Cells refer to these by position from 0: a plain text, a text in two runs, a text with a
// phonetic guide, a single blank, and a text with an escaped control character. Inserting one in
// the middle would shift the cells that follow it.
const char* const shared_strings =
    "<si><t>plain</t></si>"
    "<si><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> and plain</t></r></si>"
    "<si><t>\xe6\xbc\xa2\xe5\xad\x97</t><rPh sb=\"0\" eb=\"2\"><t>kanji</t></rPh></si>"
    "<si><t xml:space=\"preserve\"> </t></si>"
    "<si><t>a_x000D_b</t></si>";

// Ids from 164 up are the ones a workbook defines for itself. Built-in formats such as 14 and 20
// appear in the styles without a definition here.
const char* const number_formats =
    "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"0.000\"/>";

// Style 0 General, 1 built-in date 14, 2 custom date, 3 custom "0.000", 4 built-in time 20.
const char* const cell_styles =
    "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
    "<xf numFmtId=\"20\"/>";

// The later rows leave out references on purpose. In row 4 a cell without one takes the next
// column, giving A, B, E, F. The row after it has no number and becomes 5, while the last one
// takes 7 from its cell B7 instead of counting on to 6. Row 3 is missing altogether.
const char* const cells =
    "<row r=\"1\">"
    "<c r=\"A1\" t=\"s\"><v>0</v></c>"
    "<c r=\"B1\" t=\"s\"><v>1</v></c>"
    "<c r=\"C1\" t=\"s\"><v>2</v></c>"
    "<c r=\"D1\" t=\"inlineStr\"><is><t>inline</t></is></c>"
    "<c r=\"E1\" t=\"inlineStr\"><is><r><t>in</t></r><r><rPr><i/></rPr><t>line</t></r></is></c>"
    "<c r=\"F1\"><v>1.5</v></c>"
    "<c r=\"G1\" t=\"b\"><v>1</v></c>"
    "<c r=\"H1\" t=\"b\"><v>0</v></c>"
    "<c r=\"I1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
    "<c r=\"J1\" t=\"str\"><f>A1&amp;\"x\"</f><v>plainx</v></c>"
    "<c r=\"K1\"><f>1+1</f><v>2</v></c>"
    "<c r=\"L1\"><f>1+1</f></c>"
    "<c r=\"M1\" t=\"s\"><v>3</v></c>"
    "<c r=\"N1\" t=\"s\"><v>4</v></c>"
    "<c r=\"O1\" t=\"n\"><v>-1.25E-3</v></c>"
    "<c r=\"P1\"><v>+4</v></c>"
    "<c r=\"Q1\" t=\"inlineStr\"><v>in v</v></c>"
    "<c r=\"R1\" t=\"b\"><v>false</v></c>"
    "</row>"
    "<row r=\"2\">"
    "<c r=\"A2\" s=\"1\"><v>43845</v></c>"
    "<c r=\"B2\" s=\"2\"><v>43845.75</v></c>"
    "<c r=\"C2\" s=\"3\"><v>2.5</v></c>"
    "<c r=\"D2\" t=\"d\"><v>2020-01-15</v></c>"
    "<c r=\"E2\" s=\"4\"><v>0.5</v></c>"
    "<c r=\"F2\" s=\"3\"/>"
    "</row>"
    "<row r=\"4\"><c><v>1</v></c><c><v>2</v></c><c r=\"E4\"><v>5</v></c><c><v>6</v></c></row>"
    "<row><c t=\"inlineStr\"><is><t>next row</t></is></c></row>"
    "<row><c r=\"B7\"><v>8</v></c><c><v>9</v></c></row>";

TEST(XlsxReader, ReadsEveryKindOfCellValue) {
    TempDir dir;
    const std::string path = dir.file("kinds.xlsx");
    testing::write_zip(path,
                       testing::xlsx_entries(cells, shared_strings, number_formats, cell_styles));
    WorkbookStore store;
    const Workbook& book = store.open_file(path);
    ASSERT_EQ(book.sheet_count(), 1);
    const Sheet& sheet = book.sheet(0);
    EXPECT_EQ(sheet.name(), "Data");

    // Columns and rows are given as numbers, so {3, 2} is cell C2. Truth values and errors are
    // expected as text, and a formula counts only through its cached result, so L1, which has
    // none, is empty.
    const struct {
        const char* cell;
        int col, row;
        SheetValue value;
    } cases[] = {
        {"shared string", 1, 1, SheetValue::of_text("plain")},
        {"rich text", 2, 1, SheetValue::of_text("bold and plain")},
        {"phonetic guide left out", 3, 1, SheetValue::of_text("\xe6\xbc\xa2\xe5\xad\x97")},
        {"inline string", 4, 1, SheetValue::of_text("inline")},
        {"inline rich text", 5, 1, SheetValue::of_text("inline")},
        {"number", 6, 1, SheetValue::of_number(1.5)},
        {"true", 7, 1, SheetValue::of_text("TRUE")},
        {"false", 8, 1, SheetValue::of_text("FALSE")},
        {"error", 9, 1, SheetValue::of_text("#DIV/0!")},
        {"cached text of a formula", 10, 1, SheetValue::of_text("plainx")},
        {"cached number of a formula", 11, 1, SheetValue::of_number(2)},
        {"formula without cached value", 12, 1, SheetValue()},
        {"a single blank", 13, 1, SheetValue::of_text(" ")},
        {"escaped control character", 14, 1, SheetValue::of_text("a\rb")},
        {"exponent", 15, 1, SheetValue::of_number(-1.25e-3)},
        {"plus sign", 16, 1, SheetValue::of_number(4)},
        {"inline string in the value", 17, 1, SheetValue::of_text("in v")},
        {"false spelt out", 18, 1, SheetValue::of_text("FALSE")},
        {"built-in date format", 1, 2, SheetValue::of_date(43845)},
        {"own date format", 2, 2, SheetValue::of_date(43845.75)},
        {"own number format", 3, 2, SheetValue::of_number(2.5)},
        {"ISO date cell", 4, 2, SheetValue::of_date(43845)},
        {"time of day stays a number", 5, 2, SheetValue::of_number(0.5)},
        {"formatted empty cell", 6, 2, SheetValue()},
        {"cell without reference", 1, 4, SheetValue::of_number(1)},
        {"next cell without reference", 2, 4, SheetValue::of_number(2)},
        {"cell after a gap", 5, 4, SheetValue::of_number(5)},
        {"cell after a referenced one", 6, 4, SheetValue::of_number(6)},
        {"row without number", 1, 5, SheetValue::of_text("next row")},
        {"row numbered by its cells", 2, 7, SheetValue::of_number(8)},
        {"cell after it", 3, 7, SheetValue::of_number(9)},
    };
    // The kind is compared along with the content, so a date read as a plain number would fail
    // even with the same serial.
    for (const auto& c : cases) EXPECT_EQ(sheet.value(c.col, c.row), c.value) << c.cell;
    EXPECT_EQ(sheet.number_format(3, 2), "0.000");
    EXPECT_EQ(sheet.number_format(2, 2), "dd/mm/yyyy");
    // The file holds only the built-in id 14 for this cell, so the format text has to come from
    // the reader.
    EXPECT_EQ(sheet.number_format(1, 2), "mm-dd-yy");
    // F2 has a style but no value; its format must still be kept.
    EXPECT_EQ(sheet.number_format(6, 2), "0.000");
    // C4 lies in the gap between B4 and E4, and the whole of row 3 is absent. Both read as empty.
    EXPECT_TRUE(sheet.value(3, 4).is_empty());
    EXPECT_TRUE(sheet.value(1, 3).is_empty());
}

TEST(XlsxReader, DatesOfThe1904SystemAreShiftedAndNumbersAreNot) {
    TempDir dir;
    const char* data =
        "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\"><v>100</v></c>"
        "<c r=\"C1\" s=\"1\"><v>42383</v></c><c r=\"D1\" t=\"d\"><v>2020-01-15T18:00:00</v></c>"
        "</row>";
    // The flag may be written as 1 or as true. Character 10 is the first one after the opening
    // quote, '1' or 't', and gives each pass its own file name.
    for (const char* flag : {"date1904=\"1\"", "date1904=\"true\""}) {
        const std::string path =
            dir.file(std::string("d1904-") + (flag[10] == '1' ? "a" : "b") + ".xlsx");
        testing::write_zip(path, testing::xlsx_entries(data, "", "", cell_styles, flag));
        WorkbookStore store;
        const Sheet& sheet = store.open_file(path).sheet(0);
        // Serial 0 of the 1904 system becomes 0 + 1462 in the 1900 system, which sheets use
        // throughout.
        EXPECT_EQ(sheet.value(1, 1), SheetValue::of_date(1462)) << "1 January 1904";
        EXPECT_EQ(serial_date(sheet.value(1, 1).number), (CivilDate{1904, 1, 1}));
        // This cell has no date format, so its 100 is an ordinary number and must not be shifted.
        EXPECT_EQ(sheet.value(2, 1), SheetValue::of_number(100));
        // 42383 + 1462 = 43845, which is 15 January 2020.
        EXPECT_EQ(serial_date(sheet.value(3, 1).number), (CivilDate{2020, 1, 15}));
        EXPECT_EQ(sheet.value(4, 1), SheetValue::of_date(43845.75)) << "ISO dates are absolute";
    }
}

TEST(XlsxReader, FindsPartsThroughRelationshipsAndSkipsChartSheets) {
    TempDir dir;
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // No part has its customary name or place, so a reader that relied on fixed paths such as
    // xl/workbook.xml would find nothing.
    Entries entries;
    entries["_rels/.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"a\" Type=\"" +
        rel +
        "/officeDocument\" Target=\"/book/main.xml\"/>"
        "</Relationships>";
    // Prefixed elements, as some generators write them.
    entries["book/main.xml"] =
        "<x:workbook xmlns:x=\"" + main + "\" xmlns:rel=\"" + rel +
        "\">"
        "<x:bookViews><x:workbookView activeTab=\"2\"/></x:bookViews><x:sheets>"
        "<x:sheet name=\"First\" sheetId=\"1\" rel:id=\"s1\"/>"
        "<x:sheet name=\"Chart\" sheetId=\"2\" rel:id=\"c1\"/>"
        "<x:sheet name=\"Third\" sheetId=\"3\" rel:id=\"s2\"/></x:sheets></x:workbook>";
    // Targets are relative to the folder of main.xml: "sheets/one.xml" is book/sheets/one.xml, and
    // "../other/two.xml" is other/two.xml. The root relationship above starts with a slash and so
    // counts from the top of the package.
    entries["book/_rels/main.xml.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"s1\" Type=\"" +
        rel +
        "/worksheet\" Target=\"sheets/one.xml\"/>"
        "<Relationship Id=\"c1\" Type=\"" +
        rel +
        "/chartsheet\" Target=\"charts/c.xml\"/>"
        "<Relationship Id=\"s2\" Type=\"" +
        rel +
        "/worksheet\" Target=\"../other/two.xml\"/>"
        "<Relationship Id=\"t\" Type=\"" +
        rel +
        "/sharedStrings\" Target=\"strings.xml\"/>"
        "</Relationships>";
    entries["book/sheets/one.xml"] =
        "<x:worksheet xmlns:x=\"" + main +
        "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v>"
        "</x:c></x:row></x:sheetData></x:worksheet>";
    // Uses a default namespace without a prefix, unlike the first sheet, so both ways of writing
    // elements are read within one workbook.
    entries["other/two.xml"] = "<worksheet xmlns=\"" + main +
                               "\"><sheetData><row r=\"3\"><c r=\"B3\"><v>7</v></c></row>"
                               "</sheetData></worksheet>";
    entries["book/strings.xml"] =
        "<x:sst xmlns:x=\"" + main + "\"><x:si><x:t>found</x:t></x:si></x:sst>";
    const std::string path = dir.file("relations.xlsx");
    testing::write_zip(path, entries);
    WorkbookStore store;
    Workbook& book = store.open_file(path);
    ASSERT_EQ(book.sheet_count(), 2);
    EXPECT_EQ(book.sheet(0).name(), "First");
    EXPECT_EQ(book.sheet(1).name(), "Third");
    // activeTab 2 counts First, Chart and Third from 0. With the chart sheet left out, Third
    // stands at position 1, so the stored number cannot be used as it is.
    EXPECT_EQ(book.active_sheet().name(), "Third") << "the active tab counts the chart sheet";
    // Reaching this text takes the whole chain: workbook, sheet relationship, then the string part
    // under its unusual name.
    EXPECT_EQ(book.sheet(0).value(1, 1), SheetValue::of_text("found"));
    EXPECT_EQ(book.sheet(1).value(2, 3), SheetValue::of_number(7));
}

TEST(XlsxReader, DamagedWorkbooksAreRefusedWithTheReason) {
    // The last column is XFD and the last row 1048576, so XFE1 and row 1048577 are each one step
    // too far. The row number 99999999999 does not fit in 32 bits and must be refused rather than
    // wrapped to a small row. The reason is a piece of text that tells the case apart.
    const struct {
        const char* what;
        std::string sheet_data;
        const char* reason;
    } cases[] = {
        {"missing shared string", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>9</v></c></row>",
         "missing text"},
        {"unreadable number", "<row r=\"1\"><c r=\"A1\"><v>1.2.3</v></c></row>", "1.2.3"},
        {"bad reference", "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>", "1A"},
        {"reference in another row", "<row r=\"1\"><c r=\"A2\"><v>1</v></c></row>", "A2"},
        {"column beyond the sheet", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", "XFE1"},
        {"row beyond the sheet", "<row r=\"1048577\"><c><v>1</v></c></row>", "outside the sheet"},
        {"row number beyond any", "<row r=\"99999999999\"/><row><c><v>1</v></c></row>",
         "outside the sheet"},
        {"broken XML", "<row r=\"1\"><c r=\"A1\"><v>1</v></row>", "sheet1.xml"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("damaged.xlsx");
        // The package has a single shared string, at position 0, so the cell asking for position 9
        // has no text to take.
        testing::write_zip(path, testing::xlsx_entries(c.sheet_data, "<si><t>x</t></si>"));
        testing::expect_open_refused(path, c.what, c.reason);
    }
}

TEST(XlsxReader, ACorruptedEntryIsDetected) {
    TempDir dir;
    const std::string path = dir.file("corrupt.xlsx");
    const std::string marker = "MARKERMARKER";
    // The last argument has the entries stored without compression; otherwise the marker could not
    // be found in the bytes of the file.
    testing::write_zip(path,
                       testing::xlsx_entries("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                             marker + "</t></is></c></row>"),
                       true);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Moves back from the end of the data just read, and a stream used for both needs such a step
    // before it writes.
    file.seekp(static_cast<std::streamoff>(at));
    // Turns the marker into XARKERMARKER. The length and the XML stay valid, so only the entry's
    // checksum can reveal the change.
    file.put('X');
    // Writes the buffered byte to disk before the store reads the file.
    file.close();
    WorkbookStore store;
    EXPECT_THROW(store.open_file(path), SpreadsheetError);
    EXPECT_EQ(store.workbook_count(), 0);
}

TEST(ZipArchiveTest, EntriesAboveTheLimitAreNotInflated) {
    TempDir dir;
    const std::string path = dir.file("bomb.zip");
    testing::write_zip(path,
                       {{"small", std::string(100, 'a')}, {"large", std::string(50000, '0')}});
    // The limit of 1000 bytes applies to the unpacked size: 50000 equal characters pack into very
    // little, so the packed size would give no warning.
    const ZipArchive archive(path, 1000);
    EXPECT_EQ(archive.read("small").size(), 101u) << "the bytes and a closing zero";
    EXPECT_EQ(archive.read("SMALL").size(), 101u) << "names ignore letter case";
    EXPECT_THROW(archive.read("large"), SpreadsheetError);
    EXPECT_THROW(archive.read("absent"), SpreadsheetError);
    // Asking whether an entry exists does not unpack it, so the answer is yes even for one that
    // read() refuses.
    EXPECT_TRUE(archive.has("large"));
    EXPECT_FALSE(archive.has("absent"));
}

}  // namespace
}  // namespace velmora
