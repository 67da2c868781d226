#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/control_state.h"
#include "engine/correction_model.h"

namespace velmora {

class Tmainform;

// The line of the selection window that shows a criterion: its text and the origin
// behind three blanks ("plate<>3   (user)") or four ("Cq<>-999    (system)").
std::string selection_line(const Criterion& criterion);

// The choices of " apply factors to: ", in the order of its items.
inline constexpr std::array<ApplyTo, 2> kApplyChoices = {ApplyTo::all_valid_cases,
                                                         ApplyTo::included_cases_only};

// The page "Selection of reactions to be used in calculation of factors": user
// criteria, the selection window, " apply factors to: " and "show all tabs".
class SelectionPage {
  public:
    explicit SelectionPage(Tmainform& form);

    ComboState selvariable;  // "variable:"
    // "operator:" with the entries "=" and "<>" (operator is a C++ keyword).
    ComboState operator_;
    ComboState selvalue;  // "value:", filled from the chosen variable
    // The selection window: one line per criterion of CorrectionModel::selection_criteria.
    ListState selstrings;
    ControlState addBut;     // "add"
    ControlState removebut;  // "remove"
    ControlState clearBut;   // "clear"
    // " apply factors to: ", its choice is CorrectionModel::applytoall; item k is
    // kApplyChoices[k].
    RadioState applytoall;
    ControlState showalltabsButton;  // "show all tabs", shown only with the argument x

    // Column of the variable chosen in "variable:", 0 when none.
    int selcolumn = 0;

    // The user picks entry `index` of "variable:"; the column is index + 2.
    void selvariableChange(int index);
    // The user picks entry `index` of "operator:".
    void choose_operator(int index);
    // The user picks entry `index` of "value:".
    void choose_selvalue(int index);
    // The user selects line `index` of the selection window (-1: none).
    void select_criterion(int index);
    // The user picks item `index` of " apply factors to: ".
    void choose_applytoall(int index);
    // The item of " apply factors to: " that shows the model's choice.
    int applytoall_index() const;
    void addButClick();
    void removebutClick();
    void clearButClick();
    // "show all tabs": shows the page "observed and substituted ratios".
    void showalltabsButtonClick();

    // Puts the lines of the model's criteria into the selection window after criteria
    // were added or removed; the lines in front that stay keep their selection.
    void refresh_criteria();
    // Which user criterion the selected line is (0 for the first user criterion), or -1
    // when no line or a system line is selected.
    int selected_user_criterion() const;
    // Puts the lines of the criteria into the selection window after a calculation. When it
    // reached the selection (`replaced`), the system lines were replaced: the user
    // criterion `user_criterion` (as from selected_user_criterion) stays selected at its
    // new place, a selected system line went with its criterion.
    void refresh_after_calculation(int user_criterion, bool replaced);

  private:
    Tmainform& form_;
};

}  // namespace velmora
