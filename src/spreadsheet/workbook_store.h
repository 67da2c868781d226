#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "spreadsheet/sheet_value.h"

namespace velmora {

// One worksheet: a grid of typed cells (empty, number, text), each with a number format.
// Rows are stored sparsely, so a cell far down or far right costs only itself.
class Sheet {
  public:
    // A stored cell of a row. Cells that are empty but carry a format are kept too.
    struct Cell {
        int col = 0;
        std::uint32_t format = 0;  // index into the sheet's format list; 0 is General
        SheetValue::Kind kind = SheetValue::Kind::empty;  // never Kind::date
        double number = 0.0;
        std::string text;
    };

    explicit Sheet(std::string name);

    const std::string& name() const { return name_; }

    // The value of a cell, column and row from 1; a number under a date format comes
    // back as a date. Cells outside the grid are empty.
    SheetValue value(int col, int row) const;
    const std::string& number_format(int col, int row) const;
    // Stores a value: an empty text empties the cell, a text is kept as it is (the
    // apostrophe that marks a text in a written block is dropped by StoreBackend), a date
    // keeps a date format (giving the cell `date_cell_format` when it had none). Throws
    // SpreadsheetError outside the grid.
    void set_value(int col, int row, const SheetValue& value);
    // Stores a number format (invariant form, as workbook files hold it).
    void set_number_format(int col, int row, std::string_view format);

    // The last row and column that hold a value (0 for an empty sheet).
    int used_rows() const;
    int used_columns() const;
    // The smallest range that holds every value; nothing for a sheet without values.
    // Kept up to date by the writes, so that a window can ask for it on every repaint of
    // a sheet of a million rows; only a value emptied makes the next call look again.
    std::optional<CellRange> used_range() const;
    // Number of stored cells.
    std::size_t cell_count() const { return cell_count_; }
    // Whether a value or format was written since the workbook was last opened or saved.
    bool changed() const { return changed_; }

    // The stored cells of row `row` (from 1), in column order.
    const std::vector<Cell>& row_cells(int row) const;
    // Number of rows that have storage (row_cells works for every row up to this).
    int stored_rows() const { return static_cast<int>(rows_.size()); }
    const std::string& format_text(std::uint32_t format) const { return formats_[format]; }

  private:
    friend class Workbook;

    Cell& cell_for_write(int col, int row);
    void set_cell_value(Cell& cell, int col, int row, const SheetValue& value);
    // The used range found by looking at every cell.
    std::optional<CellRange> look_for_used_range() const;
    std::uint32_t format_id(std::string_view format);

    std::string name_;
    bool changed_ = false;
    std::vector<std::vector<Cell>> rows_;  // rows_[row - 1], sorted by column
    std::size_t cell_count_ = 0;
    // The used range as far as the writes tell it; looked for again when `used_known_` is
    // false (after a value was emptied). A sheet is written on one thread only.
    mutable std::optional<CellRange> used_;
    mutable bool used_known_ = true;
    std::vector<std::string> formats_;
    std::vector<bool> format_is_date_;
    std::unordered_map<std::string, std::uint32_t> format_ids_;
};

// Why a name cannot be a sheet name by the rules of spreadsheet applications (at most 31
// characters, none of : \ / ? * [ ], not empty, no apostrophe at either end); empty when
// it can.
std::string sheet_name_problem(std::string_view name);

// A workbook: its name, the file it came from (empty for a new one) and its sheets in
// order, one of them active.
class Workbook {
  public:
    // A workbook without sheets; its maker adds at least one before handing it out.
    Workbook(std::string name, std::string source_file);

    const std::string& name() const { return name_; }
    const std::string& source_file() const { return source_file_; }

    int sheet_count() const { return static_cast<int>(sheets_.size()); }
    Sheet& sheet(int index) { return *sheets_[index]; }
    const Sheet& sheet(int index) const { return *sheets_[index]; }
    // The sheet of that name, letter case ignored, or null.
    Sheet* find_sheet(std::string_view name);
    // Index of the sheet of that name, letter case ignored, or -1.
    int sheet_index(std::string_view name) const;

