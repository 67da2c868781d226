/*
 * Drives a spreadsheet application through an abstract backend and supplies the backend that works
 * on the built-in workbook store. An operation of the link opens with an Attachment guard, which
 * attaches if needed and whose mode decides whether the link is let go at the end. The work then
 * goes through backend calls on the active workbook and sheet, so activation has to come before
 * block operations. The attached state is shared through connected_, while currentbook_ and
 * currentsheet_ remember the names last taken. Ranges and sizes are checked in the link, and the
 * store backend relies on that.
 */
#include "spreadsheet/excelcom.h"

#include <algorithm>
#include <array>
#include <exception>

#include "engine/data_table.h"
#include "engine/text_util.h"

namespace velmora {
namespace {

// Names of the personal macro books that spreadsheet applications keep open unseen.
constexpr std::array<std::string_view, 3> personal_books = {"personal.xls", "personal.xlsb",
                                                            "personal2.xlsb"};

// Takes columns before rows, the field order of CellRange. Bounds are tested before order, so a
// range that is both outside and reversed is reported as outside. Columns 3 to 2 in row 1 pass the
// bounds test and are then refused as reversed. A range that is returned therefore has at least
// one row and one column.
CellRange checked_range(int firstcol, int lastcol, int firstrow, int lastrow) {
    const std::string where = "The range from column " + std::to_string(firstcol) + ", row " +
                              std::to_string(firstrow) + " to column " + std::to_string(lastcol) +
                              ", row " + std::to_string(lastrow);
    const auto inside = [](int value, int bound) { return value >= 1 && value <= bound; };
    if (!inside(firstcol, max_sheet_columns) || !inside(lastcol, max_sheet_columns) ||
        !inside(firstrow, max_sheet_rows) || !inside(lastrow, max_sheet_rows)) {
        throw SpreadsheetError(where + " lies outside the sheet.");
    }
    if (lastcol < firstcol || lastrow < firstrow) {
        throw SpreadsheetError(where + " is reversed: its last cell lies before its first.");
    }
    return CellRange{firstcol, lastcol, firstrow, lastrow};
}

}  // namespace

std::vector<std::string> StoreBackend::workbook_names() {
    std::vector<std::string> names;
    for (int i = 0; i < store_.workbook_count(); ++i) names.push_back(store_.workbook(i).name());
    return names;
}

std::string StoreBackend::active_workbook_name() {
    const Workbook* workbook = store_.active_workbook();
    return workbook == nullptr ? std::string() : workbook->name();
}

std::vector<std::string> StoreBackend::sheet_names() {
    std::vector<std::string> names;
    if (Workbook* workbook = store_.active_workbook()) {
        for (int i = 0; i < workbook->sheet_count(); ++i)
            names.push_back(workbook->sheet(i).name());
    }
    return names;
}

std::string StoreBackend::active_sheet_name() {
    Workbook* workbook = store_.active_workbook();
    return workbook == nullptr ? std::string() : workbook->active_sheet().name();
}

// Turns the store's null pointer into an exception for operations that need a workbook. The name
// queries and used_range ask the store directly instead, because having no workbook is an ordinary
// answer for them.
Workbook& StoreBackend::active_workbook() {
    Workbook* workbook = store_.active_workbook();
    if (workbook == nullptr) throw SpreadsheetError("No workbook is open.");
    return *workbook;
}

void StoreBackend::add_workbook() {
    store_.new_workbook();
}

std::string StoreBackend::add_sheet(const std::string& name) {
    return active_workbook().add_sheet(name).name();
}

void StoreBackend::activate_workbook(const std::string& name) {
    store_.activate_workbook(name);
}

void StoreBackend::activate_sheet(const std::string& name) {
    active_workbook().activate_sheet(name);
}

void StoreBackend::delete_active_sheet() {
    Workbook& workbook = active_workbook();
    workbook.delete_sheet(workbook.active_sheet().name());
}

// Visits each cell of the range, so the cost grows with its area. The bounds are not tested here;
// the caller passes a range that checked_range has accepted.
void StoreBackend::set_number_format(const CellRange& range, const std::string& format) {
    Sheet& sheet = active_workbook().active_sheet();
    for (int row = range.first_row; row <= range.last_row; ++row) {
        for (int col = range.first_col; col <= range.last_col; ++col) {
            sheet.set_number_format(col, row, format);
        }
    }
}

// The block's size sets how much is written, and only the first cell of the range is used, so the
// caller must have matched the two sizes. Block indexes start at 1: with a range starting in
// column 3, block column 1 goes to 3 + 1 - 1 = 3.
void StoreBackend::set_values(const CellRange& range, const Block& block) {
    Sheet& sheet = active_workbook().active_sheet();
    for (int r = 1; r <= block.rows(); ++r) {
        for (int c = 1; c <= block.columns(); ++c) {
            const SheetValue& value = block.at(r, c);
            const int col = range.first_col + c - 1;
            const int row = range.first_row + r - 1;
            // A difference in length shows that text_as_stored dropped something. Only then is a
            // new text value built; other values are passed on as they are.
            const bool marked = value.kind == SheetValue::Kind::text &&
                                text_as_stored(value.text).size() != value.text.size();
            if (marked) {
                sheet.set_value(col, row,
                                SheetValue::of_text(std::string(text_as_stored(value.text))));
            } else {
                sheet.set_value(col, row, value);
            }
        }
    }
}

std::optional<CellRange> StoreBackend::used_range() {
    const Workbook* workbook = store_.active_workbook();
    if (workbook == nullptr) return std::nullopt;
    return workbook->active_sheet().used_range();
}

Block StoreBackend::values(const CellRange& range) {
    const Sheet& sheet = active_workbook().active_sheet();
    Block block(range.rows(), range.columns());
    for (int r = 1; r <= block.rows(); ++r) {
        const int row = range.first_row + r - 1;
        // A row without cells is skipped whole, which leaves its entries as the Block was
        // constructed and saves a lookup per column in sparse sheets.
        if (sheet.row_cells(row).empty()) continue;
        for (int c = 1; c <= block.columns(); ++c) {
            block.at(r, c) = sheet.value(range.first_col + c - 1, row);
        }
    }
    return block;
}

// Attaches the link for one operation. `release` lets go at the operation's end, also when
// it fails; `stay` keeps the link attached when the operation succeeds and, when it
// fails, lets go if the guard was the one that attached. An attachment that throws half
// way is released at once, so a failure never leaves the application held.
class TExcelcom::Attachment {
  public:
    enum Mode { release, stay };

