#pragma once

#include <memory>
#include <string>

#include "spreadsheet/workbook_store.h"

namespace velmora {

// Readers of workbook files. Each returns a complete workbook named `name` whose source is
// `path`, or throws SpreadsheetError with the reason (without the file name, which the
// store adds).

// An .xlsx or .ods file, told apart by what the archive holds rather than by its name.
std::unique_ptr<Workbook> read_workbook_archive(const std::string& path, const std::string& name);
// A text file of comma-, semicolon- or tab-separated values: one sheet named after the
// file, numbers in the system's notation as numbers, all else as text.
std::unique_ptr<Workbook> read_csv(const std::string& path, const std::string& name);

// Writes every sheet of the workbook, values and number formats, to an .xlsx file at
// `path`. Throws SpreadsheetError on failure; the file may then be incomplete.
void write_xlsx(const Workbook& workbook, const std::string& path);

}  // namespace velmora
