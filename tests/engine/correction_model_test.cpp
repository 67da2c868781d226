#include "engine/correction_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/number_text.h"
#include "engine/session_sort.h"
#include "naive_reference.h"
#include "thread_counts.h"

namespace velmora {
namespace {

// A model over a table built from a header row and data rows of the variables; "case"
// and "included" are put in front as the readers do.
class ModelTest : public ::testing::Test {
  protected:
    // Expected texts such as "0.5" and the numbers typed into the tables use a point, so the
    // separator is fixed before a test reads or writes any number.
    void SetUp() override { set_decimal_separator('.'); }

    void load(const std::vector<std::string>& headers,
              const std::vector<std::vector<std::string>>& rows) {
        DataTable& t = model.data_table;
        t.resize(static_cast<int>(headers.size()) + 2, static_cast<int>(rows.size()) + 1);
        t.set_cell(0, 0, "case");
        t.set_cell(1, 0, "included");
        for (size_t c = 0; c < headers.size(); ++c)
            t.set_cell(static_cast<int>(c) + 2, 0, headers[c]);
        for (size_t r = 0; r < rows.size(); ++r) {
            t.set_cell(0, static_cast<int>(r) + 1, std::to_string(r + 1));
            for (size_t c = 0; c < rows[r].size(); ++c)
                t.set_cell(static_cast<int>(c) + 2, static_cast<int>(r) + 1, rows[r][c]);
        }
        model.splitneeded = true;
    }

    // Column of a header, from column 2.
    int col(const std::string& header) const { return model.data_table.find_header(header, 2); }

    std::vector<std::string> column_texts(int c) const {
        const auto& cells = model.data_table.column(c);
        return {cells.begin() + 1, cells.end()};
    }

    // The criteria as "origin text", for example "system plate<>-999".
    std::vector<std::string> criteria() const {
        std::vector<std::string> texts;
        for (const Criterion& c : model.selection_criteria)
            texts.push_back((c.origin == CriterionOrigin::user ? "user " : "system ") +
                            criterion_text(c));
        return texts;
    }

    // The factor table is finished only after a successful correction; after a refusal or failure
    // the tables are left as the calculation itself left them, which is what the failure tests
    // look at.
    CalcOutcome calculate() {
        CalcOutcome outcome = model.calculate();
        if (outcome.state == CalcState::corrected) model.finish_factor_table();
        return outcome;
    }

