#include "app/undo_history.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/export_page.h"
#include "form_fixture.h"
#include "spreadsheet/workbook_store.h"

namespace velmora::testing {
namespace {

// Two plates that share two tissues; plate s2 measures twice what s1 does.
const std::vector<std::vector<std::string>> kPlates = {
    {"plate", "tissue", "N0"}, {"s1", "liver", "1"}, {"s1", "heart", "3"},
    {"s2", "liver", "2"},      {"s2", "heart", "6"},
};

// The window with its export pages and the undo history, every handler run as the view
// runs it.
class UndoTest : public FormTest {
  protected:
    UndoTest() {
        form.run([&] {
            fill_table(form.model.data_table, kPlates);
            form.updateinterface(InterfaceState::data_read);
            // A reader records the data set read.
            form.blocks_read.push_back(AnalysisBlock{});
            form.runcounter = 1;
            form.datafromexcel = true;
        });
        ui.events.clear();
    }

    void act(const std::function<void()>& handler) { form.run(handler); }
    void undo() {
        act([&] { history.Undo1Click(); });
    }
    void redo() {
        act([&] { history.Redo1Click(); });
    }

    void choose_session() {
        act([&] {
            form.definition.sessionchoiceChange(entry(form.definition.sessionchoice, "plate"));
        });
    }
    void choose_value() {
        act([&] { form.definition.valuechoiceChange(entry(form.definition.valuechoice, "N0")); });
    }
    void choose_condition() {
        act([&] {
            form.definition.conditchoiceChange(entry(form.definition.conditchoice, "tissue"));
        });
    }
    void calculate() {
        act([&] { form.calcbutClick(); });
    }

    int columns() const { return form.model.data_table.col_count(); }
    std::vector<std::string> criteria_lines() const { return form.selection.selstrings.lines(); }

