/*
 * Checks the pass that turns a table's corrected N0 values into CqCorr, the cycles needed to reach
 * a threshold of one, computed as -log(r_N0) / log(MeanEff). The tests build a reaction table and
 * a separate amplicon table, run calculate_cq_after_rdml_input on them, then read the two appended
 * columns back as text. The pass changes the reaction table in place and returns an outcome, which
 * cq_correction_warning turns into an optional message. Cell texts are compared exactly, so the
 * decimal separator in force matters to both input and expected values.
 */
#include "rdmlprep/cq_correction.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/correction_model.h"
#include "engine/number_text.h"
#include "table_fixture.h"

namespace velmora {
namespace {

// An amplicon table with one row per (target, MeanEff).
DataTable amplicons_of(const std::vector<std::pair<std::string, std::string>>& targets) {
    // The extra row is the header at row 0, so target t lands in row t + 1. Only columns 0, 1 and
    // 5 get data; the other cells are left unset.
    DataTable table(7, static_cast<int>(targets.size()) + 1);
    const char* headers[] = {"", "Amplicon", "SumEff", "SumRes2", "N", "MeanEff", "SEM"};
    for (int c = 0; c < 7; ++c) table.set_cell(c, 0, headers[c]);
    for (size_t t = 0; t < targets.size(); ++t) {
        const int row = static_cast<int>(t) + 1;
        table.set_cell(0, row, std::to_string(row));
        table.set_cell(1, row, targets[t].first);
        table.set_cell(5, row, targets[t].second);
    }
    return table;
}

class CqCorrectionTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so the point is in force before the test body
    // runs and the pump counter starts at zero.
    ScopedDecimalSeparator separator{'.'};
    long pumped = 0;
    // The callback captures this, so its calls show up in the fixture's counter and a test can
    // check that the pass kept pumping.
    std::function<void()> pump = [this] { ++pumped; };
};

TEST_F(CqCorrectionTest, ComputesTheCyclesToTheThresholdOne) {
    struct Case {
        std::string target, n0, corrected, overall, cqcorr;
    };
    // N0 only decides whether a row is computed; its size does not enter the result. With r_N0
    // 0.001 and efficiency 2 the answer is log(1000) / log(2) = 9.966, and r_N0 1 gives 0. The "a"
    // row shows that targets match regardless of case. The last two rows have N0 at or below zero
    // and get an empty efficiency and -1.
    const std::vector<Case> cases = {
        {"A", "5", "0.001", "2", "9.96578428466209"},
        {"a", "5", "1E-10", "2", "33.2192809488736"},
        {"A", "5", "1", "2", "0"},
        {"B", "0.5", "0.001", "1.916", "10.6233985655517"},
        {"B", "-999", "0.001", "", "-1"},
        {"A", "0", "0.001", "", "-1"},
    };
    std::vector<std::vector<std::string>> rows;
    // The 1.9 in "Mean PCR E" differs from both amplicon efficiencies, so the expected values show
    // that the amplicon table is the source.
    for (const Case& c : cases) rows.push_back({c.target, "1.9", c.n0, c.corrected});
    DataTable table = table_of({"ampliconID", "Mean PCR E", "N0", "r_N0"}, rows);
    const DataTable amplicons = amplicons_of({{"A", "2"}, {"B", "1.916"}});

    const CqCorrOutcome outcome = calculate_cq_after_rdml_input(table, amplicons, kReadTag, pump);

    EXPECT_TRUE(outcome.appended);
    // Four named columns, two more from table_of and the appended pair make eight, which puts the
    // pair at indexes 6 and 7.
    ASSERT_EQ(table.col_count(), 8);
    EXPECT_EQ(table.header(6), "Overall_Eff");
    EXPECT_EQ(table.header(7), "CqCorr");
    for (size_t i = 0; i < cases.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        EXPECT_EQ(table.cell(6, row), cases[i].overall) << "row " << row;
        EXPECT_EQ(table.cell(7, row), cases[i].cqcorr) << "row " << row;
    }
    // Rows with N0 at or below zero get -1 without causing a warning.
    EXPECT_FALSE(cq_correction_warning(outcome));
    EXPECT_GE(pumped, static_cast<long>(cases.size()));
}

TEST_F(CqCorrectionTest, TakesTheNewestOfSeveralCorrectedColumns) {
    // Two corrections appended "r_N0" twice; an earlier pass left its pair between them.
    DataTable table = table_of({"ampliconID", "N0", "r_N0", "Overall_Eff", "CqCorr", "r_N0"},
                               {{"A", "5", "0.5", "2", "1", "0.001"}});
    // The older r_N0 of 0.5 would give 1, while the newer 0.001 gives 9.966, so the value in
    // column 9 tells which was read. The pump argument is left out here, as it is optional.
    calculate_cq_after_rdml_input(table, amplicons_of({{"A", "2"}}), kReadTag);
    ASSERT_EQ(table.col_count(), 10);
    EXPECT_EQ(table.cell(9, 1), "9.96578428466209");
}

TEST_F(CqCorrectionTest, WritesWithTheProcessWideSeparator) {
    // This local overrides the fixture's point and is destroyed before it. Input cells in both
    // tables use the comma too, so reading and writing are covered: log(1000) / log(1.5) = 17.04.
    const ScopedDecimalSeparator comma(',');
    DataTable table = table_of({"ampliconID", "N0", "r_N0"}, {{"A", "0,5", "0,001"}});
    calculate_cq_after_rdml_input(table, amplicons_of({{"A", "1,5"}}), kReadTag, pump);
    EXPECT_EQ(table.cell(5, 1), "1,5");
    EXPECT_EQ(table.cell(6, 1), "17,0366207618027");
}

TEST_F(CqCorrectionTest, MarksRowsWithoutADefinedCqAndSaysWhy) {
    DataTable table = table_of({"ampliconID", "N0", "r_N0"}, {
                                                                 {"A", "5", ""},
                                                                 {"A", "5", "0"},
                                                                 {"A", "5", "-0.5"},
                                                                 {"Unknown", "5", "0.5"},
                                                                 {"One", "5", "0.5"},
                                                                 {"Low", "5", "0.5"},
                                                                 {"A", "-999", ""},
                                                                 {"A", "5", "0.5"},
                                                             });
    // Efficiency 1.0 has a logarithm of zero and 0.95 a negative one, so neither yields a usable
    // cycle count.
    const DataTable amplicons = amplicons_of({{"A", "2"}, {"One", "1.0"}, {"Low", "0.95"}});

    const CqCorrOutcome outcome = calculate_cq_after_rdml_input(table, amplicons, kReadTag, pump);

    // Rows 1 to 3 lack a positive r_N0; rows 4 to 6 lack an efficiency above 1. Row 7 also has an
    // empty r_N0 but counts in neither group, because its N0 is not above zero.
    EXPECT_EQ(outcome.without_corrected_n0, 3);
    EXPECT_EQ(outcome.without_efficiency, 3);
    // Overall_Eff stays empty even in rows 1 to 3, whose amplicon does have an efficiency of 2.
    for (int row = 1; row <= 7; ++row) {
        EXPECT_EQ(table.cell(5, row), "") << "row " << row;
        EXPECT_EQ(table.cell(6, row), "-1") << "row " << row;
    }
    EXPECT_EQ(table.cell(5, 8), "2");
    EXPECT_EQ(table.cell(6, 8), "1");
    const std::optional<std::string> warning = cq_correction_warning(outcome);
    ASSERT_TRUE(warning);
    const std::string& text = *warning;
    EXPECT_NE(text.find("6 reactions with N0 above 0 got CqCorr -1"), std::string::npos) << text;
    EXPECT_NE(text.find("3 reactions without a corrected N0"), std::string::npos) << text;
    EXPECT_NE(text.find("3 reactions whose amplicon has no efficiency above 1"), std::string::npos)
        << text;
}

TEST_F(CqCorrectionTest, AppendsNothingWhenAColumnIsMissing) {
    // Set i lacks the column named in missing[i]. The second set lacks both N0 and r_N0, which
    // fixes that N0 is the one reported.
    const std::vector<std::vector<std::string>> header_sets = {
        {"target", "N0", "r_N0"}, {"ampliconID", "Cq", "r_Cq"}, {"ampliconID", "N0", "r_Cq"}};
    const std::vector<std::string> missing = {"ampliconID", "N0", "r_N0"};
    for (size_t i = 0; i < header_sets.size(); ++i) {
        DataTable table = table_of(header_sets[i], {{"A", "5", "0.5"}});
        const CqCorrOutcome outcome =
            calculate_cq_after_rdml_input(table, amplicons_of({{"A", "2"}}), kReadTag, pump);
        EXPECT_FALSE(outcome.appended);
        EXPECT_EQ(outcome.missing_column, missing[i]);
        EXPECT_EQ(table.col_count(), 5);
        const std::optional<std::string> warning = cq_correction_warning(outcome);
        ASSERT_TRUE(warning);
        EXPECT_NE(warning->find("no column \"" + missing[i] + "\""), std::string::npos) << *warning;
    }
}

// A second pass appends an equal pair and renames the first by the tag it is given, so
// the newest pair is the only one of its names; a third pass finds that name taken.
TEST_F(CqCorrectionTest, ASecondPassAppendsAnEqualPairAndRenamesTheFirst) {
    DataTable table =
        table_of({"ampliconID", "N0", "r_N0"}, {{"A", "5", "0.25"}, {"A", "-999", ""}});
    const DataTable amplicons = amplicons_of({{"A", "2"}});
    calculate_cq_after_rdml_input(table, amplicons, kReadTag, pump);
    calculate_cq_after_rdml_input(table, amplicons, "1", pump);
    ASSERT_EQ(table.col_count(), 9);
    EXPECT_EQ(table.header(5), "Overall_Eff (1)");
    EXPECT_EQ(table.header(6), "CqCorr (1)");
    EXPECT_EQ(table.header(7), "Overall_Eff");
    EXPECT_EQ(table.header(8), "CqCorr");
    for (int row = 1; row <= 2; ++row) {
        EXPECT_EQ(table.cell(7, row), table.cell(5, row));
        EXPECT_EQ(table.cell(8, row), table.cell(6, row));
    }
    EXPECT_EQ(table.cell(6, 1), "2");
    // The pair at 7 and 8 is renamed this time. Columns 5 and 6 already hold the names tagged with
    // 1, so a 2 is added, and the new pair lands at 9 and 10.
    calculate_cq_after_rdml_input(table, amplicons, "1", pump);
    EXPECT_EQ(table.header(7), "Overall_Eff (1) 2");
    EXPECT_EQ(table.header(8), "CqCorr (1) 2");
    EXPECT_EQ(table.header(10), "CqCorr");
}

TEST_F(CqCorrectionTest, StopsAtACellThatIsNoNumberKeepingEarlierRows) {
    struct Case {
        std::vector<std::string> second_row;
        const char* message;
    };
    const Case cases[] = {
        {{"A", "five", "0.5"}, "'five' is not a valid floating point value (column N0, case 2)"},
        {{"A", "5", "n.d."}, "'n.d.' is not a valid floating point value (column r_N0, case 2)"},
    };
    for (const Case& c : cases) {
        DataTable table = table_of({"ampliconID", "N0", "r_N0"},
                                   {{"A", "5", "0.5"}, c.second_row, {"A", "5", "0.5"}});
        try {
            calculate_cq_after_rdml_input(table, amplicons_of({{"A", "2"}}), kReadTag, pump);
            // Reached only when the call returns normally, so a missing exception fails the test.
            ADD_FAILURE() << c.message << ": no error";
        } catch (const ConversionError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // The pair is appended before the rows are worked through, so it remains after the error:
        // row 1 keeps its result, -log(0.5) / log(2) = 1, and row 3 is still empty.
        ASSERT_EQ(table.col_count(), 7);
        EXPECT_EQ(table.cell(6, 1), "1");
        EXPECT_EQ(table.cell(6, 3), "");
    }
}

}  // namespace
}  // namespace velmora
