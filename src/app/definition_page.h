#pragma once

#include <string>
#include <vector>

#include "app/control_state.h"

namespace velmora {

class Tmainform;

// The page "Definition of factor correction": session, condition and value choices,
// the missing-value code, the chosen conditions and "Calculate".
class DefinitionPage {
  public:
    explicit DefinitionPage(Tmainform& form);

    ComboState sessionchoice;     // "session column:"
    ComboState conditchoice;      // "condition column:", first entry "all one condition"
    ComboState valuechoice;       // "value column:"
    TextBoxState missing_code;    // "missing values:", mirrors CorrectionModel::missing_code
    ListState conditionsListBox;  // chosen conditions (multi-select), mirrors chosen_conditions
    ControlState conditionLabel;  // "condition:" or "combined condition:"
    ControlState removeconditionButton;  // "remove condition"
    ControlState choose_calc_button;     // "Calculate"

    // The user picks entry `index` of "session column:"; the column is index + 2.
    void sessionchoiceChange(int index);
    // The user picks entry `index` of "value column:"; the column is index + 2.
    void valuechoiceChange(int index);
    // The user picks entry `index` of "condition column:" (0 is "all one condition").
    void conditchoiceChange(int index);
    // "remove condition": removes the selected chosen conditions.
    void removeconditionButtonClick();
    // The user changes the selection of the chosen-conditions list.
    void select_conditions(const std::vector<int>& indices);
    // The user edits "missing values:".
    void edit_misval(const std::string& text);
    // The user leaves "missing values:": a text that is not a number is refused with a
    // warning that names the box, and the box gets back the last number it held.
    void misvalExit();
    // The code that "missing values:" holds while no data are read, a number from the
    // settings; it is also the one the box returns to after a refused text.
    void start_missing_code(const std::string& code);

    // Puts the chosen conditions of the model into the list (the entries in front that
    // stay keep their selection) and sets the label and `combinedcondition` by their
    // number.
    void refresh_conditions();
    // Empties the chosen conditions.
    void remove_all_conditions();

  private:
    // Shows the last chosen condition in the drop-down and takes its column, or "all
    // one condition" and column 0 when none is chosen.
    void show_last_condition();
    // The label above the chosen conditions, by their number.
    void set_condition_label();

    Tmainform& form_;
    // The last missing-value code that the box held as a number when the user left it.
    std::string accepted_misval_;
};

}  // namespace velmora
