/*
 * Turns the user's actions on the selection controls into changes of the form's model, and the
 * model's criteria back into lines of text. The criteria in form_.model are the source: line k of
 * the selection window stands for criterion k, so the lines must be rebuilt whenever the criteria
 * change. Handlers end by telling the form what changed through its change flags. Around a
 * calculation, selected_user_criterion must be asked before the criteria are replaced and its
 * result given to refresh_after_calculation afterwards.
 */
#include "app/selection_page.h"

#include <algorithm>
#include <unordered_set>

#include "app/main_presenter.h"
#include "engine/text_util.h"
#include "shell/help_pages.h"

namespace velmora {
namespace {

// The texts of a column's data cells, each once ignoring case (the first met in row
// order stands for the others), sorted alphabetically without regard to case.
std::vector<std::string> distinct_values(const DataTable& table, int column) {
    // Holds the lower-case keys already met. The insertion succeeds only for a new key, so for
    // "Liver", "liver", "Brain" the result is "Brain", "Liver".
    std::unordered_set<std::string> seen;
    std::vector<std::pair<std::string, std::string>> values;  // (lower-case key, text)
    // Data rows count from 1 up to and including data_rows().
    for (int r = 1; r <= table.data_rows(); ++r) {
        const std::string_view text = table.cell(column, r);
        std::string key = lower_ascii(text);
        if (seen.insert(key).second) values.emplace_back(std::move(key), text);
    }
    // The keys are unique, so no two compare equal and the order is fully determined although
    // std::sort is not stable.
    std::sort(values.begin(), values.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (auto& value : values) texts.push_back(std::move(value.second));
    return texts;
}

// The lines of the selection window for `criteria`, in their order.
std::vector<std::string> selection_lines(const std::vector<Criterion>& criteria) {
    std::vector<std::string> lines;
    lines.reserve(criteria.size());
    for (const Criterion& criterion : criteria) lines.push_back(selection_line(criterion));
    return lines;
}

}  // namespace

std::string selection_line(const Criterion& criterion) {
    return criterion_text(criterion) +
           (criterion.origin == CriterionOrigin::system ? "    (system)" : "   (user)");
}

// The order of the items matters: addButClick takes item 0 of the operators as "=", and the items
// of applytoall are built from kApplyChoices so that an item's index is also an index into that
// array.
SelectionPage::SelectionPage(Tmainform& form) : form_(form) {
    operator_.set_items({"=", "<>"});
    addBut.caption = "add";
    removebut.caption = "remove";
    clearBut.caption = "clear";
    applytoall.caption = " apply factors to: ";
    for (const ApplyTo choice : kApplyChoices) applytoall.items.emplace_back(apply_to_text(choice));
    showalltabsButton.caption = "show all tabs";
    showalltabsButton.visible = false;
}

// Works out the column from the chosen entry, then fills the values from that column. A choice
// that is out of range or refused ends with selcolumn 0, no chosen variable and an empty value
// list, so the three controls agree.
void SelectionPage::selvariableChange(int index) {
    const DataTable& table = form_.model.data_table;
    selvariable.choose(index);
    // The first entry stands for column 2, so entry 3 is column 5. Zero is free to mean "none".
    selcolumn = selvariable.item_index() >= 0 ? selvariable.item_index() + 2 : 0;
    if (selcolumn >= table.col_count()) selcolumn = 0;
    // Emptied before the column is accepted, so that values of the previous variable cannot remain
    // beside a refused one.
    selvalue.set_items({});
    // The form is asked only about a real column of a table that has data rows.
    if (selcolumn > 0 && table.data_rows() > 0 && !form_.accept_discrete(selcolumn)) {
        selcolumn = 0;
    }
    if (selcolumn == 0) {
        selvariable.clear_choice();
    } else {
        selvalue.set_items(distinct_values(table, selcolumn));
    }
    form_.helptopic = HelpTopic::selection;
    form_.changed(change_selection | change_help);
}

void SelectionPage::choose_operator(int index) {
    operator_.choose(index);
    form_.changed(change_selection);
}

void SelectionPage::choose_selvalue(int index) {
    selvalue.choose(index);
    form_.changed(change_selection);
}

void SelectionPage::select_criterion(int index) {
    selstrings.select({index});
    form_.changed(change_selection);
}

void SelectionPage::choose_applytoall(int index) {
    // Any index outside kApplyChoices is ignored and leaves the model's choice as it was.
    if (index < 0 || index >= static_cast<int>(kApplyChoices.size())) return;
    form_.model.applytoall = kApplyChoices[static_cast<size_t>(index)];
    form_.changed(change_selection);
}

int SelectionPage::applytoall_index() const {
    const auto found =
        std::find(kApplyChoices.begin(), kApplyChoices.end(), form_.model.applytoall);
    return static_cast<int>(found - kApplyChoices.begin());
}

// Checks the three boxes from left to right of the criterion and warns about the first one without
// a choice. Only a complete criterion reaches the model, marked as the user's.
void SelectionPage::addButClick() {
    const char* problem = nullptr;
    if (selvariable.item_index() < 0) {
        problem = "no variable selected";
    } else if (operator_.item_index() < 0) {
        problem = "no operator selected";
    } else if (selvalue.item_index() < 0) {
        problem = "no value selected";
    }
    if (problem != nullptr) {
        form_.showwarning("error", problem, HelpTopic::selection);
        return;
    }
    const int column = selvariable.item_index() + 2;
    // The list of variables may name more columns than the table now has; nothing is added then.
    if (column >= form_.model.data_table.col_count()) return;
    form_.model.add_criterion(
        column, operator_.item_index() == 0 ? CriterionOp::equal : CriterionOp::not_equal,
        selvalue.text(), CriterionOrigin::user);
    refresh_criteria();
}

void SelectionPage::removebutClick() {
    const std::vector<int> selected = selstrings.selected_indices();
    if (selected.empty()) return;
    // Line and criterion share one index, so the selected line's number can be passed on directly.
    // Only the first selected line is removed.
    form_.model.remove_criterion(selected.front());
    refresh_criteria();
}

void SelectionPage::clearButClick() {
    form_.model.clear_criteria();
    refresh_criteria();
    selvariable.clear_choice();
    operator_.clear_choice();
    selvalue.set_items({});
    selcolumn = 0;
    // refresh_criteria has already announced a change, but the boxes were emptied after that, so
    // the form is told once more.
    form_.changed(change_selection);
}

void SelectionPage::showalltabsButtonClick() {
    form_.pages.PageControl_data.set_visible(page_ratios, true);
    form_.changed(change_pages);
}

void SelectionPage::refresh_criteria() {
    selstrings.update_lines(selection_lines(form_.model.selection_criteria));
    form_.changed(change_selection);
}

int SelectionPage::selected_user_criterion() const {
    const std::vector<int> selected = selstrings.selected_indices();
    const std::vector<Criterion>& criteria = form_.model.selection_criteria;
    // Also covers a selection that points past the present criteria.
    if (selected.empty() || selected.front() >= static_cast<int>(criteria.size())) return -1;
    const auto line = criteria.begin() + selected.front();
    if (line->origin != CriterionOrigin::user) return -1;
    return static_cast<int>(std::count_if(criteria.begin(), line, [](const Criterion& c) {
        return c.origin == CriterionOrigin::user;
    }));
}

void SelectionPage::refresh_after_calculation(int user_criterion, bool replaced) {
    const CorrectionModel& model = form_.model;
    if (!replaced) return;
    selstrings.set_lines(selection_lines(model.selection_criteria));
    int seen = 0;
    for (size_t k = 0; k < model.selection_criteria.size() && k < selstrings.lines().size(); ++k) {
        if (model.selection_criteria[k].origin != CriterionOrigin::user) continue;
        if (seen++ == user_criterion) {
            selstrings.select({static_cast<int>(k)});
            break;
        }
    }
    form_.changed(change_selection);
}

}  // namespace velmora
