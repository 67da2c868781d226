/*
 * Holds open workbooks in memory as sparse grids of typed cells and moves them between memory and
 * files. A cell write goes through cell_for_write, which finds or creates the stored cell, and
 * value() reads it back, using the cell's number format to tell a date from a number. Two marks,
 * changed_ on a sheet and sheets_changed_ on a workbook, feed modified() and are cleared together
 * by mark_saved(). Opening runs in two steps, read_file and then adopt, and adopt repeats the
 * checks that depend on which workbooks are open. Saving asks before it replaces a file that an
 * open workbook came from, and renames the workbook only once the write has succeeded.
 */
#include "spreadsheet/workbook_store.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

#include "engine/data_table.h"
#include "engine/text_util.h"
#include "spreadsheet/archive_readers.h"
#include "spreadsheet/csv_reader.h"
#include "spreadsheet/file_extension.h"
#include "spreadsheet/xlsx_writer.h"

namespace velmora {
namespace {

// row_cells returns a reference, so a row without storage needs an empty list that outlives the
// call.
const std::vector<Sheet::Cell> no_cells;

// Number of characters of a UTF-8 text (bytes that do not continue a character).
std::size_t utf8_length(std::string_view text) {
    // A continuation byte has the form 10xxxxxx, so masking with 0xC0 leaves 0x80. "é" is the
    // bytes C3 A9: C3 is counted, A9 is not, which gives 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Only writes call this; reads outside the grid give an empty value or General instead of
// throwing.
void check_cell(int col, int row) {
    if (col < 1 || col > max_sheet_columns || row < 1 || row > max_sheet_rows) {
        throw SpreadsheetError("The cell at column " + std::to_string(col) + ", row " +
                               std::to_string(row) + " lies outside the sheet.");
    }
}

}  // namespace

// General must be entered first: a new Cell has format 0, and number_format falls back to
// formats_[0].
Sheet::Sheet(std::string name) : name_(std::move(name)) {
    formats_.emplace_back(general_format);
    format_is_date_.push_back(false);
    format_ids_.emplace(std::string(general_format), 0);
}

// The binary search relies on each row being sorted by column, which cell_for_write maintains. A
// cell kept only for its format has kind empty and so reads like one that was never stored.
SheetValue Sheet::value(int col, int row) const {
    if (row < 1 || row > stored_rows()) return {};
    const std::vector<Cell>& cells = rows_[row - 1];
    const auto found = std::lower_bound(cells.begin(), cells.end(), col,
                                        [](const Cell& cell, int c) { return cell.col < c; });
    if (found == cells.end() || found->col != col) return {};
    switch (found->kind) {
        case SheetValue::Kind::number:
            // Cells never store a date kind. The same stored number comes back as a date or a
            // number depending on the cell's present format, so changing the format changes the
            // kind returned.
            return format_is_date_[found->format] ? SheetValue::of_date(found->number)
                                                  : SheetValue::of_number(found->number);
        case SheetValue::Kind::text:
            return SheetValue::of_text(found->text);
        default:
            return {};
    }
}

// The reference points into formats_, so it may dangle once a write adds a new format to the
// sheet.
const std::string& Sheet::number_format(int col, int row) const {
    if (row >= 1 && row <= stored_rows()) {
        const std::vector<Cell>& cells = rows_[row - 1];
        const auto found = std::lower_bound(cells.begin(), cells.end(), col,
                                            [](const Cell& cell, int c) { return cell.col < c; });
        if (found != cells.end() && found->col == col) return formats_[found->format];
    }
    return formats_[0];
}

// Returns the stored cell at this position, creating an empty one in General if there is none. The
// reference holds only until another cell is inserted in the row or the list of rows grows.
Sheet::Cell& Sheet::cell_for_write(int col, int row) {
    // Checked before anything is touched, so a refused write neither marks the sheet as changed
    // nor adds storage.
    check_cell(col, row);
    changed_ = true;
    if (row > stored_rows()) rows_.resize(row);
    std::vector<Cell>& cells = rows_[row - 1];
    Cell fresh;
    fresh.col = col;
    // Filling a row from left to right ends here each time and appends without a search; only a
    // write before the row's last cell pays for the lookup and the shift of later cells.
    if (cells.empty() || cells.back().col < col) {
        ++cell_count_;
        cells.push_back(std::move(fresh));
        return cells.back();
    }
    const auto found = std::lower_bound(cells.begin(), cells.end(), col,
                                        [](const Cell& cell, int c) { return cell.col < c; });
    if (found != cells.end() && found->col == col) return *found;
    ++cell_count_;
    return *cells.insert(found, std::move(fresh));
}

// Gives each distinct format text one id, its index in both formats_ and format_is_date_, so the
// two lists must grow together. Ids are never removed or reused, since cells hold them. Whether a
// format shows a date is worked out once here, and value() then only reads a flag.
std::uint32_t Sheet::format_id(std::string_view format) {
    const auto found = format_ids_.find(std::string(format));
    if (found != format_ids_.end()) return found->second;
    const auto id = static_cast<std::uint32_t>(formats_.size());
    formats_.emplace_back(format);
    format_is_date_.push_back(is_date_format(format));
    format_ids_.emplace(std::string(format), id);
    return id;
}

void Sheet::set_value(int col, int row, const SheetValue& value) {
    Cell& cell = cell_for_write(col, row);
    // Taken before the write, because afterwards nothing tells whether the cell held a value that
    // may have marked the edge of the used range.
    const bool had_value = cell.kind != SheetValue::Kind::empty;
    set_cell_value(cell, col, row, value);
    if (cell.kind != SheetValue::Kind::empty) {
        // Once the range is unknown, the next used_range() looks at every cell anyway, so widening
        // the old one would be wasted.
        if (!used_known_) return;
        if (!used_) {
            used_ = CellRange{col, col, row, row};
        } else {
            used_->first_col = std::min(used_->first_col, col);
            used_->last_col = std::max(used_->last_col, col);
            used_->first_row = std::min(used_->first_row, row);
            used_->last_row = std::max(used_->last_row, row);
        }
    } else if (had_value) {
        // The emptied cell may have been the only one at an edge, and finding the new edge takes a
        // full look, which is put off until someone asks. Emptying a cell that had no value leaves
        // the range as it is.
        used_known_ = false;
    }
}

// Changes the content but not the used range, which set_value handles. Numbers, texts and emptying
// leave the cell's format alone; only a date may replace it.
void Sheet::set_cell_value(Cell& cell, int col, int row, const SheetValue& value) {
    switch (value.kind) {
        case SheetValue::Kind::number:
        case SheetValue::Kind::date:
            // of_number turns such a value into a text, so the nested call takes the text branch
            // and goes no deeper.
            if (!std::isfinite(value.number)) {
                // No spreadsheet number is infinite or NaN; the cell shows why instead.
                set_cell_value(cell, col, row, SheetValue::of_number(value.number));
                return;
            }
            // The format stays, so a plain 45000 written into a cell formatted "d mmmm yyyy" is
            // read back by value() as a date.
            cell.kind = SheetValue::Kind::number;
            cell.number = value.number;
            cell.text.clear();
            // A date is a number shown in a date format; one already there stays.
            if (value.kind == SheetValue::Kind::date && !format_is_date_[cell.format])
                cell.format = format_id(date_cell_format);
            break;
        case SheetValue::Kind::text:
            // An empty text is stored as kind empty, so it does not count towards the used range.
            cell.kind = value.text.empty() ? SheetValue::Kind::empty : SheetValue::Kind::text;
            cell.number = 0.0;
            cell.text = value.text;
            break;
        case SheetValue::Kind::empty:
            cell.kind = SheetValue::Kind::empty;
            cell.number = 0.0;
            cell.text.clear();
            break;
    }
}

// An empty format means General. The used range needs no update, since a cell that has only a
// format holds no value.
void Sheet::set_number_format(int col, int row, std::string_view format) {
    const std::uint32_t id = format_id(format.empty() ? general_format : format);
    cell_for_write(col, row).format = id;
}

int Sheet::used_rows() const {
    const std::optional<CellRange> range = used_range();
    return range ? range->last_row : 0;
}

int Sheet::used_columns() const {
    const std::optional<CellRange> range = used_range();
    return range ? range->last_col : 0;
}

// Const for callers, yet it refreshes the mutable cache when an emptied value has made it stale.
std::optional<CellRange> Sheet::used_range() const {
    if (!used_known_) {
        used_ = look_for_used_range();
        used_known_ = true;
    }
    return used_;
}

std::optional<CellRange> Sheet::look_for_used_range() const {
    std::optional<CellRange> range;
    for (int row = 1; row <= stored_rows(); ++row) {
        for (const Cell& cell : rows_[row - 1]) {
            if (cell.kind == SheetValue::Kind::empty) continue;
            if (!range) {
                range = CellRange{cell.col, cell.col, row, row};
                continue;
            }
            range->first_col = std::min(range->first_col, cell.col);
            range->last_col = std::max(range->last_col, cell.col);
            // Rows are visited from the top, so the current row is the last one so far, and
            // first_row stays as the first value set it.
            range->last_row = row;
        }
    }
    return range;
}

const std::vector<Sheet::Cell>& Sheet::row_cells(int row) const {
    if (row < 1 || row > stored_rows()) return no_cells;
    return rows_[row - 1];
}

// The empty name is dealt with first because front() and back() below need at least one character.
std::string sheet_name_problem(std::string_view name) {
    const std::string quoted = "\"" + std::string(name) + "\"";
    if (name.empty()) return "A sheet name cannot be empty.";
    if (utf8_length(name) > 31) {
        return "The sheet name " + quoted + " is too long: a sheet name has at most 31 characters.";
    }
    for (const char c : name) {
        if (std::string_view(":\\/?*[]").find(c) != std::string_view::npos) {
            return "The sheet name " + quoted + " contains the character " + std::string(1, c) +
                   ", which sheet names cannot hold (: \\ / ? * [ ]).";
        }
    }
    if (name.front() == '\'' || name.back() == '\'') {
        return "The sheet name " + quoted + " cannot begin or end with an apostrophe.";
    }
    return {};
}

Workbook::Workbook(std::string name, std::string source_file)
    : name_(std::move(name)), source_file_(std::move(source_file)) {}

// At most one sheet can match, because check_new_sheet_name refuses names that differ only in
// letter case.
int Workbook::sheet_index(std::string_view name) const {
    for (int i = 0; i < sheet_count(); ++i) {
        if (equals_ignore_case(sheets_[i]->name(), name)) return i;
    }
    return -1;
}

// The pointer stays valid while other sheets are added or removed, since each sheet is allocated
// on its own.
Sheet* Workbook::find_sheet(std::string_view name) {
    const int index = sheet_index(name);
    return index < 0 ? nullptr : sheets_[index].get();
}

void Workbook::activate_sheet(std::string_view name) {
    const int index = sheet_index(name);
    if (index < 0) {
        throw SpreadsheetError("The workbook \"" + name_ + "\" has no sheet named \"" +
                               std::string(name) + "\".");
    }
    active_sheet_ = index;
}

// except_index is the sheet being renamed, so that "data" can become "Data" without clashing with
// itself; -1 exempts none.
void Workbook::check_new_sheet_name(std::string_view name, int except_index) const {
    const std::string problem = sheet_name_problem(name);
    if (!problem.empty()) throw SpreadsheetError(problem);
    const int existing = sheet_index(name);
    if (existing >= 0 && existing != except_index) {
        throw SpreadsheetError("The workbook \"" + name_ + "\" already has a sheet named \"" +
                               sheets_[existing]->name() + "\".");
    }
}

Sheet& Workbook::add_sheet(std::string_view name) {
    std::string chosen(name);
    if (chosen.empty()) {
        // Takes the lowest free number: with Sheet1 and Sheet3 present, the new sheet is Sheet2.
        for (int n = 1;; ++n) {
            chosen = "Sheet" + std::to_string(n);
            if (sheet_index(chosen) < 0) break;
        }
    }
    // Throws before the sheet list is touched, so a refused name leaves the workbook as it was.
    check_new_sheet_name(chosen, -1);
    sheets_.push_back(std::make_unique<Sheet>(chosen));
    active_sheet_ = sheet_count() - 1;
    sheets_changed_ = true;
    return *sheets_.back();
}

void Workbook::rename_sheet(int index, std::string_view name) {
    check_new_sheet_name(name, index);
    sheets_[index]->name_ = std::string(name);
    sheets_changed_ = true;
}

bool Workbook::modified() const {
    // Needed beside the sheets' own marks: a deleted sheet takes its mark with it, and a rename
    // does not set one.
    if (sheets_changed_) return true;
    for (const auto& sheet : sheets_) {
        if (sheet->changed()) return true;
    }
    return false;
}

void Workbook::mark_saved() {
    sheets_changed_ = false;
    for (const auto& sheet : sheets_) sheet->changed_ = false;
}

void Workbook::delete_sheet(std::string_view name) {
    const int index = sheet_index(name);
    if (index < 0) {
        throw SpreadsheetError("The workbook \"" + name_ + "\" has no sheet named \"" +
                               std::string(name) + "\".");
    }
    if (sheet_count() == 1) {
        throw SpreadsheetError("The sheet \"" + sheets_[index]->name() +
                               "\" is the only sheet of its workbook and cannot be deleted.");
    }
    sheets_.erase(sheets_.begin() + index);
    sheets_changed_ = true;
    // Keeps the same sheet active where possible. With three sheets and index 2 active, deleting
    // index 0 moves it to 1, the same sheet. Deleting the active sheet makes the next one active,
    // or the previous one if it was last.
    if (active_sheet_ > index || active_sheet_ == sheet_count()) --active_sheet_;
}

Workbook* WorkbookStore::find_workbook(std::string_view name) {
    for (const auto& workbook : workbooks_) {
        if (equals_ignore_case(workbook->name(), name)) return workbook.get();
    }
    return nullptr;
}

Workbook* WorkbookStore::active_workbook() {
    return active_ < 0 ? nullptr : workbooks_[active_].get();
}

// Tries the bare file name, then adds folders outwards. For /data/run2/plate1.csv the candidates
// are "plate1.csv", then the name with "run2/", then with "data/run2/".
std::string WorkbookStore::file_workbook_name(const std::string& file,
                                              const Workbook* except) const {
    namespace fs = std::filesystem;
    const fs::path path(file);
    const std::string name = path.filename().string();
    const auto taken = [&](const std::string& candidate) {
        for (const auto& workbook : workbooks_) {
            if (workbook.get() != except && equals_ignore_case(workbook->name(), candidate))
                return true;
        }
        return false;
    };
    if (!taken(name)) return name;
    // The folders the file is in, nearest first, until the name is one of its own.
    std::string folders;
    // The root has no file name of its own, which ends the loop.
    for (fs::path folder = path.parent_path(); folder.has_filename();
         folder = folder.parent_path()) {
        folders = folder.filename().string() + "/" + folders;
        const std::string candidate = name + " \u2014 " + folders;
        if (!taken(candidate)) return candidate;
    }
    // Reached when even the full folder path is taken or the path has no folders; numbering starts
    // at 2, as the plain name counts as the first.
    for (int n = 2;; ++n) {
        const std::string candidate = name + " (" + std::to_string(n) + ")";
        if (!taken(candidate)) return candidate;
    }
}

Workbook& WorkbookStore::new_workbook() {
    std::string name;
    for (int n = 1;; ++n) {
        name = "Book" + std::to_string(n);
        if (find_workbook(name) == nullptr) break;
    }
    auto workbook = std::make_unique<Workbook>(name, std::string());
    workbook->add_sheet();
    // An empty new workbook holds nothing to lose.
    workbook->mark_saved();
    workbooks_.push_back(std::move(workbook));
    active_ = workbook_count() - 1;
    return *workbooks_.back();
}

// Whatever fails, read_file or the check in adopt, throws before the workbook list changes.
Workbook& WorkbookStore::open_file(const std::string& path) {
    return adopt(read_file(path));
}

std::unique_ptr<Workbook> WorkbookStore::read_file(const std::string& path) const {
    namespace fs = std::filesystem;
    // Made absolute so that the stored source file does not depend on the working directory at a
    // later time.
    const fs::path file = fs::absolute(fs::path(path)).lexically_normal();
    std::unique_ptr<Workbook> workbook;
    try {
        std::error_code error;
        // The error_code form reports trouble as false instead of throwing, so a folder or an
        // unreachable path gets this message too. The reasons thrown in this block are fragments
        // that the handler below completes into a sentence.
        if (!fs::is_regular_file(file, error)) throw SpreadsheetError("there is no such file");
        for (const auto& open : workbooks_) {
            if (!open->source_file().empty() && fs::equivalent(open->source_file(), file, error))
                throw SpreadsheetError("it is open already as \"" + open->name() + "\"");
        }
        const std::string name = file_workbook_name(file.string(), nullptr);
        // Only .csv is chosen by extension; any other file goes to the archive reader, which looks
        // at the content.
        workbook = lower_extension(file.string()) == ".csv"
                       ? read_csv(file.string(), name)
                       : read_workbook_archive(file.string(), name);
    } catch (const SpreadsheetError& error) {
        throw SpreadsheetError("Cannot open \"" + path + "\": " + error.what() + ".");
    } catch (const std::bad_alloc&) {
        throw SpreadsheetError("Cannot open \"" + path + "\": it is too large to hold in memory.");
    }
    // Clears the change marks that filling the sheets may have left, so a freshly opened workbook
    // does not count as modified.
    workbook->mark_saved();
    return workbook;
}

Workbook& WorkbookStore::adopt(std::unique_ptr<Workbook> workbook) {
    // Another workbook may have been opened since the file was read: the same file is
    // refused, another of the same name makes this one take its folders into its name.
    const std::string file = workbook->source_file();
    if (!file.empty()) {
        std::error_code error;
        for (const auto& open : workbooks_) {
            if (!open->source_file().empty() &&
                std::filesystem::equivalent(open->source_file(), file, error)) {
                throw SpreadsheetError("Cannot open \"" + file + "\": it is open already as \"" +
                                       open->name() + "\".");
            }
        }
        // Replaces the name given by read_file, which was unique only among the workbooks open at
        // that time.
        workbook->name_ = file_workbook_name(file, nullptr);
    }
    workbooks_.push_back(std::move(workbook));
    active_ = workbook_count() - 1;
    return *workbooks_.back();
}

void WorkbookStore::activate_workbook(std::string_view name) {
    for (int i = 0; i < workbook_count(); ++i) {
        if (equals_ignore_case(workbooks_[i]->name(), name)) {
            active_ = i;
            return;
        }
    }
    throw SpreadsheetError("No open workbook is named \"" + std::string(name) + "\".");
}

// Closes the workbook without looking at modified(), so a caller that wants to warn about unsaved
// changes has to ask first.
void WorkbookStore::close_workbook(std::string_view name) {
    for (int i = 0; i < workbook_count(); ++i) {
        if (equals_ignore_case(workbooks_[i]->name(), name)) {
            workbooks_.erase(workbooks_.begin() + i);
            // Same rule as in delete_sheet, except that the last workbook may go: active_ 0 then
            // equals the count 0 and drops to -1, meaning none. From the erase on, `name` must not
            // be read, as it may point into the workbook just destroyed.
            if (active_ > i || active_ == workbook_count()) --active_;
            return;
        }
    }
    throw SpreadsheetError("No open workbook is named \"" + std::string(name) + "\".");
}

std::string WorkbookStore::replace_question(const std::string& path) {
    return "The workbook was opened from \"" + path +
           "\". Saving replaces that file with one that keeps the values and the number "
           "formats this program set, not the formulas and styling of the original. "
           "Replace it?";
}

// Returns false only when the replacement was not confirmed; every other obstacle throws. Name,
// source file and change marks are updated after the write, so a failed save leaves the workbook
// still counted as modified.
bool WorkbookStore::save_as_xlsx(Workbook& workbook, const std::string& path,
                                 const ConfirmReplace& confirm, const WriteRunner& run_write) {
    namespace fs = std::filesystem;
    const fs::path target = fs::absolute(fs::path(path)).lexically_normal();
    const std::string name = target.filename().string();
    const auto fail = [&](const std::string& reason) {
        return SpreadsheetError("Cannot save \"" + path + "\": " + reason + ".");
    };
    if (name.empty()) throw fail("the path names no file");
    // The file gets .xlsx content, so it must carry that name: a .csv or .ods file of the
    // same data must not turn into something its name does not say.
    if (lower_extension(target.string()) != ".xlsx")
        throw fail("a workbook is saved as an .xlsx file");
    std::error_code error;
    bool replaces_source = false;
    for (const auto& open : workbooks_) {
        if (open->source_file().empty()) continue;
        const fs::path source(open->source_file());
        // Comparing the paths catches a source file that has since vanished from disk, for which
        // equivalent() cannot succeed; equivalent() catches the same file reached by another path,
        // such as a link. All open workbooks are checked, not just the one being saved.
        if (source == target || fs::equivalent(source, target, error)) replaces_source = true;
    }
    // Without a `confirm` function the answer counts as no.
    if (replaces_source && !(confirm && confirm(target.string()))) return false;

    // The writer replaces the file as every output is replaced (engine/replaced_file.h).
    try {
        const auto write = [&] { write_xlsx(workbook, path); };
        if (run_write) {
            // The work refers to this call's arguments and the lines below take it as done, so a
            // runner must not return before the write has finished, and must pass on its exception
            // for a failure to be noticed.
            run_write(write);
        } else {
            write();
        }
    } catch (const std::exception& write_error) {
        throw fail(write_error.what());
    }
    // The workbook itself is exempt, so saving it again under its present file name does not add
    // folders to the name.
    workbook.name_ = file_workbook_name(target.string(), &workbook);
    workbook.source_file_ = target.string();
    workbook.mark_saved();
    return true;
}

}  // namespace velmora