    WorkbookStore store;
    StoreBackend backend{store};
    TExcelcom link{backend};
    ExportPages pages{form, link};
    UndoHistory history{form, &pages};
};

// Each change of the definition is a step; undo walks them back and redo forward again,
// the drop-downs and the chosen conditions with them.
TEST_F(UndoTest, DefinitionStepsGoBackAndForth) {
    EXPECT_FALSE(history.Undo1.enabled);
    choose_session();
    choose_value();
    choose_condition();
    EXPECT_EQ(form.model.chosen_conditions, std::vector<std::string>{"tissue"});

    undo();
    EXPECT_TRUE(form.model.chosen_conditions.empty());
    EXPECT_TRUE(form.definition.conditionsListBox.lines().empty());
    EXPECT_EQ(form.model.valuecolumn, 4);
    undo();
    EXPECT_EQ(form.model.valuecolumn, 0);
    EXPECT_EQ(form.definition.valuechoice.text(), "");
    EXPECT_FALSE(form.definition.choose_calc_button.enabled);
    EXPECT_EQ(form.model.sessioncolumn, 2);
    undo();
    EXPECT_EQ(form.model.sessioncolumn, 0);
    EXPECT_FALSE(history.Undo1.enabled);
    undo();  // nothing left: no change
    EXPECT_EQ(form.model.sessioncolumn, 0);

    EXPECT_TRUE(history.Redo1.enabled);
    redo();
    redo();
    EXPECT_EQ(form.model.valuecolumn, 4);
    EXPECT_EQ(form.definition.valuechoice.text(), "N0");
    EXPECT_TRUE(form.definition.choose_calc_button.enabled);
    // A new change after an undo drops the steps that were undone.
    undo();
    choose_condition();
    EXPECT_FALSE(history.Redo1.enabled);
    EXPECT_EQ(form.model.valuecolumn, 0);
}

// Undoing a calculation brings the tables back as they were before it: no corrected
// column, no factors, no history row, the pages and menu items of before.
TEST_F(UndoTest, ACalculationIsUndoneToTheTablesBeforeIt) {
    choose_session();
    choose_value();
    choose_condition();
    const int before = columns();
    const std::string first_case = std::string(form.model.data_table.cell(0, 1));
    calculate();
    ASSERT_EQ(form.model.correction_count(), 1);
    ASSERT_EQ(columns(), before + 1);
    EXPECT_EQ(form.model.data_table.header(before), "r_N0");
    const std::vector<double> factors = form.model.factor_values;
    ASSERT_EQ(factors.size(), 3u);  // sessions from 1
    EXPECT_NEAR(factors[1], 1 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(factors[2], std::sqrt(2.0), 1e-12);
    EXPECT_TRUE(page_visible(page_factors));
    EXPECT_TRUE(form.menu.SavetoExcel1.visible);
    const size_t groups = form.last_calculation.sums.groups.size();
    ASSERT_EQ(groups, 4u);  // two tissues on two plates, for the pictures
    const std::vector<std::string> lines_after = criteria_lines();
    ASSERT_EQ(lines_after.size(), 3u);  // the system criteria the calculation added

    undo();
    EXPECT_EQ(form.model.correction_count(), 0);
    EXPECT_EQ(columns(), before);
    EXPECT_EQ(form.model.data_table.cell(0, 1), first_case);
    EXPECT_EQ(form.last_calculation.number, 0);
    EXPECT_TRUE(form.last_calculation.sums.groups.empty());
    EXPECT_FALSE(page_visible(page_factors));
    EXPECT_FALSE(form.menu.SavetoExcel1.visible);
    EXPECT_TRUE(criteria_lines().empty());
    EXPECT_EQ(form.model.chosen_conditions, std::vector<std::string>{"tissue"});

    redo();
    EXPECT_EQ(form.model.correction_count(), 1);
    EXPECT_EQ(columns(), before + 1);
    EXPECT_EQ(form.model.factor_values, factors);
    EXPECT_EQ(form.last_calculation.sums.groups.size(), groups);
    EXPECT_EQ(criteria_lines(), lines_after);
    EXPECT_TRUE(page_visible(page_factors));

    // After an undo the next calculation gives the same results as the first.
    undo();
    calculate();
    EXPECT_EQ(form.model.factor_values, factors);
    EXPECT_EQ(form.model.correction_count(), 1);
}

TEST_F(UndoTest, SelectionAndApplyChoicesAreSteps) {
    SelectionPage& s = form.selection;
    act([&] { s.selvariableChange(entry(s.selvariable, "tissue")); });
    act([&] { s.choose_operator(1); });
    act([&] { s.choose_selvalue(entry(s.selvalue, "heart")); });
    act([&] { s.addButClick(); });
    ASSERT_EQ(criteria_lines(), std::vector<std::string>{"tissue<>heart   (user)"});
    act([&] { s.choose_applytoall(1); });
    EXPECT_EQ(form.model.applytoall, ApplyTo::included_cases_only);

    undo();
    EXPECT_EQ(form.model.applytoall, ApplyTo::all_valid_cases);
    EXPECT_EQ(criteria_lines().size(), 1u);
    undo();
    EXPECT_TRUE(form.model.selection_criteria.empty());
    EXPECT_TRUE(criteria_lines().empty());
    redo();
    ASSERT_EQ(form.model.selection_criteria.size(), 1u);
    EXPECT_EQ(form.model.selection_criteria[0].value, "heart");
    EXPECT_EQ(criteria_lines(), std::vector<std::string>{"tissue<>heart   (user)"});
}

TEST_F(UndoTest, ExportCriteriaAndVariablesAreSteps) {
    act([&] { pages.exportvarCBChange(entry(form.export_page.exportvarCB, "tissue")); });
    act([&] { pages.exportoperatorCBChange(0); });
    act([&] { pages.exportvalueCB_edited("liver"); });
    act([&] { pages.exportvalueCB_finished(); });
    ASSERT_EQ(pages.criteria.lines().size(), 1u);
    ASSERT_EQ(pages.criteria.lines()[0].values, std::vector<std::string>{"liver"});
    act([&] { pages.getvariablesButtonClick(); });
    act([&] { pages.addalltoexportButtonClick(); });
    ASSERT_FALSE(pages.variables.exported.names.empty());

    undo();
    EXPECT_TRUE(pages.variables.exported.names.empty());
    EXPECT_TRUE(pages.varsinexportLB.lines().empty());
    undo();  // "get variables" moved nothing into the export
    EXPECT_TRUE(pages.criteria.lines()[0].values.empty());
    undo();
    undo();
    EXPECT_TRUE(pages.criteria.lines().empty());
}

// The keys typed into "missing values:" are one step until the box is left.
TEST_F(UndoTest, TypingTheMissingCodeIsOneStep) {
    DefinitionPage& d = form.definition;
    for (const char* text : {"", "-", "-9", "-99"}) act([&] { d.edit_misval(text); });
    act([&] { d.misvalExit(); });
    for (const char* text : {"-990", "-99"}) act([&] { d.edit_misval(text); });
    choose_session();
    undo();
    EXPECT_EQ(form.model.sessioncolumn, 0);
    EXPECT_EQ(form.model.missing_code, "-99");
    undo();
    EXPECT_EQ(form.model.missing_code, "-99");  // "-990" then "-99" again: one step
    EXPECT_TRUE(history.can_undo());
    undo();
    EXPECT_EQ(form.model.missing_code, "-999");
    EXPECT_EQ(form.definition.missing_code.text, "-999");
    EXPECT_FALSE(history.can_undo());
}

// What is neither definition, selection, export nor calculation adds no step, and reading
// data starts the history anew.
TEST_F(UndoTest, OtherHandlersAddNoStepAndReadingStartsAnew) {
    choose_session();
    act([&] { form.pages.PageControl_dataChange(page_factors); });
    act([&] { form.pages.select_upper_page(page_selection); });
    undo();
    EXPECT_EQ(form.model.sessioncolumn, 0);
    EXPECT_FALSE(history.Undo1.enabled);

    redo();
    act([&] {
        fill_table(form.model.data_table, kPlates);
        form.updateinterface(InterfaceState::data_read);
        form.blocks_read.push_back(AnalysisBlock{});
        form.runcounter = 2;
    });
    EXPECT_FALSE(history.Undo1.enabled);
    EXPECT_FALSE(history.Redo1.enabled);
    EXPECT_EQ(form.model.sessioncolumn, 0);
}

TEST(UndoDepth, TheOldestStepsGoFirst) {
    ScriptedUserInterface ui;
    Tmainform form{ui};
    form.FormCreate({});
    form.run([&] {
        fill_table(form.model.data_table, kPlates);
        form.updateinterface(InterfaceState::data_read);
    });
    UndoHistory history(form, nullptr, 2);
    for (int item : {1, 0, 1}) form.run([&] { form.selection.choose_applytoall(item); });
    form.run([&] { history.Undo1Click(); });
    EXPECT_EQ(form.model.applytoall, ApplyTo::all_valid_cases);
    form.run([&] { history.Undo1Click(); });
    EXPECT_EQ(form.model.applytoall, ApplyTo::included_cases_only);
    EXPECT_FALSE(history.can_undo());
}

}  // namespace
}  // namespace velmora::testing
