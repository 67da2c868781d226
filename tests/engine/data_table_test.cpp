#include "engine/data_table.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

DataTable table_of(const std::vector<std::vector<std::string>>& rows) {
    DataTable t(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c)
            t.set_cell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
    }
    return t;
}

std::vector<std::string> row_of(const DataTable& t, int r) {
    std::vector<std::string> out;
    for (int c = 0; c < t.col_count(); ++c) out.emplace_back(t.cell(c, r));
    return out;
}

TEST(DataTable, InsertAndDeleteColumns) {
    DataTable t = table_of(
        {{"case", "included", "plate", "Cq"}, {"1", "", "p1", "20"}, {"2", "", "p2", "21"}});
    InsertColumn(t, 2, "RunFC");
    EXPECT_EQ(row_of(t, 0), (std::vector<std::string>{"case", "included", "RunFC", "plate", "Cq"}));
    EXPECT_EQ(row_of(t, 2), (std::vector<std::string>{"2", "", "", "p2", "21"}));
    DeleteColumn(t, 4);
    EXPECT_EQ(row_of(t, 0), (std::vector<std::string>{"case", "included", "RunFC", "plate"}));
    EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{"1", "", "", "p1"}));
    DeleteColumn(t, 2);
    EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{"1", "", "p1"}));
    t.append_column("r_Cq");
    EXPECT_EQ(t.header(3), "r_Cq");
    EXPECT_EQ(t.cell(3, 2), "");
    cleargrid(t);
    EXPECT_EQ(t.col_count(), 4);
    EXPECT_EQ(t.row_count(), 3);
    EXPECT_EQ(t.header(0), "");
}

TEST(DataTable, ResizeKeepsCellsWithinBounds) {
    DataTable t = table_of({{"a", "b"}, {"1", "2"}});
    t.resize(3, 4);
    EXPECT_EQ(t.cell(1, 1), "2");
    EXPECT_EQ(t.cell(2, 3), "");
    t.resize(1, 1);
    EXPECT_EQ(t.col_count(), 1);
    EXPECT_EQ(t.row_count(), 1);
    EXPECT_EQ(t.data_rows(), 0);
}

TEST(DataTable, HeaderLookupIgnoresCaseFirstMatch) {
    DataTable t = table_of({{"case", "included", "Plate", "N0", "plate"}});
    EXPECT_EQ(t.find_header("PLATE"), 2);
    EXPECT_EQ(t.find_header("plate", 3), 4);
    EXPECT_EQ(t.find_header("Cq"), -1);
    EXPECT_EQ(t.find_last_header("PLATE"), 4);
    EXPECT_EQ(t.find_last_header("plate", 3), 4);
    EXPECT_EQ(t.find_last_header("Plate", 5), -1);
    EXPECT_EQ(t.find_last_header("case", 1), -1);
    EXPECT_EQ(t.find_last_header("Cq"), -1);
}

TEST(DataTable, ValueTests) {
    struct Case {
        std::vector<std::string> cells;
        bool discrete;
        bool numeric;
    };
    const Case cases[] = {
        {{"1.5E-7", "-3,2", "-999"}, false, true},
        {{"1e+5"}, true, false},
        {{"n.d."}, false, false},
        {{"12 "}, true, false},
        {{"1-2", ""}, true, true},
        {{"1.0", "2"}, false, true},
        {{"plate 1"}, true, false},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> rows = {{"v"}};
        for (const auto& cell : c.cells) rows.push_back({cell});
        const DataTable t = table_of(rows);
        EXPECT_EQ(is_discrete(t, 0), c.discrete) << c.cells[0];
        EXPECT_EQ(is_numeric(t, 0), c.numeric) << c.cells[0];
    }
    // The header row is not tested.
    EXPECT_TRUE(is_numeric(table_of({{"N.0 value"}, {"1"}}), 0));
}

TEST(DataTable, RowPermutationMovesWholeRows) {
    DataTable t = table_of({{"case", "s"}, {"1", "b"}, {"2", "a"}, {"3", "c"}});
    t.permute_rows({2, 1, 3});
    EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{"2", "a"}));
    EXPECT_EQ(row_of(t, 2), (std::vector<std::string>{"1", "b"}));
    EXPECT_EQ(row_of(t, 3), (std::vector<std::string>{"3", "c"}));
}

}  // namespace
}  // namespace velmora
