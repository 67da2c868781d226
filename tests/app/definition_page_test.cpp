/*
 * Drives the variable definition page through its change handlers and checks what a choice leaves
 * behind in the drop-downs, the model and the recorded messages. Each test loads the same small
 * table and passes entry indices to the handlers; questions are answered from a list filled
 * beforehand. Column 0 means no choice, and the variables start at 2, so a header's column is its
 * position in the table plus 2. A refused session or value falls back to nothing, a refused
 * condition to the one chosen last.
 */
#include <gtest/gtest.h>

#include "form_fixture.h"

namespace velmora::testing {
namespace {

// Compared as a whole string, so the space before the question mark has to match as well.
const char* const kQuestion =
    "Values contain (decimal) points. Do you still want to use this variable ?";

// Columns: 2 plate, 3 run (has a decimal point), 4 tissue, 5 time, 6 dose (decimal
// point), 7 Cq (numeric), 8 call (not numeric).
const std::vector<std::vector<std::string>> kTable = {
    {"plate", "run", "tissue", "time", "dose", "Cq", "call"},
    {"p1", "1.0", "liver", "24h", "0.5", "1.5E-7", "n.d."},
    {"p1", "2", "heart", "48h", "1", "-3,2", "ok"},
    {"p2", "2", "liver", "24h", "2", "-999", "ok"},
};

struct DiscreteCase {
    const char* header;
    // Replies queued for the question; empty for a column without decimal points, where no
    // question is expected.
    std::vector<bool> answers;
    int column;  // session column afterwards
    bool asked;  // the decimal-point question came
};

class SessionChoice : public FormTest, public ::testing::WithParamInterface<DiscreteCase> {};

TEST_P(SessionChoice, DecimalPointsAskAndNoWithdrawsTheChoice) {
    load(kTable);
    const DiscreteCase& c = GetParam();
    ui.answers.assign(c.answers.begin(), c.answers.end());
    // Set to a value other than 7, so that the check below proves the handler changed it.
    form.helptopic = 0;
    form.definition.sessionchoiceChange(entry(form.definition.sessionchoice, c.header));
    EXPECT_EQ(form.model.sessioncolumn, c.column);
    // The list starts with the first variable, hence the offset: "plate" is column 2 and index 0,
    // "run" is column 3 and index 1. A withdrawn choice gives column 0 and index -1.
    EXPECT_EQ(form.definition.sessionchoice.item_index(), c.column > 0 ? c.column - 2 : -1);
    EXPECT_EQ(form.definition.sessionchoice.text(), c.column > 0 ? c.header : "");
    EXPECT_EQ(texts("question"),
              c.asked ? std::vector<std::string>{kQuestion} : std::vector<std::string>{});
    EXPECT_EQ(form.helptopic, 7);
    // Holds for the refused case too: withdrawing a session choice also calls for a new split.
    EXPECT_TRUE(form.model.splitneeded);
}

INSTANTIATE_TEST_SUITE_P(Columns, SessionChoice,
                         ::testing::Values(DiscreteCase{"plate", {}, 2, false},
                                           DiscreteCase{"run", {true}, 3, true},
                                           DiscreteCase{"run", {false}, 0, true}));

TEST_F(FormTest, RejectedSessionChoiceDisablesCalculate) {
    load(kTable);
    // Value and session together are enough to enable the button; no condition has been chosen at
    // this point.
    form.definition.valuechoiceChange(entry(form.definition.valuechoice, "Cq"));
    form.definition.sessionchoiceChange(entry(form.definition.sessionchoice, "plate"));
    EXPECT_TRUE(form.definition.choose_calc_button.enabled);
    // Refusing "run" does not bring "plate" back. The session column drops to 0, and the button
    // goes off with it although the value column is still set.
    ui.answers = {false};
    form.definition.sessionchoiceChange(entry(form.definition.sessionchoice, "run"));
    EXPECT_EQ(form.model.sessioncolumn, 0);
    EXPECT_FALSE(form.definition.choose_calc_button.enabled);
}

struct ValueCase {
    const char* header;
    int column;
    bool warned;
};

class ValueChoice : public FormTest, public ::testing::WithParamInterface<ValueCase> {};

// The whole column decides: "Cq" passes with "1.5E-7", "-3,2" and "-999", so exponents, a decimal
// comma and a minus sign are accepted, while the single "n.d." makes "call" non-numeric. "dose"
// has decimal points but raises no question here, unlike in the session and condition lists.
TEST_P(ValueChoice, NonNumericColumnsAreRefused) {
    load(kTable);
    form.definition.valuechoiceChange(entry(form.definition.valuechoice, GetParam().header));
    EXPECT_EQ(form.model.valuecolumn, GetParam().column);
    EXPECT_EQ(form.definition.valuechoice.item_index(),
              GetParam().column > 0 ? GetParam().column - 2 : -1);
    if (GetParam().warned) {
        // Asserted rather than expected, because the lines below index the first event and must
        // not run on an empty list.
        ASSERT_EQ(ui.events.size(), 1u);
        EXPECT_EQ(ui.events[0].what, "warning");
        EXPECT_EQ(ui.events[0].title, "illegal character found");
        EXPECT_EQ(ui.events[0].text, "value variable must be numeric");
        EXPECT_EQ(ui.events[0].helptopic, 7);
    } else {
        EXPECT_TRUE(ui.events.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Columns, ValueChoice,
                         ::testing::Values(ValueCase{"Cq", 7, false}, ValueCase{"dose", 6, false},
                                           ValueCase{"call", 0, true},
                                           ValueCase{"tissue", 0, true}));

TEST_F(FormTest, ConditionsAccumulateAndCombine) {
    load(kTable);
    DefinitionPage& d = form.definition;
    d.conditchoiceChange(entry(d.conditchoice, "tissue"));
    EXPECT_EQ(form.model.conditioncolumn, 4);
    EXPECT_EQ(d.conditionsListBox.lines(), std::vector<std::string>{"tissue"});
    EXPECT_EQ(d.conditionLabel.caption, "condition:");
    EXPECT_EQ(form.helptopic, 7);
    // One condition is not a combination yet; the flag, the plural label and help topic 8 come
    // with the second one.
    EXPECT_FALSE(form.model.combinedcondition);
    EXPECT_TRUE(form.model.rebuildcombined);

    d.conditchoiceChange(entry(d.conditchoice, "time"));
    // The column follows the condition chosen last, while the list box keeps them all in the order
    // of choice.
    EXPECT_EQ(form.model.conditioncolumn, 5);
    EXPECT_EQ(d.conditionsListBox.lines(), (std::vector<std::string>{"tissue", "time"}));
    EXPECT_EQ(d.conditionLabel.caption, "combined condition:");
    EXPECT_EQ(form.helptopic, 8);
    EXPECT_TRUE(form.model.combinedcondition);

    EXPECT_TRUE(d.removeconditionButton.visible);
}

TEST_F(FormTest, AConditionChosenAgainIsRefused) {
    load(kTable);
    DefinitionPage& d = form.definition;
    d.conditchoiceChange(entry(d.conditchoice, "time"));
    d.conditchoiceChange(entry(d.conditchoice, "tissue"));
    // Drops whatever the two accepted choices recorded, so that the count below covers the refusal
    // alone.
    ui.events.clear();
    // The first of the two again: refused, the drop-down shows the last chosen one.
    d.conditchoiceChange(entry(d.conditchoice, "time"));
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].what, "warning");
    EXPECT_EQ(ui.events[0].text,
              "The column \"time\" is already a chosen condition. A column can be chosen once.");
    EXPECT_EQ(form.model.chosen_conditions, (std::vector<std::string>{"time", "tissue"}));
    EXPECT_EQ(d.conditionsListBox.lines(), (std::vector<std::string>{"time", "tissue"}));
    EXPECT_EQ(d.conditchoice.text(), "tissue");
    EXPECT_EQ(form.model.conditioncolumn, 4);
}

TEST_F(FormTest, AllOneConditionWhileConditionsAreChosenWarnsAndKeepsThem) {
    load(kTable);
    DefinitionPage& d = form.definition;
    d.conditchoiceChange(entry(d.conditchoice, "time"));
    d.conditchoiceChange(entry(d.conditchoice, "tissue"));
    // A marker value: this refusal must leave the help topic alone, where an accepted condition
    // would set 7 or 8.
    form.helptopic = 1;
    ui.events.clear();
    // Index 0 is the "all one condition" entry that stands in front of the variables in this list.
    d.conditchoiceChange(0);
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].title, "error");
    EXPECT_EQ(ui.events[0].text, "you have already choosen a condition");
    EXPECT_EQ(ui.events[0].helptopic, -1);
    // The drop-down returns to the last chosen condition instead of staying on the entry just
    // picked.
    EXPECT_EQ(d.conditchoice.text(), "tissue");
    EXPECT_EQ(form.model.conditioncolumn, 4);
    EXPECT_EQ(form.model.chosen_conditions, (std::vector<std::string>{"time", "tissue"}));
    EXPECT_TRUE(form.model.combinedcondition);
    EXPECT_EQ(form.helptopic, 1);
}

