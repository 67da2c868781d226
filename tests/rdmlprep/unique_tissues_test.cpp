/*
 * Checks how cases are grouped into unique tissues by the cells of their annotation columns.
 * determine_unique_tissues works on two tables at once: it appends a tissueID column to the data
 * table and rebuilds the tissue table with one row per distinct combination. The tests read the
 * first result through data_cells and the second through rows_of, since the numbers in one must
 * point at the rows of the other.
 */
#include "rdmlprep/unique_tissues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_fixture.h"

namespace velmora {
namespace {

std::vector<std::string> data_cells(const DataTable& table, int column) {
    // Row 0 of a column is its header, so the copy starts one cell further on. The column must
    // have at least that header cell.
    const TextColumn& cells = table.column(column);
    return {cells.begin() + 1, cells.end()};
}

std::vector<std::vector<std::string>> rows_of(const DataTable& table) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < table.row_count(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < table.col_count(); ++c) row.emplace_back(table.cell(c, r));
        rows.push_back(row);
    }
    return rows;
}

TEST(UniqueTissuesTest, NumbersCombinationsByFirstAppearance) {
    DataTable table = table_of(
        {"tissue", "time", "Cq"},
        {{"liver", "1", "20"}, {"liver", "2", "21"}, {"heart", "1", "22"}, {"liver", "1", "23"}});
    DataTable tissues;
    int pumped = 0;
    // The annotation is given as TISSUE while the header reads tissue: the column is still found,
    // and the tissue table takes the spelling of the request. The callback counts how often it is
    // called, which comes to 4 for the four cases.
    determine_unique_tissues(table, tissues, {"TISSUE", "time"}, [&] { ++pumped; });

    ASSERT_EQ(table.col_count(), 6);
    EXPECT_EQ(table.header(5), "tissueID");
    EXPECT_EQ(data_cells(table, 5), (std::vector<std::string>{"1", "2", "3", "1"}));
    EXPECT_EQ(rows_of(tissues), (std::vector<std::vector<std::string>>{{"ID", "TISSUE", "time"},
                                                                       {"1", "liver", "1"},
                                                                       {"2", "liver", "2"},
                                                                       {"3", "heart", "1"}}));
    EXPECT_EQ(pumped, 4);
}

TEST(UniqueTissuesTest, KeysKeepTheCellsApartAndIgnoreLetterCase) {
    struct Case {
        std::vector<std::string> annotations;
        std::vector<std::string> expected;
    };
    // Columns x and y; the rows a|bc, ab|c, Liver|x, liver|X, ID|"", ""|"".
    const std::vector<Case> cases = {
        {{"x", "y"}, {"1", "2", "3", "3", "4", "5"}},
        {{"y", "x"}, {"1", "2", "3", "3", "4", "5"}},
        {{"x"}, {"1", "2", "3", "3", "4", "5"}},
        {{"x", "x"}, {"1", "2", "3", "3", "4", "5"}},
        {{"x", "missing"}, {"1", "2", "3", "3", "4", "5"}},
        {{}, {"1", "1", "1", "1", "1", "1"}},
    };
    // Swapping the columns, naming one twice or adding one that does not exist leaves the grouping
    // of these rows unchanged. Without annotations the cases cannot be told apart and all become
    // tissue 1.
    for (const Case& c : cases) {
        DataTable table = table_of(
            {"x", "y"},
            {{"a", "bc"}, {"ab", "c"}, {"Liver", "x"}, {"liver", "X"}, {"ID", ""}, {"", ""}});
        DataTable tissues;
        determine_unique_tissues(table, tissues, c.annotations);
        // Two fixed columns and x and y take indexes 0 to 3, so the appended IDs are in column 4.
        EXPECT_EQ(data_cells(table, 4), c.expected) << ::testing::PrintToString(c.annotations);
        // A repeated or missing annotation still gets its own column beside ID.
        EXPECT_EQ(tissues.col_count(), static_cast<int>(c.annotations.size()) + 1);
        // The last case holds the highest number in every list here, so it also tells the number
        // of tissues: 5 gives six rows with the header.
        EXPECT_EQ(tissues.row_count(), std::stoi(c.expected.back()) + 1);
    }
}

TEST(UniqueTissuesTest, CellsThatOnlyJoinAlikeAreDifferentTissues) {
    // Subject and treatment: S1 + 0ctl and S10 + ctl read alike when joined; a cell holding
    // what looks like a length and a colon does not fool the key either.
    DataTable table = table_of({"subject", "treatment"}, {{"S1", "0ctl"},
                                                          {"S10", "ctl"},
                                                          {"s10", "CTL"},
                                                          {"1:a", "2:bc"},
                                                          {"1:a2:b", "c"},
                                                          {"S1", "0CTL"}});
    DataTable tissues;
    determine_unique_tissues(table, tissues, {"subject", "treatment"});
    // S1 with 0ctl is tissue 1 and S10 with ctl is tissue 2, although both join to S10ctl. The
    // third and sixth rows differ from earlier ones in letter case alone and get 2 and 1 again.
    EXPECT_EQ(data_cells(table, 4), (std::vector<std::string>{"1", "2", "2", "3", "4", "1"}));
    EXPECT_EQ(tissues.row_count(), 5);
}

TEST(UniqueTissuesTest, EveryTissueRowNamesItsFirstCase) {
    DataTable table = table_of({"x", "y"}, {{"Liver", "x"}, {"liver", "X"}, {"", ""}, {"ID", ""}});
    DataTable tissues;
    determine_unique_tissues(table, tissues, {"x", "y"});
    // Liver stands in the row of tissue 1 because that case came first; the later liver adds
    // nothing. Empty cells form a tissue of their own, and a cell reading ID is not taken for the
    // header.
    EXPECT_EQ(rows_of(tissues),
              (std::vector<std::vector<std::string>>{
                  {"ID", "x", "y"}, {"1", "Liver", "x"}, {"2", "", ""}, {"3", "ID", ""}}));
}

TEST(UniqueTissuesTest, ASecondRunAppendsAnEqualColumnAndTheSameTable) {
    DataTable table = table_of({"tissue"}, {{"liver"}, {"heart"}, {"liver"}});
    DataTable tissues;
    determine_unique_tissues(table, tissues, {"tissue"});
    // A copy is needed because the second run writes into the same tissue table.
    const DataTable first = tissues;
    determine_unique_tissues(table, tissues, {"tissue"});
    ASSERT_EQ(table.col_count(), 5);
    EXPECT_EQ(data_cells(table, 3), data_cells(table, 4));
    EXPECT_EQ(rows_of(tissues), rows_of(first));
}

}  // namespace
}  // namespace velmora
