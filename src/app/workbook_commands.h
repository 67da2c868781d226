#pragma once

// The main window's commands on the open workbooks: saving one as .xlsx and reading data
// from one, with the questions they ask. The view supplies the file choices and shows the
// store; the rules live here.

#include <string>
#include <vector>

#include "messages/user_interface.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {

class ExcelHandlers;

// The workbook files the program opens, for the file dialog.
inline constexpr const char* kWorkbookFilter = "Workbooks|*.xlsx;*.ods;*.csv";
// The files a workbook is saved as.
inline constexpr const char* kXlsxFilter = "Excel workbooks (*.xlsx)|*.xlsx";

// The file a workbook saved as `path` is written to: `path` itself when its name ends in
// ".xlsx" (any letter case), else `path` + ".xlsx".
std::string xlsx_target(const std::string& path);

// Saves the active workbook of `store` to xlsx_target(path). Replacing an existing file is
// asked first; replacing the file one of the store's workbooks was opened from asks the
// store's question instead, which says what the saved file keeps. With no workbook open
// the user is told so. Returns whether the file was written.
bool save_workbook(WorkbookStore& store, UserInterface& ui, const std::string& path);

// What the save dialog of `book` shows: its title and the file it suggests (the source
// file's folder and name with ".xlsx", or the workbook's name with ".xlsx" when it was
// never saved).
struct SaveSuggestion {
    std::string title;
    std::string path;
};
SaveSuggestion save_suggestion(const Workbook& book);

// Asks "Save changes to "<name>"?" with Save, Discard and Cancel when `book` has unsaved
// changes. Save chooses the file (suggested by save_suggestion) and saves the workbook as
// .xlsx; a cancelled file choice or a failed save (its message shown) counts as Cancel.
// Returns the answer that stands; Save for a workbook without changes.
SaveChoice settle_changes(WorkbookStore& store, UserInterface& ui, Workbook& book);

// Before the program ends or a new analysis starts: settle_changes for every workbook in
// turn. Returns true when the program may go on, false when the user cancelled: then
// nothing more is asked. The names of the workbooks whose changes the user discarded are
// appended to `discarded` when given.
bool confirm_unsaved_workbooks(WorkbookStore& store, UserInterface& ui,
                               std::vector<std::string>* discarded = nullptr);

// The Workbooks window's "Close": settle_changes, then the workbook leaves the store;
// Cancel keeps it. Returns whether it was closed.
bool close_workbook(WorkbookStore& store, UserInterface& ui, const std::string& name);

class Tmainform;

// "&Open workbook...", a dropped workbook file or one named on the command line: opens it
// into the store (WorkbookStore::open_file, which throws SpreadsheetError for a file it
// cannot open), notes it among the form's input files and recent files, and says in the
// status bar under which name it is open.
void open_workbook_file(WorkbookStore& store, Tmainform& form, const std::string& path);
// What open_workbook_file does once `book` was opened from `path` (the window reads the
// file off its thread and then calls this).
void note_opened_workbook(Tmainform& form, const std::string& path, const Workbook& book);

// Asked before the corrected values of the last correction are thrown away unwritten.
inline constexpr const char* kUnwrittenResultsQuestion =
    "The corrected values of the last correction were never written to a sheet or a file. "
    "Discard them?";

// True when the form holds no unwritten corrected values, or the user answers Yes to
// kUnwrittenResultsQuestion (No preselected).
bool confirm_unwritten_results(const Tmainform& form, UserInterface& ui);

// Before the program ends: confirm_unwritten_results, then confirm_unsaved_workbooks.
bool confirm_exit(WorkbookStore& store, UserInterface& ui, const Tmainform& form);

// "&New analysis": confirm_unwritten_results and the questions of
// confirm_unsaved_workbooks, then the workbooks whose changes were discarded are closed
// and the window starts over (Tmainform::NewAnalysis1Click); Cancel or No changes
// nothing. Saved and unchanged workbooks stay open.
void new_analysis(WorkbookStore& store, UserInterface& ui, Tmainform& form);

// "&Read data from Excel" and "&Add data from Excel": with no workbook open it first offers
// to open one (a question, then the file choice); a refusal or a cancelled choice reads
// nothing. Then `excel` reads through its read dialog.
void read_from_workbook(WorkbookStore& store, UserInterface& ui, ExcelHandlers& excel);

}  // namespace velmora
