#pragma once

// The main window's commands on the open workbooks: saving one as .xlsx and reading data
// from one, with the questions they ask. The view supplies the file choices and shows the
// store; the rules live here.

#include <string>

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

// Before the program ends or a new analysis starts: for every workbook with unsaved
// changes asks "Save changes to "<name>"?" with Save, Discard and Cancel. Save chooses the
// file (suggested by save_suggestion) and saves the workbook as .xlsx; a cancelled file
// choice or a failed save (its message shown) counts as Cancel. Returns true when the
// program may go on, false when the user cancelled: then nothing more is asked.
bool confirm_unsaved_workbooks(WorkbookStore& store, UserInterface& ui);

class Tmainform;

// "&New analysis": asks about unsaved workbooks as confirm_unsaved_workbooks does, then
// starts over (Tmainform::NewAnalysis1Click); Cancel changes nothing. The workbooks stay
// open.
void new_analysis(WorkbookStore& store, UserInterface& ui, Tmainform& form);

// "&Read data from Excel" and "&Add data from Excel": with no workbook open it first offers
// to open one (a question, then the file choice); a refusal or a cancelled choice reads
// nothing. Then `excel` reads through its read dialog.
void read_from_workbook(WorkbookStore& store, UserInterface& ui, ExcelHandlers& excel);

}  // namespace velmora
