#pragma once

#include <optional>
#include <string>

#include "engine/block_import.h"
#include "engine/correction_model.h"
#include "spreadsheet/sheet_value.h"

namespace velmora {

// Reads a block from a running office at `office` (a pipe name or a port) as the window
// reads it: the document `book` (else the active one), its sheet `sheet` (else the active
// one), the cells of `range`; cells become texts as read_workbook_block makes them.
// Throws SpreadsheetError, "first start Excel" and how to start the office when none
// answers.
TextBlock read_office_block(const std::string& office, const std::optional<std::string>& book,
                            const std::optional<std::string>& sheet, const CellRange& range);

// Writes the corrected data as "Save corrected N0 to &Excel" lays them out into a new
// sheet of the office's document `book` (else the active one), at A1. Returns the new
// sheet's name. Throws SpreadsheetError.
std::string write_corrected_office(const CorrectionModel& model, const std::string& date,
                                   const std::string& office,
                                   const std::optional<std::string>& book);

}  // namespace velmora
