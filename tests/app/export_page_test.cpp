/*
 * Drives an ExportPages presenter through its event handlers, as a user's choices and clicks
 * would, and checks what the boxes, grids, lists, messages and workbook hold afterwards. The
 * fixture loads four cases into the form and links the pages to a workbook store. A criterion line
 * is built by choosing a variable, then an operator, then values; marking turns the lines into new
 * columns of the data table, and saving marks first and then writes the chosen variables to
 * sheets. Messages and questions collect in ui.events, so tests clear it before a step whose texts
 * they compare.
 */
#include "app/export_page.h"

#include "form_fixture.h"
#include "spreadsheet/workbook_store.h"

namespace velmora::testing {
namespace {

using Texts = std::vector<std::string>;

// The first row holds the variable names. The values are picked for their edge cases: "b" and "B"
// differ only in case, "n.d." is one text among the numbers of cq, and dose mixes values with a
// decimal point and one without. Changing a value changes the counts, refusal texts and list
// contents expected below.
const std::vector<std::vector<std::string>> kCases = {
    {"group", "cq", "dose"}, {"b", "20", "1.5"}, {"a", "n.d.", "2.5"},
    {"B", "31", "1.5"},      {"c", "25", "3"},
};

// The window's presenter with the export pages over a workbook store, data loaded.
class ExportPageTest : public FormTest {
  protected:
    // The members are already built when this body runs, so the pages are connected to the form
    // before the cases are loaded.
    ExportPageTest() {
        store.new_workbook();
        load(kCases);
    }

    // The criteria table's cells of row `row`.
    Texts line(int row) const {
        // The result is as wide as the grid, so comparing it also checks the number of columns:
        // four (combine word, variable, operator, first value) until a second value adds a fifth.
        Texts cells;
        const DataTable& grid = pages.criteria.exportcritsGrid();
        for (int c = 0; c < grid.col_count(); ++c) cells.emplace_back(grid.cell(c, row));
        return cells;
    }
    ComboState& variable_box() { return form.export_page.exportvarCB; }
    // Chooses a variable, an operator and values from the lists.
    void enter_line(const std::string& variable, const std::string& op, const Texts& values) {
        // The order matters: choosing the variable fills the value list that the loop searches.
        pages.exportvarCBChange(entry(variable_box(), variable));
        pages.exportoperatorCBChange(entry(pages.exportoperatorCB, op));
        for (const auto& value : values) {
            const auto& items = pages.exportvalueCB.items;
            const auto at = std::find(items.begin(), items.end(), value);
            // A failed ASSERT leaves this helper but not the calling test, which runs on with an
            // incomplete line.
            ASSERT_NE(at, items.end()) << value;
            pages.exportvalueCBChange(static_cast<int>(at - items.begin()));
        }
    }
    void expect_boxes(bool variable, bool combine_visible, bool combine, bool remove, int row) {
        EXPECT_EQ(variable_box().enabled, variable);
        EXPECT_EQ(pages.exportcombineCB.visible, combine_visible);
        EXPECT_EQ(pages.exportcombineCB.enabled, combine);
        EXPECT_EQ(pages.deletecritslineButton.enabled, remove);
        EXPECT_EQ(pages.exportcombine_row, row);
    }

