#pragma once

#include <memory>
#include <string>

#include "spreadsheet/workbook_store.h"
#include "spreadsheet/zip_archive.h"

namespace velmora::testing {

// The .xlsx and .ods readers that build each part's whole tree: the reference the
// streaming readers must agree with, cell by cell.
std::unique_ptr<Workbook> read_xlsx_tree(const ZipArchive& archive, const std::string& path,
                                         const std::string& name);
std::unique_ptr<Workbook> read_ods_tree(const ZipArchive& archive, const std::string& path,
                                        const std::string& name);

}  // namespace velmora::testing
