/*
 * Exercises a table of text cells in which row 0 holds the headers, data starts at row 1 and cells
 * are addressed by column first, then row. Small tables are written as literal rows, turned into a
 * table by one helper and read back row by row through another. Editing, lookup and value checks
 * compare fixed results, while a long random run repeats each change on plain strings and compares
 * the two. The tests on the parameterized fixture use columns of about 300000 rows, so that work
 * split over threads is covered too.
 */
#include "engine/data_table.h"

#include <gtest/gtest.h>

#include <random>

#include "thread_counts.h"

namespace velmora {
namespace {

// The first row sets the column count, so `rows` must not be empty and no later row may be longer
// than the first.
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
    // The new column takes index 2 itself, which moves plate to 3 and Cq to 4. The deletion of
    // column 4 below therefore removes Cq.
    insert_column(t, 2, "RunFC");
    EXPECT_EQ(row_of(t, 0), (std::vector<std::string>{"case", "included", "RunFC", "plate", "Cq"}));
    EXPECT_EQ(row_of(t, 2), (std::vector<std::string>{"2", "", "", "p2", "21"}));
    delete_column(t, 4);
    EXPECT_EQ(row_of(t, 0), (std::vector<std::string>{"case", "included", "RunFC", "plate"}));
    EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{"1", "", "", "p1"}));
    delete_column(t, 2);
    EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{"1", "", "p1"}));
    t.append_column("r_Cq");
    EXPECT_EQ(t.header(3), "r_Cq");
    EXPECT_EQ(t.cell(3, 2), "");
    // Clearing empties the texts, headers included, but keeps the shape: three columns plus the
    // appended one, and three rows.
    clear_table(t);
    EXPECT_EQ(t.col_count(), 4);
    EXPECT_EQ(t.row_count(), 3);
    EXPECT_EQ(t.header(0), "");
}

TEST(DataTable, ResizeKeepsCellsWithinBounds) {
    DataTable t = table_of({{"a", "b"}, {"1", "2"}});
    t.resize(3, 4);
    EXPECT_EQ(t.cell(1, 1), "2");
    EXPECT_EQ(t.cell(2, 3), "");
    // One remaining row is the header row, hence no data rows.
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
    // The second argument is the lowest index searched here as well, not an upper limit: from 3
    // the last match is 4, while "case" at index 0 is not found from 1.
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
    // The expected results follow the characters, not the value: "1-2" counts as numeric and
    // "1e+5" does not. In these cases a point or comma rules out discrete, and an empty cell
    // passes both checks.
    const Case cases[] = {
        {{"1.5E-7", "-3,2", "-999"}, false, true},
        {{"1e+5"}, true, false},
        {{"n.d."}, false, false},
        {{"12 "}, true, false},
        {{"1-2", ""}, true, true},
        {{"1.0", "2"}, false, true},
        {{"plate 1"}, true, false},
        {{"5\xB5g"}, true, false},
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
    // A missing-value code's exact text passes, no other text.
    const DataTable coded = table_of({{"v"}, {"1.5"}, {"NA"}, {"2"}});
    EXPECT_TRUE(is_numeric(coded, 0, "NA"));
    EXPECT_FALSE(is_numeric(coded, 0, "na"));
    EXPECT_FALSE(is_numeric(coded, 0));
    EXPECT_FALSE(is_numeric(table_of({{"v"}, {"NA"}, {"N/A"}}), 0, "NA"));
}

// A long column is read in slices: a bad cell is found in the first, a middle and the
// last data row, and in the rows at the edges of the slices.
class LongDataTable : public testing::AtThreads {};

TEST_P(LongDataTable, ColumnChecksSeeEveryRow) {
    constexpr int kRows = 300001;
    DataTable t(1, kRows + 1);
    // This header would fail both checks if row 0 were read as data.
    t.set_cell(0, 0, "N.0");
    for (int r = 1; r <= kRows; ++r) t.set_cell(0, r, "7");
    EXPECT_TRUE(is_discrete(t, 0));
    EXPECT_TRUE(is_numeric(t, 0));
    std::vector<int> places = {1, kRows / 2, kRows};
    for (int slices = 2; slices <= 16; ++slices) {
        for (int k = 1; k < slices; ++k) {
            // Bounds of an even split into `slices` parts. With 2 slices, 300001 * 1 / 2 gives
            // 150000, so edge is 150001 and rows 150000 and 150001 are tried, one on each side of
            // the cut.
            const int edge = 1 + static_cast<int>(static_cast<long>(kRows) * k / slices);
            places.push_back(edge - 1);
            places.push_back(edge);
        }
    }
    for (int place : places) {
        t.set_cell(0, place, "x.5");
        EXPECT_FALSE(is_discrete(t, 0)) << place;
        EXPECT_FALSE(is_numeric(t, 0)) << place;
        // Restores the cell so that the next place is the only bad one; otherwise an earlier bad
        // cell would already give the expected false.
        t.set_cell(0, place, "7");
    }
}

TEST(DataTable, RowPermutationMovesWholeRows) {
    DataTable t = table_of({{"case", "s"}, {"1", "b"}, {"2", "a"}, {"3", "c"}});
    // The list leaves out the header: entry k names the row whose cells move to row k + 1.
    t.permute_rows({2, 1, 3});
    EXPECT_EQ(row_of(t, 1), (std::vector<std::string>{"2", "a"}));
    EXPECT_EQ(row_of(t, 2), (std::vector<std::string>{"1", "b"}));
    EXPECT_EQ(row_of(t, 3), (std::vector<std::string>{"3", "c"}));
}

// Overwrites, row moves and resizes in a random order, each checked against a plain table
// of strings: texts of every length, texts taken from the same column (which may move when
// its buffer grows or is compacted), many overwrites of one cell (which make the buffer
// compact itself).
TEST(DataTable, CellTextsSurviveOverwritesMovesAndCompaction) {
    constexpr int kColumns = 3;
    std::mt19937 random(7);
    const auto text_of_length = [&](size_t length) {
        std::string text(length, ' ');
        for (char& c : text) c = static_cast<char>('a' + random() % 26);
        return text;
    };
    // Indexed by column, then row, like the table's own calls, with the header row included.
    std::vector<std::vector<std::string>> plain(kColumns, std::vector<std::string>(40));
    DataTable table(kColumns, 40);
    const auto rows = [&] { return static_cast<int>(plain[0].size()); };
    for (int step = 0; step < 20000; ++step) {
        const int c = static_cast<int>(random() % kColumns);
        const int r = static_cast<int>(random() % rows());
        // Three of the eight outcomes overwrite a cell with new text; the others have one each.
        switch (random() % 8) {
            case 0:
            case 1:
            case 2: {
                // About a third of the texts have up to 299 characters, the rest at most 7, and
                // both ranges include the empty text.
                const std::string text =
                    text_of_length(random() % 3 == 0 ? random() % 300 : random() % 8);
                plain[c][r] = text;
                table.set_cell(c, r, text);
                break;
            }
            case 3: {
                const int from = static_cast<int>(random() % rows());
                plain[c][r] = plain[c][from];
                table.set_cell(c, r, table.cell(c, from));
                break;
            }
            case 4: {
                // A part of the cell's own text.
                const std::string_view own = table.cell(c, r);
                // An empty cell must not reach the remainder, as a division by zero is undefined.
                // Otherwise skip stays below the size, so at least one character is left.
                const size_t skip = own.empty() ? 0 : random() % own.size();
                plain[c][r] = plain[c][r].substr(skip);
                table.set_cell(c, r, own.substr(skip));
                break;
            }
            case 5: {
                // Unlike the permutation below, a swap may also move row 0, or name the same row
                // twice.
                const int other = static_cast<int>(random() % rows());
                for (auto& column : plain) std::swap(column[r], column[other]);
                table.swap_rows(r, other);
                break;
            }
            case 6: {
                std::vector<int> order(static_cast<size_t>(rows() - 1));
                for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k) + 1;
                std::shuffle(order.begin(), order.end(), random);
                for (auto& column : plain) {
                    std::vector<std::string> moved = column;
                    // Reads from the unchanged column while writing to the copy, so no source row
                    // is overwritten before it is used.
                    for (size_t k = 0; k < order.size(); ++k) moved[k + 1] = column[order[k]];
                    column = moved;
                }
                table.permute_rows(order);
                break;
            }
            default: {
                // Between 20 and 79 rows, never 0, which keeps the remainders by rows() valid.
                // Rows cut off and added again later must come back empty.
                const int count = 20 + static_cast<int>(random() % 60);
                for (auto& column : plain) column.resize(static_cast<size_t>(count));
                table.set_row_count(count);
                break;
            }
        }
        if (step % 97 == 0 || step + 1 == 20000) {
            // Asserts rather than expects, since every later step builds on this state and would
            // only repeat the first difference.
            ASSERT_EQ(table.row_count(), rows());
            for (int k = 0; k < kColumns; ++k) {
                ASSERT_TRUE(table.column(k) == plain[k]) << "step " << step << ", column " << k;
            }
        }
    }
}

