#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/workbook_store.h"

namespace velmora {

// Writes every sheet of the workbook, values and number formats, to an .xlsx file at
// `path`, through XlsxRowWriter. Throws SpreadsheetError on failure, leaving any file at
// `path` alone.
void write_xlsx(const Workbook& workbook, const std::string& path);

// Writes a workbook row by row, sheet after sheet, in order, to an .xlsx file: each row
// goes out when it is given, so memory does not grow with the sheet. The file is made
// under a temporary name beside `path` and takes its name at close(); a writer destroyed
// before that removes it, leaving any file at `path` alone.
class XlsxRowWriter {
  public:
    // Begins the first sheet, `sheet_name`; sheet `active_sheet` (from 0) of those written
    // is the one the workbook opens on. Throws SpreadsheetError when the file cannot be
    // made.
    XlsxRowWriter(const std::string& path, const std::string& sheet_name, int active_sheet = 0);
    ~XlsxRowWriter();
    XlsxRowWriter(const XlsxRowWriter&) = delete;
    XlsxRowWriter& operator=(const XlsxRowWriter&) = delete;

    // Writes row `row` (from 1; each row after the one before): `values` from column 1,
    // each with the number format of the same place in `formats`. An empty value is
    // written only when its format is not General, a row without values not at all.
    // Throws SpreadsheetError.
    void write_row(int row, const std::vector<SheetValue>& values,
                   const std::vector<std::string_view>& formats);
    // Makes a number format known before write_rows uses it; a format is written once
    // however often it is given, numbered in the order formats first came.
    void add_format(std::string_view code);
    // Fills `values` with the cells of row `row` from column 1 and `formats` with their
    // number formats (General where it holds none), as write_row takes them; both sizes
    // are the fill's to set. Called on several threads at once, each with vectors of its
    // own that hold what the call before on that thread left.
    using RowFill = std::function<void(int row, std::vector<SheetValue>& values,
                                       std::vector<std::string_view>& formats)>;
    // Writes rows `first` to `last` (each after the rows written so far) as write_row
    // would write them, their cells made by `fill` and their XML made and deflated on
    // several threads; every format but General must have been given to add_format.
    // Throws SpreadsheetError, also one that `fill` throws.
    void write_rows(int first, int last, const RowFill& fill);
    // Ends the sheet being written and begins the next, `sheet_name`. Throws
    // SpreadsheetError.
    void next_sheet(const std::string& sheet_name);
    // Finishes the file and gives it its name. Throws SpreadsheetError when the active
    // sheet was not written or the file cannot be.
    void close();

  private:
    struct Writer;
    std::unique_ptr<Writer> writer_;
};

}  // namespace velmora