    // attached_here_ is taken from connected_ before attaching, so the destructor can tell a link
    // it attached from one it found attached. The count of exceptions in flight is the baseline
    // for detecting failure later.
    Attachment(TExcelcom& owner, Mode mode)
        : owner_(owner),
          mode_(mode),
          attached_here_(!owner.connected_),
          exceptions_(std::uncaught_exceptions()) {
        if (owner_.connected_) return;
        try {
            owner_.backend_.attach();
        } catch (...) {
            // The destructor does not run when a constructor throws, so the release has to happen
            // here. It calls the backend directly because disconnect does nothing while connected_
            // is still false.
            owner_.backend_.release();
            throw;
        }
        owner_.connected_ = true;
    }
    ~Attachment() {
        // Comparing with the count at construction, not with zero, keeps the test right when the
        // guard is created during the unwinding of another exception: 1 before and 1 now means
        // this operation succeeded.
        const bool failed = std::uncaught_exceptions() > exceptions_;
        // In release mode the link is let go even if an earlier connect had attached it. In stay
        // mode a link that was found attached remains so after a failure.
        if (mode_ == release || (attached_here_ && failed)) owner_.disconnect();
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

  private:
    TExcelcom& owner_;
    Mode mode_;
    bool attached_here_;
    int exceptions_;
};

std::string first_start_text(std::string_view application) {
    return "first start " + std::string(application);
}

// Calls the backend if the link is still attached, so the backend must outlive this object.
TExcelcom::~TExcelcom() {
    disconnect();
}

// The guard lives only inside the try block, so the link is released before the function returns.
// A link that is already attached passes without a new attach and is released too.
bool TExcelcom::testconnection() {
    try {
        const Attachment attachment(*this, Attachment::release);
    } catch (const SpreadsheetNoAnswer&) {
        // Handlers are tried in order, so this one stands ahead of the general handler, which
        // replaces the message of what it catches.
        throw;
    } catch (const std::exception&) {
        const std::string hint = backend_.start_hint();
        throw SpreadsheetError(first_start_text(backend_.application_name()) +
                               (hint.empty() ? std::string() : "\n" + hint));
    }
    return true;
}

// The names are read while the guard is alive, so a failure in reading them lets go of a link that
// was attached here. Calling this on an attached link just refreshes the names.
void TExcelcom::connect() {
    const Attachment attachment(*this, Attachment::stay);
    currentbook_ = backend_.active_workbook_name();
    currentsheet_ = backend_.active_sheet_name();
}

// A second call returns at once, so an explicit disconnect may be followed by that of a guard or
// the destructor. The flag is cleared before the backend is told.
void TExcelcom::disconnect() {
    if (!connected_) return;
    connected_ = false;
    backend_.release();
}

NameList TExcelcom::listbooks() {
    const Attachment attachment(*this, Attachment::release);
    NameList books{backend_.workbook_names(), -1};
    const std::string active = backend_.active_workbook_name();
    for (int i = 0; i < static_cast<int>(books.names.size()) && !active.empty(); ++i) {
        if (equals_ignore_case(books.names[i], active)) {
            books.active = i;
            break;
        }
    }
    // The active book was found on the full list; removing names before it keeps it on
    // the same name.
    for (int i = static_cast<int>(books.names.size()) - 1; i >= 0; --i) {
        const bool personal = std::any_of(
            personal_books.begin(), personal_books.end(), [&](std::string_view personal_name) {
                return equals_ignore_case(books.names[i], personal_name);
            });
        if (!personal) continue;
        // Going from the last name to the first means an erase shifts only names that were already
        // examined.
        books.names.erase(books.names.begin() + i);
        // With personal.xls, a.xlsx and b.xlsx open and b.xlsx active, the position 2 becomes 1
        // once the first name is gone, and still denotes b.xlsx.
        if (books.active == i) {
            books.active = -1;
        } else if (books.active > i) {
            --books.active;
        }
    }
    return books;
}

NameList TExcelcom::listsheets() {
    const Attachment attachment(*this, Attachment::release);
    NameList sheets{backend_.sheet_names(), -1};
    const std::string active = backend_.active_sheet_name();
    for (int i = 0; i < static_cast<int>(sheets.names.size()) && !active.empty(); ++i) {
        // The comparison is exact here, while listbooks ignores letter case.
        if (sheets.names[i] == active) {
            sheets.active = i;
            break;
        }
    }
    return sheets;
}

std::optional<CellRange> TExcelcom::usedrange() {
    const Attachment attachment(*this, Attachment::release);
    return backend_.used_range();
}

// Leaves currentbook_ and currentsheet_ as they were; connect or an activation takes the new
// names.
void TExcelcom::newbook() {
    const Attachment attachment(*this, Attachment::release);
    backend_.add_workbook();
}

// Has to be called while attached, since it asks the backend for the workbook. The sheet name
// comes from the caller, which may already have it from adding the sheet.
void TExcelcom::take_current(const std::string& sheet) {
    currentbook_ = backend_.active_workbook_name();
    currentsheet_ = sheet;
}

// Records the name the backend returned, not the one asked for, since an empty request lets the
// application choose.
std::string TExcelcom::newsheet(const std::string& name) {
    const Attachment attachment(*this, Attachment::release);
    const std::string actual = backend_.add_sheet(name);
    take_current(actual);
    return actual;
}

void TExcelcom::activatebook(const std::string& name) {
    const Attachment attachment(*this, Attachment::release);
    backend_.activate_workbook(name);
    take_current(backend_.active_sheet_name());
}

void TExcelcom::activatesheet(const std::string& name) {
    const Attachment attachment(*this, Attachment::release);
    backend_.activate_sheet(name);
    // The name is read back because activation ignores letter case: currentsheet_ then has the
    // sheet's own spelling.
    take_current(backend_.active_sheet_name());
}

// The backend can only delete the active sheet, so activation comes first, and if that throws
// nothing is deleted. activatesheet releases the link at its end, so the guard below attaches
// again.
void TExcelcom::deletesheet(const std::string& name) {
    activatesheet(name);
    const Attachment attachment(*this, Attachment::release);
    backend_.delete_active_sheet();
}

// The checks come before the first backend call that changes cells, so a refused block or format
// area leaves the sheet as it was.
void TExcelcom::writeblock(int firstcol, int lastcol, int firstrow, int lastrow, const Block& block,
                           const BlockFormats& formats) {
    const Attachment attachment(*this, Attachment::stay);
    const CellRange range = checked_range(firstcol, lastcol, firstrow, lastrow);
    if (block.rows() != range.rows() || block.columns() != range.columns()) {
        throw SpreadsheetError("A block of " + std::to_string(block.rows()) + " rows and " +
                               std::to_string(block.columns()) +
                               " columns does not fit the range " + range_reference(range) + ".");
    }
    for (const FormatArea& area : formats.areas) {
        const CellRange& cells = area.cells;
        if (cells.first_row < 1 || cells.first_col < 1 || cells.last_row > block.rows() ||
            cells.last_col > block.columns() || cells.last_row < cells.first_row ||
            cells.last_col < cells.first_col) {
            throw SpreadsheetError("The formats of a block do not fit the block.");
        }
    }
    // General is set on the whole range first, which clears earlier formats where no area applies.
    // The areas follow in list order, so a later one wins where two overlap.
    backend_.set_number_format(range, std::string(general_format));
    for (const FormatArea& area : formats.areas) {
        const CellRange& cells = area.cells;
        // Area positions count from 1 within the block and are shifted to the sheet: for a range
        // starting at column 3, row 5, an area at column 2, row 1 starts at column 4, row 5.
        backend_.set_number_format(
            CellRange{range.first_col + cells.first_col - 1, range.first_col + cells.last_col - 1,
                      range.first_row + cells.first_row - 1, range.first_row + cells.last_row - 1},
            area.format);
    }
    backend_.set_values(range, block);
}

Block TExcelcom::readblock(int firstcol, int lastcol, int firstrow, int lastrow) {
    const Attachment attachment(*this, Attachment::stay);
    const CellRange range = checked_range(firstcol, lastcol, firstrow, lastrow);
    // The product is formed in long long so that it cannot overflow int. A range of 40,000 rows by
    // 250 columns has exactly 10,000,000 cells and passes; one more row is refused.
    if (static_cast<long long>(range.rows()) * range.columns() > max_block_cells) {
        throw SpreadsheetError("The range " + range_reference(range) +
                               " is too large to read at once.");
    }
    return backend_.values(range);
}

void TExcelcom::setnumberformat(int firstcol, int lastcol, int firstrow, int lastrow,
                                const std::string& format) {
    const Attachment attachment(*this, Attachment::stay);
    const CellRange range = checked_range(firstcol, lastcol, firstrow, lastrow);
    if (static_cast<long long>(range.rows()) * range.columns() > max_block_cells) {
        throw SpreadsheetError("The range " + range_reference(range) +
                               " is too large to format at once.");
    }
    backend_.set_number_format(range, format);
}

}  // namespace velmora