TEST_P(LongDataTable, ColumnsMoveWholeAndCompareByText) {
    DataTable t = table_of({{"a", "b"}, {"1", "x"}, {"2", "y"}});
    t.swap_columns(0, 1);
    EXPECT_EQ(t.column(0), (std::vector<std::string>{"b", "x", "y"}));
    t.set_column(1, TextColumn(std::vector<std::string>{"c", "3"}));
    // A shorter column is filled up to the table's rows.
    EXPECT_EQ(t.column(1), (std::vector<std::string>{"c", "3", ""}));
    EXPECT_FALSE(t.column(0) == t.column(1));
    // The longest column sets the row count, and the shorter one is filled with empty cells.
    const DataTable side_by_side({TextColumn(std::vector<std::string>{"p", "1", "2"}),
                                  TextColumn(std::vector<std::string>{"q"})});
    EXPECT_EQ(side_by_side.row_count(), 3);
    EXPECT_EQ(side_by_side.column(1), (std::vector<std::string>{"q", "", ""}));

    // Joined cells keep their texts, empty and overwritten ones included, short columns
    // and one long enough to be joined on several threads.
    for (const int long_rows : {3, 300000}) {
        std::vector<TextColumn> parts;
        parts.emplace_back(std::vector<std::string>{"h", "", "long text"});
        parts.emplace_back(std::vector<std::string>{"", "abcdef", "z"});
        parts.back().set(1, "ab");
        // A column without rows adds nothing to the join, so the long part starts at row 6, after
        // two parts of three rows.
        parts.emplace_back();
        parts.emplace_back(long_rows);
        parts.back().set(long_rows - 1, "last");
        TextColumn joined = TextColumn::join(std::move(parts));
        // Row 3 is the first cell of the second part, empty until now; writing it shows that a
        // joined column can still be changed.
        joined.set(3, "after");
        std::vector<std::string> expected = {"h", "", "long text", "after", "ab", "z"};
        // With long_rows 3 this makes 9 rows: six listed, two empty and "last" at index 8.
        expected.resize(6 + static_cast<size_t>(long_rows));
        expected.back() = "last";
        EXPECT_EQ(joined, expected) << long_rows;
    }
}

VELMORA_AT_THREAD_COUNTS(LongDataTable);

}  // namespace
}  // namespace velmora
