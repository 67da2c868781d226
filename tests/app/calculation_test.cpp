/*
 * Presses the calculate button on small tables and checks everything the window shows afterwards:
 * boxes, pages, menus, drop-downs and tables. A test loads a table, chooses session, condition and
 * value with define(), scripts answers where a question is expected, and then calls
 * calcbutClick(). The click may append a corrected column, or stop at a refusal, a question
 * answered with No, invalid values, a failed substitution or a cancelled step, and the tests pin
 * down what stays unchanged in those cases. Wrapped in form.run, a conversion error becomes a
 * message box; called directly, the click lets it through as an exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "engine/number_text.h"
#include "form_fixture.h"
#include "messages/calculation_messages.h"

namespace velmora::testing {
namespace {

// Two plates, one condition: factors 1/sqrt(2) and sqrt(2). Values below 5 as starting
// quantities are: values all between 5 and 50 are asked about as cycle numbers.
const std::vector<std::vector<std::string>> kTwoPlates = {
    {"plate", "tissue", "N0"}, {"s2", "liver", "2"}, {"s1", "liver", "1"},
    {"s2", "liver", "4"},      {"s1", "liver", "2"},
};

class Calculation : public FormTest {
  protected:
    // Chooses session, condition and value through the drop-downs.
    void define(const char* session, const char* condition, const char* value) {
        // An empty condition text skips that choice, which leaves all cases as one condition. An
        // ASSERT in a helper ends the helper and not the test that called it, though the failure
        // is still recorded. The events are cleared last, so that a test sees the boxes of the
        // calculation alone; answers are therefore set after this call.
        DefinitionPage& d = form.definition;
        d.sessionchoiceChange(entry(d.sessionchoice, session));
        if (*condition) d.conditchoiceChange(entry(d.conditchoice, condition));
        d.valuechoiceChange(entry(d.valuechoice, value));
        ASSERT_TRUE(d.choose_calc_button.enabled);
        ui.events.clear();
    }

    // The corrected column is appended at the end, so after a successful calculation this is its
    // index. It is worked out on each call, because the number of columns changes.
    int last_column() const { return form.model.data_table.col_count() - 1; }
};

TEST_F(Calculation, CorrectionOfExcelDataOffersTheOutput) {
    load(kTwoPlates);
    // Where the data came from decides which outputs are offered below. The test for RDML data is
    // the counterpart with the other flag.
    form.datafromexcel = true;
    define("plate", "tissue", "N0");
    // The data page is active before the click and must still be active afterwards, although the
    // factor and history pages appear.
    form.pages.PageControl_data.activate(page_values);

    form.calcbutClick();

    EXPECT_TRUE(ui.events.empty());
    EXPECT_FALSE(ui.busy);
    const DataTable& table = form.model.data_table;
    // Asserted, because the loop below reads its values from this column.
    ASSERT_EQ(table.header(last_column()), "r_N0");
    // Rows are sorted by session; every value is divided by its session's factor.
    for (int r = 1; r <= 4; ++r) {
        // The loaded columns start at index 2, so plate is 2, tissue 3 and N0 4. Rows came in as
        // s2, s1, s2, s1 and are now s1, s1, s2, s2.
        const bool first = table.cell(2, r) == "s1";
        EXPECT_EQ(first, r <= 2) << r;
        // Liver on s2 is twice liver on s1 (2 and 4 against 1 and 2). Two factors with ratio 2 and
        // product 1 are 0.7071 and 1.4142. Row 1 becomes 1 / 0.7071 = 1.4142 and row 3 becomes 2 /
        // 1.4142 = 1.4142, so the plates agree after the correction.
        const double factor = first ? 1 / std::sqrt(2.0) : std::sqrt(2.0);
        EXPECT_NEAR(text_to_float(table.cell(last_column(), r)),
                    text_to_float(table.cell(4, r)) / factor, 1e-12)
            << r;
    }
    // Pages, topic and page shown.
    for (int page : {page_factors, page_history, page_rdml}) EXPECT_TRUE(page_visible(page));
    EXPECT_FALSE(page_visible(page_sessions));
    EXPECT_FALSE(page_visible(page_ratios));
    EXPECT_EQ(form.pages.PageControl_data.active, page_values);
    EXPECT_EQ(form.helptopic, 12);
    // Every variable drop-down lists the new column and keeps its choice.
    for (const ComboState* combo : {&form.definition.sessionchoice, &form.definition.conditchoice,
                                    &form.definition.valuechoice, &form.selection.selvariable,
                                    &form.export_page.exportvarCB, &form.rdml_page.AnnotColsCB}) {
        // The new column is last in the table and so last in each of these lists.
        EXPECT_EQ(combo->items().back(), "r_N0");
    }
    EXPECT_EQ(form.definition.sessionchoice.text(), "plate");
    EXPECT_EQ(form.definition.conditchoice.text(), "tissue");
    EXPECT_EQ(form.definition.valuechoice.text(), "N0");
    // Factor table with its labels and the next empty pair.
    const DataTable& factors = form.model.factor_table;
    // Each calculation fills a pair of columns, labels and factors, and the table keeps one empty
    // pair ready: two columns used and two free. Below the header come the method, one row for
    // each session and the product.
    EXPECT_EQ(factors.col_count(), 4);
    EXPECT_EQ(factors.cell(0, 0), "plate");
    EXPECT_EQ(factors.cell(1, 0), "N0");
    EXPECT_EQ(factors.cell(0, 1), "method: ");
    EXPECT_EQ(factors.cell(1, 1), "ratio");
    EXPECT_EQ(factors.cell(0, 2), "s1");
    // The factor is read back from its text, so this also requires that the text keeps nearly the
    // full precision of a double.
    EXPECT_NEAR(text_to_float(factors.cell(1, 2)), 1 / std::sqrt(2.0), 1e-14);
    EXPECT_NEAR(text_to_float(factors.cell(1, 3)), std::sqrt(2.0), 1e-14);
    EXPECT_EQ(factors.cell(0, 4), "product");
    EXPECT_EQ(form.model.history_table.cell(0, 1), "1");
    // The header, the calculation just done and an empty row for the next one.
    EXPECT_EQ(form.model.history_table.row_count(), 3);
    // The selection window shows the system criteria of this calculation.
    EXPECT_EQ(form.selection.selstrings.lines(),
              (std::vector<std::string>{"plate<>-999    (system)", "tissue<>-999    (system)",
                                        "N0<>-999    (system)"}));
    // Excel outputs.
    const RdmlPage& rdml = form.rdml_page;
    EXPECT_TRUE(form.menu.SavetoExcel1.visible);
    EXPECT_TRUE(form.menu.PrepareforRDMLOutput1.visible);
    EXPECT_FALSE(form.menu.SavetoRDML121.visible);
    EXPECT_TRUE(rdml.CalcMeanSEButton.visible);
    EXPECT_FALSE(rdml.CalculateAfterRDMLInputButton.visible);
    EXPECT_TRUE(rdml.CheckRDMLPreparationButton.visible);
    EXPECT_FALSE(rdml.CreateRDMLFileButton.visible);
    EXPECT_EQ(rdml.TQCorrColCB.text(), "r_N0");
    EXPECT_EQ(rdml.TQuantColCB.text(), "N0");
    // The condition of the calculation is taken over as annotation.
    EXPECT_EQ(rdml.AnnotationsLB.lines(), std::vector<std::string>{"tissue"});
    EXPECT_EQ(rdml.AnnotationLabel.caption, "annotation:");
    EXPECT_FALSE(rdml.ChangeTissueAnnotsButton.enabled);
}

TEST_F(Calculation, RepeatedCorrectionsAppendAnnotationsExceptAmplicon) {
    load({{"plate", "Amplicon", "tissue", "n0"},
          {"1", "g1", "liver", "10"},
          {"2", "g1", "liver", "20"}});
    form.datafromexcel = true;
    define("plate", "Amplicon", "n0");
    // A second choice adds a condition to the first instead of replacing it.
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "tissue"));
    form.calcbutClick();
    // Both conditions were used, but the amplicon is left out of the annotations.
    EXPECT_EQ(form.rdml_page.AnnotationsLB.lines(), std::vector<std::string>{"tissue"});
    EXPECT_EQ(form.rdml_page.AnnotationLabel.caption, "annotation:");
    // "n0" is matched ignoring case; there is no "r_N0" column spelled otherwise.
    EXPECT_EQ(form.rdml_page.TQuantColCB.text(), "n0");
    EXPECT_EQ(form.rdml_page.TQCorrColCB.text(), "r_n0");

    // The second correction runs on the same table. Its annotation is appended to the list even
    // though "tissue" is already there, and with two lines selected the caption changes to the
    // combined form.
    form.calcbutClick();
    EXPECT_EQ(form.rdml_page.AnnotationsLB.lines(), (std::vector<std::string>{"tissue", "tissue"}));
    EXPECT_EQ(form.rdml_page.AnnotationsLB.selected().size(), 2u);
    EXPECT_EQ(form.rdml_page.AnnotationLabel.caption, "combined annotation:");
    EXPECT_EQ(form.model.history_table.cell(0, 2), "2");
    EXPECT_EQ(form.model.history_table.row_count(), 4);
}

TEST_F(Calculation, CorrectedColumnChoicesStayEmptyWhenAbsent) {
    load({{"plate", "Cq"}, {"1", "10"}, {"2", "20"}});
    form.datafromexcel = true;
    define("plate", "", "Cq");
    form.calcbutClick();
    // No column is called N0, so there is nothing to preselect, and -1 stands for no choice.
    EXPECT_EQ(form.rdml_page.TQCorrColCB.item_index(), -1);
    EXPECT_EQ(form.rdml_page.TQuantColCB.item_index(), -1);
    EXPECT_TRUE(form.rdml_page.AnnotationsLB.lines().empty());
    // "all one condition": no condition criterion.
    EXPECT_EQ(form.selection.selstrings.lines(),
              (std::vector<std::string>{"plate<>-999    (system)", "Cq<>-999    (system)"}));
}

TEST_F(Calculation, CorrectionOfRdmlDataRunsTheCqStepAndOffersRdmlOutput) {
    load(kTwoPlates);
    form.datafromrdml = true;
    int cq_steps = 0;
    bool saw_corrected_column = false;
    // Takes the place of the button's own action. It counts the calls and records at that moment
    // whether the drop-down already lists r_N0, which shows that the lists are refreshed before
    // the Cq step starts; checking after the click could not tell the order.
    form.rdml_page.CalculateAfterRDMLInputButtonClick = [&] {
        ++cq_steps;
        saw_corrected_column = form.rdml_page.TQCorrColCB.items().back() == "r_N0";
    };
    define("plate", "tissue", "N0");
    form.calcbutClick();
    EXPECT_EQ(cq_steps, 1);
    EXPECT_TRUE(saw_corrected_column);
    EXPECT_TRUE(form.menu.SavetoRDML121.visible);
    EXPECT_TRUE(form.menu.SavetoRDML111.visible);
    EXPECT_FALSE(form.menu.SavetoExcel1.visible);
    EXPECT_TRUE(form.rdml_page.CreateRDMLFileButton.visible);
    EXPECT_TRUE(form.rdml_page.CalculateAfterRDMLInputButton.visible);
    EXPECT_FALSE(form.rdml_page.CalcMeanSEButton.visible);
    EXPECT_TRUE(form.rdml_page.ChangeTissueAnnotsButton.enabled);
    // Unlike data from Excel, RDML data take no annotation from the condition.
    EXPECT_TRUE(form.rdml_page.AnnotationsLB.lines().empty());
}

TEST_F(Calculation, ZeroValueShowsTheDataPage) {
    load({{"plate", "N0"}, {"1", "0"}, {"1", "10"}, {"2", "20"}});
    define("plate", "", "N0");
    // The factor page is shown and made active first, so that the switch to the data page can be
    // seen.
    form.pages.PageControl_data.set_visible(page_factors, true);
    form.pages.PageControl_data.activate(page_factors);
    form.calcbutClick();
    ASSERT_EQ(texts("message"), std::vector<std::string>{"Please check your data"});
    EXPECT_EQ(ui.events[0].title, "VALUE ZERO IGNORED");
    EXPECT_EQ(form.pages.PageControl_data.active, page_values);
    // Plate 1 still has the value 10 when the zero is ignored, so no session is empty and the
    // session page stays hidden.
    EXPECT_FALSE(page_visible(page_sessions));
}

TEST_F(Calculation, EmptySessionShowsTheSessionPage) {
    // The one case of plate 3 holds the missing-value code, which leaves that session without a
    // valid case.
    load({{"plate", "N0"}, {"1", "1"}, {"2", "2"}, {"3", "-999"}});
    define("plate", "", "N0");
    form.calcbutClick();
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].title, "empty session(s): ");
    EXPECT_TRUE(page_visible(page_sessions));
    EXPECT_EQ(form.pages.PageControl_data.active, page_sessions);
    EXPECT_EQ(form.helptopic, 12);
    // Sessions start at row 2 of the factor table, so row 4 is session 3: it keeps its row, but
    // its factor stays blank.
    EXPECT_EQ(form.model.factor_table.cell(1, 4), "");
}

TEST_F(Calculation, NegativeValueEndsInStateFive) {
    load({{"plate", "N0"}, {"1", "10"}, {"2", "-20"}});
    define("plate", "", "N0");
    // Taken before the click, to show that a calculation that stops appends no column.
    const int columns = form.model.data_table.col_count();
    form.calcbutClick();
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].title, "INVALID VALUES IN DATA FILE");
    EXPECT_EQ(form.model.data_table.col_count(), columns);
    // The header and the empty row for the next calculation: a calculation that stopped is not
    // entered in the history.
    EXPECT_EQ(form.model.history_table.row_count(), 2);
    EXPECT_TRUE(page_visible(page_sessions));
    // The session page is made available, but the data page is the one shown, as the value to
    // correct is there.
    EXPECT_EQ(form.pages.PageControl_data.active, page_values);
    EXPECT_FALSE(page_visible(page_factors));
    EXPECT_EQ(form.helptopic, 2);
    EXPECT_FALSE(ui.busy);
}

TEST_F(Calculation, FailedSubstitutionShowsTheRatioPage) {
    // Sessions 1 and 2 share tissue a, and sessions 3 and 4 share tissue b. No condition links the
    // two groups, so a ratio such as 3 to 1 can be found neither directly nor by way of another
    // session.
    load({{"plate", "tissue", "N0"},
          {"1", "a", "1"},
          {"2", "a", "2"},
          {"3", "b", "1"},
          {"4", "b", "3"}});
    define("plate", "tissue", "N0");
    form.calcbutClick();
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].title, "substitution failed");
    EXPECT_EQ(form.pages.PageControl_data.active, page_ratios);
    EXPECT_TRUE(page_visible(page_ratios));
    EXPECT_TRUE(page_visible(page_sessions));
    EXPECT_FALSE(page_visible(page_factors));
    EXPECT_TRUE(form.model.splitneeded);
    // Read along session 1: "-" is the session against itself, "OK" the pair with session 2, which
    // shares tissue a, and "-1" the pair with session 3, for which no ratio could be found.
    EXPECT_EQ(form.model.ratio_table.cell(1, 1), "-");
    EXPECT_EQ(form.model.ratio_table.cell(2, 1), "OK");
    EXPECT_EQ(form.model.ratio_table.cell(3, 1), "-1");
    EXPECT_EQ(form.helptopic, 2);
}

TEST_F(Calculation, ThousandsOfSessionsAskWhetherTheColumnIsRight) {
    struct Case {
        int sessions;
        bool answer;
        bool asked;
        bool corrected;
    };
    // The limit is tested on both sides: 2000 sessions are accepted without a question, 2001 are
    // asked about. The answer in the first case is there but not used.
    for (const Case c : {Case{2000, false, false, true}, Case{2001, false, true, false},
                         Case{2001, true, true, true}}) {
        SCOPED_TRACE(c.sessions);
        std::vector<std::vector<std::string>> rows = {{"well", "tissue", "N0"}};
        for (int s = 1; s <= c.sessions; ++s) {
            // The values run from 1 to 7. They are positive, and some lie below 5, so the column
            // is not also asked about as cycle numbers.
            rows.push_back({"W" + std::to_string(s), "liver", std::to_string(1 + s % 7)});
        }
        load(rows);
        define("well", "tissue", "N0");
        // Set after define(), right before the click that asks.
        ui.answers = {c.answer};
        form.calcbutClick();
        // The test for an empty list comes first, because without a question there may be no event
        // to look at.
        const bool asked = !ui.events.empty() && ui.events[0].what == "question";
        EXPECT_EQ(asked, c.asked);
        if (asked) {
            EXPECT_EQ(ui.events[0].text,
                      "The session column holds 2,001 sessions. Is it the "
                      "right column?");
        }
        // After the answer No, the last column is still N0.
        EXPECT_EQ(form.model.data_table.header(last_column()) == "r_N0", c.corrected);
        EXPECT_FALSE(ui.busy);
    }
}

// The boxes of a calculation: title, text and Help topic, in the order they are shown.
struct BoxCase {
    const char* name;
    std::vector<std::vector<std::string>> table;
    const char* condition;
    std::vector<Box> boxes;
};

TEST_F(Calculation, BoxesShowTheirTextsAndTopicsInTheOrderMet) {
    // Each text is expected by more than one case or is long, so it is kept apart from the table
    // of cases.
    const std::string empty_text =
        "in processing your data the program encountered session(s) without valid cases. "
        "Empty session(s) will be ignored in the calculation of the session factors. Please "
        "check your input.";
    const std::string substitution_text =
        "In the calculation of the session factors it was not possible to determine a "
        "between-session ratio for each pair of sessions. Please inspect the table on the "
        "substituted ratios tab to see which sessions have no conditions in common and try to "
        "add these observations.";
    const std::vector<BoxCase> cases = {
        {"zero, then empty session",
         {{"plate", "N0"}, {"1", "0"}, {"1", "10"}, {"2", "20"}, {"3", "-999"}},
         "",
         {{"message", "VALUE ZERO IGNORED", "Please check your data", -1},
          {"warning", "empty session(s): ", empty_text, -1}}},
        {"zero, then negative value",
         {{"plate", "N0"}, {"1", "0"}, {"1", "10"}, {"2", "-20"}},
         "",
         {{"message", "VALUE ZERO IGNORED", "Please check your data", -1},
          {"warning", "INVALID VALUES IN DATA FILE",
           "Please remove negative values           in column: N0 and in  session: 2.    "
           "CALCULATIONS STOPPED",
           5}}},
        {"empty session, then failed substitution",
         {{"plate", "tissue", "N0"},
          {"1", "a", "1"},
          {"2", "a", "2"},
          {"3", "b", "1"},
          {"4", "b", "3"},
          {"5", "b", "-999"}},
         "tissue",
         {{"warning", "empty session(s): ", empty_text, -1},
          {"warning", "substitution failed", substitution_text, 3}}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui.events.clear();
        load(c.table);
        define("plate", c.condition, "N0");
        // The warning about empty sessions is given once and then held back by this flag. It is
        // reset here because two of the cases expect that warning.
        form.emptywarned = false;
        form.calcbutClick();
        // The whole list is compared, so an additional box, a missing one or another order fails
        // as well.
        EXPECT_EQ(boxes(), c.boxes);
        EXPECT_FALSE(ui.busy);
    }
}

TEST_F(Calculation, EmptySessionWarningComesOncePerTable) {
    load({{"plate", "N0"}, {"1", "0"}, {"1", "10"}, {"2", "20"}, {"3", "-999"}});
    define("plate", "", "N0");
    form.calcbutClick();
    // The first click shows both boxes. Clearing them leaves what the second click adds: the zero
    // is reported again, the empty session is not.
    ui.events.clear();
    form.calcbutClick();
    EXPECT_EQ(titles(), std::vector<std::string>{"VALUE ZERO IGNORED"});
    // The page still follows the empty session.
    EXPECT_EQ(form.pages.PageControl_data.active, page_sessions);
}

TEST_F(Calculation, RefusalsBeforeTheStartNameTheirTopic) {
    // No session or value chosen.
    load(kTwoPlates);
    // Loading alone chooses no session and no value, so the first check already refuses.
    form.calcbutClick();
    EXPECT_EQ(boxes(), (std::vector<Box>{{"warning", "error",
                                          "you have to make choice for session and value "
                                          "variables",
                                          5}}));
    // No cases at all.
    ui.events.clear();
    load({{"plate", "N0"}});
    // Set directly in the model: 2 and 3 are the columns of plate and N0. With both chosen the
    // first refusal no longer applies, and the check for cases is reached.
    form.model.sessioncolumn = 2;
    form.model.valuecolumn = 3;
    form.calcbutClick();
    EXPECT_EQ(boxes(), (std::vector<Box>{{"warning", "error",
                                          "the data table holds no cases: read data before you "
                                          "calculate",
                                          4}}));
    EXPECT_FALSE(page_visible(page_factors));
}

TEST_F(Calculation, ZeroBoxComesBeforeTheConversionError) {
    // "1-2" looks like a number at its start but is not one as a whole, and must not be read as 1.
    load({{"plate", "N0"}, {"1", "0"}, {"1", "10"}, {"2", "1-2"}});
    define("plate", "", "N0");
    // form.run catches the conversion error and shows it as a box titled "Velmora". The box about
    // the zero comes first, as it was shown before the bad value was met.
    form.run([&] { form.calcbutClick(); });
    EXPECT_EQ(titles(), (std::vector<std::string>{"VALUE ZERO IGNORED", "Velmora"}));
    EXPECT_EQ(ui.events.back().text,
              "'1-2' is not a valid floating point value (column N0, case 3)");
    EXPECT_EQ(ui.events.back().kind, MessageKind::error);
}

TEST_F(Calculation, ConversionErrorKeepsTheStateReached) {
    // The case with the bad text is the second one loaded, but sorting by session moves it to row
    // 1. The message still says case 2, the number the user finds in the input.
    load({{"plate", "N0"}, {"2", "10"}, {"1", "1-2"}});
    define("plate", "", "N0");
    // The blanks around the code are dropped, as the check of missing_code further down shows.
    form.definition.edit_misval("  -999 ");
    const int columns = form.model.data_table.col_count();
    // The error ends the calculation part of the way through. What was done by then is kept and
    // not rolled back, and the checks below list it.
    form.run([&] { form.calcbutClick(); });
    ASSERT_EQ(
        texts("message"),
        std::vector<std::string>{"'1-2' is not a valid floating point value (column N0, case 2)"});
    EXPECT_EQ(ui.events.back().kind, MessageKind::error);
    EXPECT_FALSE(ui.busy);
    EXPECT_EQ(form.model.data_table.col_count(), columns);
    // The sort and the selection happened and stay.
    EXPECT_EQ(form.model.data_table.cell(2, 1), "1");
    EXPECT_EQ(form.definition.missing_code.text, "-999");
    // One system line for the session and one for the value; no condition was chosen.
    EXPECT_EQ(form.selection.selstrings.lines().size(), 2u);
    EXPECT_TRUE(form.definition.choose_calc_button.enabled);
    EXPECT_FALSE(page_visible(page_factors));
}

TEST_F(Calculation, WithoutSessionAndValueNothingHappens) {
    load(kTwoPlates);
    form.calcbutClick();
    ASSERT_EQ(ui.events.size(), 1u);
    EXPECT_EQ(ui.events[0].text, "you have to make choice for session and value variables");
    EXPECT_FALSE(page_visible(page_factors));
    // Three loaded columns and the two in front of them: nothing was appended.
    EXPECT_EQ(form.model.data_table.col_count(), 5);
    EXPECT_FALSE(ui.busy);
}

TEST_F(Calculation, ExcludedCasesFollowApplyTo) {
    load({{"plate", "group", "N0"},
          {"1", "x", "10"},
          {"1", "y", "10"},
          {"2", "x", "20"},
          {"2", "y", "20"}});
    define("plate", "", "N0");
    SelectionPage& s = form.selection;
    s.selvariableChange(entry(s.selvariable, "group"));
    s.choose_operator(entry(s.operator_, "<>"));
    s.choose_selvalue(entry(s.selvalue, "y"));
    s.addButClick();
    // Entry 1 limits the correction to cases that meet the criteria.
    s.choose_applytoall(1);
    form.calcbutClick();
    const DataTable& table = form.model.data_table;
    const int r = table.col_count() - 1;
    EXPECT_EQ(table.header(r), "r_N0");
    int corrected = 0;
    // Excluded cases also get a cell in the new column, but an empty one. Here the two cases of
    // group y stay empty and the two of group x are filled.
    for (int row = 1; row <= 4; ++row) corrected += table.cell(r, row).empty() ? 0 : 1;
    EXPECT_EQ(corrected, 2);
    // The history writes a criterion with three blanks after it and without the "(user)" that the
    // selection window adds.
    EXPECT_EQ(form.model.history_table.cell(6, 1), "group<>y   ");
    EXPECT_EQ(form.model.history_table.cell(7, 1), "included cases ONLY");
    EXPECT_EQ(s.selstrings.lines().front(), "group<>y   (user)");
}

// Values chosen in "value:" may hold blanks, parentheses, operators and the tails of the
// window's own lines: the window shows each whole before its tail, and the history
// records each whole.
TEST_F(Calculation, AwkwardCriterionValuesReachWindowAndHistoryWhole) {
    struct Case {
        const char* op;
        std::string value;
        std::string line;
        std::string history;
    };
    // The second and third values end in the very tail the window appends, so the shown line
    // carries a tail twice. Code that cut the line at the first tail, or took the last word to
    // find out who set the criterion, would lose part of the value or misjudge its origin.
    const Case cases[] = {
        {"<>", "zz (user) yy", "group<>zz (user) yy   (user)", "group<>zz (user) yy   "},
        {"=", "a   (user)", "group=a   (user)   (user)", "group=a   (user)   "},
        {"=", "x<>-999    (system)", "group=x<>-999    (system)   (user)",
         "group=x<>-999    (system)   "},
        {"<>", "(user)", "group<>(user)   (user)", "group<>(user)   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Clears the criteria and results of the case before, which would otherwise remain in the
        // lists compared below.
        form.updateinterface(InterfaceState::empty);
        // The awkward text is also a cell of the table, so it can be picked from the value
        // drop-down as a user would. The value 60 lies above 50, which keeps the column from being
        // asked about as cycle numbers.
        load({{"plate", "group", "N0"},
              {"1", c.value, "10"},
              {"1", "other", "30"},
              {"2", c.value, "20"},
              {"2", "other", "60"}});
        define("plate", "", "N0");
        SelectionPage& s = form.selection;
        s.selvariableChange(entry(s.selvariable, "group"));
        s.choose_operator(entry(s.operator_, c.op));
        s.choose_selvalue(entry(s.selvalue, c.value));
        s.addButClick();
        // Before the calculation the user's line stands alone; the system lines are added by the
        // click.
        EXPECT_EQ(s.selstrings.lines(), std::vector<std::string>{c.line});
        form.calcbutClick();
        EXPECT_EQ(s.selstrings.lines(), (std::vector<std::string>{c.line, "plate<>-999    (system)",
                                                                  "N0<>-999    (system)"}));
        EXPECT_EQ(form.model.history_table.cell(6, 1), c.history);
        // The criterion selected the cases it names: one per plate with "=", the other
        // one with "<>".
        EXPECT_EQ(form.model.session_table.cell(2, 1), "1");
        EXPECT_EQ(form.model.session_table.cell(2, 2), "1");
    }
}

TEST_F(Calculation, SystemLinesFollowTheUserLinesAcrossCalculations) {
    load({{"plate", "tissue", "time", "N0"},
          {"1", "liver", "24h", "10"},
          {"2", "liver", "24h", "20"},
          {"1", "heart", "24h", "30"},
          {"2", "heart", "24h", "60"}});
    define("plate", "tissue", "N0");
    // With two conditions the calculation works on a combined column, comb_cond, so the system
    // adds one criterion for the combination and not one for tissue and one for time.
    form.definition.conditchoiceChange(entry(form.definition.conditchoice, "time"));
    form.calcbutClick();
    SelectionPage& s = form.selection;
    ASSERT_EQ(s.selstrings.lines(),
              (std::vector<std::string>{"plate<>-999    (system)", "comb_cond<>-999    (system)",
                                        "N0<>-999    (system)"}));
    // Remove a system line, add a user criterion after the system lines.
    s.select_criterion(1);
    s.removebutClick();
    s.selvariableChange(entry(s.selvariable, "time"));
    // Entry 0 is the operator "=".
    s.choose_operator(0);
    s.choose_selvalue(entry(s.selvalue, "24h"));
    s.addButClick();
    // A new criterion goes to the end for now, behind the system lines that are left.
    EXPECT_EQ(s.selstrings.lines().back(), "time=24h   (user)");

    form.calcbutClick();
    // User lines come first and the full set of system lines follows, including the one that was
    // removed.
    EXPECT_EQ(s.selstrings.lines(),
              (std::vector<std::string>{"time=24h   (user)", "plate<>-999    (system)",
                                        "comb_cond<>-999    (system)", "N0<>-999    (system)"}));
    // Row 2 is the second calculation. Only the user's criterion is recorded here, and the
    // conditions are listed by their own names, each with a blank in front, not as comb_cond.
    EXPECT_EQ(form.model.history_table.cell(6, 2), "time=24h   ");
    EXPECT_EQ(form.model.history_table.cell(3, 2), " tissue time");
}

TEST_F(Calculation, SelectedUserLineStaysSelectedWhenSystemLinesAreReplaced) {
    load({{"plate", "tissue", "N0"},
          {"1", "liver", "10"},
          {"2", "liver", "20"},
          {"1", "heart", "30"},
          {"2", "heart", "60"}});
    define("plate", "tissue", "N0");
    form.calcbutClick();
    SelectionPage& s = form.selection;
    s.selvariableChange(entry(s.selvariable, "tissue"));
    s.choose_operator(1);
    s.choose_selvalue(entry(s.selvalue, "heart"));
    s.addButClick();
    ASSERT_EQ(s.selstrings.lines().back(), "tissue<>heart   (user)");

    // The user line after the system lines moves to the front and stays selected.
    s.select_criterion(3);
    form.calcbutClick();
    ASSERT_EQ(s.selstrings.lines().front(), "tissue<>heart   (user)");
    EXPECT_EQ(s.selstrings.selected_indices(), std::vector<int>{0});
    // A missing-value code that is not a number stops the calculation before it
    // touches the lines: the selected system line stays selected.
    s.select_criterion(2);
    form.definition.edit_misval("none");
    // Called without form.run, so the exception reaches the test. The missing-value code is
    // converted before the system lines are replaced, which is why the selection is untouched.
    EXPECT_THROW(form.calcbutClick(), ConversionError);
    EXPECT_EQ(s.selstrings.selected_indices(), std::vector<int>{2});
    // A valid code again, so that the next click gets as far as replacing the lines.
    form.definition.edit_misval("-999");
    // A selected line that is added again by the next calculation is a new line.
    form.calcbutClick();
    // The system line that was selected has been replaced. The new one reads the same but does not
    // inherit the selection.
    EXPECT_TRUE(s.selstrings.selected_indices().empty());
    // Adding a criterion keeps the selected line.
    s.select_criterion(0);
    // The choices for "tissue<>heart" are still set, so this adds the same criterion a second
    // time, at the end.
    s.addButClick();
    EXPECT_EQ(s.selstrings.selected_indices(), std::vector<int>{0});
    // Removes the selected first line; the duplicate at the end stays, which leaves three system
    // criteria and one of the user.
    s.removebutClick();
    EXPECT_EQ(s.selstrings.lines().back(), "tissue<>heart   (user)");
    EXPECT_EQ(form.model.selection_criteria.size(), 4u);
}

TEST_F(Calculation, ListenerHearsOfTablesPagesMenusAndOutputControls) {
    load(kTwoPlates);
    form.datafromexcel = true;
    define("plate", "tissue", "N0");
    unsigned heard = 0;
    // Set after define(), so that changes made by the choices are not heard. The masks are joined
    // with "or", because the areas may be reported in several calls.
    form.set_listener([&](unsigned mask) { heard |= mask; });
    form.run([&] { form.calcbutClick(); });
    for (unsigned area : {change_tables, change_pages, change_menu, change_rdml, change_definition,
                          change_selection, change_help}) {
        // Each area is one bit of the mask: a result of zero means the window was not told to
        // redraw that part.
        EXPECT_NE(heard & area, 0u) << area;
    }
}

// A definition that cannot give the true factors is asked about before the calculation,
// No preselected: No goes back with nothing calculated, Yes calculates.
TEST_F(Calculation, DefinitionWarningsAskWithNoAsTheDefault) {
    const std::string cycles =
        "The value column \"Cq\" holds cycle numbers (Cq or Ct values, or all values between 5 "
        "and 50): the ratio method needs values on a linear scale (N0), not cycle numbers.\n\n"
        "Calculate anyway?";
    // Asked for RDML data alone: the last case uses the same table as a workbook and expects no
    // question.
    const std::string pooled =
        "The conditions pool different targets (ampliconID is not a condition).\n\nCalculate "
        "anyway?";
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> table;
        const char* value;
        bool rdml;
        std::deque<bool> answers;
        std::vector<std::string> questions;
        bool corrected;
    };
    // Plate 2 is exactly twice plate 1 for both targets. The values lie far below 5, so the
    // question about cycle numbers does not come up.
    const std::vector<std::vector<std::string>> targets = {{"plate", "ampliconID", "N0"},
                                                           {"1", "GAPDH", "0.01"},
                                                           {"1", "ACTB", "0.02"},
                                                           {"2", "GAPDH", "0.02"},
                                                           {"2", "ACTB", "0.04"}};
    const Case cases[] = {
        {"cycle numbers, No",
         {{"plate", "Cq"}, {"1", "20"}, {"2", "21"}},
         "Cq",
         false,
         {false},
         {cycles},
         false},
        {"cycle numbers, Yes",
         {{"plate", "Cq"}, {"1", "20"}, {"2", "21"}},
         "Cq",
         false,
         {true},
         {cycles},
         true},
        {"pooled targets, No", targets, "N0", true, {false}, {pooled}, false},
        {"the same table from a workbook", targets, "N0", false, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.updateinterface(InterfaceState::empty);  // a new table: no correction yet
        load(c.table);
        // Exactly one of the two sources is set for each case; the table before may have left the
        // other one on.
        form.datafromrdml = c.rdml;
        form.datafromexcel = !c.rdml;
        define("plate", "", c.value);
        ui.answers = c.answers;
        // Counted after define() and before the click, so that growth can only come from the
        // corrected column.
        const int columns = form.model.data_table.col_count();
        form.calcbutClick();
        EXPECT_EQ(texts("question"), c.questions);
        // The preselected answer is part of what is tested: pressing Enter on the question must
        // not start a doubtful calculation.
        for (const auto& event : ui.events) EXPECT_EQ(event.default_answer, DefaultAnswer::no);
        EXPECT_EQ(form.model.data_table.col_count() > columns, c.corrected);
        // At most 1, since the reset at the start of each round also clears the corrections of the
        // case before.
        EXPECT_EQ(form.model.correction_count(), c.corrected ? 1 : 0);
    }
}

// A criterion that excludes every case leaves nothing to correct: the calculation fails
// with its message, appends nothing and shows the session page with "nr valid" 0.
TEST_F(Calculation, NoValidCaseFailsWithItsMessage) {
    load(kTwoPlates);
    define("plate", "tissue", "N0");
    // No case holds the tissue "livr". The criterion is put straight into the model, as the value
    // is not taken from the table the way a drop-down choice would be.
    form.model.add_criterion(form.model.condition_column_of("tissue"), CriterionOp::equal, "livr",
                             CriterionOrigin::user);
    const int columns = form.model.data_table.col_count();
    form.calcbutClick();
    // One box and nothing else: the sessions are not reported as empty in addition.
    EXPECT_EQ(boxes(), (std::vector<Box>{{"warning", kNoValidCasesTitle, kNoValidCasesText, 5}}));
    EXPECT_EQ(form.model.data_table.col_count(), columns);
    EXPECT_EQ(form.model.correction_count(), 0);
    EXPECT_EQ(form.pages.PageControl_data.active, page_sessions);
    // The session page counts 0 valid cases, which lets the user see that the criteria excluded
    // them.
    EXPECT_EQ(form.model.session_table.cell(2, 1), "0");
    EXPECT_FALSE(form.last_calculation.corrected);
    EXPECT_FALSE(page_visible(page_factors));
}

// Every cell of a table, column by column, to compare a table with an earlier copy.
std::vector<TextColumn> columns_of(const DataTable& table) {
    std::vector<TextColumn> columns;
    for (int c = 0; c < table.col_count(); ++c) columns.push_back(table.column(c));
    return columns;
}

// A calculation the user cancels while it runs leaves every table, the history and the
// record of the last calculation as they were: here a second correction after a first.
TEST_F(Calculation, CancelledCalculationLeavesEverythingAsItWas) {
    load(kTwoPlates);
    define("plate", "tissue", "N0");
    // The first correction fills the factor table and the history, so that a cancelled second one
    // has something it could damage.
    form.calcbutClick();
    ASSERT_EQ(form.model.correction_count(), 1);
    // Copies taken before the cancelled runs; the tables are compared with them cell by cell.
    const auto data = columns_of(form.model.data_table);
    const auto factors = columns_of(form.model.factor_table);
    const auto history = columns_of(form.model.history_table);
    const int number = form.last_calculation.number;

    // Cancelled in the checks before it or in the calculation itself.
    for (const char* step : {"Checking the definition…", "Calculating the correction…"}) {
        SCOPED_TRACE(step);
        ui.cancelled_step = step;
        ui.events.clear();
        ui.steps.clear();
        form.calcbutClick();
        // The cancelled step is the last one announced, so nothing was started after it.
        EXPECT_EQ(ui.steps.back(), step);
        // The user asked for the stop, so no box confirms it; the status text checked after the
        // loop is the notice.
        EXPECT_TRUE(ui.events.empty());
        EXPECT_EQ(columns_of(form.model.data_table), data);
        EXPECT_EQ(columns_of(form.model.factor_table), factors);
        EXPECT_EQ(columns_of(form.model.history_table), history);
        // The number of the last calculation still belongs to the first correction.
        EXPECT_EQ(form.last_calculation.number, number);
        EXPECT_FALSE(ui.busy);
    }
    EXPECT_EQ(form.status, "calculation cancelled");

    // Not cancelled, the same steps correct again.
    ui.cancelled_step.clear();
    form.calcbutClick();
    // Two and not four: the cancelled attempts were not counted, and they left nothing behind that
    // hinders the next run.
    EXPECT_EQ(form.model.correction_count(), 2);
}

}  // namespace
}  // namespace velmora::testing
