/*
 * Checks the lists behind the choice of export variables: entries move between available and
 * exported, and coding an exported variable adds a number column to the table and a pair of
 * columns to varcodeGrid. Names and numbers run in parallel, a number being the column in the
 * table. Methods that move or code entries take positions in a list instead, and those positions
 * shift after every move. export_columns finally joins the export list with coded columns for a
 * save.
 */
#include <gtest/gtest.h>

#include "export/export_variables.h"
#include "support/table_rows.h"

namespace velmora {
namespace {

using testing::fill_table;
using Texts = std::vector<std::string>;

// Row 0 is the header, so the first text of the result is the column's name.
Texts column_texts(const DataTable& table, int column) {
    Texts texts;
    for (int r = 0; r < table.row_count(); ++r) texts.emplace_back(table.cell(column, r));
    return texts;
}

class ExportVariablesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fields go into the table from column 2 on, behind the case number and included, so
        // the table has 7 columns and the first coded variable becomes column 7.
        fill_table(table, {{"group", "tissue", "value", "run", "plate"},
                           {"b", "liver", "1", "1", "p"},
                           {"a", "brain", "2", "1", "p"},
                           {"B", "LIVER", "3", "2", "q"},
                           {"c", "liver", "4", "2", "q"}});
        variables.getvariables(table);
    }

    DataTable table;
    ExportVariables variables;
};

TEST_F(ExportVariablesTest, GetVariablesOffersEveryColumnButTheCaseNumber) {
    EXPECT_EQ(variables.available.names,
              (Texts{"included", "group", "tissue", "value", "run", "plate"}));
    EXPECT_EQ(variables.available.numbers, (Texts{"1", "2", "3", "4", "5", "6"}));
    variables.add_all_to_export();
    EXPECT_EQ(variables.available.size(), 0);
    EXPECT_EQ(variables.exported.names,
              (Texts{"included", "group", "tissue", "value", "run", "plate"}));
    // "get variables" again starts both lists over.
    variables.getvariables(table);
    EXPECT_EQ(variables.available.size(), 6);
    EXPECT_EQ(variables.exported.size(), 0);
}

TEST_F(ExportVariablesTest, MovedEntriesGoToTheEndInListOrder) {
    // Positions 4, 1 and 2 are run, group and tissue, yet they arrive as group, tissue, run: the
    // order of the available list counts, not that of the request.
    variables.add_to_export({4, 1, 2});
    EXPECT_EQ(variables.exported.names, (Texts{"group", "tissue", "run"}));
    EXPECT_EQ(variables.exported.numbers, (Texts{"2", "3", "5"}));
    EXPECT_EQ(variables.available.names, (Texts{"included", "value", "plate"}));
    variables.add_all_to_export();
    EXPECT_EQ(variables.exported.names,
              (Texts{"group", "tissue", "run", "included", "value", "plate"}));
    // The 2nd and 4th of the export entries go back to the end of the available list.
    variables.add_to_export({});
    variables.remove_from_export({3, 1});
    EXPECT_EQ(variables.available.names, (Texts{"tissue", "included"}));
    EXPECT_EQ(variables.available.numbers, (Texts{"3", "1"}));
    EXPECT_EQ(variables.exported.names, (Texts{"group", "run", "value", "plate"}));
    EXPECT_EQ(variables.exported.numbers, (Texts{"2", "5", "4", "6"}));
}

TEST_F(ExportVariablesTest, CodesFollowFirstAppearanceIgnoringCase) {
    variables.add_to_export({1});
    ASSERT_TRUE(variables.code(table, 0));
    ASSERT_EQ(table.col_count(), 8);
    // b appears first and gets 1, a gets 2, B matches b and gets 1 again, and c gets 3. The grid
    // keeps the spelling met first.
    EXPECT_EQ(column_texts(table, 7), (Texts{"c_group", "1", "2", "1", "3"}));
    EXPECT_EQ(variables.coded.names, (Texts{"c_group"}));
    EXPECT_EQ(variables.coded.numbers, (Texts{"7"}));
    // The coded entry stays in the export list.
    EXPECT_EQ(variables.exported.names, (Texts{"group"}));
    const DataTable& grid = variables.varcodeGrid;
    // One pair of text and code columns plus an empty pair behind it make 4 columns; the header
    // and three codes make 4 rows.
    ASSERT_EQ(grid.col_count(), 4);
    ASSERT_EQ(grid.row_count(), 4);
    EXPECT_EQ(column_texts(grid, 0), (Texts{"group", "b", "a", "c"}));
    EXPECT_EQ(column_texts(grid, 1), (Texts{"c_group", "1", "2", "3"}));
    EXPECT_EQ(column_texts(grid, 2), (Texts{"", "", "", ""}));
}

