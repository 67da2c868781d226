/*
 * Checks how a .csv file becomes a workbook with a single sheet. Each test writes a file to a
 * temporary directory and opens it through a WorkbookStore, as other workbook files are opened.
 * The fields turn into numbers or texts depending on the decimal separator in force, and a
 * malformed file must leave the store empty.
 */
#include <gtest/gtest.h>

#include "engine/number_text.h"
#include "fixtures.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {
namespace {

using testing::TempDir;

TEST(CsvReader, FieldsBecomeNumbersOrTexts) {
    const struct {
        char separator;
        const char* content;
        // The expected cells of the second line. With a decimal comma 1,5 is a number and 1.5
        // stays a text; 007 stays a text so that its zeros are not lost, and an empty field is an
        // empty cell.
        std::vector<SheetValue> row2;
    } cases[] = {
        {'.',
         "a,b,c,d,e\n1.5,-999,x y,007,\n",
         {SheetValue::of_number(1.5), SheetValue::of_number(-999), SheetValue::of_text("x y"),
          SheetValue::of_text("007"), SheetValue()}},
        {',',
         "a;b;c;d;e\r\n1,5;0,25;\"q;uoted\";0;1.5\r\n",
         {SheetValue::of_number(1.5), SheetValue::of_number(0.25), SheetValue::of_text("q;uoted"),
          SheetValue::of_number(0), SheetValue::of_text("1.5")}},
        {'.',
         "a\tb\tc\td\te\n0.5\t\"multi\nline\"\t1E3\t-0.1\t 7 \n",
         {SheetValue::of_number(0.5), SheetValue::of_text("multi\nline"),
          SheetValue::of_number(1000), SheetValue::of_number(-0.1), SheetValue::of_number(7)}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // Must be set before the file is opened, since the separator decides which fields are
        // numbers.
        ScopedDecimalSeparator separator(c.separator);
        const std::string path = dir.file("plate 1.csv");
        testing::write_text(path, c.content);
        WorkbookStore store;
        Workbook& book = store.open_file(path);
        EXPECT_EQ(book.name(), "plate 1.csv");
        ASSERT_EQ(book.sheet_count(), 1);
        const Sheet& sheet = book.sheet(0);
        EXPECT_EQ(sheet.name(), "plate 1");
        EXPECT_EQ(sheet.value(1, 1), SheetValue::of_text("a"));
        EXPECT_EQ(sheet.value(5, 1), SheetValue::of_text("e"));
        for (int col = 1; col <= 5; ++col) {
            // Sheet columns count from 1 and the expected list from 0.
            EXPECT_EQ(sheet.value(col, 2), c.row2[col - 1]) << c.content << " column " << col;
        }
    }
}

TEST(CsvReader, MalformedTextIsRefusedWithTheFileName) {
    TempDir dir;
    const std::string path = dir.file("broken.csv");
    testing::write_text(path, "a,b\n\"open,2\n");
    WorkbookStore store;
    try {
        store.open_file(path);
        // Reached only if the open quote was accepted.
        ADD_FAILURE() << "accepted";
    } catch (const SpreadsheetError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    // The refused file must not remain as a half-read workbook.
    EXPECT_EQ(store.workbook_count(), 0);
}

}  // namespace
}  // namespace velmora
