/*
 * Turns a Workbook into an .xlsx file through libxlsxwriter, going sheet by sheet, row by row and
 * cell by cell. One owner object holds the library's workbook from creation to close, so an
 * exception thrown for a failed cell still releases it. Format objects are made on first use and
 * shared between the sheets, looked up by the text of the number format. The explicit close must
 * come last: the library assembles the file at that point, and its error becomes a
 * SpreadsheetError.
 */
#include "spreadsheet/xlsx_writer.h"

#include <xlsxwriter.h>

#include <map>

#include "engine/text_util.h"

namespace velmora {
namespace {

// Owns the libxlsxwriter workbook until it is closed; a workbook left open is closed on
// the way out so that its temporary files go.
class WriterWorkbook {
  public:
    explicit WriterWorkbook(const std::string& path) {
        lxw_workbook_options options = {};
        // Rows go out in order, so the sheets need not be held in memory.
        options.constant_memory = LXW_TRUE;
        workbook_ = workbook_new_opt(path.c_str(), &options);
        if (workbook_ == nullptr) throw SpreadsheetError("the workbook cannot be created");
    }
    ~WriterWorkbook() {
        // Reached with an open workbook only when an exception is under way. The result of the
        // close is dropped, since a destructor must not throw and the first error is the one to
        // report.
        if (workbook_ != nullptr) workbook_close(workbook_);
    }
    WriterWorkbook(const WriterWorkbook&) = delete;
    WriterWorkbook& operator=(const WriterWorkbook&) = delete;

    lxw_workbook* get() const { return workbook_; }

    void close() {
        const lxw_error error = workbook_close(workbook_);
        // Cleared before the error is looked at: the library frees the workbook even when closing
        // fails, so the destructor must not close it a second time.
        workbook_ = nullptr;
        if (error != LXW_NO_ERROR) {
            throw SpreadsheetError(std::string("the file cannot be written (") +
                                   lxw_strerror(error) + ")");
        }
    }

  private:
    lxw_workbook* workbook_ = nullptr;
};

// Takes the 1-based column and row of the sheet, not the library's 0-based ones, so the message
// names the cell as the user sees it.
void check(lxw_error error, const Sheet& sheet, int col, int row) {
    if (error != LXW_NO_ERROR) {
        throw SpreadsheetError("the cell " + cell_reference(col, row) + " of the sheet \"" +
                               sheet.name() + "\" cannot be written (" + lxw_strerror(error) + ")");
    }
}

}  // namespace

void write_xlsx(const Workbook& workbook, const std::string& path) {
    WriterWorkbook writer(path);
    std::map<std::string, lxw_format*> formats;
    // The format object of a number format; none for General.
    const auto format_for = [&](const std::string& code) -> lxw_format* {
        // A null format makes the library use its default cell format, so General needs no object
        // of its own.
        if (code == general_format) return nullptr;
        const auto found = formats.find(code);
        if (found != formats.end()) return found->second;
        lxw_format* format = workbook_add_format(writer.get());
        if (format == nullptr)
            throw SpreadsheetError("the number format \"" + code + "\" cannot be added");
        format_set_num_format(format, code.c_str());
        // The map only borrows the pointers; the formats belong to the library's workbook and go
        // when it is closed.
        formats.emplace(code, format);
        return format;
    };

    for (int index = 0; index < workbook.sheet_count(); ++index) {
        const Sheet& sheet = workbook.sheet(index);
        lxw_worksheet* worksheet = workbook_add_worksheet(writer.get(), sheet.name().c_str());
        if (worksheet == nullptr) {
            throw SpreadsheetError("the sheet name \"" + sheet.name() + "\" cannot be written");
        }
        if (index == workbook.active_sheet_index()) worksheet_activate(worksheet);
        // The ascending order is required: in constant-memory mode a row is flushed when a later
        // one starts, and cells for it can no longer be added.
        for (int row = 1; row <= sheet.stored_rows(); ++row) {
            for (const Sheet::Cell& cell : sheet.row_cells(row)) {
                lxw_format* format = format_for(sheet.format_text(cell.format));
                // The sheet counts from 1 and the library from 0: column 3 of row 5 is written at
                // r = 4, c = 2.
                const auto r = static_cast<lxw_row_t>(row - 1);
                const auto c = static_cast<lxw_col_t>(cell.col - 1);
                switch (cell.kind) {
                    case SheetValue::Kind::number:
                        check(worksheet_write_number(worksheet, r, c, cell.number, format), sheet,
                              cell.col, row);
                        break;
                    case SheetValue::Kind::text:
                        // Text above Excel's limit of 32,767 characters is refused by the library,
                        // and check then names the cell.
                        check(worksheet_write_string(worksheet, r, c, as_utf8(cell.text).c_str(),
                                                     format),
                              sheet, cell.col, row);
                        break;
                    default:
                        // An empty cell is worth writing only for its number format; without one
                        // there is nothing to store.
                        if (format != nullptr) {
                            check(worksheet_write_blank(worksheet, r, c, format), sheet, cell.col,
                                  row);
                        }
                        break;
                }
            }
        }
    }
    writer.close();
}

}  // namespace velmora