TEST_F(FormTest, AllOneConditionWithoutConditionsChangesNothing) {
    load(kTable);
    // With nothing chosen the entry is already in effect, so it passes without a warning.
    form.definition.conditchoiceChange(0);
    EXPECT_TRUE(ui.events.empty());
    EXPECT_EQ(form.model.conditioncolumn, 0);
    EXPECT_EQ(form.definition.conditchoice.text(), "all one condition");
    EXPECT_TRUE(form.model.chosen_conditions.empty());
}

struct RejectedConditionCase {
    std::vector<std::string> before;  // conditions chosen first
    const char* shown;                // drop-down text afterwards
    int column;
};

class RejectedCondition : public FormTest,
                          public ::testing::WithParamInterface<RejectedConditionCase> {};

// The fallback is the end of the chosen list, not the highest column: after "time" (5) and
// "tissue" (4), refusing "dose" shows "tissue" and column 4. With no earlier condition it is "all
// one condition" and column 0.
TEST_P(RejectedCondition, NoRestoresTheLastChosenCondition) {
    load(kTable);
    DefinitionPage& d = form.definition;
    for (const auto& header : GetParam().before)
        d.conditchoiceChange(entry(d.conditchoice, header));
    // Queued after the earlier choices, which have no decimal points and so need no answer.
    ui.answers = {false};
    d.conditchoiceChange(entry(d.conditchoice, "dose"));
    EXPECT_EQ(texts("question"), std::vector<std::string>{kQuestion});
    EXPECT_EQ(d.conditchoice.text(), GetParam().shown);
    EXPECT_EQ(form.model.conditioncolumn, GetParam().column);
    EXPECT_EQ(form.model.chosen_conditions, GetParam().before);
}

