/*
 * Builds small .ods archives from XML fragments, opens them through WorkbookStore::open_file and
 * checks the workbook that results or the reason for refusing it. The fragments pass through
 * ods_entries and write_zip into a temporary directory, so the zip and XML layers are exercised
 * along with the reader. The two large constants below belong together: cells and columns in the
 * table refer by name to the styles. Expected positions follow from adding up the repeat counts in
 * the XML, so a change to one count moves every later cell of that row or table.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {
namespace {

using testing::TempDir;

// Number, percentage, date and time styles come first, then cell styles that name them. "ce5" has
// no format of its own and takes it from its parent "ce6", which is declared after it, so parents
// can't be resolved in a single pass in file order. A long day gives "dd" and a plain one "d"; a
// long textual month gives "mmmm". "T1" doesn't truncate on overflow, so its hours may pass 24 and
// become "[h]".
const char* const styles =
    "<number:number-style style:name=\"N3\"><number:number number:decimal-places=\"3\" "
    "number:min-integer-digits=\"1\"/></number:number-style>"
    "<number:number-style style:name=\"NG\"><number:number number:decimal-places=\"2\" "
    "number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>"
    "<number:percentage-style style:name=\"P2\"><number:number number:decimal-places=\"2\" "
    "number:min-integer-digits=\"1\"/><number:text>%</number:text></number:percentage-style>"
    "<number:date-style style:name=\"D1\"><number:day number:style=\"long\"/>"
    "<number:text>.</number:text><number:month number:style=\"long\"/><number:text>.</number:text>"
    "<number:year number:style=\"long\"/></number:date-style>"
    "<number:date-style style:name=\"D2\"><number:day/><number:text> </number:text>"
    "<number:month number:textual=\"true\" number:style=\"long\"/><number:text> </number:text>"
    "<number:year number:style=\"long\"/></number:date-style>"
    "<number:time-style style:name=\"T1\" number:truncate-on-overflow=\"false\">"
    "<number:hours/><number:text>:</number:text><number:minutes number:style=\"long\"/>"
    "</number:time-style>"
    "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"N3\"/>"
    "<style:style style:name=\"ce2\" style:family=\"table-cell\" style:data-style-name=\"P2\"/>"
    "<style:style style:name=\"ce3\" style:family=\"table-cell\" style:data-style-name=\"D1\"/>"
    "<style:style style:name=\"ce4\" style:family=\"table-cell\" style:data-style-name=\"D2\"/>"
    "<style:style style:name=\"ce5\" style:family=\"table-cell\" style:parent-style-name=\"ce6\"/>"
    "<style:style style:name=\"ce6\" style:family=\"table-cell\" style:data-style-name=\"NG\"/>"
    "<style:style style:name=\"ce7\" style:family=\"table-cell\" style:data-style-name=\"T1\"/>";

// Row 1 repeats a value over columns 2 and 3 and puts a merged cell over 4 and 5, so the 7 falls
// in column 6. One row element then stands for rows 2 to 4, which makes the row inside the group
// row 5 and the row of typed values row 6. Column 3 alone has a default style, "ce1". The long
// runs of empty cells and rows pad the table as spreadsheet programs do and must not count as
// content.
const char* const table =
    "<table:table table:name=\"Data\">"
    "<table:table-column table:number-columns-repeated=\"2\"/>"
    "<table:table-column table:default-cell-style-name=\"ce1\"/>"
    "<table:table-column table:number-columns-repeated=\"1021\"/>"
    "<table:table-row>"
    "<table:table-cell office:value-type=\"string\"><text:p>name</text:p></table:table-cell>"
    "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" "
    "office:value=\"1.5\"><text:p>1,500</text:p></table:table-cell>"
    "<table:table-cell table:number-columns-spanned=\"2\" office:value-type=\"string\">"
    "<text:p>merged</text:p></table:table-cell><table:covered-table-cell/>"
    "<table:table-cell office:value-type=\"float\" office:value=\"7\"/>"
    "<table:table-cell table:number-columns-repeated=\"1018\"/>"
    "</table:table-row>"
    "<table:table-row table:number-rows-repeated=\"3\">"
    "<table:table-cell office:value-type=\"float\" office:value=\"2\"/>"
    "<table:table-cell table:number-columns-repeated=\"1023\"/></table:table-row>"
    "<table:table-row-group><table:table-row>"
    "<table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"3\"/>b  "
    "c</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p><text:s/>x</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>one</text:p><text:p>two</text:p>"
    "</table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p><text:span>a</text:span> "
    "<text:span>b</text:span></text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>a<text:tab/>b<text:line-break/>c"
    "</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\" office:string-value=\"attribute\">"
    "<text:p>shown</text:p></table:table-cell>"
    "<table:table-cell><text:p>no type</text:p></table:table-cell>"
    "</table:table-row></table:table-row-group>"
    "<table:table-row>"
    "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
    "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"/>"
    "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\" "
    "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
    "<table:table-cell table:style-name=\"ce3\" office:value-type=\"date\" "
    "office:date-value=\"2020-01-15\"/>"
    "<table:table-cell office:value-type=\"date\" office:date-value=\"2020-01-15T18:00:00\"/>"
    "<table:table-cell table:style-name=\"ce2\" office:value-type=\"percentage\" "
    "office:value=\"0.25\"/>"
    "<table:table-cell table:style-name=\"ce7\" office:value-type=\"time\" "
    "office:time-value=\"PT36H30M00S\"/>"
    "<table:table-cell table:style-name=\"ce5\" office:value-type=\"float\" "
    "office:value=\"1234.5\"/>"
    "<table:table-cell table:style-name=\"ce4\" office:value-type=\"date\" "
    "office:date-value=\"1900-02-28\"/>"
    "</table:table-row>"
    "<table:table-row table:number-rows-repeated=\"1048569\"><table:table-cell "
    "table:number-columns-repeated=\"1024\"/></table:table-row>"
    "</table:table>"
    "<table:table table:name=\"Second\"><table:table-row><table:table-cell/>"
    "<table:table-cell office:value-type=\"float\" office:value=\"-3\"/></table:table-row>"
    "</table:table>";

// Looks up single cells of the shared table by position, each standing for one rule of the format,
// and then checks the extent of the sheet.
TEST(OdsReader, ReadsValuesPositionsAndFormats) {
    TempDir dir;
    const std::string path = dir.file("values.ods");
    testing::write_zip(path, testing::ods_entries(table, styles));
    WorkbookStore store;
    Workbook& book = store.open_file(path);
    // Asserted rather than expected, since the sheets are then taken by index.
    ASSERT_EQ(book.sheet_count(), 2);
    EXPECT_EQ(book.active_sheet().name(), "Data");
    const Sheet& sheet = book.sheet(0);
    // Numbers come from the value attribute, not the shown "1,500". A string-value attribute beats
    // the paragraph, but an error cell gives its shown "#DIV/0!" instead of the stored 0. Three
    // spaces written as an element are kept while two typed ones shrink to one. 36 h 30 min is
    // 36.5 / 24 = 1.5208 days and 18:00 adds 0.75 to the date. 28 February 1900 is 31 + 28 = 59,
    // counting 1 January as day 1; counting from 30 December 1899 would give 60.
    const struct {
        const char* cell;
        int col, row;
        SheetValue value;
        const char* format;
    } cases[] = {
        {"text", 1, 1, SheetValue::of_text("name"), "General"},
        {"repeated cell", 2, 1, SheetValue::of_number(1.5), "General"},
        {"repeated cell in a styled column", 3, 1, SheetValue::of_number(1.5), "0.000"},
        {"merged cell", 4, 1, SheetValue::of_text("merged"), "General"},
        {"covered cell", 5, 1, SheetValue(), "General"},
        {"cell after the covered one", 6, 1, SheetValue::of_number(7), "General"},
        {"repeated row 1", 1, 2, SheetValue::of_number(2), "General"},
        {"repeated row 3", 1, 4, SheetValue::of_number(2), "General"},
        {"spaces", 1, 5, SheetValue::of_text("a   b c"), "General"},
        {"leading space", 2, 5, SheetValue::of_text(" x"), "General"},
        {"column default style", 3, 5, SheetValue::of_text("one\ntwo"), "0.000"},
        {"spans", 4, 5, SheetValue::of_text("a b"), "General"},
        {"tab and line break", 5, 5, SheetValue::of_text("a\tb\nc"), "General"},
        {"string value", 6, 5, SheetValue::of_text("attribute"), "General"},
        {"untyped text", 7, 5, SheetValue::of_text("no type"), "General"},
        {"true", 1, 6, SheetValue::of_text("TRUE"), "General"},
        {"false", 2, 6, SheetValue::of_text("FALSE"), "General"},
        {"error", 3, 6, SheetValue::of_text("#DIV/0!"), "0.000"},
        {"date", 4, 6, SheetValue::of_date(43845), "dd.mm.yyyy"},
        {"date and time", 5, 6, SheetValue::of_date(43845.75), "yyyy-mm-dd hh:mm:ss"},
        {"percentage", 6, 6, SheetValue::of_number(0.25), "0.00%"},
        {"duration", 7, 6, SheetValue::of_number(1.5208333333333333), "[h]:mm"},
        {"inherited style", 8, 6, SheetValue::of_number(1234.5), "#,##0.00"},
        {"early date", 9, 6, SheetValue::of_date(59), "d mmmm yyyy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sheet.value(c.col, c.row), c.value) << c.cell;
        // An empty cell's format is not compared, so the "General" listed for the covered cell
        // only fills the column.
        if (!c.value.is_empty()) {
            EXPECT_EQ(sheet.number_format(c.col, c.row), c.format) << c.cell;
        }
    }
    // The padding rows after row 6 don't extend the used area, and the nine columns come from row
    // 6, the widest one with values.
    EXPECT_EQ(sheet.used_rows(), 6);
    EXPECT_EQ(sheet.used_columns(), 9);
    EXPECT_EQ(sheet.stored_rows(), 6) << "repeated empty rows take no room";
    // The second table starts again at row 1, column 1; its first cell is empty, so the value sits
    // in column 2.
    EXPECT_EQ(book.sheet(1).value(2, 1), SheetValue::of_number(-3));
}

TEST(OdsReader, RepairsSheetNamesAndTakesTheActiveSheet) {
    TempDir dir;
    // Each name but the last needs a repair. The slash in "a/b" becomes an underscore, "A_B" then
    // equals that result when case is ignored and gets " (2)", and the 40 letters are cut to the
    // 31 a sheet name may have.
    testing::Entries entries = testing::ods_entries(
        "<table:table table:name=\"a/b\"/><table:table table:name=\"A_B\"/>"
        "<table:table table:name=\"" +
        std::string(40, 'n') +
        "\"/>"
        "<table:table table:name=\"last\"/>");
    // Names the active table as the file spells it. It must be matched against the names before
    // repair: compared with the repaired ones ignoring case, "A_B" would pick the first sheet,
    // "a_b".
    entries["settings.xml"] =
        "<office:document-settings "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><office:settings>"
        "<config:config-item-set config:name=\"ooo:view-settings\"><config:config-item "
        "config:name=\"ActiveTable\" config:type=\"string\">A_B</config:config-item>"
        "</config:config-item-set></office:settings></office:document-settings>";
    const std::string path = dir.file("names.ods");
    // The settings entry has to be in the map by now, since the archive is written from it in one
    // go.
    testing::write_zip(path, entries);
    WorkbookStore store;
    Workbook& book = store.open_file(path);
    ASSERT_EQ(book.sheet_count(), 4);
    EXPECT_EQ(book.sheet(0).name(), "a_b");
    // The number goes to the later table; the one that had the name first keeps it.
    EXPECT_EQ(book.sheet(1).name(), "A_B (2)");
    EXPECT_EQ(book.sheet(2).name(), std::string(31, 'n'));
    EXPECT_EQ(book.sheet(3).name(), "last");
    // The second table is active although its name in the store is no longer the one in the
    // settings.
    EXPECT_EQ(book.active_sheet().name(), "A_B (2)");
}

TEST(OdsReader, RefusesFilesThatExpandBeyondWhatCanBeHeld) {
    // Each case is a whole archive with a single thing wrong. The sheet has 1048576 rows and 16384
    // columns; repeats that use them all up hold no value and are no reason by themselves, but
    // they push the next value into row 1048577 or column 16385.
    const struct {
        const char* what;
        std::string tables;
        // Part of the expected message, not all of it. For the repeated values, 1000000 rows of
        // 1000 cells make 1000000000 cells, and 93.1 GB matches 100 bytes for each, counted in
        // units of 2^30. The text stops before the limit because that depends on the machine.
        // Unreadable values are expected to be quoted back, and broken XML to name the entry it is
        // in.
        const char* reason;
    } cases[] = {
        {"repeated values",
         "<table:table table:name=\"t\"><table:table-row table:number-rows-repeated=\"1000000\">"
         "<table:table-cell table:number-columns-repeated=\"1000\" office:value-type=\"float\" "
         "office:value=\"1\"/></table:table-row></table:table>",
         "it holds 1000000000 cells, which need about 93.1 GB; this machine allows"},
        {"values below the last row",
         "<table:table table:name=\"t\"><table:table-row table:number-rows-repeated=\"1048576\"/>"
         "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
         "</table:table-row></table:table>",
         "last row"},
        {"values right of the last column",
         "<table:table table:name=\"t\"><table:table-row><table:table-cell "
         "table:number-columns-repeated=\"16384\"/><table:table-cell office:value-type=\"float\" "
         "office:value=\"1\"/></table:table-row></table:table>",
         "last column"},
        {"unreadable number",
         "<table:table table:name=\"t\"><table:table-row><table:table-cell "
         "office:value-type=\"float\" office:value=\"one\"/></table:table-row></table:table>",
         "one"},
        {"unreadable date",
         "<table:table table:name=\"t\"><table:table-row><table:table-cell "
         "office:value-type=\"date\" "
         "office:date-value=\"15.01.2020\"/></table:table-row></table:table>",
         "15.01.2020"},
        {"no table", "", "no sheet"},
        {"broken XML", "<table:table table:name=\"t\">", "content.xml"},
    };
    // One directory serves all cases and goes away after the loop.
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("refused.ods");
        // The same path is written again in each round, so the message has to name this file
        // whatever the case.
        testing::write_zip(path, testing::ods_entries(c.tables));
        // Besides the message, this checks that the store holds no workbook afterwards, so a file
        // refused halfway leaves nothing behind.
        testing::expect_open_refused(path, c.what, c.reason);
    }
}

}  // namespace
}  // namespace velmora