    // The test framework builds a new fixture for each test, so state carries over between
    // calculations within one test but not between tests.
    CorrectionModel model;
};

// The model on tables long enough to be cut into slices, once per thread count.
class LongModelTest : public ModelTest, public ::testing::WithParamInterface<int> {
  protected:
    testing::ScopedThreads threads_{GetParam()};
};

TEST_F(ModelTest, TwoSessionsOneCondition) {
    load({"plate", "N0"}, {{"1", "10"}, {"1", "20"}, {"2", "20"}, {"2", "40"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    const CalcOutcome outcome = calculate();
    EXPECT_EQ(outcome.state, CalcState::corrected);
    EXPECT_EQ(outcome.failure, CalcFailure::none);
    EXPECT_TRUE(outcome.warnings.empty());
    EXPECT_DOUBLE_EQ(model.ratios.at(1, 0), 2.0);
    EXPECT_DOUBLE_EQ(model.ratios.at(0, 0), 1.0);
    EXPECT_NEAR(model.factor_values[1], 1 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(model.factor_values[2], std::sqrt(2.0), 1e-15);
    EXPECT_EQ(model.data_table.header(4), "r_N0");
    const std::vector<std::string> corrected = column_texts(4);
    const double expected_corrected[] = {10 * std::sqrt(2.0), 20 * std::sqrt(2.0),
                                         10 * std::sqrt(2.0), 20 * std::sqrt(2.0)};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(text_to_float(corrected[k]), expected_corrected[k], 1e-12);
    EXPECT_EQ(corrected[2], float_to_text(20 / model.factor_values[2]));
    EXPECT_EQ(column_texts(1), (std::vector<std::string>{"1", "1", "1", "1"}));
    // Ratio table: session texts around S, the cell (column x, row y) holding S[x, y].
    EXPECT_EQ(model.ratio_table.cell(1, 0), "1");
    EXPECT_EQ(model.ratio_table.cell(0, 2), "2");
    EXPECT_EQ(model.ratio_table.cell(2, 1), "2");
    EXPECT_EQ(model.ratio_table.cell(1, 2), "0.5");
    // Factor table: one pair of columns plus two empty ones for the next correction.
    const DataTable& f = model.factor_table;
    ASSERT_EQ(f.col_count(), 4);
    ASSERT_EQ(f.row_count(), 5);
    const std::vector<std::vector<std::string>> expected_factors = {
        {"plate", "N0"},
        {"method: ", "ratio"},
        {"1", float_to_text(model.factor_values[1])},
        {"2", float_to_text(model.factor_values[2])},
        {"product", float_to_text(model.product)}};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(f.cell(0, r), expected_factors[r][0]);
        EXPECT_EQ(f.cell(1, r), expected_factors[r][1]);
        EXPECT_EQ(f.cell(2, r), "");
    }
    EXPECT_NEAR(model.product, 1.0, 1e-15);
    // History: header, this correction, one empty row.
    const DataTable& h = model.history_table;
    ASSERT_EQ(h.row_count(), 3);
    const std::vector<std::string> row = {"1",  "ratio", "plate", "",
                                          "N0", "r_N0",  "",      "ALL valid cases"};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(h.cell(c, 1), row[c]) << c;
    EXPECT_EQ(h.cell(0, 2), "");
}

TEST_F(ModelTest, SessionSortIsTheExchangeSort) {
    load({"plate", "well", "N0"}, {{"s2", "x", "1"}, {"s2", "y", "1"}, {"s1", "z", "1"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    ASSERT_EQ(model.splitsessions(), SplitOutcome::split);
    EXPECT_EQ(column_texts(col("well")), (std::vector<std::string>{"z", "y", "x"}));
    EXPECT_EQ(column_texts(0), (std::vector<std::string>{"3", "2", "1"}));

    load({"plate", "N0"}, {{"9", "1"}, {"10", "1"}, {"a", "1"}, {"A", "1"}, {"a", "1"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    ASSERT_EQ(model.splitsessions(), SplitOutcome::split);
    EXPECT_EQ(column_texts(2), (std::vector<std::string>{"10", "9", "A", "a", "a"}));
    const DataTable& st = model.session_ranges;
    ASSERT_EQ(st.row_count(), 5);
    const std::vector<std::vector<std::string>> expected = {{"session", "start", "stop"},
                                                            {"10", "1", "1"},
                                                            {"9", "2", "2"},
                                                            {"A", "3", "3"},
                                                            {"a", "4", "5"}};
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(st.cell(c, r), expected[r][c]);
    }
    EXPECT_EQ(model.session_table.cell(1, 4), "2");
    EXPECT_EQ(model.session_table.cell(2, 0), "nr valid");
}

TEST_F(ModelTest, SessionSortMatchesTheSwapLoopOnMixedTexts) {
    // Texts that differ only in letter case, numbers against texts, an empty text; runs
    // of random length, so that some sessions come back in several pieces.
    const std::vector<std::string> alphabet = {"P1", "p1", "P10", "P2", "",
                                               "10", "9",  "a",   "A",  "é"};
    std::mt19937 rng(23);
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<std::string> sessions;
        const int runs = std::uniform_int_distribution<int>(1, 25)(rng);
        for (int k = 0; k < runs; ++k) {
            const std::string& text = alphabet[rng() % alphabet.size()];
            const int length = std::uniform_int_distribution<int>(1, trial % 2 ? 3 : 90)(rng);
            sessions.insert(sessions.end(), static_cast<size_t>(length), text);
        }
        std::vector<std::vector<std::string>> rows;
        for (const auto& session : sessions) rows.push_back({session, "1"});
        load({"plate", "N0"}, rows);
        model.sessioncolumn = col("plate");
        model.valuecolumn = col("N0");
        ASSERT_EQ(model.splitsessions(), SplitOutcome::split);
        const std::vector<int> order = naive::exchange_sort(sessions);
        std::vector<std::string> cases;
        for (int k : order) cases.push_back(std::to_string(k + 1));
        ASSERT_EQ(column_texts(0), cases) << "trial " << trial;
        // One session per distinct text, in byte order, with its count of rows.
        std::vector<std::string> distinct = sessions;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        ASSERT_EQ(model.session_count(), static_cast<int>(distinct.size()));
        for (int s = 1; s <= model.session_count(); ++s) {
            const std::string& text = distinct[static_cast<size_t>(s) - 1];
            EXPECT_EQ(model.session_table.cell(0, s), text);
            EXPECT_EQ(model.session_table.cell(1, s),
                      std::to_string(std::count(sessions.begin(), sessions.end(), text)));
        }
    }
}

TEST_P(LongModelTest, LongTablesAreSplitAndSelectedInSlices) {
    // Long enough for the split and the selection to run in slices on threads: plates in
    // runs, then scattered; criteria met and missed all over the table.
    const int rows = 240007;
    std::mt19937 rng(41);
    std::vector<std::string> plates;
    std::vector<std::vector<std::string>> cells;
    for (int r = 0; r < rows; ++r) {
        const int plate = r < rows / 2 ? r / 800 : static_cast<int>(rng() % 300);
        plates.push_back(rng() % 5000 == 0 ? "-999" : std::to_string(plate));
        cells.push_back({plates.back(), rng() % 3 ? "A" : "B", rng() % 50 ? "21" : "-999"});
    }
    load({"plate", "gene", "Cq"}, cells);
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("Cq");
    model.add_criterion(col("gene"), CriterionOp::not_equal, "B", CriterionOrigin::user);
    ASSERT_EQ(model.splitsessions(), SplitOutcome::split);
    model.applyselection();

    // The rows in the order of the sort on one thread, which the swap loop checks on
    // short tables; "included" as the criteria give it for each row.
    std::vector<std::string> distinct = plates;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<int> ranks;
    for (const auto& plate : plates)
        ranks.push_back(static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), plate) -
                                         distinct.begin()));
    const std::vector<int> order = exchange_sort_order(ranks, {}, QueueOrder::automatic, 1);
    const DataTable& t = model.data_table;
    for (int r = 1; r <= rows; ++r) {
        const std::vector<std::string>& row = cells[static_cast<size_t>(order[r - 1])];
        ASSERT_EQ(t.cell(0, r), std::to_string(order[r - 1] + 1)) << r;
        const bool holds = row[1] != "B" && row[0] != "-999" && row[2] != "-999";
        ASSERT_EQ(t.cell(1, r), holds ? "1" : "0") << r;
    }
    ASSERT_EQ(model.session_count(), static_cast<int>(distinct.size()));
    for (int s = 1; s <= model.session_count(); ++s) {
        const std::string& text = distinct[static_cast<size_t>(s) - 1];
        EXPECT_EQ(model.session_table.cell(0, s), text);
        EXPECT_EQ(model.session_table.cell(1, s),
                  std::to_string(std::count(plates.begin(), plates.end(), text)));
    }
}

TEST_F(ModelTest, EmptySessionTextIsASessionOfItsOwn) {
    load({"plate", "N0"}, {{"b", "4"}, {"", "3"}, {"", "5"}, {"b", "8"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    ASSERT_EQ(model.splitsessions(), SplitOutcome::split);
    ASSERT_EQ(model.session_count(), 2);
    EXPECT_EQ(model.session_table.cell(0, 1), "");
    EXPECT_EQ(model.session_table.cell(1, 1), "2");
    EXPECT_EQ(model.session_ranges.cell(2, 2), "4");
}

// The session column is left unset. The refusal must come before anything is changed: the split
// stays pending and "included" stays unwritten.
TEST_F(ModelTest, NoSessionOrValueColumn) {
    load({"plate", "N0"}, {{"1", "10"}});
    model.valuecolumn = col("N0");
    const CalcOutcome outcome = calculate();
    EXPECT_EQ(outcome.state, CalcState::not_started);
    EXPECT_EQ(outcome.failure, CalcFailure::no_session_or_value);
    EXPECT_TRUE(outcome.warnings.empty());
    EXPECT_TRUE(model.splitneeded);
    EXPECT_EQ(model.splitsessions(), SplitOutcome::no_session_or_value);
    EXPECT_EQ(column_texts(1), (std::vector<std::string>{""}));  // no selection applied
}

TEST_F(ModelTest, TableWithoutCasesIsRefused) {
    load({"plate", "N0"}, {});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    const CalcOutcome outcome = calculate();
    EXPECT_EQ(outcome.state, CalcState::not_started);
    EXPECT_EQ(outcome.failure, CalcFailure::no_cases);
    EXPECT_EQ(model.data_table.col_count(), 4);
}

TEST_F(ModelTest, SystemCriteriaAndUserCriteria) {
    load({"plate", "gene", "Cq"}, {{"1", "A", "20"},
                                   {"1", "B", "-999"},
                                   {"2", "A", "21"},
                                   {"-999", "A", "22"},
                                   {"2", "B", "23"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("Cq");
    model.add_criterion(col("gene"), CriterionOp::not_equal, "B", CriterionOrigin::user);
    calculate();
    EXPECT_EQ(criteria(),
              (std::vector<std::string>{"user gene<>B", "system plate<>-999", "system Cq<>-999"}));
    // Rows after the exchange sort: -999/A, 1/B, 1/A, 2/A, 2/B.
    EXPECT_EQ(column_texts(col("gene")), (std::vector<std::string>{"A", "B", "A", "A", "B"}));
    EXPECT_EQ(column_texts(1), (std::vector<std::string>{"0", "0", "1", "1", "0"}));
    EXPECT_EQ(model.history_table.cell(6, 1), "gene<>B   ");

    // A removed system line comes back at the end.
    model.remove_criterion(1);
    model.add_criterion(col("gene"), CriterionOp::equal, "A", CriterionOrigin::user);
    calculate();
    EXPECT_EQ(criteria(), (std::vector<std::string>{"user gene<>B", "user gene=A",
                                                    "system plate<>-999", "system Cq<>-999"}));
    EXPECT_EQ(model.history_table.cell(6, 2), "gene<>B   gene=A   ");
    EXPECT_EQ(model.history_table.cell(0, 2), "2");
    EXPECT_EQ(model.history_table.row_count(), 4);
}

// A criterion's value may hold blanks, parentheses, operators and the very tails that
// the selection window puts behind its lines: the selection compares it whole and the
// history records it whole, followed by the three blanks that part criteria.
TEST_F(ModelTest, CriteriaWithAwkwardValuesAreSelectedAndRecordedWhole) {
    const std::vector<std::string> samples = {"zz (user) yy",        "zz",  "a   (user)",
                                              "x<>-999    (system)", " b ", "(user)"};
    std::vector<std::vector<std::string>> rows;
    for (const char* plate : {"1", "2"}) {
        for (const std::string& sample : samples) rows.push_back({plate, sample, "10"});
    }
    struct Case {
        CriterionOp op;
        std::string value;
        const char* valid_per_session;
        std::string history;  // empty: the calculation fails, as no case is valid
    };
    const Case cases[] = {
        {CriterionOp::equal, "no such sample", "0", ""},
        {CriterionOp::not_equal, "zz (user) yy", "5", "sample<>zz (user) yy   "},
        {CriterionOp::equal, "a   (user)", "1", "sample=a   (user)   "},
        {CriterionOp::equal, "x<>-999    (system)", "1", "sample=x<>-999    (system)   "},
        {CriterionOp::equal, " b ", "1", "sample= b    "},
        {CriterionOp::not_equal, "(user)", "5", "sample<>(user)   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        model.reset_tables();
        load({"plate", "sample", "N0"}, rows);
        model.sessioncolumn = col("plate");
        model.valuecolumn = col("N0");
        model.clear_criteria();
        model.add_criterion(col("sample"), c.op, c.value, CriterionOrigin::user);
        const CalcOutcome outcome = calculate();
        ASSERT_EQ(outcome.state, c.history.empty() ? CalcState::failed : CalcState::corrected);
        EXPECT_EQ(model.session_table.cell(2, 1), c.valid_per_session);
        EXPECT_EQ(model.session_table.cell(2, 2), c.valid_per_session);
        EXPECT_EQ(model.history_table.cell(6, 1), c.history);
    }

    // Several user criteria, with the system criteria of the last calculation between
    // them, are recorded in their order; the system criteria are not.
    model.add_criterion(col("sample"), CriterionOp::not_equal, "zz", CriterionOrigin::user);
    ASSERT_EQ(calculate().state, CalcState::corrected);
    EXPECT_EQ(criteria(), (std::vector<std::string>{"user sample<>(user)", "user sample<>zz",
                                                    "system plate<>-999", "system N0<>-999"}));
    EXPECT_EQ(model.history_table.cell(6, 2), "sample<>(user)   sample<>zz   ");
}

TEST_F(ModelTest, CombinedCondition) {
    load({"plate", "tissue", "time", "N0"},
         {{"1", "liver", "24h", "10"}, {"1", "liver", "-999", "12"}, {"2", "liver", "24h", "20"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    model.chosen_conditions = {"tissue", "TIME"};
    model.combinedcondition = true;
    model.rebuildcombined = true;
    ASSERT_EQ(calculate().state, CalcState::corrected);
    const int comb = col("comb_cond");
    ASSERT_EQ(comb, 6);
    // The parts joined by " / "; a missing part makes the whole missing.
    EXPECT_EQ(column_texts(comb), (std::vector<std::string>{"liver / 24h", "-999", "liver / 24h"}));
    EXPECT_EQ(criteria()[1], "system comb_cond<>-999");
    EXPECT_EQ(model.selection_criteria[1].column, comb);
    EXPECT_EQ(model.history_table.cell(3, 1), " tissue TIME");
    EXPECT_EQ(model.data_table.header(7), "r_N0");
    EXPECT_NEAR(text_to_float(model.data_table.cell(7, 3)), 20 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(text_to_float(model.data_table.cell(7, 2)), 12 * std::sqrt(2.0),
                1e-12);  // all valid cases

    // After a correction "comb_cond" is no longer last: the next build appends a new one.
    model.rebuildcombined = true;
    ASSERT_EQ(calculate().state, CalcState::corrected);
    EXPECT_EQ(model.data_table.header(8), "comb_cond");
    EXPECT_EQ(model.conditioncolumn, 8);
    EXPECT_EQ(model.data_table.header(9), "r_N0");

    // The same condition twice holds its value twice.
    model.chosen_conditions = {"tissue", "tissue"};
    model.rebuildcombined = true;
    calculate();
    EXPECT_EQ(model.data_table.cell(10, 1), "liver / liver");
}

// Two conditions whose parts joined by a blank, or by " / ", read alike: one pair whose
// parts hold blanks, and one whose parts hold " / " itself.
struct CollidingParts {
    std::string x1, x2, y1, y2;  // the parts of conditions X and Y
    std::string x_name, y_name;  // what "comb_cond", the value list and the pictures show
};

class CollidingConditionsTest : public ModelTest,
                                public ::testing::WithParamInterface<CollidingParts> {};

// Planted: condition X has the level 10, Y the level 100; session 2 reads everything twice
// as high as session 1, so the factors are 1/sqrt(2) and sqrt(2). Taken as one condition
// the two would give 0.4817 and 2.0758. Every text a person reads names X and Y apart.
TEST_P(CollidingConditionsTest, StayApartAndReadApart) {
    const CollidingParts& p = GetParam();
    load({"plate", "part1", "part2", "N0"}, {{"1", p.x1, p.x2, "10"},
                                             {"1", p.y1, p.y2, "100"},
                                             {"2", p.x1, p.x2, "20"},
                                             {"2", p.y1, p.y2, "200"},
                                             {"2", p.y1, p.y2, "200"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    model.chosen_conditions = {"part1", "part2"};
    model.combinedcondition = true;
    model.rebuildcombined = true;
    const CalcOutcome outcome = calculate();
    ASSERT_EQ(outcome.state, CalcState::corrected);
    EXPECT_NEAR(model.factor_values[1], 1 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(model.factor_values[2], std::sqrt(2.0), 1e-12);
    EXPECT_EQ(column_texts(col("comb_cond")),
              (std::vector<std::string>{p.x_name, p.y_name, p.x_name, p.y_name, p.y_name}));
    // The names the pictures and the report draw.
    ASSERT_TRUE(outcome.sums);
    EXPECT_EQ(outcome.sums->condition_names, (std::vector<std::string>{p.x_name, p.y_name}));

    // A criterion on a name picks its own condition's cases only.
    model.add_criterion(col("comb_cond"), CriterionOp::equal, p.y_name, CriterionOrigin::user);
    ASSERT_EQ(calculate().state, CalcState::corrected);
    EXPECT_EQ(column_texts(1), (std::vector<std::string>{"0", "1", "0", "1", "1"}));
}

INSTANTIATE_TEST_SUITE_P(
    Parts, CollidingConditionsTest,
    ::testing::Values(CollidingParts{"A B", "C", "A", "B C", "A B / C", "A / B C"},
                      CollidingParts{"A / B", "C", "A", "B / C", "\"A / B\" / \"C\"",
                                     "\"A\" / \"B / C\""}));

// The names of combined conditions: the parts joined by " / "; quoted where joins are
// alike; numbered where even that leaves two alike or a name is the missing-value code.
TEST(CombinedConditionNames, EveryConditionGetsANameOfItsOwn) {
    struct Case {
        std::vector<std::vector<std::string>> conditions;
        std::string reserved;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {{{"liver", "24h"}, {"liver", "48h"}, {"", "x"}},
         "-999",
         {"liver / 24h", "liver / 48h", " / x"}},
        // Only the conditions whose joins are alike are quoted.
        {{{"A / B", "C"}, {"D", "E"}, {"A", "B / C"}},
         "-999",
         {"\"A / B\" / \"C\"", "D / E", "\"A\" / \"B / C\""}},
        // Alike though no part holds " / ": the separators overlap.
        {{{"A /", " B"}, {"A", "/  B"}}, "-999", {"\"A /\" / \" B\"", "\"A\" / \"/  B\""}},
        // A quote in a part is doubled, so the quoted forms stay apart.
        {{{"5\" x", "y / z"}, {"5\" x / y", "z"}},
         "-999",
         {"\"5\"\" x\" / \"y / z\"", "\"5\"\" x / y\" / \"z\""}},
        // A plain name that is another condition's quoted one: the later is numbered.
        {{{"A / B", "C"}, {"A", "B / C"}, {"\"A / B\"", "\"C\""}},
         "-999",
         {"\"A / B\" / \"C\"", "\"A\" / \"B / C\"", "\"A / B\" / \"C\" (2)"}},
        // The missing-value code is never a condition's name; a number no other
        // condition has is taken.
        {{{"n", "a"}, {"n", "a (2)"}}, "n / a", {"n / a (3)", "n / a (2)"}},
        {{{"x", "y", "z"}, {"x", "y", "w"}}, "-999", {"x / y / z", "x / y / w"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> parts;
        for (const auto& condition : c.conditions)
            parts.insert(parts.end(), condition.begin(), condition.end());
        EXPECT_EQ(combined_condition_names(parts, c.conditions.front().size(), c.reserved), c.names)
            << c.names.front();
    }
}

TEST_F(ModelTest, ZeroValuesAndEmptySessions) {
    load({"plate", "N0"}, {{"1", "10"}, {"1", "0"}, {"2", "20"}, {"3", "0"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    const CalcOutcome outcome = calculate();
    EXPECT_EQ(outcome.state, CalcState::corrected);
    EXPECT_EQ(outcome.warnings, (std::vector<CalcWarning>{CalcWarning::zero_values_ignored,
                                                          CalcWarning::empty_sessions}));
    EXPECT_TRUE(model.session_is_empty[3]);
    EXPECT_EQ(model.factor_table.cell(0, 4), "3");
    EXPECT_EQ(model.factor_table.cell(1, 4), "");  // no factor shown for the empty session
    EXPECT_DOUBLE_EQ(model.factor_values[3], 1.0);
    EXPECT_EQ(model.ratios.at(2, 0), 0.0);
    EXPECT_EQ(model.ratios.at(2, 2), 1.0);
    // The empty session's case gets no corrected value; the zero is corrected to 0.
    EXPECT_EQ(column_texts(col("plate")), (std::vector<std::string>{"1", "1", "2", "3"}));
    EXPECT_EQ(column_texts(col("r_N0"))[3], "");
    EXPECT_EQ(column_texts(col("r_N0"))[1], "0");
    // Every calculation reports what it meets; showing a warning once is the caller's part.
    EXPECT_EQ(calculate().warnings, outcome.warnings);
}

TEST_F(ModelTest, NotANumberInAnExcludedCaseLeavesNoPartialColumn) {
    load({"plate", "N0"}, {{"1", "10"}, {"1", "n.d."}, {"2", "20"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    model.add_criterion(col("N0"), CriterionOp::not_equal, "n.d.", CriterionOrigin::user);
    const int columns = model.data_table.col_count();
    const CalcOutcome outcome = calculate();
    EXPECT_EQ(outcome.state, CalcState::failed);
    EXPECT_EQ(outcome.failure, CalcFailure::not_a_number);
    EXPECT_EQ(outcome.detail, "'n.d.' is not a valid floating point value (column N0, case 2)");
    EXPECT_EQ(model.data_table.col_count(), columns);
    EXPECT_EQ(model.history_table.row_count(), 2);
}

TEST_F(ModelTest, MissingValueCodeThatIsNoNumberStopsBeforeTheSelection) {
    load({"plate", "N0"}, {{"2", "10"}, {"1", "20"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    model.missing_code = " n.a. ";
    const CalcOutcome outcome = calculate();
    EXPECT_EQ(outcome.state, CalcState::not_started);
    EXPECT_EQ(outcome.failure, CalcFailure::not_a_number);
    EXPECT_EQ(outcome.detail, "'n.a.' is not a valid floating point value");
    EXPECT_EQ(column_texts(col("plate")), (std::vector<std::string>{"2", "1"}));  // not sorted
    EXPECT_TRUE(model.selection_criteria.empty());
}

TEST_F(ModelTest, IncludedCasesOnlyAndMissingValues) {
    load({"plate", "gene", "N0"}, {{"1", "A", "10"},
                                   {"1", "B", "7"},
                                   {"2", "A", "20"},
                                   {"2", "B", "-999"},
                                   {"2", "A", "-999.0"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    model.chosen_conditions = {"gene"};
    model.conditioncolumn = col("gene");
    model.add_criterion(col("gene"), CriterionOp::equal, "A", CriterionOrigin::user);
    model.add_criterion(col("N0"), CriterionOp::not_equal, "-999.0", CriterionOrigin::user);
    ASSERT_EQ(calculate().state, CalcState::corrected);
    const int r = col("r_N0");
    // The rows are sorted already, so the sort keeps them in place.
    const std::vector<std::string> all = column_texts(r);
    EXPECT_EQ(column_texts(col("N0"))[3], "-999");
    EXPECT_NEAR(text_to_float(all[1]), 7 * std::sqrt(2.0), 1e-12);  // excluded, but corrected
    EXPECT_EQ(all[3], "");                                          // the missing-value code
    // -999.0 is excluded as text only; as a number it is missing and stays uncorrected.
    EXPECT_EQ(all[4], "");
    model.applytoall = ApplyTo::included_cases_only;
    ASSERT_EQ(calculate().state, CalcState::corrected);
    const std::vector<std::string> included_only = column_texts(model.data_table.col_count() - 1);
    ASSERT_EQ(included_only.size(), 5u);
    EXPECT_NEAR(text_to_float(included_only[0]), 10 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(text_to_float(included_only[2]), 20 / std::sqrt(2.0), 1e-12);
    for (int k : {1, 3, 4}) EXPECT_EQ(included_only[k], "");
    EXPECT_EQ(model.history_table.cell(7, 2), "included cases ONLY");
}

TEST_F(ModelTest, NegativeValueNamesItsSession) {
    load({"plate", "N0"}, {{"1", "10"}, {"2", "-3"}, {"2", "5"}, {"3", "4"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    const CalcOutcome outcome = calculate();
    EXPECT_EQ(outcome.state, CalcState::failed);
    EXPECT_EQ(outcome.failure, CalcFailure::invalid_values);
    EXPECT_EQ(outcome.detail, "2");
    EXPECT_EQ(model.data_table.col_count(), 4);
    EXPECT_EQ(model.session_table.cell(2, 2), "2");  // "nr valid" was written before the stop
}

TEST_F(ModelTest, SubstitutionThroughAThirdSession) {
    load({"plate", "gene", "N0"},
         {{"1", "A", "10"}, {"2", "A", "20"}, {"2", "B", "40"}, {"3", "B", "160"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    model.chosen_conditions = {"gene"};
    model.conditioncolumn = col("gene");
    ASSERT_EQ(calculate().state, CalcState::corrected);
    EXPECT_NEAR(model.ratios.at(2, 0), 8.0, 1e-12);
    EXPECT_NEAR(model.ratios.at(0, 2), 0.125, 1e-12);
    // Each factor is the geometric mean of its row of S: (1, 1/2, 1/8), (2, 1, 1/4), (8, 4, 1).
    EXPECT_NEAR(model.factor_values[1], std::cbrt(1.0 / 16), 1e-12);
    EXPECT_NEAR(model.factor_values[2], std::cbrt(0.5), 1e-12);
    EXPECT_NEAR(model.factor_values[3], std::cbrt(32.0), 1e-12);
}

TEST_F(ModelTest, SubstitutionFailsAcrossTwoGroups) {
    load({"plate", "gene", "N0"},
         {{"1", "A", "1"}, {"2", "A", "2"}, {"3", "B", "3"}, {"4", "B", "4"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    model.chosen_conditions = {"gene"};
    model.conditioncolumn = col("gene");
    const CalcOutcome outcome = calculate();
    EXPECT_EQ(outcome.state, CalcState::failed);
    EXPECT_EQ(outcome.failure, CalcFailure::substitution_failed);
    EXPECT_TRUE(outcome.warnings.empty());
    const std::vector<std::vector<std::string>> marks = {{"-", "OK", "-1", "-1"},
                                                         {"OK", "-", "-1", "-1"},
                                                         {"-1", "-1", "-", "OK"},
                                                         {"-1", "-1", "OK", "-"}};
    for (int y = 1; y <= 4; ++y) {
        for (int x = 1; x <= 4; ++x) EXPECT_EQ(model.ratio_table.cell(x, y), marks[y - 1][x - 1]);
    }
    EXPECT_TRUE(model.splitneeded);
    EXPECT_EQ(model.data_table.col_count(), 5);
}

// A criterion that excludes every case (a typo in its value), or values that are all 0,
// leave no session to correct: the calculation fails instead of appending an empty
// column and a history row as if it had corrected.
TEST_F(ModelTest, NoValidCaseInAnySessionFails) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::string criterion;  // the plate a user criterion asks for; empty: none
    };
    const Case cases[] = {
        {"every case excluded", {{"1", "10"}, {"2", "20"}}, "none"},
        {"every value zero", {{"1", "0"}, {"2", "0"}}, ""},
        {"every value missing", {{"1", "-999"}, {"2", "-999"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset_tables();
        model.clear_criteria();
        load({"plate", "N0"}, c.rows);
        model.sessioncolumn = col("plate");
        model.valuecolumn = col("N0");
        if (!c.criterion.empty())
            model.add_criterion(col("plate"), CriterionOp::equal, c.criterion,
                                CriterionOrigin::user);
        const CalcOutcome outcome = calculate();
        EXPECT_EQ(outcome.state, CalcState::failed);
        EXPECT_EQ(outcome.failure, CalcFailure::no_valid_cases);
        EXPECT_EQ(col("r_N0"), -1);
        EXPECT_EQ(model.history_table.row_count(), 2);
    }
}

TEST_F(ModelTest, ResetTables) {
    load({"plate", "N0"}, {{"1", "10"}, {"2", "20"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    calculate();
    model.applytoall = ApplyTo::included_cases_only;
    model.reset_tables();
    EXPECT_EQ(model.data_table.header(0), "case");
    EXPECT_EQ(model.data_table.header(1), "included");
    EXPECT_EQ(model.data_table.header(2), "");
    EXPECT_EQ(model.factor_table.col_count(), 2);
    EXPECT_EQ(model.factor_table.row_count(), 3);
    EXPECT_EQ(model.history_table.row_count(), 2);
    EXPECT_EQ(model.history_table.header(7), "corrected cases");
    EXPECT_EQ(model.applytoall, ApplyTo::all_valid_cases);
}

TEST_P(LongModelTest, LargeTableIsCorrectedToOneLevelPerCondition) {
    // Enough rows and pairs of groups for the walk and the corrected column to run in
    // slices: every value is its plate's effect times its sample's level, so the
    // correction must leave one value per sample, whichever slice computed its sums.
    const int plates = 150;
    const int samples = 1000;
    const int rows_per_plate = 2000;
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> spread(0.25, 4.0);
    std::vector<double> effect(plates);
    std::vector<double> level(samples);
    for (double& e : effect) e = spread(rng);
    for (double& l : level) l = 100 * spread(rng);
    std::vector<std::vector<std::string>> rows;
    std::vector<int> sample_of;
    for (int p = 0; p < plates; ++p) {
        for (int k = 0; k < rows_per_plate; ++k) {
            const int sample = static_cast<int>(rng() % samples);
            const std::string value =
                k % 997 == 5 ? "-999" : float_to_text(effect[p] * level[sample], '.');
            rows.push_back({std::to_string(p + 1), "S" + std::to_string(sample), value});
            sample_of.push_back(sample);
        }
    }
    load({"plate", "sample", "N0"}, rows);
    model.sessioncolumn = col("plate");
    model.conditioncolumn = col("sample");
    model.chosen_conditions = {"sample"};
    model.valuecolumn = col("N0");
    ASSERT_EQ(calculate().state, CalcState::corrected);
    const DataTable& t = model.data_table;
    const int corrected = t.col_count() - 1;
    std::vector<double> first(samples, 0.0);
    int checked = 0;
    for (int r = 1; r <= t.data_rows(); ++r) {
        const int case_number = text_to_int(t.cell(0, r));
        if (t.cell(4, r) == "-999") {
            EXPECT_EQ(t.cell(corrected, r), "") << r;
            continue;
        }
        const int sample = sample_of[static_cast<size_t>(case_number) - 1];
        const double value = text_to_float(t.cell(corrected, r));
        if (first[sample] == 0.0) first[sample] = value;
        ASSERT_NEAR(value, first[sample], 1e-9 * first[sample]) << "case " << case_number;
        ++checked;
    }
    EXPECT_GT(checked, plates * rows_per_plate * 99 / 100);
}

// A table long enough for the corrected column to be made in slices on several threads,
// with sessions of uneven sizes, a session without a usable value, missing values and
// excluded cases: every row holds its value over its session's factor exactly where the
// row is to be corrected, and nothing elsewhere, in both modes.
TEST_P(LongModelTest, LongTableCorrectsExactlyTheRowsToCorrect) {
    const int sizes[] = {17011, 3, 40000, 25013, 9001, 30000};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(0.5, 5000.0);
    std::vector<std::vector<std::string>> rows;
    for (int s = 0; s < 6; ++s) {
        for (int k = 0; k < sizes[s]; ++k) {
            std::string n0 = float_to_text(value(rng), '.');
            if (s == 3) n0 = "0";  // no usable value in this session
            if (k % 97 == 5) n0 = "-999";
            if (k % 89 == 7) n0 = "0";
            rows.push_back({"s" + std::to_string(s + 1), "g" + std::to_string(k % 5), n0});
        }
    }
    for (const ApplyTo mode : {ApplyTo::all_valid_cases, ApplyTo::included_cases_only}) {
        SCOPED_TRACE(apply_to_text(mode));
        load({"plate", "gene", "N0"}, rows);
        model.sessioncolumn = col("plate");
        model.valuecolumn = col("N0");
        model.chosen_conditions = {"gene"};
        model.conditioncolumn = col("gene");
        model.clear_criteria();
        model.add_criterion(col("gene"), CriterionOp::not_equal, "g3", CriterionOrigin::user);
        model.applytoall = mode;
        ASSERT_EQ(calculate().state, CalcState::corrected);
        ASSERT_TRUE(model.session_is_empty[4]);
        const DataTable& t = model.data_table;
        const int corrected = t.col_count() - 1;
        int row = 1;
        int filled = 0;
        for (int s = 1; s <= model.session_count(); ++s) {
            for (int k = 0; k < sizes[s - 1]; ++k, ++row) {
                const std::string_view n0 = t.cell(col("N0"), row);
                const bool apply =
                    !model.session_is_empty[s] &&
                    (mode == ApplyTo::all_valid_cases ? n0 != "-999" : t.cell(1, row) == "1");
                const std::string expected =
                    apply ? float_to_text(text_to_float(n0) / model.factor_values[s]) : "";
                ASSERT_EQ(t.cell(corrected, row), expected) << "row " << row;
                filled += apply ? 1 : 0;
            }
        }
        EXPECT_EQ(row, t.row_count());
        EXPECT_GT(filled, 70000);
    }
}

VELMORA_AT_THREAD_COUNTS(LongModelTest);

}  // namespace
// Every calculation appends "r_N0"; the one before is renamed by the correction that made
// it, in the table, the history and the factor table, so the newest is the only "r_N0".
// Correcting a corrected column keeps its record true when that column is renamed later.
TEST_F(ModelTest, OlderCorrectedColumnsAreRenamedByTheirCorrection) {
    load({"plate", "N0"}, {{"1", "10"}, {"2", "20"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    ASSERT_EQ(calculate().state, CalcState::corrected);
    model.valuecolumn = col("r_N0");
    ASSERT_EQ(calculate().state, CalcState::corrected);  // r_r_N0
    model.valuecolumn = col("N0");
    ASSERT_EQ(calculate().state, CalcState::corrected);
    const std::vector<std::string> headers = {"case",     "included", "plate", "N0",
                                              "r_N0 (1)", "r_r_N0",   "r_N0"};
    ASSERT_EQ(model.data_table.col_count(), static_cast<int>(headers.size()));
    for (int c = 0; c < model.data_table.col_count(); ++c)
        EXPECT_EQ(model.data_table.header(c), headers[static_cast<size_t>(c)]);
    // History: "applied to" and "resulting in" of each correction.
    const std::vector<std::pair<std::string, std::string>> history = {
        {"N0", "r_N0 (1)"}, {"r_N0 (1)", "r_r_N0"}, {"N0", "r_N0"}};
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(model.history_table.cell(4, r), history[static_cast<size_t>(r - 1)].first) << r;
        EXPECT_EQ(model.history_table.cell(5, r), history[static_cast<size_t>(r - 1)].second) << r;
    }
    EXPECT_EQ(model.factor_table.cell(3, 0), "r_N0 (1)");  // the second pair's value header

    // A column of that name read with the data is tagged so.
    model.reset_tables();
    load({"plate", "N0", "r_N0"}, {{"1", "10", "5"}, {"2", "20", "5"}});
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    ASSERT_EQ(calculate().state, CalcState::corrected);
    EXPECT_EQ(model.data_table.header(4), "r_N0 (read)");
    EXPECT_EQ(model.data_table.header(5), "r_N0");
}

// The warnings about a definition that cannot give the true factors, with the cases that
// show each; the window asks about them and the command line prints them.
TEST_F(ModelTest, DefinitionWarnings) {
    using W = std::vector<CalcWarning>;
    struct Case {
        const char* name;
        std::vector<std::string> headers;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> conditions;
        bool rdml;
        W warnings;
    };
    const std::vector<std::string> rdml = {"plate", "ampliconID", "sample", "N0"};
    const std::vector<std::vector<std::string>> two_targets = {
        {"1", "GAPDH", "s1", "0.01"}, {"1", "ACTB", "s1", "0.02"}, {"2", "GAPDH", "s1", "0.03"}};
    const Case cases[] = {
        {"no condition pools the targets",
         rdml,
         two_targets,
         {},
         true,
         W{CalcWarning::targets_pooled}},
        {"a condition mixing targets",
         rdml,
         two_targets,
         {"sample"},
         true,
         W{CalcWarning::targets_pooled}},
        {"ampliconID among the conditions", rdml, two_targets, {"sample", "ampliconID"}, true, W{}},
        {"a single target",
         rdml,
         {{"1", "GAPDH", "s1", "0.01"}, {"2", "GAPDH", "s1", "0.03"}},
         {},
         true,
         W{}},
        {"workbook data have no targets", rdml, two_targets, {}, false, W{}},
        {"the other target missing",
         rdml,
         {{"1", "GAPDH", "s1", "0.01"}, {"1", "ACTB", "s1", "-999"}, {"2", "GAPDH", "s1", "0.03"}},
         {},
         true,
         W{}},
        {"header Cq",
         {"plate", "Cq"},
         {{"1", "0.5"}, {"2", "0.7"}},
         {},
         false,
         W{CalcWarning::cycle_numbers}},
        {"header ct", {"plate", "ct"}, {{"1", "0.5"}}, {}, false, W{CalcWarning::cycle_numbers}},
        {"values between 5 and 50",
         {"plate", "value"},
         {{"1", "5"}, {"2", "50"}, {"2", "-999"}},
         {},
         false,
         W{CalcWarning::cycle_numbers}},
        {"one value below 5", {"plate", "value"}, {{"1", "4.9"}, {"2", "24"}}, {}, false, W{}},
        {"one value above 50", {"plate", "value"}, {{"1", "50.1"}, {"2", "24"}}, {}, false, W{}},
        {"both",
         {"plate", "ampliconID", "Cq"},
         {{"1", "A", "20"}, {"2", "B", "21"}},
         {},
         true,
         W{CalcWarning::targets_pooled, CalcWarning::cycle_numbers}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset_tables();
        model.chosen_conditions = c.conditions;
        load(c.headers, c.rows);
        model.sessioncolumn = col("plate");
        model.valuecolumn = static_cast<int>(c.headers.size()) + 1;
        EXPECT_EQ(model.definition_warnings(c.rdml), c.warnings);
    }

    // Only the cases the user's criteria keep count: ACTB excluded, nothing is pooled.
    model.reset_tables();
    model.chosen_conditions = {};
    load(rdml, two_targets);
    model.sessioncolumn = col("plate");
    model.valuecolumn = col("N0");
    model.add_criterion(col("ampliconID"), CriterionOp::equal, "GAPDH", CriterionOrigin::user);
    EXPECT_EQ(model.definition_warnings(true), W{});
}

}  // namespace velmora
