#pragma once

#include <memory>
#include <string>

#include "spreadsheet/workbook_store.h"
#include "spreadsheet/zip_archive.h"

namespace velmora {

// An .xlsx workbook read from its opened archive: a complete workbook named `name` whose
// source is `path`, or SpreadsheetError with the reason (without the file name, which the
// store adds).
std::unique_ptr<Workbook> read_xlsx(const ZipArchive& archive, const std::string& path,
                                    const std::string& name);

}  // namespace velmora
