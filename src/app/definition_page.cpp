/*
 * Turns the picks on the definition page into the session, condition and value columns of the
 * model, and puts the drop-downs back when a pick is refused. The column handlers first let the
 * drop-down show the pick, derive the column from its index, check it and then report the change.
 * The model holds the chosen conditions by header; refresh_conditions copies them to the list, and
 * show_last_condition aligns the drop-down with the last one.
 */
#include "app/definition_page.h"

#include <algorithm>

#include "app/main_presenter.h"
#include "engine/number_text.h"
#include "engine/text_util.h"
#include "shell/help_pages.h"

namespace velmora {

DefinitionPage::DefinitionPage(Tmainform& form) : form_(form) {
    conditchoice.set_items({kAllOneCondition});
    conditchoice.choose(0);
    missing_code.text = form_.model.missing_code;
    // Gives misvalExit a code to return to before the user has had any text accepted.
    accepted_misval_ = missing_code.text;
    conditionsListBox.multi_select = true;
    conditionLabel.caption = "condition:";
    removeconditionButton.caption = "remove condition";
    removeconditionButton.visible = false;
    choose_calc_button.caption = "Calculate";
    choose_calc_button.enabled = false;
}

namespace {

// The data-table column of drop-down entry `index` when the entries are the headers
// from column `first` on; 0 when the index names no column.
int column_of_entry(const ComboState& combo, const DataTable& table, int first) {
    // With first = 2 and a col_count of 5, entry 0 is column 2 and entry 2 is column 4; entry 3
    // would be column 5 and gives 0.
    if (combo.item_index() < 0) return 0;
    const int column = combo.item_index() + first;
    return column < table.col_count() ? column : 0;
}

}  // namespace

void DefinitionPage::sessionchoiceChange(int index) {
    CorrectionModel& model = form_.model;
    sessionchoice.choose(index);
    model.sessioncolumn = column_of_entry(sessionchoice, model.data_table, 2);
    // The column is already in the model when accept_discrete is asked, so a refusal has to undo
    // both the drop-down and the column.
    if (model.sessioncolumn > 0 && !form_.accept_discrete(model.sessioncolumn)) {
        sessionchoice.clear_choice();
        model.sessioncolumn = 0;
    }
    if (model.sessioncolumn == 0) sessionchoice.clear_choice();
    form_.helptopic = HelpTopic::choose_session;
    form_.changed(change_definition | change_help);
    form_.updateinterface(InterfaceState::definition_changed);
}

void DefinitionPage::valuechoiceChange(int index) {
    CorrectionModel& model = form_.model;
    valuechoice.choose(index);
    model.valuecolumn = column_of_entry(valuechoice, model.data_table, 2);
    // A refused column becomes 0, and the test for 0 further down then clears the drop-down, so
    // that both agree.
    if (model.valuecolumn > 0 && !is_numeric(model.data_table, model.valuecolumn)) {
        form_.showwarning("illegal character found", "value variable must be numeric",
                          HelpTopic::choose_session);
        model.valuecolumn = 0;
    }
    if (model.valuecolumn == 0) valuechoice.clear_choice();
    form_.changed(change_definition);
    form_.updateinterface(InterfaceState::definition_changed);
}

void DefinitionPage::conditchoiceChange(int index) {
    CorrectionModel& model = form_.model;
    conditchoice.choose(index);
    // Entries count from column 1 here: entry 0, "all one condition", gives 1 and entry 1 gives
    // column 2. Results of 0 and 1 therefore name no condition column.
    const int column = column_of_entry(conditchoice, model.data_table, 1);
    if (column <= 1) {
        // "all one condition" (or an entry that names no column).
        if (!model.chosen_conditions.empty()) {
            form_.showwarning("error", "you have already choosen a condition", HelpTopic::none);
        }
        // Goes back to the last chosen condition, so "all one condition" does not stay in the box
        // while conditions are chosen.
        show_last_condition();
    } else if (std::any_of(model.chosen_conditions.begin(), model.chosen_conditions.end(),
                           [&](const std::string& chosen) {
                               return equals_ignore_case(chosen, conditchoice.text());
                           })) {
        // A column twice would only repeat its text in the combined condition.
        form_.showwarning("error",
                          "The column \"" + conditchoice.text() +
                              "\" is already a chosen condition. A column can be chosen once.",
                          HelpTopic::none);
        show_last_condition();
    } else {
        model.conditioncolumn = column;
        const std::string header = conditchoice.text();
        if (form_.accept_discrete(column)) {
            model.chosen_conditions.push_back(header);
        } else {
            show_last_condition();
        }
        form_.helptopic = model.chosen_conditions.size() < 2 ? HelpTopic::choose_session
                                                             : HelpTopic::combining_conditions;
        form_.changed(change_help);
    }
    refresh_conditions();
    // Set on every path, also after a refused pick.
    model.rebuildcombined = true;
    form_.changed(change_definition);
    form_.updateinterface(InterfaceState::definition_changed);
}

void DefinitionPage::removeconditionButtonClick() {
    CorrectionModel& model = form_.model;
    const std::vector<int> selected = conditionsListBox.selected_indices();
    // Erases from the highest index down, so the smaller indices keep naming the same entries: of
    // 0 and 2, entry 2 goes first.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (*it < static_cast<int>(model.chosen_conditions.size())) {
            model.chosen_conditions.erase(model.chosen_conditions.begin() + *it);
        }
    }
    refresh_conditions();
    show_last_condition();
    model.splitneeded = true;
    model.rebuildcombined = true;
    form_.changed(change_definition);
    form_.updateinterface(InterfaceState::definition_changed);
}

