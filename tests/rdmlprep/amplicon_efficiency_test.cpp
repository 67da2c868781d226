/*
 * Checks the pooling of PCR efficiencies per amplicon and the efficiency-corrected Cq computed
 * from them. A small table goes through column detection, which fills the boxes left empty, and
 * then through the calculation, which rebuilds the amplicon table and appends two columns to the
 * data table. The expected numbers can be worked out by hand from the eight example rows. Further
 * tests cover repeated runs, undefined results, and refusals that must leave both tables as they
 * were.
 */
#include "rdmlprep/amplicon_efficiency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/correction_model.h"
#include "engine/number_text.h"
#include "table_fixture.h"

namespace velmora {
namespace {

// The table fixture puts two columns in front of these, so Amplicon is column 2, the mean
// efficiency 3, the individual one 4, N0 5 and the corrected r_N0 6. The cell numbers in the tests
// rely on this.
const std::vector<std::string> kHeaders = {"Amplicon", "mean_PCR_eff", "indiv_PCR_eff", "N0",
                                           "r_N0"};

// Amplicon A with five valid reactions on two plates, B with one, and two rows that do
// not count (N0 missing or zero).
DataTable example_table() {
    return table_of(kHeaders, {{"A", "1.90", "1.88", "0.5", "0.001"},
                               {"A", "1.90", "1.92", "0.5", "0.002"},
                               {"A", "1.90", "1.90", "0.5", "0.003"},
                               {"B", "1.80", "1.70", "0.2", "0.01"},
                               {"A", "1.94", "1.93", "0.5", "0.004"},
                               {"A", "1.94", "1.95", "0.5", "0.005"},
                               {"A", "1.94", "1.95", "-999", "-999"},
                               {"B", "1.80", "1.80", "0", "0.5"}});
}

double number(std::string_view text) {
    return text_to_float(text);
}

struct AmpliconEfficiencyTest : ::testing::Test {
    DataTable table = example_table();
    DataTable amplicons;
    EffColumnTexts texts;

