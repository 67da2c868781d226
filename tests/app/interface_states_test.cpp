/*
 * Drives the main window through its interface states and checks what each leaves behind in the
 * drop-downs, tables, pages, buttons and help topic. Tests usually load a small table, make
 * choices through the same handlers the window uses, then call updateinterface with a state and,
 * for a finished calculation, a CalcOutcome. Loading comes first because it fills the drop-downs
 * in which entry() looks up headers, and because it resets earlier choices. The last tests cover
 * run(), which wraps a handler, shows its errors and passes the change mask to the listener.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/number_text.h"
#include "form_fixture.h"

namespace velmora::testing {
namespace {

// The first row holds the headers. load() puts "case" and "included" in front, so plate, tissue,
// time and Cq become columns 2 to 5, while the drop-downs list them from entry 0.
const std::vector<std::vector<std::string>> kPlates = {
    {"plate", "tissue", "time", "Cq"}, {"p1", "liver", "24h", "10"}, {"p1", "heart", "24h", "20"},
    {"p2", "liver", "24h", "20"},      {"p2", "heart", "24h", "40"},
};

// The arguments go to FormCreate as they stand.
struct ArgumentCase {
    std::vector<std::string> args;
    bool export_shown;
};

// Does not build on FormTest, because that fixture has already called FormCreate without arguments
// before a test body starts.
class CommandLine : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(CommandLine, OnlyXInEitherCaseShowsExportOptionsAndShowAllTabs) {
    ScriptedUserInterface ui;
    Tmainform form(ui);
    // Must be set before FormCreate, which uses the date for the sheet name.
    form.short_date = [] { return std::string("1/2/26"); };
    form.FormCreate(GetParam().args);
    EXPECT_EQ(form.pages.PageControl_data.pages[page_export].visible, GetParam().export_shown);
    EXPECT_EQ(form.selection.showalltabsButton.visible, GetParam().export_shown);
}

// The whole argument has to be the single letter, so "xx" and "-x" do not count. Its position does
// not matter: {"y", "X"} shows the export page through its second argument.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine,
                         ::testing::Values(ArgumentCase{{}, false}, ArgumentCase{{"x"}, true},
                                           ArgumentCase{{"X"}, true}, ArgumentCase{{"xx"}, false},
                                           ArgumentCase{{"-x"}, false},
                                           ArgumentCase{{"y", "X"}, true},
                                           ArgumentCase{{"export"}, false}));

// Looks at the form just as the fixture's constructor leaves it, before any data are loaded.
TEST_F(FormTest, StartHidesOutputAndLeavesAnEmptyTable) {
    const MainMenu& menu = form.menu;
    EXPECT_TRUE(menu.ReaddatafromExcel1.visible);
    EXPECT_TRUE(menu.ReadRDMLData1.visible);
    // Pointers avoid copying the items, and the caption in the failure message tells which of the
    // six was visible.
    for (const MenuItemState* item :
         {&menu.AdddatafromExcel1, &menu.AddDataFromRDML1, &menu.SavetoRDML111, &menu.SavetoRDML121,
          &menu.SavetoExcel1, &menu.PrepareforRDMLOutput1}) {
        EXPECT_FALSE(item->visible) << item->caption;
    }
    EXPECT_FALSE(form.rdml_page.CreateRDMLFileButton.visible);
    // Indexed by data page; the one true entry, at index 1, is page_values.
    const std::vector<bool> visible = {false, true, false, false, false, false, false};
    for (int page = 0; page < 7; ++page) EXPECT_EQ(page_visible(page), visible[page]) << page;
    EXPECT_EQ(form.pages.PageControl_data.active, page_values);
    EXPECT_EQ(form.pages.upper_pages.active, page_definition);
    EXPECT_FALSE(form.pages.inputgrid_view.visible);
    EXPECT_FALSE(form.definition.choose_calc_button.enabled);
    EXPECT_FALSE(form.definition.removeconditionButton.visible);
    // The name is "FC_" followed by the text of short_date, which the fixture fixes to keep the
    // result independent of the day of the run.
    EXPECT_EQ(form.export_page.sheetnameEdit.text, "FC_21.12.2026");
    // State 1 comes after the topic is reset, and sets its own topic.
    EXPECT_EQ(form.helptopic, 4);
    EXPECT_EQ(form.model.data_table.header(0), "case");
    EXPECT_EQ(form.model.data_table.header(1), "included");
    EXPECT_TRUE(form.firstexcelread);
    EXPECT_TRUE(form.firstrdmlread);
    EXPECT_EQ(form.runcounter, 0);
}

// Leaves short_date unset, so the form has to supply a date itself. Its text depends on the day
// and format, hence just the prefix and the presence of something after it are checked.
TEST(FormCreate, RunsTheVersionCheckOnceAndDefaultsTheDate) {
    ScriptedUserInterface ui;
    Tmainform form(ui);
    int checks = 0;
    // Has to be in place before FormCreate, since the check runs during that call.
    form.CheckVersion = [&] { ++checks; };
    form.FormCreate({});
    EXPECT_EQ(checks, 1);
    const std::string& name = form.export_page.sheetnameEdit.text;
    // Stops the test if nothing follows the prefix.
    ASSERT_GT(name.size(), 3u);
    EXPECT_EQ(name.substr(0, 3), "FC_");
}

// First moves the form away from its starting state in many places, then checks that the empty
// state brings it back.
TEST_F(FormTest, StateOneClearsTablesAndResetsApplyTo) {
    load(kPlates);
    form.definition.sessionchoiceChange(entry(form.definition.sessionchoice, "plate"));
    form.definition.valuechoiceChange(entry(form.definition.valuechoice, "Cq"));
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "tissue"));
    // These two preconditions make the later checks meaningful: a button that had been off all
    // along would also pass a test for being off.
    ASSERT_TRUE(form.definition.choose_calc_button.enabled);
    ASSERT_TRUE(form.definition.removeconditionButton.visible);
    form.selection.choose_applytoall(1);
    form.model.history_table.set_cell(0, 1, "1");
    // Shows two pages and moves the active ones, so that hiding them and returning to page_values
    // and page_definition can be observed.
    form.pages.PageControl_data.set_visible(page_sessions, true);
    form.pages.PageControl_data.set_visible(page_ratios, true);
    form.pages.PageControl_data.active = page_ratios;
    form.pages.upper_pages.active = page_selection;
    form.export_page.export_pages.active = 2;
    // One handler adds 1 and the other 10, so a sum of 11 stands for one call of both, and 1 or 10
    // tells which one was left out.
    int resets = 0;
    form.export_page.resetcritsButtonClick = [&] { resets += 1; };
    form.export_page.resetexportvarsbuttonClick = [&] { resets += 10; };

    form.updateinterface(InterfaceState::empty);

    EXPECT_EQ(resets, 11);
    EXPECT_FALSE(form.definition.removeconditionButton.visible);
    EXPECT_EQ(form.model.applytoall, ApplyTo::all_valid_cases);
    EXPECT_FALSE(form.pages.inputgrid_view.visible);
    EXPECT_FALSE(page_visible(page_sessions));
    EXPECT_FALSE(page_visible(page_ratios));
    EXPECT_EQ(form.pages.PageControl_data.active, page_values);
    EXPECT_EQ(form.pages.upper_pages.active, page_definition);
    EXPECT_EQ(form.export_page.export_pages.active, 0);
    EXPECT_EQ(form.model.data_table.header(0), "case");
    EXPECT_EQ(form.model.data_table.header(1), "included");
    // Columns 0 and 1 keep their fixed headers; the variables start at column 2 and must have lost
    // theirs.
    for (int c = 2; c < form.model.data_table.col_count(); ++c) {
        EXPECT_EQ(form.model.data_table.header(c), "") << c;
    }
    EXPECT_EQ(form.model.history_table.cell(0, 1), "");
    EXPECT_EQ(form.model.history_table.header(0), "correction");
    EXPECT_EQ(form.model.factor_table.col_count(), 2);
    EXPECT_EQ(form.model.factor_table.row_count(), 3);
    EXPECT_FALSE(form.model.rebuildcombined);
    EXPECT_FALSE(form.definition.choose_calc_button.enabled);
    EXPECT_EQ(form.helptopic, 4);
}

// Leaves two conditions, a selection criterion and an export number behind, then loads a table
// with other headers. Choices from the first table would point to the wrong columns in the second.
TEST_F(FormTest, StateTwoResetsEveryChoice) {
    load(kPlates);
    form.definition.sessionchoiceChange(entry(form.definition.sessionchoice, "plate"));
    form.definition.valuechoiceChange(entry(form.definition.valuechoice, "Cq"));
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "tissue"));
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "time"));
    // The order follows the user: the variable comes first, then operator and value, and
    // addButClick turns the three into one criterion. The assertion on selstrings below confirms
    // that there is something to clear.
    form.selection.selvariableChange(entry(form.selection.selvariable, "tissue"));
    form.selection.choose_operator(0);
    form.selection.choose_selvalue(0);
    form.selection.addButClick();
    form.export_page.nrtoexportEdit.text = "7";
    form.pages.upper_pages.active = page_selection;
    ASSERT_EQ(form.selection.selstrings.lines().size(), 1u);

    // New data with other headers.
    load({{"run", "gene", "N0"}, {"1", "a", "5"}});

    // All ten lists offer the same three variables, without "case" and "included", and have
    // nothing chosen.
    for (const ComboState* combo :
         {&form.definition.sessionchoice, &form.definition.valuechoice, &form.selection.selvariable,
          &form.export_page.exportvarCB, &form.rdml_page.AmpliconColCB,
          &form.rdml_page.IndivEffColCB, &form.rdml_page.MeanEffColCB, &form.rdml_page.TQuantColCB,
          &form.rdml_page.TQCorrColCB, &form.rdml_page.AnnotColsCB}) {
        EXPECT_EQ(combo->items(), (std::vector<std::string>{"run", "gene", "N0"}));
        EXPECT_EQ(combo->item_index(), -1);
        EXPECT_EQ(combo->text(), "");
    }
    // This list has an extra first entry that is also its default, so its variables sit one
    // position later than in the other lists.
    EXPECT_EQ(form.definition.conditchoice.items(),
              (std::vector<std::string>{"all one condition", "run", "gene", "N0"}));
    EXPECT_EQ(form.definition.conditchoice.text(), "all one condition");
    // Column 0 means that nothing is chosen. It cannot be mistaken for a variable, as it holds
    // "case" and variables start at column 2.
    EXPECT_EQ(form.model.sessioncolumn, 0);
    EXPECT_EQ(form.model.conditioncolumn, 0);
    EXPECT_EQ(form.model.valuecolumn, 0);
    EXPECT_TRUE(form.model.chosen_conditions.empty());
    EXPECT_TRUE(form.definition.conditionsListBox.lines().empty());
    EXPECT_FALSE(form.model.combinedcondition);
    EXPECT_EQ(form.definition.conditionLabel.caption, "condition:");
    EXPECT_TRUE(form.model.selection_criteria.empty());
    EXPECT_TRUE(form.selection.selstrings.lines().empty());
    EXPECT_EQ(form.selection.operator_.item_index(), -1);
    EXPECT_TRUE(form.selection.selvalue.items().empty());
    EXPECT_EQ(form.selection.selvalue.text(), "");
    EXPECT_TRUE(form.model.splitneeded);
    EXPECT_TRUE(form.pages.inputgrid_view.visible);
    EXPECT_EQ(form.pages.upper_pages.active, page_definition);
    EXPECT_EQ(form.pages.PageControl_data.active, page_values);
    EXPECT_FALSE(form.definition.removeconditionButton.visible);
    EXPECT_EQ(form.export_page.nrtoexportEdit.text, "0");
}

// A header must occur in kPlates, or entry() reports a failure.
struct StateThreeCase {
    const char* session;  // header chosen, or "" for none
    const char* value;
    bool calculate_enabled;
};

class StateThree : public FormTest, public ::testing::WithParamInterface<StateThreeCase> {};

TEST_P(StateThree, CalculateNeedsSessionAndValue) {
    load(kPlates);
    const StateThreeCase& c = GetParam();
    // Tests the first character, so "" skips the choice; entry() would otherwise fail to find an
    // empty header.
    if (*c.session)
        form.definition.sessionchoiceChange(entry(form.definition.sessionchoice, c.session));
    if (*c.value) form.definition.valuechoiceChange(entry(form.definition.valuechoice, c.value));
    // Cleared after the choices and just before the update, so that a true value afterwards can
    // come from the update alone.
    form.model.splitneeded = false;
    form.updateinterface(InterfaceState::definition_changed);
    EXPECT_EQ(form.definition.choose_calc_button.enabled, c.calculate_enabled);
    EXPECT_TRUE(form.model.splitneeded);
}

// The last row enables the calculation although no condition is chosen: session and value are
// enough.
INSTANTIATE_TEST_SUITE_P(Choices, StateThree,
                         ::testing::Values(StateThreeCase{"", "", false},
                                           StateThreeCase{"plate", "", false},
                                           StateThreeCase{"", "Cq", false},
                                           StateThreeCase{"plate", "Cq", true}));

// The first update proves that the button stays hidden without conditions. Afterwards the change
// handler alone must show it, as no further update is called here.
TEST_F(FormTest, StateThreeShowsRemoveConditionWhileConditionsAreChosen) {
    load(kPlates);
    form.updateinterface(InterfaceState::definition_changed);
    EXPECT_FALSE(form.definition.removeconditionButton.visible);
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "tissue"));
    EXPECT_TRUE(form.definition.removeconditionButton.visible);
}

// Pairs the warnings of a successful calculation with the data page that must be in front
// afterwards.
struct StateFourCase {
    std::vector<CalcWarning> warnings;
    int active_before;
    int active_after;
    bool sessions_visible;
};

class StateFour : public FormTest, public ::testing::WithParamInterface<StateFourCase> {};

TEST_P(StateFour, KindChoosesTheDataPage) {
    load(kPlates);
    PageControlState& data = form.pages.PageControl_data;
    // The ratio page is shown beforehand so that the check below proves that the corrected state
    // hides it.
    data.set_visible(page_ratios, true);
    data.set_visible(page_factors, true);
    data.activate(GetParam().active_before);
    form.pages.upper_pages.active = page_selection;
    // Filled by hand in place of a calculation; updateinterface learns about the warnings through
    // it.
    CalcOutcome outcome;
    outcome.state = CalcState::corrected;
    outcome.warnings = GetParam().warnings;
    form.updateinterface(InterfaceState::corrected, outcome);
    EXPECT_EQ(data.active, GetParam().active_after);
    EXPECT_EQ(page_visible(page_sessions), GetParam().sessions_visible);
    EXPECT_FALSE(page_visible(page_ratios));
    EXPECT_EQ(form.pages.upper_pages.active, page_definition);
    EXPECT_EQ(form.helptopic, 12);
}

constexpr CalcWarning kZero = CalcWarning::zero_values_ignored;
constexpr CalcWarning kEmpty = CalcWarning::empty_sessions;

// Empty sessions take precedence over ignored zeros: the last row starts on page_values with both
// warnings and ends on page_sessions, which is also made visible. Zeros alone lead to page_values
// and leave the sessions page hidden.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StateFour,
    ::testing::Values(StateFourCase{{}, page_factors, page_factors, false},
                      StateFourCase{{kZero}, page_factors, page_values, false},
                      StateFourCase{{kEmpty}, page_factors, page_sessions, true},
                      StateFourCase{{kZero, kEmpty}, page_values, page_sessions, true}));

// Unlike loading, the corrected state refills the lists without dropping the choices. The column
// appended here plays the part of a calculation's output and must turn up as the last entry.
TEST_F(FormTest, StateFourWritesTheFactorLabelsAndKeepsChoices) {
    load(kPlates);
    form.definition.sessionchoiceChange(entry(form.definition.sessionchoice, "plate"));
    form.definition.valuechoiceChange(entry(form.definition.valuechoice, "Cq"));
    form.model.data_table.append_column("r_Cq");
    // Called without an outcome, which leaves the parameter at its default.
    form.updateinterface(InterfaceState::corrected);
    EXPECT_EQ(form.definition.sessionchoice.text(), "plate");
    EXPECT_EQ(form.definition.valuechoice.text(), "Cq");
    EXPECT_EQ(form.definition.conditchoice.text(), "all one condition");
    EXPECT_EQ(form.definition.valuechoice.items().back(), "r_Cq");
    EXPECT_EQ(form.selection.selvariable.items().back(), "r_Cq");
    // The labels are taken from the chosen session and value headers, so both choices have to be
    // made before the update.
    EXPECT_EQ(form.model.factor_table.cell(0, 0), "plate");
    EXPECT_EQ(form.model.factor_table.cell(1, 0), "Cq");
    EXPECT_EQ(form.model.factor_table.cell(0, 1), "method: ");
    EXPECT_EQ(form.model.factor_table.col_count(), 4);
}

// Tells for a kind of failure which pages appear and whether the data must be split again.
struct StateFiveCase {
    CalcFailure failure;
    int active_after;
    bool sessions_visible;
    bool ratios_visible;
    bool splitneeded;
};

class StateFive : public FormTest, public ::testing::WithParamInterface<StateFiveCase> {};

TEST_P(StateFive, KindShowsThePagesOfTheFailure) {
    load(kPlates);
    // Loading leaves this flag true, so it has to be cleared to see which failure sets it.
    form.model.splitneeded = false;
    form.pages.PageControl_data.set_visible(page_factors, true);
    // Starts on a page that neither case ends on, so the active page has to change for the test to
    // pass.
    form.pages.PageControl_data.activate(page_factors);
    CalcOutcome outcome;
    outcome.state = CalcState::failed;
    outcome.failure = GetParam().failure;
    form.updateinterface(InterfaceState::failed, outcome);
    EXPECT_EQ(form.pages.PageControl_data.active, GetParam().active_after);
    EXPECT_EQ(page_visible(page_sessions), GetParam().sessions_visible);
    EXPECT_EQ(page_visible(page_ratios), GetParam().ratios_visible);
    EXPECT_EQ(form.model.splitneeded, GetParam().splitneeded);
    EXPECT_EQ(form.helptopic, 2);
}

// Invalid values leave splitneeded as it was and show the sessions page alone of the two. A failed
// substitution shows the ratio page as well, goes there and sets the flag.
INSTANTIATE_TEST_SUITE_P(Kinds, StateFive,
                         ::testing::Values(StateFiveCase{CalcFailure::invalid_values, page_values,
                                                         true, false, false},
                                           StateFiveCase{CalcFailure::substitution_failed,
                                                         page_ratios, true, true, true}));

TEST_F(FormTest, RefillWithoutResetKeepsEveryShownChoice) {
    load(kPlates);
    form.definition.sessionchoiceChange(entry(form.definition.sessionchoice, "plate"));
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "tissue"));
    form.rdml_page.AnnotColsCB.choose(entry(form.rdml_page.AnnotColsCB, "time"));
    form.model.data_table.append_column("extra");
    // The argument false asks for new entries without a reset of the choices.
    form.update_comboboxes(false);
    EXPECT_EQ(form.definition.sessionchoice.text(), "plate");
    EXPECT_EQ(form.definition.sessionchoice.item_index(), 0);
    EXPECT_EQ(form.definition.conditchoice.text(), "tissue");
    // Entry 0 is "all one condition" and entry 1 is "plate", which puts "tissue" at 2; in the
    // model it is column 3.
    EXPECT_EQ(form.definition.conditchoice.item_index(), 2);
    EXPECT_EQ(form.rdml_page.AnnotColsCB.text(), "time");
    // A list without a choice stays without one, even though it gains the new entry.
    EXPECT_EQ(form.definition.valuechoice.text(), "");
    EXPECT_EQ(form.definition.valuechoice.items().back(), "extra");
    // The columns stay as chosen; refilling runs no change handler.
    EXPECT_EQ(form.model.sessioncolumn, 2);
    EXPECT_EQ(form.model.conditioncolumn, 3);
    EXPECT_TRUE(ui.events.empty());
}

TEST_F(FormTest, EachPageOpensItsOwnHelpWhateverTabsAreHidden) {
    load(kPlates);
    PageControlState& data = form.pages.PageControl_data;
    struct Case {
        DataPage page;
        const char* title;  // of the help page F1 opens
    };
    // The title is compared instead of the topic number, because several pages may share a help
    // page, as sessions and ratios do.
    const Case cases[] = {
        {page_sessions, "ratio method to estimate factors"},
        {page_values, "read data from Excel"},
        {page_ratios, "ratio method to estimate factors"},
        {page_factors, "factors and history"},
        {page_history, "factors and history"},
        {page_export, "case export"},
        {page_rdml, "save to RDML"},
        {page_pictures, "Pictures and intervals"},
    };
    // A page added to the control without a row here stops the test.
    ASSERT_EQ(std::size(cases), data.pages.size()) << "every page has its topic";
    // All tabs shown, then the first three hidden: the position of a tab changes, its
    // help does not.
    for (bool hide_first : {false, true}) {
        // Goes by page index and hides indexes 0 to 2 in the second pass, where three of the eight
        // cases then take the branch for hidden pages.
        for (int page = 0; page < static_cast<int>(data.pages.size()); ++page) {
            data.set_visible(page, !hide_first || page > page_ratios);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title);
            // A marker that no page uses as its topic, so an unchanged value shows that the
            // handler ignored the selection.
            form.helptopic = -5;
            form.pages.PageControl_dataChange(c.page);
            if (!data.pages[c.page].visible) {
                EXPECT_EQ(form.helptopic, -5) << "a hidden page cannot be selected";
                continue;
            }
            EXPECT_EQ(data.active, c.page);
            EXPECT_EQ(help_pages()[help_page_for_topic(form.helptopic)].title, c.title);
        }
    }
    // The data table of RDML files opens the reading of RDML.
    data.set_visible(page_values, true);
    // The second pass left page_values hidden, so it is shown again first; otherwise the selection
    // would be ignored. The flag then changes the help of the same page from Excel to RDML.
    form.datafromrdml = true;
    form.pages.PageControl_dataChange(page_values);
    EXPECT_EQ(help_pages()[help_page_for_topic(form.helptopic)].title, "read data from RDML");
}

TEST_F(FormTest, UpperPagesOpenTheirOwnHelp) {
    load(kPlates);
    form.pages.select_upper_page(page_selection);
    EXPECT_EQ(form.helptopic, HelpTopic::selection);
    form.pages.select_upper_page(page_definition);
    EXPECT_EQ(form.helptopic, HelpTopic::choose_session);
    // Written straight into the model, without the handler. Selecting the page that is already in
    // front must work out its topic again, and with two conditions chosen it differs from the one
    // before.
    form.model.chosen_conditions = {"tissue", "time"};
    form.pages.select_upper_page(page_definition);
    EXPECT_EQ(form.helptopic, HelpTopic::combining_conditions);
}

TEST_F(FormTest, ShowAllTabsShowsTheRatioPage) {
    // Makes sure that the click is what shows the page.
    ASSERT_FALSE(page_visible(page_ratios));
    form.selection.showalltabsButtonClick();
    EXPECT_TRUE(page_visible(page_ratios));
}

TEST_F(FormTest, RunShowsTheErrorKeepsTheStateAndTellsTheListener) {
    load(kPlates);
    std::vector<unsigned> masks;
    // Set after loading, so masks collects what the three calls of run() below report.
    form.set_listener([&](unsigned mask) { masks.push_back(mask); });
    // The handler changes the session and then throws. The change is kept, not rolled back: entry
    // 0 is "plate", and sessioncolumn remains 2.
    form.run([&] {
        form.definition.sessionchoiceChange(0);
        throw ConversionError("'x' is not a valid floating point value");
    });
    ASSERT_EQ(texts("message"),
              std::vector<std::string>{"'x' is not a valid floating point value"});
    EXPECT_EQ(ui.events.back().kind, MessageKind::error);
    EXPECT_EQ(form.model.sessioncolumn, 2);
    ASSERT_EQ(masks.size(), 1u);
    // After an error the listener is told that everything may have changed, since the handler
    // stopped partway.
    EXPECT_EQ(masks[0], static_cast<unsigned>(change_all));

    // An exception of the standard library is treated like the program's own ConversionError: its
    // text is shown and the listener is called once more.
    form.run([&] { throw std::out_of_range("row beyond the table"); });
    EXPECT_EQ(ui.events.back().text, "row beyond the table");
    EXPECT_EQ(masks.size(), 2u);

    form.run([&] { form.selection.choose_operator(1); });
    ASSERT_EQ(masks.size(), 3u);
    // A handler that finishes normally reports just the part it touched, in contrast to the full
    // mask after an error.
    EXPECT_EQ(masks[2], static_cast<unsigned>(change_selection));
    // Passing the mask to the listener also empties it, so the next handler starts from zero.
    EXPECT_EQ(form.pending_changes(), 0u);
}

TEST_F(FormTest, RunIgnoresAHandlerStartedWhileAnotherRuns) {
    bool inner_ran = false;
    // Starts as true, the opposite of the expected result, so the check also fails if the inner
    // call never assigns it.
    bool inner_accepted = true;
    // The outer call returns true because its own handler ran. The inner one returns false at
    // once, without running its handler or keeping it for later.
    EXPECT_TRUE(form.run([&] { inner_accepted = form.run([&] { inner_ran = true; }); }));
    EXPECT_FALSE(inner_accepted);
    EXPECT_FALSE(inner_ran);
    // Proves that the block ends with the outer handler; if it stayed in force, the window would
    // ignore all further input.
    EXPECT_TRUE(form.run([&] { inner_ran = true; }));
    EXPECT_TRUE(inner_ran);
}

}  // namespace
}  // namespace velmora::testing
