#pragma once

#include <memory>
#include <string>

#include "spreadsheet/workbook_store.h"
#include "spreadsheet/zip_archive.h"

namespace velmora {

// An .ods workbook read from its opened archive, as read_xlsx does for .xlsx.
std::unique_ptr<Workbook> read_ods(const ZipArchive& archive, const std::string& path,
                                   const std::string& name);

}  // namespace velmora
