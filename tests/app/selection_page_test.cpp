/*
 * Drives the selection page through the window's form: a table is loaded, then a variable, an
 * operator and a value are chosen by list position, and a button turns them into a criterion.
 * Choosing the variable fills the value list, so it has to come before the value. The tests
 * compare what the page shows with what the model holds, since the two have to agree after each
 * add, removal or clear. Columns are numbered so that the first loaded header is column 2, and a
 * selcolumn of 0 means that no variable is chosen.
 */
#include <gtest/gtest.h>

#include "form_fixture.h"

namespace velmora::testing {
namespace {

// Columns: 2 plate, 3 group, 4 dose (decimal points), 5 Cq.
const std::vector<std::vector<std::string>> kTable = {
    {"plate", "group", "dose", "Cq"},
    {"3", "A", "0.5", "10"},
    {"1", "a", "1", "20"},
    {"3", "B", "2", "30"},
    {"2", "A", "1", "40"},
    {"1", "b", "3", "-999"},
};

struct ValueListCase {
    const char* header;
    std::vector<std::string> values;
};

class ValueList : public FormTest, public ::testing::WithParamInterface<ValueListCase> {};

// The group column reads A, a, B, A, b. Ignoring case, "a" repeats "A" and "b" repeats "B", and
// the spelling met first stays, which leaves A and B. The plate column 3, 1, 3, 2, 1 gives 1, 2,
// 3.
TEST_P(ValueList, DistinctTextsSortedIgnoringCaseFirstMetWins) {
    load(kTable);
    // Set to 0 first, so the 9 expected at the end can only come from the handler.
    form.helptopic = 0;
    form.selection.selvariableChange(entry(form.selection.selvariable, GetParam().header));
    EXPECT_EQ(form.selection.selvalue.items(), GetParam().values);
    EXPECT_EQ(form.selection.selvalue.item_index(), -1);
    EXPECT_EQ(form.selection.selvalue.text(), "");
    EXPECT_EQ(form.helptopic, 9);
}

INSTANTIATE_TEST_SUITE_P(Columns, ValueList,
                         ::testing::Values(ValueListCase{"group", {"A", "B"}},
                                           ValueListCase{"plate", {"1", "2", "3"}}));

TEST_F(FormTest, ValueListMixesCaseInAlphabeticalOrder) {
    // "beta" is met before "Beta" and "Alpha" before "ALPHA", so the list keeps one lower-case and
    // one capitalised spelling, sorted together.
    load({{"name"}, {"beta"}, {"Alpha"}, {"gamma"}, {"ALPHA"}, {"Beta"}, {"delta"}});
    form.selection.selvariableChange(0);
    EXPECT_EQ(form.selection.selvalue.items(),
              (std::vector<std::string>{"Alpha", "beta", "delta", "gamma"}));
}

TEST_F(FormTest, SelectionVariableWithPointsAsksAndNoWithdraws) {
    load(kTable);
    // A harmless variable is chosen first, so that the No below has a column and a value list to
    // clear. It does not fall back to group.
    form.selection.selvariableChange(entry(form.selection.selvariable, "group"));
    ui.answers = {false};
    form.selection.selvariableChange(entry(form.selection.selvariable, "dose"));
    EXPECT_EQ(texts("question").size(), 1u);
    EXPECT_EQ(form.selection.selcolumn, 0);
    EXPECT_EQ(form.selection.selvariable.item_index(), -1);
    EXPECT_TRUE(form.selection.selvalue.items().empty());
    EXPECT_EQ(form.helptopic, 9);

    // The same choice answered with Yes goes through: dose is column 4 and its values are listed.
    ui.answers = {true};
    form.selection.selvariableChange(entry(form.selection.selvariable, "dose"));
    EXPECT_EQ(form.selection.selcolumn, 4);
    EXPECT_EQ(form.selection.selvalue.items(), (std::vector<std::string>{"0.5", "1", "2", "3"}));
}

TEST_F(FormTest, SelectionVariableOfAnEmptyTableAsksNothing) {
    // A header without rows has no value with a decimal point, so there is nothing to ask about.
    // The column is still taken, with an empty value list.
    load({{"dose"}});
    form.selection.selvariableChange(0);
    EXPECT_TRUE(ui.events.empty());
    EXPECT_EQ(form.selection.selcolumn, 2);
    EXPECT_TRUE(form.selection.selvalue.items().empty());
}

struct AddCase {
    bool variable, op, value;
    const char* warning;  // nullptr: the criterion is added
};

class AddCriterion : public FormTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddCriterion, ChecksVariableOperatorAndValueInOrder) {
    load(kTable);
    SelectionPage& s = form.selection;
    // A step that is left out leaves its choice empty. The value list is filled by the variable,
    // so a case that sets value has to set variable too.
    if (GetParam().variable) s.selvariableChange(entry(s.selvariable, "plate"));
    if (GetParam().op) s.choose_operator(1);
    if (GetParam().value) s.choose_selvalue(entry(s.selvalue, "3"));
    // Drops events from the choices above, so that what is counted below comes from addButClick
    // alone.
    ui.events.clear();
    s.addButClick();
    if (GetParam().warning != nullptr) {
        ASSERT_EQ(ui.events.size(), 1u);
        EXPECT_EQ(ui.events[0].title, "error");
        EXPECT_EQ(ui.events[0].text, GetParam().warning);
        EXPECT_EQ(ui.events[0].helptopic, 9);
        EXPECT_TRUE(form.model.selection_criteria.empty());
        EXPECT_TRUE(s.selstrings.lines().empty());
    } else {
        EXPECT_TRUE(ui.events.empty());
        ASSERT_EQ(form.model.selection_criteria.size(), 1u);
        EXPECT_EQ(form.model.selection_criteria[0].column, 2);
        EXPECT_EQ(form.model.selection_criteria[0].op, CriterionOp::not_equal);
        EXPECT_EQ(form.model.selection_criteria[0].value, "3");
        EXPECT_EQ(form.model.selection_criteria[0].origin, CriterionOrigin::user);
        // The line is built from header, operator and value, then three blanks and the origin in
        // brackets. Operator position 1 is "<>", and position 0 is "=".
        EXPECT_EQ(s.selstrings.lines(), std::vector<std::string>{"plate<>3   (user)"});
    }
}

// The first row lacks all three choices and still expects only the warning about the variable: the
// checks stop at the first one that fails.
INSTANTIATE_TEST_SUITE_P(Choices, AddCriterion,
                         ::testing::Values(AddCase{false, false, false, "no variable selected"},
                                           AddCase{false, true, false, "no variable selected"},
                                           AddCase{true, false, true, "no operator selected"},
                                           AddCase{true, true, false, "no value selected"},
                                           AddCase{true, true, true, nullptr}));

TEST_F(FormTest, SameCriterionTwiceAndRemovalKeepListAndCriteriaInStep) {
    load(kTable);
    SelectionPage& s = form.selection;
    s.selvariableChange(entry(s.selvariable, "group"));
    s.choose_operator(0);
    s.choose_selvalue(entry(s.selvalue, "A"));
    s.addButClick();
    // A second click without choosing again adds the same criterion once more, so the choices
    // outlive an add and duplicates are kept.
    s.addButClick();
    s.selvariableChange(entry(s.selvariable, "plate"));
    s.choose_operator(1);
    s.choose_selvalue(entry(s.selvalue, "2"));
    s.addButClick();
    EXPECT_EQ(
        s.selstrings.lines(),
        (std::vector<std::string>{"group=A   (user)", "group=A   (user)", "plate<>2   (user)"}));
    // Nothing selected: nothing removed.
    s.removebutClick();
    EXPECT_EQ(form.model.selection_criteria.size(), 3u);

    // Positions count from 0, so this removes the second "group=A". The criterion for plate moves
    // up from position 2 to 1, in the list and in the model alike.
    s.select_criterion(1);
    s.removebutClick();
    EXPECT_EQ(s.selstrings.lines(),
              (std::vector<std::string>{"group=A   (user)", "plate<>2   (user)"}));
    ASSERT_EQ(form.model.selection_criteria.size(), 2u);
    EXPECT_EQ(form.model.selection_criteria[1].value, "2");
    // The selection has to go with the removed line, or another click would remove the line that
    // moved into its place.
    EXPECT_TRUE(s.selstrings.selected_indices().empty());

    // Clearing resets the half-made choice as well as the criteria: variable, operator, value,
    // value list and column.
    s.clearButClick();
    EXPECT_TRUE(s.selstrings.lines().empty());
    EXPECT_TRUE(form.model.selection_criteria.empty());
    EXPECT_EQ(s.selvariable.item_index(), -1);
    EXPECT_EQ(s.operator_.item_index(), -1);
    EXPECT_EQ(s.selvalue.item_index(), -1);
    EXPECT_TRUE(s.selvalue.items().empty());
    EXPECT_EQ(s.selcolumn, 0);
}

TEST_F(FormTest, ApplyToFollowsTheRadioGroup) {
    load(kTable);
    EXPECT_EQ(form.selection.applytoall.items,
              (std::vector<std::string>{"ALL valid cases", "included cases ONLY"}));
    EXPECT_EQ(form.selection.applytoall_index(), 0);
    form.selection.choose_applytoall(1);
    EXPECT_EQ(form.model.applytoall, ApplyTo::included_cases_only);
    EXPECT_EQ(form.selection.applytoall_index(), 1);
    // The group has two items, so 5 is out of range. It is ignored, and the choice made before it
    // stays.
    form.selection.choose_applytoall(5);
    EXPECT_EQ(form.model.applytoall, ApplyTo::included_cases_only);
    form.selection.choose_applytoall(0);
    EXPECT_EQ(form.model.applytoall, ApplyTo::all_valid_cases);
    EXPECT_EQ(form.selection.applytoall_index(), 0);
}

}  // namespace
}  // namespace velmora::testing
