/*
 * Exercises add_block, which turns a block of text rows or columns into the data table and appends
 * further blocks below it. A test passes one DataTable and one BlockReadState through successive
 * calls, so what a call does depends on the blocks added before. The first block replaces the
 * table's contents, and a later one must fit its headers and brings in the "RunFC" column. Results
 * are compared as whole tables through rows_of, with the returned BlockReadResult and the state
 * checked beside them. Refused blocks are expected to throw BlockImportError and change neither
 * table nor state.
 */
#include "engine/block_import.h"

#include <gtest/gtest.h>

#include "thread_counts.h"

namespace velmora {
namespace {

// The table as rows of texts, header row first.
std::vector<std::vector<std::string>> rows_of(const DataTable& table) {
    std::vector<std::vector<std::string>> rows;
    // DataTable addresses a cell as column, then row, so the indexes swap here to give rows. The
    // texts are held as strings of their own, which lets a result serve as a snapshot while the
    // table changes.
    for (int r = 0; r < table.row_count(); ++r) {
        rows.emplace_back();
        for (int c = 0; c < table.col_count(); ++c) rows.back().emplace_back(table.cell(c, r));
    }
    return rows;
}

TEST(BlockImport, FirstBlockBuildsTheTable) {
    DataTable table(5, 7);
    // Row 6 lies beyond the four rows the block yields, so this text must be gone afterwards: the
    // first block sets the table's size and does not write into the old one.
    table.set_cell(4, 6, "left over");
    BlockReadState state;
    // The last row is one cell short. Its missing "N0" counts as empty and becomes "-999", just as
    // the blank cells of the row before it do, while outer blanks are trimmed from headers and
    // values alike.
    const TextBlock block = {
        {" plate ", "Target", "N0"}, {"1", " a ", "0.5"}, {"1", "", "   "}, {"2", "b"}};
    const BlockReadResult result = add_block(table, state, block, "-999");
    EXPECT_EQ(rows_of(table),
              (std::vector<std::vector<std::string>>{{"case", "included", "plate", "Target", "N0"},
                                                     {"1", "", "1", "a", "0.5"},
                                                     {"2", "", "1", "-999", "-999"},
                                                     {"3", "", "2", "b", "-999"}}));
    EXPECT_FALSE(result.information);
    EXPECT_FALSE(result.run_column);
    EXPECT_FALSE(state.firstexcelread);
    EXPECT_EQ(state.runcounter, 1);
}

TEST(BlockImport, ColumnsAreTakenOverOrCleanedCellByCell) {
    // "plate" needs no change but loses the empty rows at the end; "N0" is trimmed and
    // gets the missing code; the empty last rows are left out of both.
    const auto column = [](std::vector<std::string> cells) { return TextColumn(cells); };
    DataTable table;
    BlockReadState state;
    const BlockReadResult first = add_block(
        table, state,
        ColumnBlock{column({"plate", "p1", "p2", "", " "}), column({" N0", "1 ", "", "", ""})},
        "-999");
    EXPECT_EQ(
        rows_of(table),
        (std::vector<std::vector<std::string>>{
            {"case", "included", "plate", "N0"}, {"1", "", "p1", "1"}, {"2", "", "p2", "-999"}}));
    EXPECT_EQ(first.empty_rows_left_out, 2);
    // Headers match without regard to letter case or outer blanks, and the table keeps the first
    // block's spelling. The missing code belongs to the call: the new empty cell becomes "NA"
    // while the earlier "-999" stays.
    add_block(table, state, ColumnBlock{column({"PLATE", "p3"}), column({"n0", " "})}, "NA");
    EXPECT_EQ(rows_of(table),
              (std::vector<std::vector<std::string>>{{"case", "included", "RunFC", "plate", "N0"},
                                                     {"1", "", "1", "p1", "1"},
                                                     {"2", "", "1", "p2", "-999"},
                                                     {"3", "", "2", "p3", "NA"}}));
    // A block without columns and one with only blank cells under its headers are both refused.
    // The table keeps its four rows, the header and three cases.
    EXPECT_THROW(add_block(table, state, ColumnBlock{}, "NA"), BlockImportError);
    EXPECT_THROW(
        add_block(table, state, ColumnBlock{column({"plate", " "}), column({"N0", ""})}, "NA"),
        BlockImportError);
    EXPECT_EQ(table.row_count(), 4);
}

class LongBlockImport : public testing::AtThreads {};

TEST_P(LongBlockImport, BlocksAreNumberedAndCleanedInSlices) {
    // Long enough to be built in slices on threads: cells to clean at the edges of the
    // slices, of any count of them, and in the first and last rows.
    const int rows = 250003;
    std::vector<int> dirty = {1, rows / 2, rows};
    for (int slices = 2; slices <= 16; ++slices) {
        for (int k = 1; k < slices; ++k) {
            // For two slices the edge is 1 + 250003 / 2 = 125002, so rows 125001 and 125002 are
            // both marked, one on either side of the cut.
            const int edge = 1 + static_cast<int>(static_cast<long>(rows) * k / slices);
            dirty.push_back(edge - 1);
            dirty.push_back(edge);
        }
    }
    std::vector<std::string> plates = {"plate"};
    std::vector<std::string> values = {"N0"};
    for (int r = 1; r <= rows; ++r) {
        plates.push_back("p" + std::to_string(r % 7));
        values.push_back(std::to_string(r % 100));
    }
    // Index 0 of these vectors is the header, so index r is table row r. Rows can be listed twice,
    // as 1/2 and 2/4 give the same edge; the loop that sets the expected values walks the list in
    // the same order, so the last write wins in both.
    for (size_t k = 0; k < dirty.size(); ++k)
        values[static_cast<size_t>(dirty[k])] = k % 2 ? " 42 " : "";
    DataTable table;
    BlockReadState state;
    add_block(table, state, ColumnBlock{TextColumn(plates), TextColumn(values)}, "-999");
    ASSERT_EQ(table.row_count(), rows + 1);
    EXPECT_EQ(table.header(0), "case");
    // A single block gets no "RunFC", so "plate" is still column 2. The comparison includes the
    // header at index 0.
    EXPECT_EQ(table.column(2), plates);
    for (size_t k = 0; k < dirty.size(); ++k)
        values[static_cast<size_t>(dirty[k])] = k % 2 ? "42" : "-999";
    EXPECT_EQ(table.column(3), values);
    for (int r = 1; r <= rows; ++r) ASSERT_EQ(table.cell(0, r), std::to_string(r)) << r;
}

VELMORA_AT_THREAD_COUNTS(LongBlockImport);

TEST(BlockImport, AddedBlocksAreNumberedInRunFcAndCasesRunOn) {
    DataTable table;
    BlockReadState state;
    add_block(table, state, {{"plate", "N0"}, {"p1", "10"}, {"p1", "20"}}, "-999");
    // The second block inserts "RunFC" at column 2 and fills the rows already present with "1".
    // The third finds the column there and only adds its own number, 3, while case numbers run on
    // to 5.
    const BlockReadResult second = add_block(table, state, {{" PLATE", "n0 "}, {"p2", ""}}, "NA");
    EXPECT_EQ(second.information, std::string(kStructureFits));
    EXPECT_TRUE(second.run_column);
    add_block(table, state, {{"plate", "N0"}, {"p3", "5"}, {"p3", "6"}}, "-999");
    EXPECT_EQ(rows_of(table),
              (std::vector<std::vector<std::string>>{{"case", "included", "RunFC", "plate", "N0"},
                                                     {"1", "", "1", "p1", "10"},
                                                     {"2", "", "1", "p1", "20"},
                                                     {"3", "", "2", "p2", "NA"},
                                                     {"4", "", "3", "p3", "5"},
                                                     {"5", "", "3", "p3", "6"}}));
    EXPECT_EQ(state.runcounter, 3);
}

TEST(BlockImport, AppendedRowsLeaveLaterColumnsEmpty) {
    DataTable table;
    BlockReadState state;
    add_block(table, state, {{"plate", "N0"}, {"1", "10"}}, "-999");
    table.append_column("r_N0");
    // Column 4 is "r_N0" only until the next block is added: inserting "RunFC" then moves it to
    // column 5, and its "7" must move with it. The block is accepted although the table has a
    // column more than it brings.
    table.set_cell(4, 1, "7");
    add_block(table, state, {{"plate", "N0"}, {"2", "20"}}, "-999");
    EXPECT_EQ(rows_of(table), (std::vector<std::vector<std::string>>{
                                  {"case", "included", "RunFC", "plate", "N0", "r_N0"},
                                  {"1", "", "1", "1", "10", "7"},
                                  {"2", "", "2", "2", "20", ""}}));
}

TEST(BlockImport, RefusedBlocksLeaveTableAndStateUnchanged) {
    struct Case {
        const char* name;
        bool after_first;  // refused as the second block, else as the first
        TextBlock block;
        const char* message;
    };
    // Where a block breaks two rules the order of the checks decides the message: with an empty
    // header ahead of "RUNFC", the reserved name is still the one reported.
    const Case cases[] = {
        {"reserved name", false, {{"plate", "RunFC"}, {"1", "2"}}, kReservedRunFc},
        {"reserved name in any case", false, {{" runfc ", "N0"}, {"1", "2"}}, kReservedRunFc},
        {"reserved before empty", false, {{"", "RUNFC"}, {"1", "2"}}, kReservedRunFc},
        {"reserved when adding", true, {{"plate", "RunFc"}, {"1", "2"}}, kReservedRunFc},
        {"empty header", false, {{"plate", "  "}, {"1", "2"}}, kEmptyHeader},
        {"other header", true, {{"plate", "Cq"}, {"1", "2"}}, kStructureDiffers},
        {"more columns", true, {{"plate", "N0", "extra"}, {"1", "2", "3"}}, kStructureDiffers},
        {"no cases", false, {{"plate", "N0"}}, kNoCases},
        {"no cases when adding", true, {{"plate", "N0"}}, kNoCases},
        {"only empty rows", false, {{"plate", "N0"}, {"", " "}, {}}, kNoCases},
        {"no header", false, {}, kNoCases},
    };
    for (const auto& c : cases) {
        DataTable table;
        BlockReadState state;
        if (c.after_first) add_block(table, state, {{"plate", "N0"}, {"1", "10"}}, "-999");
        const auto before = rows_of(table);
        const BlockReadState state_before = state;
        try {
            add_block(table, state, c.block, "-999");
            // Reached only when no exception was thrown. ADD_FAILURE does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const BlockImportError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(rows_of(table), before) << c.name;
        EXPECT_EQ(state.firstexcelread, state_before.firstexcelread) << c.name;
        EXPECT_EQ(state.runcounter, state_before.runcounter) << c.name;
    }
}

TEST(BlockImport, EmptyRowsAtTheEndAreLeftOutAndCounted) {
    struct Case {
        const char* name;
        bool after_first;  // the block is added to a table of one block
        TextBlock block;
        int cases;                // cases read from the block
        const char* information;  // nullptr: none
    };
    // Only empty rows after the last filled one are dropped; one between filled rows counts as a
    // case. The note switches between "row was" and "rows were", and follows the structure message
    // when a block is added.
    const Case cases[] = {
        {"two blank rows",
         false,
         {{"plate", "N0"}, {"1", "10"}, {"", " "}, {}},
         1,
         "2 rows at the end of the block were empty in every column and were not read."},
        {"an empty row inside stays", false, {{"plate", "N0"}, {"", ""}, {"2", "20"}}, 2, nullptr},
        {"one blank row when adding",
         true,
         {{"plate", "N0"}, {"2", "20"}, {"  ", ""}},
         1,
         "Column structure fits with already imported data. Data are added. 1 row at the end "
         "of the block was empty in every column and was not read."},
        // Cells right of the header row's columns are not part of the block.
        {"filled beyond the headers",
         false,
         {{"plate", "N0"}, {"1", "10"}, {"", "", "x"}},
         1,
         "1 row at the end of the block was empty in every column and was not read."},
    };
    for (const auto& c : cases) {
        DataTable table;
        BlockReadState state;
        if (c.after_first) add_block(table, state, {{"plate", "N0"}, {"1", "10"}}, "-999");
        const int before = table.data_rows();
        const BlockReadResult result = add_block(table, state, c.block, "-999");
        EXPECT_EQ(table.data_rows() - before, c.cases) << c.name;
        // Block rows less the header and the cases read: for "two blank rows" that is 4 - 1 - 1 =
        // 2.
        EXPECT_EQ(result.empty_rows_left_out, static_cast<int>(c.block.size()) - 1 - c.cases)
            << c.name;
        // Branching first matters, since a std::string must not be built from a null pointer.
        if (c.information) {
            EXPECT_EQ(result.information, std::string(c.information)) << c.name;
        } else {
            EXPECT_FALSE(result.information) << c.name;
        }
    }
}

TEST(BlockImport, StructureCheckComparesAfterRunFc) {
    DataTable table;
    BlockReadState state;
    add_block(table, state, {{"plate", "N0"}, {"1", "10"}}, "-999");
    add_block(table, state, {{"plate", "N0"}, {"2", "10"}}, "-999");
    // With two blocks in, "RunFC" is column 2 and the comparison starts at "plate" behind it.
    // Fewer headers than the table has are accepted if they match from there on; a block naming
    // "RunFC" itself is refused.
    EXPECT_NO_THROW(check_block_structure(table, {"Plate", "N0"}, state));
    EXPECT_NO_THROW(check_block_structure(table, {"plate"}, state));
    EXPECT_THROW(check_block_structure(table, {"RunFC", "plate"}, state), BlockImportError);
}

}  // namespace
}  // namespace velmora