    // The active sheet; a workbook in the store always has at least one sheet.
    int active_sheet_index() const { return active_sheet_; }
    Sheet& active_sheet() { return *sheets_[active_sheet_]; }
    const Sheet& active_sheet() const { return *sheets_[active_sheet_]; }
    // Throws SpreadsheetError when the workbook has no such sheet.
    void activate_sheet(std::string_view name);

    // Appends a sheet and makes it active. An empty name gives the next free "SheetN";
    // a name that breaks the naming rules or is taken (letter case ignored) throws
    // SpreadsheetError and adds nothing.
    Sheet& add_sheet(std::string_view name = {});
    // Throws SpreadsheetError for a name that breaks the rules or belongs to another sheet.
    void rename_sheet(int index, std::string_view name);
    // Removes a sheet; the last sheet of a workbook cannot be removed.
    void delete_sheet(std::string_view name);

    // Whether the workbook holds changes that no file has: a cell, a format or a sheet
    // was written, added, renamed or removed since it was opened or last saved.
    bool modified() const;
    // Takes the workbook's content as kept in a file (after opening or saving it).
    void mark_saved();

  private:
    friend class WorkbookStore;

    void check_new_sheet_name(std::string_view name, int except_index) const;

    std::string name_;
    std::string source_file_;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    int active_sheet_ = 0;
    bool sheets_changed_ = false;  // a sheet was added, renamed or removed
};

// Asked before a save replaces a file that an open workbook was read from; true lets the
// save go on. Receives the file's path.
using ConfirmReplace = std::function<bool(const std::string& path)>;
// Runs a piece of work that writes a file, where the caller wants it run.
using WriteRunner = std::function<void(const std::function<void()>& write)>;

// The workbooks open in the program: it plays the spreadsheet application that the
// spreadsheet link talks to. One of the workbooks, if any, is active.
class WorkbookStore {
  public:
    int workbook_count() const { return static_cast<int>(workbooks_.size()); }
    Workbook& workbook(int index) { return *workbooks_[index]; }
    const Workbook& workbook(int index) const { return *workbooks_[index]; }
    // The workbook of that name, letter case ignored, or null.
    Workbook* find_workbook(std::string_view name);
    // The active workbook, or null when none is open.
    Workbook* active_workbook();
    // Index of the active workbook, -1 when none is open.
    int active_workbook_index() const { return active_; }

    // A new workbook "BookN" (next free number) with one sheet "Sheet1"; it becomes active.
    Workbook& new_workbook();
    // Opens an .xlsx, .ods or .csv file as a new, active workbook named after the file
    // (file_workbook_name). A file that is no workbook, is damaged or is open already
    // throws SpreadsheetError naming the file; the store is then unchanged.
    Workbook& open_file(const std::string& path);
    // The two halves of open_file: read_file reads the file and changes nothing (so it may
    // run on another thread while the store is shown); adopt takes what it read in as the
    // new, active workbook, checking the name again.
    std::unique_ptr<Workbook> read_file(const std::string& path) const;
    Workbook& adopt(std::unique_ptr<Workbook> workbook);
    // Throws SpreadsheetError when no workbook has that name.
    void activate_workbook(std::string_view name);
    void close_workbook(std::string_view name);

    // Saves a workbook as an .xlsx file (the path must end in .xlsx): values and number
    // formats of every sheet. The file is written beside the target under a temporary
    // name and then renamed over it.
    // When the target is the file an open workbook was read from, `confirm` is asked
    // first; false means nothing was written. On success the workbook takes the file's
    // name and path. Throws SpreadsheetError on failure, leaving any existing file alone.
    // `run_write`, when given, runs the file's write (which reads the workbook and changes
    // nothing in the store), for example off the window's thread.
    bool save_as_xlsx(Workbook& workbook, const std::string& path, const ConfirmReplace& confirm,
                      const WriteRunner& run_write = {});
    // The question a confirmation of save_as_xlsx puts to the user.
    static std::string replace_question(const std::string& path);

    // The name a workbook of `file` takes: the file's name, or when another workbook than
    // `except` has that name (letter case ignored), the name followed by the folders the
    // file is in, as few as make it unique ("plate1.csv — run2/").
    std::string file_workbook_name(const std::string& file, const Workbook* except) const;

  private:
    std::vector<std::unique_ptr<Workbook>> workbooks_;
    int active_ = -1;
};

}  // namespace velmora
