#pragma once

// The main window's handlers of the spreadsheet link: reading and adding blocks of data,
// saving the corrected data, and copying result tables into new sheets. They work on the
// window's presenter (tables, controls, interface states) through the window's own link
// `Excelcom`; the dialogs come from the ExcelDialogs given to the constructor.
//
// A view runs them like every other handler, through Tmainform::run():
//     form.run([&] { excel.ReaddatafromExcel1Click(); });

#include <functional>
#include <string>

#include "app/added_sources.h"
#include "app/excel_dialogs.h"
#include "app/main_presenter.h"
#include "engine/block_import.h"
#include "engine/data_table.h"
#include "spreadsheet/corrected_block.h"
#include "spreadsheet/excelcom.h"
#include "spreadsheet/sheet_value.h"

namespace velmora {

// The refusal of a read range whose last column or row lies before its first.
inline constexpr const char* kReversedRange =
    "The chosen block is reversed: its last column or row lies before its first. Please "
    "choose the block again.";

// A table as the grid exports write it: every cell at [row + 1, column + 1], a number as
// a number and any other text as text, one empty row and column after the table.
Block grid_block(const DataTable& table);

// How the status bar names the sheet the link last wrote: "sheet "FC_1" of Book1".
std::string written_sheet(const TExcelcom& link);

// The spreadsheet handlers of the main window.
class ExcelHandlers {
  public:
    ExcelHandlers(Tmainform& form, SpreadsheetBackend& backend, ExcelDialogs& dialogs);
    ExcelHandlers(const ExcelHandlers&) = delete;
    ExcelHandlers& operator=(const ExcelHandlers&) = delete;

    // The window's own link, with which the handlers read and write.
    TExcelcom Excelcom;

    // Turns dates of read cells into text; the window sets the locale's short date
    // format. Unset, the C library's "%x" format is used.
    DateText date_text;

    // "&Read data from Excel" and "&Add data from Excel": reads a block chosen in the
    // read dialog into a new data table (first read) or below the existing cases, the
    // blocks then numbered in the column "RunFC", which becomes the session column.
    void ReaddatafromExcel1Click();
    // What the read does once the dialog chose `request`: the checks of the block, then
    // its reading, as a new table or a further run. `replay`: the block of a saved
    // analysis, read again without saying that an added block fits (other notes are told).
    void read_block(const Texcelread& request, bool replay = false);
    // The file an open workbook was read from, by the workbook's name (empty when none),
    // for the record of the blocks read; unset, no file is recorded.
    std::function<std::string(const std::string& book)> book_file;
    // "Save corrected N0 to &Excel": writes the factor table, the history and the data
    // table into the place chosen in the save dialog, optionally after restoring the
    // original case order. Asks first when the results are stale.
    void SavetoExcel1Click();
    // "Ratios To Excel": the ratio table into a new sheet of the active workbook.
    void RatiosToExcelButtonClick();
    // "Grid to Excel" of the amplicon table and of the tissue table.
    void AmpliconsSGToExcelButtonClick();
    void UniqueTissueSGToExcelButtonClick();
    // What every grid export does: `table` into a new sheet of the active workbook, from
    // its cell A1. Results of an earlier definition are written only when the user says
    // so (Tmainform::confirm_results_output), as with the save above. The block gets the
    // number formats `formats` (General where they set none).
    void GridToExcelButtonClick(const DataTable& table, const BlockFormats& formats = {});

  private:
    Tmainform& form_;
    ExcelDialogs& dialogs_;
    // The blocks of the runs of the current table.
    AddedSources added_blocks_;
};

}  // namespace velmora
