#pragma once

#include <string>

#include "engine/correction_model.h"

namespace velmora {

// True when an output is written as a workbook: its name ends in .xlsx (letter case
// ignored).
bool is_workbook_output(const std::string& path);

// Writes the corrected data as "Save corrected N0 to &Excel" lays them out (title rows,
// factor table, history, data table without its case column; numbers as numbers, the
// factors with the format "0.000", the date cell F2 with the date format) at A1 of the first sheet
// of a new workbook, and saves that workbook as the .xlsx file `path`. `date` is the text of the
// date cell after its apostrophe. The file is written under a temporary name and renamed,
// so a failure leaves an existing file alone. Throws SpreadsheetError.
void write_corrected_workbook(const CorrectionModel& model, const std::string& date,
                              const std::string& path);

}  // namespace velmora
