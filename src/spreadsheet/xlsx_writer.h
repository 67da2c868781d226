#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/workbook_store.h"

namespace velmora {

// Writes every sheet of the workbook, values and number formats, to an .xlsx file at
// `path`. Throws SpreadsheetError on failure; the file may then be incomplete.
void write_xlsx(const Workbook& workbook, const std::string& path);

// Writes a workbook of one sheet row by row, in order, to an .xlsx file: each row goes
// out when it is given, so memory does not grow with the sheet. The file is made under a
// temporary name beside `path` and takes its name at close(); a writer destroyed before
// that removes it, leaving any file at `path` alone.
class XlsxRowWriter {
  public:
    // Throws SpreadsheetError when the file cannot be made.
    XlsxRowWriter(const std::string& path, const std::string& sheet_name);
    ~XlsxRowWriter();
    XlsxRowWriter(const XlsxRowWriter&) = delete;
    XlsxRowWriter& operator=(const XlsxRowWriter&) = delete;

    // Writes row `row` (from 1; each row after the one before): `values` from column 1,
    // each with the number format of the same place in `formats`. An empty value is
    // written only when its format is not General. Throws SpreadsheetError.
    void write_row(int row, const std::vector<SheetValue>& values,
                   const std::vector<std::string_view>& formats);
    // Finishes the file and gives it its name. Throws SpreadsheetError.
    void close();

  private:
    struct Writer;
    std::unique_ptr<Writer> writer_;
};

}  // namespace velmora