    // The order of declaration matters: the backend refers to the store, the link to the backend
    // and the pages to the link, so each must be built after the one it uses and destroyed before
    // it.
    WorkbookStore store;
    StoreBackend backend{store};
    TExcelcom link{backend};
    ExportPages pages{form, link};
};

TEST_F(ExportPageTest, CriteriaPageEnablesTheNextStepOnly) {
    SCOPED_TRACE("at start");
    expect_boxes(true, false, false, false, 2);

    pages.exportvarCBChange(entry(variable_box(), "group"));
    // The list offers "b" once although the cases hold "b" and "B", so it merges texts that differ
    // only in case.
    EXPECT_EQ(pages.exportvalueCB.items, (Texts{"a", "b", "c"}));
    expect_boxes(false, true, false, true, 2);
    pages.exportoperatorCBChange(entry(pages.exportoperatorCB, "="));
    pages.exportvalueCBChange(0);
    // The combine box was visible but disabled until now; the first value completes the line and
    // enables it.
    expect_boxes(false, true, true, true, 2);
    EXPECT_EQ(line(1), (Texts{"", "group", "=", "a"}));

    pages.exportcombineCBChange(entry(pages.exportcombineCB, "OR"));
    expect_boxes(true, true, false, false, 3);
    EXPECT_EQ(variable_box().text(), "");
    EXPECT_EQ(pages.exportoperatorCB.text(), "");
    EXPECT_EQ(pages.exportcombineCB.text(), "");
    enter_line("dose", ">", {"1.5"});
    EXPECT_EQ(line(2), (Texts{"OR", "dose", ">", "1.5"}));

    pages.deletecritslineButtonClick();
    expect_boxes(false, true, true, true, 2);
    EXPECT_EQ(pages.criteria.exportcritsGrid().row_count(), 2);
    // The boxes are empty now; a value typed for line 1 keeps its variable and operator.
    EXPECT_TRUE(pages.exportvalueCB.items.empty());
    pages.exportvalueCB_edited("b");
    pages.exportvalueCB_finished();
    EXPECT_EQ(line(1), (Texts{"", "group", "=", "a", "b"}));
    pages.deletecritslineButtonClick();
    // No line is left: only Reset or "Export All" starts again.
    expect_boxes(false, false, true, false, 2);
    EXPECT_EQ(pages.criteria.line_count(), 0);

    pages.resetcritsButtonClick();
    expect_boxes(true, false, false, false, 2);
    EXPECT_EQ(form.export_page.nrtoexportEdit.text, "0");
    EXPECT_FALSE(pages.markforexportButton.visible);
}

// An operator is tested against all values of the variable, and the refusal quotes the offending
// one. A single "n.d." rules out "<" for cq, and "1.5" rules out "=" and "<>" for dose, yet ">="
// passes there because it needs numbers, not whole ones.
TEST_F(ExportPageTest, UnsuitableOperatorsAreRefusedWithTheirText) {
    struct Case {
        const char* variable;
        const char* op;
        std::string refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"cq", "<", "operator < cannot be used on variable cq (\"n.d.\" is no number)"},
        {"dose", "=", "operator = cannot be used on variable dose (\"1.5\" holds a point)"},
        {"dose", "<>", "operator <> cannot be used on variable dose (\"1.5\" holds a point)"},
        {"dose", ">=", ""},
        {"group", "<>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " " + c.op);
        // Choosing a variable disables its box, so each case starts from a reset page. The events
        // are cleared after the reset, which leaves just the messages of this case.
        pages.resetcritsButtonClick();
        ui.events.clear();
        pages.exportvarCBChange(entry(variable_box(), c.variable));
        pages.exportoperatorCBChange(entry(pages.exportoperatorCB, c.op));
        if (c.refusal.empty()) {
            EXPECT_TRUE(ui.events.empty());
            EXPECT_EQ(pages.exportoperatorCB.text(), c.op);
            EXPECT_EQ(line(1)[2], c.op);
        } else {
            EXPECT_EQ(texts("message"), Texts{c.refusal});
            EXPECT_EQ(pages.exportoperatorCB.text(), "");
            EXPECT_EQ(line(1)[2], "");
        }
    }
}

TEST_F(ExportPageTest, ARefusedOperatorLeavesTheLineWithoutOneAndTheMarkingStops) {
    // "=" suits the group texts; "<" does not, and does not leave "=" standing.
    pages.exportvarCBChange(entry(variable_box(), "group"));
    pages.exportoperatorCBChange(entry(pages.exportoperatorCB, "="));
    pages.exportoperatorCBChange(entry(pages.exportoperatorCB, "<"));
    // The value is still accepted without an operator, so the gap is caught at marking instead.
    pages.exportvalueCBChange(0);
    EXPECT_EQ(line(1), (Texts{"", "group", "", "a"}));
    ui.events.clear();
    const int columns = form.model.data_table.col_count();
    EXPECT_EQ(pages.markforexportButtonClick().status, MarkStatus::no_operator);
    EXPECT_EQ(texts("message"),
              Texts{"The criterion line 1 has no operator: choose one of = <> < <= >= >."});
    // An unchanged column count shows that the refusal came before any mark column was added.
    EXPECT_EQ(form.model.data_table.col_count(), columns);
}

// Typed text stays pending until typing is finished, and each edit replaces the one before: "x",
// "xy", "xyz" give the one value "xyz". Finishing uses up the pending text, so finishing twice
// appends once.
TEST_F(ExportPageTest, ATypedValueIsAppendedWhenTypingIsFinished) {
    pages.exportvarCBChange(entry(variable_box(), "group"));
    pages.exportoperatorCBChange(entry(pages.exportoperatorCB, "="));
    for (const char* typed : {"x", "xy", "xyz"}) pages.exportvalueCB_edited(typed);
    EXPECT_EQ(line(1), (Texts{"", "group", "=", ""}));
    pages.exportvalueCB_finished();
    EXPECT_EQ(line(1), (Texts{"", "group", "=", "xyz"}));
    // Leaving the box again, or after a choice from the list, appends nothing more.
    pages.exportvalueCB_finished();
    pages.exportvalueCBChange(1);
    pages.exportvalueCB_finished();
    EXPECT_EQ(line(1), (Texts{"", "group", "=", "xyz", "b"}));
    // The second value needed a further column, whose header "OR" tells how the values of a line
    // combine.
    EXPECT_EQ(pages.criteria.exportcritsGrid().header(4), "OR");
    EXPECT_EQ(pages.criteria.value_count(), 2);
    // Enter on a text of the list ends the typing and also picks that entry: one value.
    pages.exportvalueCB_edited("c");
    pages.exportvalueCB_finished();
    pages.exportvalueCBChange(2);
    EXPECT_EQ(line(1), (Texts{"", "group", "=", "xyz", "b", "c"}));
    // The same entry chosen again later is appended.
    pages.exportvalueCBChange(2);
    // The four values are "xyz", "b", "c" and "c": duplicates are kept when they are chosen
    // separately.
    EXPECT_EQ(pages.criteria.value_count(), 4);
    // Typing emptied again appends no empty value.
    pages.exportvalueCB_edited("");
    pages.exportvalueCB_finished();
    EXPECT_EQ(pages.criteria.value_count(), 4);
}

TEST_F(ExportPageTest, MarkingShowsTheCountOrTheRefusal) {
    pages.markforexportButtonClick();
    EXPECT_EQ(texts("message"),
              Texts{"No criterion line was entered: choose a variable, an operator and at least "
                    "one value, or press \"Export All\"."});
    EXPECT_EQ(form.model.data_table.col_count(), 5);

    enter_line("group", "=", {"b", "c"});
    pages.markforexportButtonClick();
    // Two cases match, "b" and "c"; "B" does not, since marking compares case although the value
    // list does not.
    EXPECT_EQ(form.export_page.nrtoexportEdit.text, "2");
    // The table had five columns, 0 to 4, so the marking added at least columns 5 and 6, and the
    // next marking goes on at 7.
    EXPECT_EQ(form.model.data_table.header(6), "exported");
    // The mark columns join the variable lists.
    EXPECT_EQ(variable_box().items().back(), "exported");

    // No reset is needed first: "Export All" replaces the line entered above, and all four cases
    // are then marked.
    pages.exportallButtonClick();
    EXPECT_EQ(line(1)[0], "ALL CASES");
    pages.markforexportButtonClick();
    EXPECT_EQ(form.export_page.nrtoexportEdit.text, "4");
    EXPECT_EQ(form.model.data_table.header(7), "ALL cases");
}

// Moving variables works on the selected entries, while coding and uncoding work on the focused
// one. Moved entries go to the end of the other list, so a variable that is sent back does not
// regain its old place.
TEST_F(ExportPageTest, VariableListsMoveCodeAndShowTheCodePanel) {
    pages.getvariablesButtonClick();
    EXPECT_EQ(pages.varsindatasetLB.lines(), (Texts{"included", "group", "cq", "dose"}));
    pages.select_available({1, 3});
    pages.addonetoexportButtonClick();
    EXPECT_EQ(pages.varsinexportLB.lines(), (Texts{"group", "dose"}));
    EXPECT_EQ(pages.varsindatasetLB.lines(), (Texts{"included", "cq"}));
    EXPECT_FALSE(pages.codedvarsPanel.visible);

    // Without a focused entry "code >" does nothing.
    pages.addcodedvarButtonClick();
    EXPECT_TRUE(pages.codedvarsLB.lines().empty());
    pages.focus_export(0);
    pages.addcodedvarButtonClick();
    EXPECT_EQ(pages.codedvarsLB.lines(), Texts{"c_group"});
    EXPECT_TRUE(pages.codedvarsPanel.visible);
    EXPECT_EQ(form.model.data_table.header(5), "c_group");
    EXPECT_EQ(pages.variables.varcodeGrid.cell(0, 2), "a");

    pages.select_export({0});
    pages.removeonefromexportButtonClick();
    EXPECT_EQ(pages.varsindatasetLB.lines(), (Texts{"included", "cq", "group"}));
    pages.addalltoexportButtonClick();
    EXPECT_EQ(pages.varsinexportLB.lines(), (Texts{"dose", "included", "cq", "group"}));

    pages.removecodedvarButtonClick();
    // Nothing is focused in this list yet, so the click removes nothing. The coded variable also
    // outlived the return of "group" to the available list.
    EXPECT_EQ(pages.codedvarsLB.lines(), Texts{"c_group"});
    pages.focus_coded(0);
    pages.removecodedvarButtonClick();
    EXPECT_TRUE(pages.codedvarsLB.lines().empty());
    EXPECT_FALSE(pages.codedvarsPanel.visible);

    pages.focus_export(1);
    pages.addcodedvarButtonClick();
    pages.resetexportvarsbuttonClick();
    EXPECT_TRUE(pages.varsindatasetLB.lines().empty());
    EXPECT_TRUE(pages.varsinexportLB.lines().empty());
    EXPECT_TRUE(pages.codedvarsLB.lines().empty());
    EXPECT_FALSE(pages.codedvarsPanel.visible);
    EXPECT_EQ(pages.variables.varcodeGrid.col_count(), 2);
}

TEST_F(ExportPageTest, SaveAsksBeforeReplacingAndRemembersTheAnswer) {
    enter_line("group", "=", {"b"});
    pages.getvariablesButtonClick();
    pages.select_available({1, 2});
    pages.addonetoexportButtonClick();
    form.export_page.sheetnameEdit.text = "FC_x";
    // The existing sheet differs in case from "FC_x_info", yet it must count as the same name and
    // raise the question.
    store.active_workbook()->add_sheet("fc_x_info");

    ui.answers = {false};
    pages.save_exportButtonClick();
    EXPECT_EQ(texts("question"), Texts{"Output sheets exist; Overwrite ?"});
    EXPECT_FALSE(pages.overwrite_CBox.checked);
    // The two sheets are Sheet1 and the one added above, so declining wrote nothing.
    EXPECT_EQ(store.active_workbook()->sheet_count(), 2);
    // The marking ran before the question; "B" is not "b".
    EXPECT_EQ(form.export_page.nrtoexportEdit.text, "1");

    EXPECT_EQ(form.status, "");  // declined: nothing written, nothing said

    ui.events.clear();
    pages.save_exportButtonClick();  // Yes
    EXPECT_EQ(form.status,
              "written: sheets \"FC_x_info\", \"FC_x_data\" and \"FC_x_code\" of Book1");
    EXPECT_TRUE(pages.overwrite_CBox.checked);
    EXPECT_EQ(pages.sheets_CB, (Texts{"Sheet1", "FC_x_info", "FC_x_data"}));
    const Sheet& data = *store.active_workbook()->find_sheet("FC_x_data");
    // Two columns for group and cq, and two rows for the names and the one marked case. Cells are
    // addressed by column, then row, and "20" arrives as a number.
    EXPECT_EQ(range_reference(*data.used_range()), "A1:B2");
    EXPECT_EQ(data.value(1, 2), SheetValue::of_text("b"));
    EXPECT_EQ(data.value(2, 2), SheetValue::of_number(20));

    ui.events.clear();
    pages.save_exportButtonClick();
    // The ticked overwrite box answers for the user, and the sheets are replaced, so their number
    // stays at three.
    EXPECT_TRUE(texts("question").empty());
    EXPECT_EQ(store.active_workbook()->sheet_count(), 3);
}

TEST_F(ExportPageTest, ASheetNameTheWorkbookWouldRefuseIsRefusedFirst) {
    enter_line("group", "=", {"b"});
    pages.getvariablesButtonClick();
    pages.addalltoexportButtonClick();
    form.export_page.sheetnameEdit.text = "FC_21/12/2026";
    const int columns = form.model.data_table.col_count();
    pages.save_exportButtonClick();
    EXPECT_EQ(texts("message"),
              Texts{"The sheet name \"FC_21/12/2026_info\" contains the character /, which sheet "
                    "names cannot hold (: \\ / ? * [ ]). Please change the output sheet name."});
    EXPECT_EQ(store.active_workbook()->sheet_count(), 1);
    // The name is checked before the marking runs, unlike the overwrite question, so a refused
    // name leaves the data table untouched.
    EXPECT_EQ(form.model.data_table.col_count(), columns);
}

TEST_F(ExportPageTest, StateOneResetsCriteriaAndVariables) {
    enter_line("group", "=", {"b"});
    pages.getvariablesButtonClick();
    pages.addalltoexportButtonClick();
    pages.focus_export(1);
    pages.addcodedvarButtonClick();
    // The call goes to the form, not to the pages, so this also checks that the pages follow the
    // form's state changes.
    form.updateinterface(InterfaceState::empty);
    EXPECT_EQ(pages.criteria.line_count(), 0);
    EXPECT_EQ(pages.criteria.exportcritsGrid().row_count(), 2);
    EXPECT_TRUE(pages.varsinexportLB.lines().empty());
    EXPECT_TRUE(pages.codedvarsLB.lines().empty());
    EXPECT_FALSE(pages.codedvarsPanel.visible);
}

TEST(ExportPageStart, TheDefaultSheetNameHoldsNoSlash) {
    ScriptedUserInterface ui;
    Tmainform form(ui);
    // The date source must be replaced before FormCreate, which builds the default name from it.
    // The slashes become hyphens because a sheet name with a slash is refused on saving.
    form.short_date = [] { return std::string("21/12/2026"); };
    form.FormCreate({"x"});
    EXPECT_EQ(form.export_page.sheetnameEdit.text, "FC_21-12-2026");
}

}  // namespace
}  // namespace velmora::testing