TEST_F(ExportVariablesTest, RemovingACodedVariableEmptiesItsColumnAndClosesTheGap) {
    variables.add_to_export({1, 2, 4});
    // The positions refer to the export list, which coding leaves unchanged. The order of the
    // calls sets the new columns: run gets 7, tissue 8 and group 9.
    ASSERT_TRUE(variables.code(table, 2));  // run: 2 texts
    ASSERT_TRUE(variables.code(table, 1));  // tissue: 2 texts ignoring case
    ASSERT_TRUE(variables.code(table, 0));  // group: 3 texts
    ASSERT_EQ(variables.varcodeGrid.col_count(), 8);
    ASSERT_EQ(variables.varcodeGrid.row_count(), 4);

    // uncode takes a position in the coded list, so 0 is run, the variable coded first, and not
    // group.
    ASSERT_TRUE(variables.uncode(table, 0));
    EXPECT_EQ(variables.coded.names, (Texts{"c_tissue", "c_group"}));
    EXPECT_EQ(variables.coded.numbers, (Texts{"8", "9"}));
    // The first coded column stays in the table, emptied, so the others keep their numbers.
    ASSERT_EQ(table.col_count(), 10);
    EXPECT_EQ(column_texts(table, 7), (Texts{"", "", "", "", ""}));
    EXPECT_EQ(column_texts(table, 8), (Texts{"c_tissue", "1", "2", "1", "1"}));
    const DataTable& grid = variables.varcodeGrid;
    ASSERT_EQ(grid.col_count(), 6);
    EXPECT_EQ(column_texts(grid, 0), (Texts{"tissue", "liver", "brain", ""}));
    EXPECT_EQ(column_texts(grid, 2), (Texts{"group", "b", "a", "c"}));
    EXPECT_EQ(column_texts(grid, 4), (Texts{"", "", "", ""}));

    ASSERT_TRUE(variables.uncode(table, 1));
    ASSERT_TRUE(variables.uncode(table, 0));
    // grid refers to the member itself and so shows the later removals; with nothing coded, an
    // empty grid of 2 by 2 remains.
    EXPECT_EQ(grid.col_count(), 2);
    EXPECT_EQ(grid.row_count(), 2);
    EXPECT_EQ(column_texts(grid, 0), (Texts{"", ""}));
}

TEST_F(ExportVariablesTest, ButtonsWithoutAnEntryDoNothing) {
    EXPECT_FALSE(variables.code(table, 0));
    EXPECT_FALSE(variables.uncode(table, 0));
    // With one entry in the export list, 1 is just past its end and -1 lies before its start.
    variables.add_to_export({0});
    EXPECT_FALSE(variables.code(table, 1));
    EXPECT_FALSE(variables.code(table, -1));
    EXPECT_EQ(table.col_count(), 7);
    EXPECT_EQ(variables.varcodeGrid.col_count(), 2);
}

TEST_F(ExportVariablesTest, ASaveWritesTheCodedColumnsTheExportListLacks) {
    variables.add_to_export({1, 3});
    ASSERT_TRUE(variables.code(table, 0));  // c_group, column 7
    variables.getvariables(table);
    variables.add_to_export({6, 4});        // c_group itself and run
    ASSERT_TRUE(variables.code(table, 0));  // c_run, column 8
    // Run and c_group come from the export list as 5 and 7. Column 8 is added because the list
    // lacks c_run, while 7 appears just once.
    EXPECT_EQ(variables.export_columns(table), (std::vector<int>{5, 7, 8}));
    // The lists themselves are left alone, so names and numbers stay paired.
    EXPECT_EQ(variables.exported.numbers, (Texts{"5", "7"}));
    // Cutting the table to 8 columns removes column 8, and its place in the result then holds -1.
    table.set_col_count(8);
    EXPECT_EQ(variables.export_columns(table), (std::vector<int>{5, 7, -1}));

    variables.reset();
    EXPECT_EQ(variables.available.size() + variables.exported.size() + variables.coded.size(), 0);
    EXPECT_EQ(variables.varcodeGrid.col_count(), 2);
}

}  // namespace
}  // namespace velmora
