#pragma once

#include <memory>
#include <string>

#include "spreadsheet/workbook_store.h"

namespace velmora {

// A text file of comma-, semicolon- or tab-separated values: one sheet named after the
// file, numbers in the system's notation as numbers, all else as text. Returns a complete
// workbook named `name` whose source is `path`, or throws SpreadsheetError with the reason
// (without the file name, which the store adds).
std::unique_ptr<Workbook> read_csv(const std::string& path, const std::string& name);

}  // namespace velmora