INSTANTIATE_TEST_SUITE_P(Lists, RejectedCondition,
                         ::testing::Values(RejectedConditionCase{{}, "all one condition", 0},
                                           RejectedConditionCase{{"tissue"}, "tissue", 4},
                                           RejectedConditionCase{{"time", "tissue"}, "tissue", 4}));

TEST_F(FormTest, AcceptedDecimalConditionIsAppended) {
    load(kTable);
    ui.answers = {true};
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "dose"));
    EXPECT_EQ(form.model.chosen_conditions, std::vector<std::string>{"dose"});
    EXPECT_EQ(form.model.conditioncolumn, 6);
}

struct RemoveCase {
    std::vector<std::string> chosen;
    // Zero-based positions in the list of chosen conditions, not table columns.
    std::vector<int> selected;
    std::vector<std::string> left;
    const char* shown;
    int column;
    const char* label;
};

class RemoveCondition : public FormTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveCondition, RemovesTheSelectedEntries) {
    load(kTable);
    DefinitionPage& d = form.definition;
    for (const auto& header : GetParam().chosen)
        d.conditchoiceChange(entry(d.conditchoice, header));
    // A combined condition was built once; removing must not leave the column on it.
    form.model.data_table.append_column("comb_cond");
    form.update_comboboxes(false);
    // Points at the column just appended, which is 9 after the variables in 2 to 8, so that the
    // handler has to move it back to a chosen condition.
    form.model.conditioncolumn = form.model.data_table.col_count() - 1;
    // Both flags are cleared first, so that finding them set afterwards shows the button handler
    // did it. This includes the case with an empty selection, where no condition goes away but the
    // column still returns from the combined one to "plate".
    form.model.splitneeded = false;
    form.model.rebuildcombined = false;
    form.helptopic = 1;
    d.select_conditions(GetParam().selected);
    d.removeconditionButtonClick();
    EXPECT_EQ(form.model.chosen_conditions, GetParam().left);
    EXPECT_EQ(d.conditionsListBox.lines(), GetParam().left);
    EXPECT_EQ(d.conditchoice.text(), GetParam().shown);
    EXPECT_EQ(form.model.conditioncolumn, GetParam().column);
    EXPECT_EQ(d.conditionLabel.caption, GetParam().label);
    // Going from three conditions to two keeps the combination; going from two to one or none ends
    // it.
    EXPECT_EQ(form.model.combinedcondition, GetParam().left.size() > 1);
    EXPECT_TRUE(form.model.splitneeded);
    EXPECT_TRUE(form.model.rebuildcombined);
    EXPECT_EQ(d.removeconditionButton.visible, !GetParam().left.empty());
    EXPECT_EQ(form.helptopic, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, RemoveCondition,
    ::testing::Values(RemoveCase{{"tissue", "time"}, {1}, {"tissue"}, "tissue", 4, "condition:"},
                      RemoveCase{{"tissue", "time"}, {0}, {"time"}, "time", 5, "condition:"},
                      RemoveCase{
                          {"tissue", "time"}, {0, 1}, {}, "all one condition", 0, "condition:"},
                      RemoveCase{{"tissue", "time", "plate"},
                                 {},
                                 {"tissue", "time", "plate"},
                                 "plate",
                                 2,
                                 "combined condition:"},
                      RemoveCase{{"tissue", "time", "plate"},
                                 {1},
                                 {"tissue", "plate"},
                                 "plate",
                                 2,
                                 "combined condition:"}));

TEST_F(FormTest, SelectedConditionStaysSelectedWhileOthersAreChosen) {
    load(kTable);
    DefinitionPage& d = form.definition;
    d.conditchoiceChange(entry(d.conditchoice, "tissue"));
    d.conditchoiceChange(entry(d.conditchoice, "time"));
    d.select_conditions({0});
    // A further condition, "all one condition" and a rejected variable all leave the
    // selection of the chosen conditions as it was.
    d.conditchoiceChange(entry(d.conditchoice, "plate"));
    d.conditchoiceChange(0);
    ui.answers = {false};
    d.conditchoiceChange(entry(d.conditchoice, "dose"));
    // The list has grown to three entries by now; "plate" was added unselected, and the mark on
    // "tissue" survived, so the button removes just that one.
    EXPECT_EQ(d.conditionsListBox.selected(), (std::vector<bool>{true, false, false}));
    d.removeconditionButtonClick();
    EXPECT_EQ(form.model.chosen_conditions, (std::vector<std::string>{"time", "plate"}));
}

TEST_F(FormTest, MissingValueBoxRefusesATextThatIsNoNumberWhenLeft) {
    load(kTable);
    DefinitionPage& d = form.definition;
    struct Step {
        const char* typed;
        const char* kept;     // the box's text after leaving it
        const char* warning;  // nullptr: none
    };
    // The steps share one form, so their order matters: the "1E-9" accepted in the second step is
    // what both refused texts fall back to.
    const Step steps[] = {
        {" -1 ", " -1 ", nullptr},
        {"1E-9", "1E-9", nullptr},
        {"n.a.", "1E-9",
         "The box \"missing values:\" needs a number; \"n.a.\" is none. It holds \"1E-9\" "
         "again."},
        {"", "1E-9",
         "The box \"missing values:\" needs a number; \"\" is none. It holds \"1E-9\" again."},
    };
    for (const Step& step : steps) {
        ui.events.clear();
        d.edit_misval(step.typed);
        d.misvalExit();
        EXPECT_EQ(d.missing_code.text, step.kept) << step.typed;
        // The model has to agree with the box after a refusal too, otherwise the rejected text
        // would remain as the missing value code.
        EXPECT_EQ(form.model.missing_code, step.kept) << step.typed;
        if (step.warning) {
            ASSERT_EQ(ui.events.size(), 1u) << step.typed;
            EXPECT_EQ(ui.events[0].what, "warning");
            EXPECT_EQ(ui.events[0].text, step.warning);
        } else {
            EXPECT_TRUE(ui.events.empty()) << step.typed;
        }
    }
}

TEST_F(FormTest, MissingValueBoxFeedsTheModel) {
    load(kTable);
    EXPECT_EQ(form.definition.missing_code.text, "-999");
    // There is no misvalExit here: typing alone already reaches the model, before the box is left.
    form.definition.edit_misval(" -1 ");
    EXPECT_EQ(form.model.missing_code, " -1 ");
}

class EntryOutsideTheList : public FormTest, public ::testing::WithParamInterface<int> {};

// An index that names no entry (typed text, a stale list) chooses no column: never the
// "included" column in front of the variables.
TEST_P(EntryOutsideTheList, ChoosesNoColumn) {
    load(kTable);
    form.definition.sessionchoiceChange(GetParam());
    form.definition.valuechoiceChange(GetParam());
    form.definition.conditchoiceChange(GetParam());
    // The selection page is held to the same rule, so its column stays 0 and its list of values
    // stays empty.
    form.selection.selvariableChange(GetParam());
    EXPECT_EQ(form.model.sessioncolumn, 0);
    EXPECT_EQ(form.model.valuecolumn, 0);
    EXPECT_EQ(form.model.conditioncolumn, 0);
    EXPECT_EQ(form.selection.selcolumn, 0);
    EXPECT_TRUE(form.model.chosen_conditions.empty());
    EXPECT_EQ(form.definition.sessionchoice.text(), "");
    EXPECT_EQ(form.definition.conditchoice.text(), "all one condition");
    EXPECT_TRUE(form.selection.selvalue.items().empty());
    // Such an index is ignored silently, unlike a refused column, which brings a warning or a
    // question.
    EXPECT_TRUE(ui.events.empty());
    EXPECT_FALSE(form.definition.choose_calc_button.enabled);
}

// Seven variables behind "all one condition" give the condition list indices 0 to 7, so 8 is the
// first one past its end; -1 is what a drop-down reports when its text matches no entry.
INSTANTIATE_TEST_SUITE_P(Indices, EntryOutsideTheList, ::testing::Values(-1, 8, 100));

}  // namespace
}  // namespace velmora::testing