void DefinitionPage::select_conditions(const std::vector<int>& indices) {
    conditionsListBox.select(indices);
    form_.changed(change_definition);
}

void DefinitionPage::edit_misval(const std::string& text) {
    missing_code.text = text;
    // The model gets the text at each edit, number or not; misvalExit tests it once the box is
    // left.
    form_.model.missing_code = text;
    form_.changed(change_definition);
}

void DefinitionPage::start_missing_code(const std::string& code) {
    edit_misval(code);
    accepted_misval_ = code;
}

void DefinitionPage::misvalExit() {
    double number = 0.0;
    // Blanks are trimmed for the test only; the accepted code keeps them.
    if (try_text_to_float(trim(missing_code.text), number)) {
        accepted_misval_ = missing_code.text;
        return;
    }
    form_.showwarning("error",
                      "The box \"missing values:\" needs a number; \"" + missing_code.text +
                          "\" is none. It holds \"" + accepted_misval_ + "\" again.",
                      -1);
    // Goes through edit_misval so that the model gets the old code back together with the box.
    edit_misval(accepted_misval_);
}

void DefinitionPage::refresh_conditions() {
    CorrectionModel& model = form_.model;
    conditionsListBox.update_lines(model.chosen_conditions);
    model.combinedcondition = model.chosen_conditions.size() > 1;
    set_condition_label();
    form_.changed(change_definition);
}

void DefinitionPage::remove_all_conditions() {
    form_.model.chosen_conditions.clear();
    refresh_conditions();
}

void DefinitionPage::show_last_condition() {
    CorrectionModel& model = form_.model;
    if (model.chosen_conditions.empty()) {
        conditchoice.choose(0);
        model.conditioncolumn = 0;
        return;
    }
    const int column = model.condition_column_of(model.chosen_conditions.back());
    // Reverses the mapping of conditchoiceChange: column 3 is entry 2. A column of 0 would give
    // -1, which shows no choice.
    conditchoice.choose(column - 1);
    model.conditioncolumn = column;
}

void DefinitionPage::set_condition_label() {
    conditionLabel.caption =
        form_.model.chosen_conditions.size() < 2 ? "condition:" : "combined condition:";
}

}  // namespace velmora
