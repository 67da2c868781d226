#pragma once

// The layout of "Save corrected N0 to &Excel" and the cell texts of a read block, shared
// by the window's handlers and the command line.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/block_import.h"
#include "engine/correction_model.h"
#include "engine/data_table.h"
#include "spreadsheet/excelcom.h"
#include "spreadsheet/sheet_value.h"

namespace velmora {

// A calendar date as the locale's short date text.
using DateText = std::function<std::string(const CivilDate&)>;

// The text a read cell becomes in the data table: a number its general decimal text
// (15 significant digits, the process-wide decimal separator), a date the text that
// `date_text` makes of it, unset the C library's "%x" date (a serial outside the calendar
// stays a number), a text itself, an empty cell the empty text.
std::string sheet_value_text(const SheetValue& value, const DateText& date_text);

// Every cell of a block as its text (sheet_value_text), row by row.
TextBlock sheet_texts(const Block& block, const DateText& date_text);

// Reads a block through the link as the data readers take it: activates the workbook
// `book` and its sheet `sheet`, reads the cells of `range` while connected (released on
// every path) and makes each cell its text (sheet_value_text). Throws SpreadsheetError.
TextBlock read_block_texts(TExcelcom& link, const std::string& book, const std::string& sheet,
                           const CellRange& range, const DateText& date_text);
// The cells of `range` of the active sheet, read while connected (released on every
// path): read_block_texts after the activation and before the texts.
Block read_active_block(TExcelcom& link, const CellRange& range);

// The block a read takes by default from the active sheet, whose used range is `used`: on
// a sheet that "Save corrected N0 to &Excel" wrote (the first used cell "FACTOR
// CORRECTION", "corrected data" below it in its column) the data section, from its header
// row to the last used row and from the column after "included" to the last header, so
// that the program reads back what it wrote; on any other sheet `used`. Reads the sheet
// through the link (connected for the look only). Throws SpreadsheetError.
CellRange default_read_range(TExcelcom& link, const CellRange& used);

// A table cell as it is written into a sheet: a number as a number, a text as a text;
// an empty cell stays empty.
SheetValue written_value(std::string_view text);

// Receives the rows of an information block in order: the row number (from 1) and its
// cells from column 1.
using InfoRowSink = std::function<void(int row, const std::vector<SheetValue>& cells)>;

// The rows of correction_info_block, made and handed on one at a time, so that a writer
// that goes row by row need not hold the block.
void correction_info_rows(const DataTable& factors, const DataTable& history,
                          const std::string& title, const DataTable& table, int first_column,
                          const std::string& date, const InfoRowSink& take);

// The information block of a correction as the corrected-data sheet and the case export
// write it: title and version, `date` (today's short date text), the factor table, the
// history, and below them `title` over `table`, whose columns from `first_column` on are
// written from the block's column `first_column` + 1.
Block correction_info_block(const DataTable& factors, const DataTable& history,
                            const std::string& title, const DataTable& table, int first_column,
                            const std::string& date);

// The number formats of correction_info_block: the factors and products (the right
// column of every pair of the factor table) "0.000", every other cell General, so that
// values such as N0 (often near 1E-6) and the missing-value code show their digits.
BlockFormats correction_info_formats(const DataTable& factors);

// The block "Save corrected N0 to &Excel" writes: title rows, the factor table, the
// history and the data table without its case column; `date` is today's short date text.
// Rows and columns are laid out as in SavetoExcel1Click.
Block corrected_data_block(const CorrectionModel& model, const std::string& date);

// A sheet that a save added to a workbook, removed again when the save fails.
struct AddedSheet {
    std::string book;
    std::string sheet;
};

// Writes the block of corrected_data_block in the number formats `formats`
// (correction_info_formats) with its top left cell at (`col`, `row`) of the active sheet
// and gives its date cell the date format; connects and releases the link.
// The office link writes a large block from its last rows up, so a write cut part way
// leaves no "FACTOR CORRECTION" head above a part of the data. When the write fails, the
// sheet `added` (the one this save added, if any) is deleted again unless the application
// no longer answers, and the SpreadsheetError thrown ends with a line that says whether
// the sheet was removed or what it may hold.
void write_corrected_sheet(TExcelcom& link, const Block& block, const BlockFormats& formats,
                           int col, int row, const std::optional<AddedSheet>& added);

// Writes the sheet "Save corrected N0 to &Excel" makes in a new workbook, as saving that
// workbook would write it (the formats of correction_info_formats, the date cell F2 the
// date format, texts as text_as_stored gives them), straight to the .xlsx file `path`,
// row by row as the rows are made: neither the block nor a sheet of it is held. The file
// is written under a temporary name and renamed, so a failure leaves an existing file
// alone. Throws SpreadsheetError.
void write_corrected_xlsx(const CorrectionModel& model, const std::string& date,
                          const std::string& path);

}  // namespace velmora
