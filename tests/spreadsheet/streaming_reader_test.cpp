// The streaming .xlsx and .ods readers against the tree readers they replaced: generated
// workbooks of every kind of cell the formats hold, large enough that their sheets cross
// the inflater's chunks many times, must give the same sheets, cell by cell. And the
// memory allowance: a workbook beyond an injected small one is refused with the whole
// table's need.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "spreadsheet/archive_readers.h"
#include "spreadsheet/ods_reader.h"
#include "spreadsheet/workbook_store.h"
#include "spreadsheet/xlsx_reader.h"
#include "tree_reference.h"

namespace velmora {
namespace {

using testing::Entries;
using testing::TempDir;

// Every stored cell of a sheet as one line of text, rows in order.
std::string describe(const Sheet& sheet) {
    std::ostringstream text;
    // Rows are numbered from 1 and the last stored one is included. A row without cells adds no
    // line, but the rows after it still show their own number through the cell reference.
    for (int row = 1; row <= sheet.stored_rows(); ++row) {
        for (const Sheet::Cell& cell : sheet.row_cells(row)) {
            // The reference makes a cell that slid by one column or row differ even when its
            // content is the same. The kind tells the number 1.5 from the text "1.5", and the
            // brackets make blanks at either end of a text visible. The format goes in as its text
            // rather than as the cell's own format value, so what is compared is the format a user
            // would get.
            text << cell_reference(cell.col, row) << ' ' << static_cast<int>(cell.kind) << ' '
                 << cell.number << " [" << cell.text << "] " << sheet.format_text(cell.format)
                 << '\n';
        }
    }
    return text.str();
}

// Sheets are compared by position, so their order counts as well as their content. The tree
// reader's workbook is the expected side, and `what` carries the seed into each failure message so
// that the failing workbook can be generated again.
void expect_same(const Workbook& stream, const Workbook& tree, const std::string& what) {
    // This has to be an ASSERT: it leaves the function when the counts differ, while the loop
    // below asks `stream` for every index that `tree` has.
    ASSERT_EQ(stream.sheet_count(), tree.sheet_count()) << what;
    EXPECT_EQ(stream.active_sheet_index(), tree.active_sheet_index()) << what;
    for (int s = 0; s < tree.sheet_count(); ++s) {
        EXPECT_EQ(stream.sheet(s).name(), tree.sheet(s).name()) << what;
        const std::string expected = describe(tree.sheet(s));
        // Two empty sheets would compare equal and prove nothing, so a fixture that yields no
        // cells counts as a failure.
        EXPECT_FALSE(expected.empty()) << what << ": the fixture holds cells";
        EXPECT_EQ(describe(stream.sheet(s)), expected) << what << ", sheet " << s;
    }
}

// Picks one of the pieces at random.
template <std::size_t N>
const char* pick(std::mt19937& rng, const char* const (&pieces)[N]) {
    // Both bounds of the distribution are inclusive, hence N - 1. The standard leaves the
    // distribution's algorithm to the library, so a seed gives the same workbook again only with
    // the same standard library.
    return pieces[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

// A worksheet of `rows` rows mixing every cell type, references given or left out,
// styles in and beyond the style table, texts with escapes, entities, CDATA and blanks.
std::string xlsx_rows(std::mt19937& rng, int rows) {
    // Every piece must begin with "<c", because the reference is inserted right behind these two
    // characters. The numbers in the t="s" cells are positions in the shared strings of the test
    // below, and s="7" and s="-1" lie outside its four styles on purpose. The last two pieces put
    // an element in the middle of a value, which splits its text in two.
    const char* const values[] = {
        "<c t=\"s\"><v>0</v></c>",
        "<c t=\"s\"><v>3</v></c>",
        "<c t=\"s\"><v>4</v></c>",
        "<c t=\"s\" s=\"1\"><v>1</v></c>",
        "<c><v>1.5</v></c>",
        "<c s=\"1\"><v>43845.25</v></c>",
        "<c s=\"2\"><v>-2.5E-3</v></c>",
        "<c s=\"7\"><v>12</v></c>",
        "<c s=\"-1\"><v>12</v></c>",
        "<c s=\"3\"/>",
        "<c><v>+4</v></c>",
        "<c><v><![CDATA[2]]></v></c>",
        "<c><f>1+1</f><v>2</v></c>",
        "<c><f>1+1</f></c>",
        "<c t=\"b\"><v>0</v></c>",
        "<c t=\"b\"><v>true</v></c>",
        "<c t=\"e\"><v>#N/A</v></c>",
        "<c t=\"str\"><v>a &amp; b &#x41;_x0009_</v></c>",
        "<c t=\"inlineStr\"><is><t>in</t><r><t>line</t><t>second</t></r><rPh><t>x</t></rPh>"
        "</is></c>",
        "<c t=\"inlineStr\"><is><t xml:space=\"preserve\">  </t></is></c>",
        "<c t=\"inlineStr\"><v>in v</v></c>",
        "<c t=\"d\"><v>2021-03-04T05:06:07</v></c>",
        "<c t=\"d\" s=\"2\"><v>2021-03-04</v></c>",
        "<c t=\"d\"><v>not a date</v></c>",
        "<c><v>3<x/>4</v></c>",
        "<c><v> <x/>5</v></c>",
    };
    std::string xml;
    std::uniform_int_distribution<int> cells(0, 12);
    // Draws 0 to 3, so `coin(rng) != 0` holds three times in four and `coin(rng) == 0` once in
    // four.
    std::uniform_int_distribution<int> coin(0, 3);
    int row = 0;
    for (int r = 0; r < rows; ++r) {
        // Numbered rows may skip some; a row without a number follows the one before.
        const bool numbered = coin(rng) != 0;
        // `row` follows the number a reader has to arrive at, since the cell references below are
        // made from it. A numbered row after row 5 is row 8 once in four times and row 6
        // otherwise; a row without a number must be row 6, as nothing in the file would announce a
        // gap.
        row += numbered && coin(rng) == 0 ? 3 : 1;
        xml += numbered ? "<row r=\"" + std::to_string(row) + "\">" : std::string("<row>");
        int col = 0;
        const int count = cells(rng);
        for (int c = 0; c < count; ++c) {
            std::string cell = pick(rng, values);
            if (coin(rng) != 0) {
                // A column can be skipped only where a reference is written. With at most 12 cells
                // that each move on by 1 or 2, a row ends at column 24 or before.
                col += 1 + (coin(rng) == 0 ? 1 : 0);
                // Position 2 is just behind "<c", so for column 3 of row 7 the piece <c t="b">
                // becomes <c r="C7" t="b">. This works for pieces with and without attributes of
                // their own.
                cell.insert(2, " r=\"" + cell_reference(col, row) + "\"");
            } else {
                // A cell without a reference stands right after the one before it, so the count
                // moves on by exactly one to keep later references in order.
                ++col;
            }
            xml += cell;
        }
        xml += "</row>";
    }
    return xml;
}

TEST(StreamingReaders, XlsxSheetsMatchTheTreeReader) {
    // The cells made by xlsx_rows name these five items by position, 0 to 4. An item added in
    // front or taken out changes which text those cells stand for.
    const std::string shared =
        "<si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> and</t></r></si>"
        "<si><t>\xe6\xbc\xa2</t><rPh><t>kanji</t></rPh></si>"
        "<si><t xml:space=\"preserve\"> </t></si>"
        "<si><t>a_x000D_b<![CDATA[<c>]]></t></si>";
    const std::string formats = "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>";
    // Styles are numbered by position too, here 0 to 3. The third one uses the format 164 defined
    // above, the others use numbers that `formats` does not define.
    const std::string styles =
        "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
        "<xf numFmtId=\"2\"/>";
    TempDir dir;
    // Each round writes over the same file. The archive is local to the loop body, so it is gone
    // before the next round replaces the file.
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        const std::string path = dir.file("generated.xlsx");
        // Only seed 2 sets date1904, so date cells are compared both with and without that
        // workbook setting.
        testing::write_zip(path, testing::xlsx_entries(xlsx_rows(rng, 8000), shared, formats,
                                                       styles, seed == 2 ? "date1904=\"1\"" : ""));
        const ZipArchive archive(path);
        const std::string what = "seed " + std::to_string(seed);
        expect_same(*read_xlsx(archive, path, "g"), *testing::read_xlsx_tree(archive, path, "g"),
                    what);
    }
}

// A content.xml table of `rows` rows: repeated rows and cells, cell, row and column
// styles, every value type, paragraphs with spans, spaces, tabs, breaks and notes.
std::string ods_rows(std::mt19937& rng, int rows) {
    // Some of these cells give two answers at once, and both readers must choose alike: the string
    // cell whose attribute says "attr" while its paragraph says "shown", and the float 7 marked as
    // an error whose paragraph says "#DIV/0!".
    const char* const cells[] = {
        "<table:table-cell office:value-type=\"float\" office:value=\"1.5\"><text:p>1.5</text:p>"
        "</table:table-cell>",
        "<table:table-cell table:style-name=\"ce1\" office:value-type=\"float\" "
        "office:value=\"-2\"/>",
        "<table:table-cell table:style-name=\"ce2\" office:value-type=\"date\" "
        "office:date-value=\"2020-01-15T10:30:00\"/>",
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2020-01-15\"/>",
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT10H30M00S\"/>",
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/>",
        "<table:table-cell office:value-type=\"currency\" office:value=\"3\"/>",
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>",
        "<table:table-cell office:value-type=\"string\" office:string-value=\"attr\"><text:p>"
        "shown</text:p></table:table-cell>",
        "<table:table-cell office:value-type=\"string\"><text:p>  two  words <text:span>in "
        "<text:span>span</text:span></text:span><text:s text:c=\"3\"/>x<text:tab/>y"
        "<text:line-break/>z<office:annotation><text:p>note</text:p></office:annotation>"
        "</text:p><text:p>second &amp; <![CDATA[cdata]]></text:p></table:table-cell>",
        "<table:table-cell office:value-type=\"float\" office:value=\"7\" "
        "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>",
        "<table:table-cell table:number-columns-repeated=\"3\" office:value-type=\"float\" "
        "office:value=\"4\"/>",
        "<table:table-cell table:number-columns-repeated=\"2\"/>",
        "<table:covered-table-cell office:value-type=\"float\" office:value=\"9\"/>",
        "<table:table-cell><text:p> </text:p></table:table-cell>",
        "<table:table-cell table:style-name=\"ce3\" office:value-type=\"float\" "
        "office:value=\"0.5\"/>",
    };
    std::string xml;
    std::uniform_int_distribution<int> count(0, 8);
    // Draws 0 to 5, so each of the options below is taken about once in six times.
    std::uniform_int_distribution<int> coin(0, 5);
    for (int r = 0; r < rows; ++r) {
        // The tag stays open until the optional attributes are in; the ">" is added together with
        // the row.
        std::string row = "<table:table-row";
        if (coin(rng) == 0) row += " table:number-rows-repeated=\"3\"";
        if (coin(rng) == 0) row += " table:default-cell-style-name=\"ce1\"";
        xml += row + ">";
        const int n = count(rng);
        for (int c = 0; c < n; ++c) xml += pick(rng, cells);
        xml += "</table:table-row>";
        if (coin(rng) == 0) {
            // A row inside a group has to take its place in the row count just like the plain rows
            // around it.
            xml +=
                "<table:table-row-group><table:table-row><table:table-cell "
                "office:value-type=\"float\" office:value=\"1\"/></table:table-row>"
                "</table:table-row-group>";
        }
    }
    return xml;
}

TEST(StreamingReaders, OdsTablesMatchTheTreeReader) {
    // The style ce3 has no data style of its own and names ce4 as its parent, which is declared
    // after it. A reader therefore finds the format of ce3 only once it has collected all the
    // styles.
    const std::string styles =
        "<number:number-style style:name=\"N1\"><number:number number:decimal-places=\"2\" "
        "number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>"
        "<number:date-style style:name=\"N2\"><number:day number:style=\"long\"/>"
        "<number:text>.</number:text><number:month/><number:text><![CDATA[ ]]></number:text>"
        "<number:year number:style=\"long\"/></number:date-style>"
        "<number:percentage-style style:name=\"N3\"><number:number number:decimal-places=\"1\"/>"
        "<number:text>%</number:text></number:percentage-style>"
        "<style:style style:name=\"ce1\" style:family=\"table-cell\" "
        "style:data-style-name=\"N1\"/>"
        "<style:style style:name=\"ce2\" style:family=\"table-cell\" "
        "style:data-style-name=\"N2\"/>"
        "<style:style style:name=\"ce3\" style:family=\"table-cell\" "
        "style:parent-style-name=\"ce4\"/>"
        "<style:style style:name=\"ce4\" style:family=\"table-cell\" "
        "style:data-style-name=\"N3\"/>";
    TempDir dir;
    for (const unsigned seed : {1u, 2u}) {
        std::mt19937 rng(seed);
        // Counted out, columns 1 and 2 have no default style, column 3 has ce2, columns 4 and 5
        // have ce1, and the columns beyond have none. Only the first table gets these columns.
        const std::string columns =
            "<table:table-column table:number-columns-repeated=\"2\"/>"
            "<table:table-column-group><table:table-column "
            "table:default-cell-style-name=\"ce2\"/></table:table-column-group>"
            "<table:table-header-columns><table:table-column table:number-columns-repeated=\"2\" "
            "table:default-cell-style-name=\"ce1\"/></table:table-header-columns>";
        // The second table starts with header rows, goes on with plain rows and ends with a row
        // inside table:shapes. That last row belongs to a drawing and not to the table, so its
        // value must not turn up as a cell.
        const std::string tables =
            "<table:table table:name=\"first/one\">" + columns + ods_rows(rng, 4000) +
            "</table:table><table:table table:name=\"second\"><table:table-header-rows>" +
            ods_rows(rng, 50) + "</table:table-header-rows>" + ods_rows(rng, 3000) +
            "<table:shapes><table:table-row><table:table-cell office:value-type=\"float\" "
            "office:value=\"1\"/></table:table-row></table:shapes></table:table>";
        const std::string path = dir.file("generated.ods");
        testing::write_zip(path, testing::ods_entries(tables, styles));
        const ZipArchive archive(path);
        const std::string what = "seed " + std::to_string(seed);
        expect_same(*read_ods(archive, path, "g"), *testing::read_ods_tree(archive, path, "g"),
                    what);
    }
}

TEST(StreamingReaders, TablesBeyondTheMemoryAllowanceAreRefusedWithTheirNeed) {
    // Room for 50,000 cells; each file holds 60,000, most of them after the allowance ran
    // out, so the need counts the cells that were no longer stored.
    const ScopedWorkbookMemory allowance(50'000 * workbook_cell_bytes);
    // One text serves both cases, so the two formats must count alike: 6,000 rows of 10 cells make
    // the 60,000.
    const std::string refusal =
        "it holds 60000 cells, which need about 6 MB; this machine allows 5 MB. Use CSV or "
        "split the table";
    std::string rows;
    for (int r = 1; r <= 6000; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 10; ++c) rows += "<c><v>" + std::to_string(c) + "</v></c>";
        rows += "</row>";
    }
    TempDir dir;
    // The two files reach the same count in opposite ways: the .xlsx file spells out each of its
    // cells, while the .ods file holds a single cell element repeated 10 times across and 6,000
    // times down.
    const struct {
        const char* file;
        Entries entries;
    } cases[] = {
        {"wide.xlsx", testing::xlsx_entries(rows)},
        {"repeated.ods",
         testing::ods_entries(
             "<table:table table:name=\"t\"><table:table-row table:number-rows-repeated=\"6000\">"
             "<table:table-cell table:number-columns-repeated=\"10\" office:value-type=\"float\" "
             "office:value=\"1\"/></table:table-row></table:table>")},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.file);
        testing::write_zip(path, c.entries);
        testing::expect_open_refused(path, c.file, refusal);
    }
    // The shift is done in std::size_t because 6 << 30 does not fit a 32-bit int. A whole number
    // of gigabytes is shown without a decimal, and the next line expects one decimal otherwise.
    EXPECT_EQ(memory_text(std::size_t{6} << 30), "6 GB");
    EXPECT_EQ(memory_text((std::size_t{58} << 30) / 10), "5.8 GB");
}

}  // namespace
}  // namespace velmora