    AmpliconEffOutcome run() {
        // Detection has to come first, because the calculation finds its columns through the
        // texts. On a second run the texts are already filled and are kept.
        detect_eff_columns(table, texts);
        return calculate_amplicon_efficiencies(table, amplicons, texts, kReadTag);
    }
};

TEST_F(AmpliconEfficiencyTest, PoolsThePlateMeansPerAmplicon) {
    const AmpliconEffOutcome outcome = run();
    ASSERT_EQ(outcome.status, EffStatus::done);
    EXPECT_TRUE(outcome.warning.empty());

    ASSERT_EQ(amplicons.col_count(), 7);
    ASSERT_EQ(amplicons.row_count(), 3);
    const std::vector<std::string> headers = {"",  "Amplicon", "SumEff", "SumRes2",
                                              "N", "MeanEff",  "SEM"};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(amplicons.cell(c, 0), headers[static_cast<size_t>(c)]);
    EXPECT_EQ(amplicons.cell(0, 1), "1");
    EXPECT_EQ(amplicons.cell(1, 1), "A");
    // The sum of the plate means, one per valid reaction: 3 * 1.90 + 2 * 1.94 = 9.58. Divided by
    // the 5 reactions it gives the mean efficiency 1.916, so a plate weighs as much as it has
    // valid reactions.
    EXPECT_EQ(amplicons.cell(2, 1), "9.58");
    // The squared distances of the individual efficiencies from their own plate mean: 0.0004 +
    // 0.0004 + 0 + 0.0001 + 0.0001 = 0.001.
    EXPECT_NEAR(number(amplicons.cell(3, 1)), 0.001, 1e-12);
    EXPECT_EQ(amplicons.cell(4, 1), "5");
    EXPECT_NEAR(number(amplicons.cell(5, 1)), 1.916, 1e-12);
    // The standard error is sqrt(0.001 / (5 * 4)), with n * (n - 1) below the sum.
    EXPECT_NEAR(number(amplicons.cell(6, 1)), 0.00707107, 1e-8);
    // A single reaction: its own mean-efficiency text and SEM "0.0".
    EXPECT_EQ(amplicons.cell(0, 2), "2");
    EXPECT_EQ(amplicons.cell(1, 2), "B");
    EXPECT_EQ(amplicons.cell(2, 2), "1.80");
    EXPECT_EQ(amplicons.cell(4, 2), "1");
    EXPECT_EQ(amplicons.cell(6, 2), "0.0");

    const int eff = table.col_count() - 2;
    const int cq = table.col_count() - 1;
    EXPECT_EQ(table.header(eff), "Overall_Eff");
    EXPECT_EQ(table.header(cq), "CqCorr");
    EXPECT_NEAR(number(table.cell(eff, 1)), 1.916, 1e-12);
    // -log10(r_N0) / log10(mean efficiency), here 3 / log10(1.916). The efficiency is the pooled
    // one of the amplicon, not the 1.90 of the plate.
    EXPECT_NEAR(number(table.cell(cq, 1)), 10.6234, 1e-4);
    EXPECT_NEAR(number(table.cell(cq, 4)), 2 / std::log10(1.8), 1e-12);
    // Row 7 has N0 -999 and row 8 has N0 0. Row 8 gets no result although its corrected N0 of 0.5
    // would be usable, because N0 decides whether a reaction counts.
    for (int row : {7, 8}) {
        EXPECT_EQ(table.cell(cq, row), "-1") << row;
        EXPECT_EQ(table.cell(eff, row), "") << row;
    }
}

TEST_F(AmpliconEfficiencyTest, IndividualColumnEqualToTheMeanColumnGivesNoError) {
    // With the same column in both roles each distance from the plate mean is 0, and so is the
    // error, while the mean stays 1.916.
    texts[role_indiv_eff] = "mean_PCR_eff";
    ASSERT_EQ(run().status, EffStatus::done);
    EXPECT_EQ(number(amplicons.cell(6, 1)), 0.0);
    EXPECT_NEAR(number(amplicons.cell(5, 1)), 1.916, 1e-12);
}

TEST_F(AmpliconEfficiencyTest, AmpliconsDifferingInCaseAreOneUnderTheFirstSpelling) {
    table.set_cell(2, 2, "a");
    table.set_cell(2, 5, "a");
    ASSERT_EQ(run().status, EffStatus::done);
    ASSERT_EQ(amplicons.row_count(), 3);
    EXPECT_EQ(amplicons.cell(1, 1), "A");
    EXPECT_EQ(amplicons.cell(4, 1), "5");
}

TEST_F(AmpliconEfficiencyTest, SecondPressRebuildsTheTableAndAppendsASecondPair) {
    run();
    // A copy of the first result, since the second run rebuilds the table in place.
    const DataTable first = amplicons;
    const int columns = table.col_count();
    run();
    EXPECT_EQ(table.col_count(), columns + 2);
    // The first pair is renamed by the tag given, so no two headers are alike.
    EXPECT_EQ(table.header(columns - 2), "Overall_Eff (read)");
    EXPECT_EQ(table.header(columns - 1), "CqCorr (read)");
    EXPECT_EQ(table.header(columns), "Overall_Eff");
    EXPECT_EQ(table.header(columns + 1), "CqCorr");
    // The appended columns are not an input of the calculation, so the second run must repeat the
    // values of the first.
    for (int r = 1; r < table.row_count(); ++r)
        EXPECT_EQ(table.cell(columns + 1, r), table.cell(columns - 1, r));
    ASSERT_EQ(amplicons.row_count(), first.row_count());
    for (int c = 0; c < 7; ++c) EXPECT_EQ(amplicons.column(c), first.column(c));
}

TEST_F(AmpliconEfficiencyTest, RowsWithoutDefinedCqCorrAreCountedInOneWarning) {
    // Rows 2 and 3 keep their valid N0 and so still count in the pooled efficiency. That is why
    // row 1 keeps its 10.6234 at the end.
    table.set_cell(6, 2, "");     // no corrected N0
    table.set_cell(6, 3, "0");    // corrected N0 zero
    table.set_cell(3, 4, "0.9");  // B: mean efficiency below 1
    table.set_cell(4, 4, "0.9");
    const AmpliconEffOutcome outcome = run();
    ASSERT_EQ(outcome.status, EffStatus::done);
    EXPECT_EQ(outcome.without_corrected_n0, 2);
    EXPECT_EQ(outcome.without_efficiency, 1);
    // The two counts are added up in one message: 2 without a corrected N0 and 1 without a usable
    // efficiency. Rows 7 and 8, which never counted, are not among them.
    EXPECT_NE(outcome.warning.find("3 reactions"), std::string::npos) << outcome.warning;
    const int eff = table.col_count() - 2;
    const int cq = table.col_count() - 1;
    for (int row : {2, 3, 4}) {
        EXPECT_EQ(table.cell(cq, row), "-1") << row;
        EXPECT_EQ(table.cell(eff, row), "") << row;
    }
    // The other rows are computed all the same.
    EXPECT_NEAR(number(table.cell(cq, 1)), 10.6234, 1e-4);
}

TEST_F(AmpliconEfficiencyTest, ColumnDetectionIsExactAndKeepsTheUsersChoice) {
    // A chosen box stays: the corrected N0 is read from "N0", 0.5 in the first row.
    texts[role_corrected_n0] = "N0";
    detect_eff_columns(table, texts);
    EXPECT_EQ(texts[role_amplicon], "Amplicon");
    EXPECT_EQ(texts[role_corrected_n0], "N0");
    const AmpliconEffOutcome outcome =
        calculate_amplicon_efficiencies(table, amplicons, texts, kReadTag);
    ASSERT_EQ(outcome.status, EffStatus::done);
    EXPECT_NEAR(number(table.cell(table.col_count() - 1, 1)), -std::log10(0.5) / std::log10(1.916),
                1e-12);
}

TEST_F(AmpliconEfficiencyTest, TakesTheNewestOfTwoColumnsOfOneName) {
    // A second "r_N0" appended by a later correction, 0.25 in the first row: it is the
    // one read, not the first.
    table.append_column("r_N0");
    const int newest = table.col_count() - 1;
    // The new column repeats the old one except in row 1, so only that row tells which of the two
    // was read.
    for (int r = 1; r < table.row_count(); ++r) table.set_cell(newest, r, table.cell(6, r));
    table.set_cell(newest, 1, "0.25");
    ASSERT_EQ(run().status, EffStatus::done);
    EXPECT_NEAR(number(table.cell(table.col_count() - 1, 1)), -std::log10(0.25) / std::log10(1.916),
                1e-12);
}

TEST_F(AmpliconEfficiencyTest, RefusesMissingAndUnknownColumnsWithoutChanges) {
    struct Case {
        const char* name;
        int role;
        const char* header;  // renamed header of the role's column, or nullptr
        const char* box;     // text typed into the role's box, or nullptr
        EffStatus status;
        const char* message;
    };
    // Detection does not accept a header in another case, so that box stays empty and the column
    // counts as not chosen. A typed text is left as it is and refused by name because no header
    // matches it.
    const Case cases[] = {
        {"header in other case", role_mean_eff, "Mean_PCR_Eff", nullptr,
         EffStatus::column_not_chosen, "Please choose the correct column(s)"},
        {"typed text", role_n0, nullptr, "N0x", EffStatus::unknown_column,
         "The N0 column \"N0x\" is not a column of the data table. Please choose the correct "
         "column(s)"},
    };
    for (const Case& c : cases) {
        DataTable cased = example_table();
        EffColumnTexts boxes;
        // The role numbers follow the order of kHeaders, so adding the two leading columns gives
        // the column of a role.
        if (c.header) cased.set_cell(c.role + 2, 0, c.header);
        if (c.box) boxes[static_cast<size_t>(c.role)] = c.box;
        detect_eff_columns(cased, boxes);
        const DataTable before = cased;
        // Starts with a marked cell, which shows that a refusal does not clear the amplicon table
        // of an earlier run.
        DataTable ampl = table_of({"x"}, {{"kept"}});
        const AmpliconEffOutcome outcome =
            calculate_amplicon_efficiencies(cased, ampl, boxes, kReadTag);
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        EXPECT_EQ(cased.col_count(), before.col_count()) << c.name;
        EXPECT_EQ(ampl.cell(2, 1), "kept") << c.name;
    }
}

TEST_F(AmpliconEfficiencyTest, ATextThatIsNoNumberChangesNothing) {
    table.set_cell(6, 5, "x");  // corrected N0 of a valid row, read in the second pass
    const DataTable before = table;
    detect_eff_columns(table, texts);
    EXPECT_THROW(calculate_amplicon_efficiencies(table, amplicons, texts, kReadTag),
                 ConversionError);
    // The bad text only turns up after the first pass has pooled the efficiencies, so neither
    // table may be changed before both passes have succeeded.
    EXPECT_EQ(table.col_count(), before.col_count());
    EXPECT_EQ(amplicons.row_count(), 0);
}

TEST_F(AmpliconEfficiencyTest, RunsThePumpOncePerRowInEachPass) {
    int pumped = 0;
    detect_eff_columns(table, texts);
    calculate_amplicon_efficiencies(table, amplicons, texts, kReadTag, [&] { ++pumped; });
    // The eight data rows give 16 calls. Rows that do not count are included, so the number
    // depends only on the size of the table.
    EXPECT_EQ(pumped, 2 * table.data_rows());
}

}  // namespace
}  // namespace velmora
