#pragma once

// Undo and redo of the window's analysis: every change to the definition, the selection
// and the export criteria and variables, and every calculation (back to the tables before
// it). The history keeps snapshots of the window's state, taken after each handler that
// Tmainform::run runs; a handler that changed one of those things adds a step. Reading data
// (a new table, an added run, a saved analysis opened, "New analysis") starts the history
// anew: the steps before it belong to other data.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/control_state.h"
#include "app/main_presenter.h"
#include "export/export_criteria.h"
#include "export/export_variables.h"

namespace velmora {

class ExportPages;

// The most steps the history keeps; the oldest goes first. A calculation's step holds a
// copy of the tables before it, so the bound keeps the memory of large tables in reach.
inline constexpr std::size_t kUndoDepth = 50;

// Everything undo brings back. The tables are shared between snapshots as long as no
// handler changed them.
struct WindowSnapshot {
    std::shared_ptr<const CorrectionModel> tables;
    // The definition as the model holds it.
    int sessioncolumn = 0, conditioncolumn = 0, valuecolumn = 0;
    std::vector<std::string> chosen_conditions;
    bool combinedcondition = false, rebuildcombined = false, splitneeded = true;
    ApplyTo applytoall = ApplyTo::all_valid_cases;
    std::string missing_code;
    std::vector<Criterion> selection_criteria;
    // The controls of the pages.
    ComboState sessionchoice, conditchoice, valuechoice;
    TextBoxState misval;
    ListState conditionsListBox;
    ControlState conditionLabel, removeconditionButton, choose_calc_button;
    ComboState selvariable, operator_, selvalue;
    ListState selstrings;
    RadioState applytoall_box;
    int selcolumn = 0;
    PageControlState upper_pages, PageControl_data;
    ControlState inputgrid_view;
    MainMenu menu;
    ExportPage export_page;
    RdmlPage rdml_page;
    int helptopic = 0;
    std::string status;
    // The last calculation without its sums, which are shared between snapshots of the
    // same calculation (they hold a group per session and condition).
    LastCalculation last_calculation;
    std::shared_ptr<const ConditionSums> calculation_sums;
    bool emptywarned = false;
    // The case export's criteria and variables with their controls.
    ExportCriteria export_criteria;
    ExportVariables export_variables;
    ListState varsindatasetLB, varsinexportLB, codedvarsLB;
    ControlState codedvarsPanel;
    ComboState exportoperatorCB, exportcombineCB;
    int exportcombine_row = 2;
    // What identifies the data the table was read from.
    std::vector<AnalysisBlock> blocks_read;
    int runcounter = 0;
    bool datafromexcel = false, datafromrdml = false, firstexcelread = true, firstrdmlread = true;
};

class UndoHistory {
  public:
    // Listens to every handler `form` runs (Tmainform::handler_ended); `export_pages`, when
    // given, has its criteria and variables kept too. The state now is the first one.
    UndoHistory(Tmainform& form, ExportPages* export_pages, std::size_t depth = kUndoDepth);
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // "&Undo" and "&Redo" of "&Edit", enabled while there is a step to take.
    MenuItemState Undo1{"&Undo"};
    MenuItemState Redo1{"&Redo"};

    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    // "&Undo": back to the state before the last step; nothing when there is none.
    void Undo1Click();
    // "&Redo": the step undone last again; nothing when there is none.
    void Redo1Click();

    // Forgets every step: the state now is the first one.
    void restart();

    // Takes the state the last handler left: a new step when it changed the definition,
    // the selection, the export criteria or variables or calculated; the history anew when
    // it read data.
    void handler_ended();

  private:
    WindowSnapshot take() const;
    void restore(const WindowSnapshot& snapshot);
    void draw_items();

    Tmainform& form_;
    ExportPages* export_pages_;
    std::size_t depth_;
    WindowSnapshot current_;
    std::vector<WindowSnapshot> undo_;
    std::vector<WindowSnapshot> redo_;
    // The snapshot's tables the model holds now, so a restore copies only other ones.
    std::shared_ptr<const CorrectionModel> held_;
    // The last step changed the missing-value code alone: a further key typed into the
    // box joins it.
    bool typing_code_ = false;
};

}  // namespace velmora
