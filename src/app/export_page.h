#pragma once

// The three sub-pages of "export options": "1. select cases" (the criterion lines),
// "2. select variables" (export and coded variables) and "3. export to Excel" (the save
// into new sheets of the active workbook). The window owns one ExportPages beside its
// presenter; it sets the reset hooks of the form's export page, so interface state 1
// resets the criteria and the variables.
//
// A view runs the handlers through Tmainform::run() and redraws on change_export (the
// controls here and on form.export_page) and change_tables (the data table, which the
// marking and the coding extend).

#include <string>
#include <vector>

#include "app/control_state.h"
#include "app/excel_dialogs.h"
#include "app/main_presenter.h"
#include "export/export_criteria.h"
#include "export/export_sheets.h"
#include "export/export_variables.h"
#include "spreadsheet/excelcom.h"

namespace velmora {

// A drop-down the user may also type into: its entries and the text it shows.
struct EditComboState {
    bool visible = true;
    bool enabled = true;
    std::vector<std::string> items;
    std::string text;
};

// Captions and hints of the page's controls.
inline constexpr const char* kDeleteLastLine = "Delete last line";
inline constexpr const char* kResetCaption = "Reset";
inline constexpr const char* kExportAll = "Export All";
inline constexpr const char* kSaveToExcel = "Save to Excel";
inline constexpr const char* kOverwriteSheets = "Overwrite existing sheets";
inline constexpr const char* kSelectChosen = "select chosen";
inline constexpr const char* kSelectAll = "select all";
inline constexpr const char* kRemoveChosen = "remove chosen";

class ExportPages {
  public:
    // `link` is the window's spreadsheet link, through which the save writes.
    ExportPages(Tmainform& form, TExcelcom& link);
    ExportPages(const ExportPages&) = delete;
    ExportPages& operator=(const ExportPages&) = delete;

    // "1. select cases". The variable box is form.export_page.exportvarCB.
    ExportCriteria criteria;       // the lines, drawn as exportcritsGrid
    ComboState exportoperatorCB;   // = <> < <= >= >
    EditComboState exportvalueCB;  // the chosen variable's distinct texts
    ComboState exportcombineCB;    // (AND) (OR) AND OR NOT
    int exportcombine_row = 2;     // the criteria-table row the combination box is beside
    ControlState deletecritslineButton;
    ControlState resetcritsButton;
    ControlState exportallButton;
    ControlState markforexportButton;  // not visible; the save runs the marking

    // "2. select variables". The column numbers beside the lists are in `variables`.
    ExportVariables variables;
    ListState varsindatasetLB;      // available variables
    ListState varsinexportLB;       // "variables in export"
    ListState codedvarsLB;          // "coded variables"
    int varsinexportLB_focus = -1;  // the entry that holds the list's focus
    int codedvarsLB_focus = -1;
    ControlState addonetoexportButton;       // ">"
    ControlState addalltoexportButton;       // ">>"
    ControlState removeonefromexportButton;  // "<"
    ControlState resetexportvarsbutton;      // "Reset"
    ControlState getvariablesButton;         // "get variables"
    ControlState addcodedvarButton;          // "code >"
    ControlState removecodedvarButton;       // "< code"
    ControlState codedvarsPanel;             // "coded variables": visible with coded ones

    // "3. export to Excel". sheetnameEdit and nrtoexportEdit are on form.export_page.
    CheckBoxState overwrite_CBox;
    ControlState save_exportButton;      // "Save to Excel"
    std::vector<std::string> sheets_CB;  // the active workbook's sheets (not visible)

    // Page 1 handlers.
    // The user picks entry `index` of "variable:" (data-table column index + 2).
    void exportvarCBChange(int index);
    // The user picks entry `index` of the operator box.
    void exportoperatorCBChange(int index);
    // The user picks entry `index` of the value box's list: the value is appended, unless
    // it is the typed value that Enter has just appended (Enter on a text of the list
    // also picks that entry).
    void exportvalueCBChange(int index);
    // The user types into the value box; nothing is appended yet.
    void exportvalueCB_edited(const std::string& text);
    // Typing is finished (Enter, or the focus leaves the box): a typed value is appended.
    void exportvalueCB_finished();
    // The user picks entry `index` of the combination box.
    void exportcombineCBChange(int index);
    void deletecritslineButtonClick();
    void resetcritsButtonClick();
    void exportallButtonClick();
    // Evaluates the criteria and appends the mark columns; a refusal is shown.
    MarkOutcome markforexportButtonClick();
    // A cell of the criteria table edited by hand.
    void edit_criteria_cell(int column, int row, const std::string& text);

    // Page 2 handlers. The views report selections and the focused entries.
    void select_available(const std::vector<int>& indices);
    void select_export(const std::vector<int>& indices);
    void select_coded(const std::vector<int>& indices);
    void focus_export(int index) { varsinexportLB_focus = index; }
    void focus_coded(int index) { codedvarsLB_focus = index; }
    void getvariablesButtonClick();
    void addonetoexportButtonClick();
    void addalltoexportButtonClick();
    void removeonefromexportButtonClick();
    void resetexportvarsbuttonClick();
    void addcodedvarButtonClick();
    void removecodedvarButtonClick();

    // Page 3 handlers.
    void overwrite_CBoxClick(bool checked);
    void save_exportButtonClick();

  private:
    // Puts the pairs of lists into the list boxes; the lines in front that stay keep
    // their selection.
    void refresh_lists();
    // The four boxes of a line show nothing.
    void clear_boxes();
    // Appends the value box's text to the current line.
    void append_value();
    // After columns were appended to the data table.
    void table_extended();

    Tmainform& form_;
    TExcelcom& link_;
    bool value_typed_ = false;  // the value box holds typed text not yet appended
    std::string just_typed_;    // the typed value appended last, until the next action
};

}  // namespace velmora
