/*
 * Checks the record that the form keeps of its last calculation. Each test loads a small table,
 * picks the columns through the definition page and clicks the calculate button, then reads the
 * record back. Its sums are compared with a fresh pass over the model's tables, so a failed
 * calculation has to leave the right sums behind just as a corrected one does.
 */
#include <gtest/gtest.h>

#include "engine/factor_interval.h"
#include "form_fixture.h"

namespace velmora::testing {
namespace {

// What the pictures and the report are told of the calculations.
class LastCalculationTest : public FormTest {
  protected:
    // The choices go through the page's change handlers, as a user's would, because these also
    // mark an earlier calculation as out of date.
    void define(const char* condition) {
        DefinitionPage& d = form.definition;
        d.sessionchoiceChange(entry(d.sessionchoice, "plate"));
        d.conditchoiceChange(entry(d.conditchoice, condition));
        d.valuechoiceChange(entry(d.valuechoice, "N0"));
    }

    // The sums kept with the last calculation are those that its tables give.
    void expect_sums_of_the_tables() const {
        const ConditionSums expected = condition_log_sums(form.model);
        const ConditionSums& kept = form.last_calculation.sums;
        EXPECT_EQ(kept.sessions, expected.sessions);
        EXPECT_EQ(kept.condition_names, expected.condition_names);
        ASSERT_EQ(kept.groups.size(), expected.groups.size());
        for (size_t g = 0; g < kept.groups.size(); ++g) {
            EXPECT_EQ(kept.groups[g].session, expected.groups[g].session) << g;
            EXPECT_EQ(kept.groups[g].condition, expected.groups[g].condition) << g;
            EXPECT_EQ(kept.groups[g].count, expected.groups[g].count) << g;
            // Compared without a tolerance: the kept sums must equal a fresh pass exactly, not
            // just nearly.
            EXPECT_EQ(kept.groups[g].log_sum, expected.groups[g].log_sum) << g;
        }
    }
};

TEST_F(LastCalculationTest, FollowsCalculationsDefinitionsAndNewTables) {
    // Both plates measure liver, which ties them together. The 0 for lung has no logarithm, so it
    // is left out with a message and the correction still succeeds.
    load({{"plate", "tissue", "N0"},
          {"1", "liver", "10"},
          {"1", "lung", "0"},
          {"2", "liver", "20"}});
    EXPECT_EQ(form.last_calculation.number, 0);
    EXPECT_FALSE(page_visible(page_pictures));
    define("tissue");
    form.calcbutClick();
    // A reference, so the later checks see the form's record as it changes.
    const LastCalculation& last = form.last_calculation;
    EXPECT_EQ(last.number, 1);
    EXPECT_TRUE(last.corrected);
    EXPECT_TRUE(last.current);
    ASSERT_EQ(last.messages.size(), 1u);
    EXPECT_EQ(last.messages[0].first, "VALUE ZERO IGNORED");
    EXPECT_TRUE(page_visible(page_pictures));
    expect_sums_of_the_tables();

    // A new definition makes it old; calculating again makes a new one.
    define("all one condition");
    EXPECT_FALSE(last.current);
    EXPECT_EQ(last.number, 1);
    form.calcbutClick();
    EXPECT_EQ(last.number, 2);
    EXPECT_TRUE(last.current);

    // A new data table forgets it.
    load({{"plate", "N0"}, {"1", "5"}});
    EXPECT_EQ(last.number, 0);
    EXPECT_TRUE(last.messages.empty());
}

TEST_F(LastCalculationTest, AFailedSubstitutionIsDrawnWithoutFactors) {
    // Plates 1 and 2 share condition a, plates 3 and 4 share b, and nothing links the two pairs,
    // so the factors cannot be found across all four.
    load({{"plate", "tissue", "N0"},
          {"1", "a", "10"},
          {"2", "a", "20"},
          {"3", "b", "10"},
          {"4", "b", "30"}});
    define("tissue");
    form.calcbutClick();
    EXPECT_EQ(form.last_calculation.number, 1);
    EXPECT_FALSE(form.last_calculation.corrected);
    ASSERT_EQ(form.last_calculation.messages.size(), 1u);
    EXPECT_EQ(form.last_calculation.messages[0].first, "substitution failed");
    EXPECT_TRUE(page_visible(page_pictures));
    expect_sums_of_the_tables();
}

}  // namespace
}  // namespace velmora::testing
