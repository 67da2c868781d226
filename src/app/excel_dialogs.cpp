/*
 * Holds the state and handlers of the dialogs that choose a block to read from a spreadsheet and a
 * place to write one. askread and asksave pass a copy of the caller's record to the dialogs; the
 * presenters build a form over the backend, let the view show it and take its record only after
 * OK. Inside a form, a pick of a workbook or sheet is first made active in the spreadsheet,
 * because the lists, used range and preview that follow are asked of what is active there.
 */
#include "app/excel_dialogs.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "app/main_presenter.h"
#include "engine/number_text.h"
#include "spreadsheet/corrected_block.h"

namespace velmora {
namespace {

// The caption of an option whose warning shows while it is ticked.
constexpr const char* kUseInputSheetName = "use name of input sheet";

// A row box's number, or nothing when the box holds none. (The input filter tests only
// the last character, so a pasted text may hold anything.)
std::optional<int> row_number(const std::string& text) {
    // At most seven digits keep the value well within an int before it is compared with
    // max_sheet_rows. "0" passes the digit test and is refused by the range test.
    if (text.empty() || text.size() > 7 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int row = text_to_int(text);
    if (row < 1 || row > max_sheet_rows) return std::nullopt;
    return row;
}

// A column box's number, or nothing when the box holds none in the sheet's width.
std::optional<int> column_number(const std::string& text) {
    // Only capitals pass, which is what filter_column_text makes of typed letters. Three letters
    // reach as far as ZZZ, column 18278, so the width still has to be tested below.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
        return std::nullopt;
    }
    const int col = columnnumber(text);
    if (col < 1 || col > max_sheet_columns) return std::nullopt;
    return col;
}

// Empties a drop-down, then fills it from the list that `list` asks of the link.
template <typename List>
void refill(ComboState& box, List list) {
    // Emptied before the link is asked, so that a list call that throws leaves an empty box and
    // not the old entries.
    box.set_items({});
    const NameList listed = list();
    box.set_items(listed.names);
    box.choose(listed.active);
}

// The text of entry `index` of a drop-down, after choosing it.
std::string choose_entry(ComboState& box, int index) {
    // An index outside the entries yields an empty name.
    box.choose(index);
    return box.text();
}

// Shows the message of a dialog handler's exception; the dialog stays open.
void run_handler(UserInterface& ui, const std::function<void()>& handler) {
    // A std::exception ends here as a message, but whatever the handler changed before the throw
    // stays changed.
    try {
        handler();
    } catch (const std::exception& error) {
        ui.message_box(MessageKind::error, kApplicationTitle, error.what());
    }
}

// Removes the last character of a UTF-8 text: its lead byte and any continuation bytes.
void drop_last_character(std::string& text) {
    // Continuation bytes have the bits 10xxxxxx, so the mask 0xC0 leaves 0x80. For é, the bytes C3
    // A9, the loop removes A9 and the final step removes C3.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
        text.pop_back();
    }
    if (!text.empty()) text.pop_back();
}

// The top left of the active sheet, which `used` is the used range of, read in one call.
SheetPreview read_preview(TExcelcom& link, const std::string& book, const std::string& sheet,
                          const std::optional<CellRange>& used) {
    SheetPreview preview;
    preview.book = book;
    preview.sheet = sheet;
    // An empty sheet gives a preview with its names but no cells.
    if (!used) return preview;
    // The read starts at row 1 and column 1, so the last used row and column are also the numbers
    // of rows and columns to read. A used range that starts in row 5 therefore still shows the
    // four rows above it.
    const int rows = std::min(used->last_row, SheetPreview::max_rows);
    const int columns = std::min(used->last_col, SheetPreview::max_columns);
    preview.cut = rows < used->last_row || columns < used->last_col;
    const ExcelConnection connection(link);
    preview.cells = link.readblock(1, columns, 1, rows);
    return preview;
}

}  // namespace

// Tests only the last character, as for text typed at the end: "ab" becomes "AB" and "a1" becomes
// "A". A pasted "1A" passes here, and column_number gives nothing for it.
std::string filter_column_text(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (!result.empty() && !(result.back() >= 'A' && result.back() <= 'Z')) {
        drop_last_character(result);
    }
    return result;
}

// Does the same for digits: "12x" becomes "12", while "1x2" passes here and row_number gives
// nothing for it.
std::string filter_row_text(const std::string& text) {
    std::string result = text;
    if (!result.empty() && !(result.back() >= '0' && result.back() <= '9')) {
        drop_last_character(result);
    }
    return result;
}

Treadexcelcomform::Treadexcelcomform(SpreadsheetBackend& backend, UserInterface& ui)
    : Excelin(backend), ui_(ui) {
    // A starting text only; ExcelDialogPresenters::read replaces it when the record brings its
    // own.
    missvalin.text = "-999";
}

void Treadexcelcomform::readbooks() {
    refill(booksbox, [this] { return Excelin.listbooks(); });
}

void Treadexcelcomform::readsheets() {
    refill(sheetbox, [this] { return Excelin.listsheets(); });
}

// Needs both drop-downs filled first, because the preview takes its names from them. The boxes get
// the block offered for reading, while the preview is cut from the whole used range.
void Treadexcelcomform::show_used_range() {
    const std::optional<CellRange> used = Excelin.usedrange();
    // A sheet of corrected data that the program wrote offers its data section.
    const std::optional<CellRange> block =
        used ? std::optional<CellRange>(default_read_range(Excelin, *used)) : std::nullopt;
    // Without a used range all four boxes become empty, and OKButtonClick then asks for them.
    startcolin.text = block ? column_letters(block->first_col) : std::string();
    stopcolin.text = block ? column_letters(block->last_col) : std::string();
    startrowin.text = block ? std::to_string(block->first_row) : std::string();
    stoprowin.text = block ? std::to_string(block->last_row) : std::string();
    preview = read_preview(Excelin, booksbox.text(), sheetbox.text(), used);
}

// The order matters: the sheets belong to the active workbook, and the used range to the active
// sheet.
void Treadexcelcomform::FormActivate() {
    readbooks();
    readsheets();
    show_used_range();
    focus = ReadControl::startcolin;
}

void Treadexcelcomform::edit(ReadControl box, const std::string& text) {
    switch (box) {
        case ReadControl::startcolin:
            startcolin.text = filter_column_text(text);
            break;
        case ReadControl::stopcolin:
            stopcolin.text = filter_column_text(text);
            break;
        case ReadControl::startrowin:
            startrowin.text = filter_row_text(text);
            break;
        case ReadControl::stoprowin:
            stoprowin.text = filter_row_text(text);
            break;
        case ReadControl::missvalin:
            // The replacement text may be anything, so it is taken as typed.
            missvalin.text = text;
            break;
        default:
            break;
    }
}

void Treadexcelcomform::booksboxChange(int index) {
    const std::string name = choose_entry(booksbox, index);
    // The workbook has to be active before readsheets and show_used_range run, since neither is
    // told a name.
    Excelin.connect();
    Excelin.activatebook(name);
    Excelin.disconnect();
    readsheets();
    show_used_range();
}

void Treadexcelcomform::sheetboxChange(int index) {
    const std::string name = choose_entry(sheetbox, index);
    Excelin.connect();
    Excelin.activatesheet(name);
    Excelin.disconnect();
    // The lists of workbooks and sheets still hold; just the range boxes and the preview depend on
    // the sheet.
    show_used_range();
    focus = ReadControl::startcolin;
}

void Treadexcelcomform::OKButtonClick() {
    // The boxes in the order the dialog created them, with what each holds.
    const struct {
        const TextBoxState* box;
        ReadControl control;
        const char* field;
    } boxes[] = {
        {&startcolin, ReadControl::startcolin, "the first column of the block (\"column (A):\")"},
        {&stopcolin, ReadControl::stopcolin, "the last column of the block (\"through:\")"},
        {&stoprowin, ReadControl::stoprowin, "the last row of the block (\"through:\")"},
        {&startrowin, ReadControl::startrowin, "the header row of the block (\"row #:\")"},
        {&missvalin, ReadControl::missvalin,
         "the text that replaces empty cells (\"replace with:\")"},
    };
    // Stops at the first empty box and gives it the focus, so one click shows one message at most.
    // Whether the texts form a valid block is answered by chosen_block.
    for (const auto& [box, control, field] : boxes) {
        if (box->text.empty()) {
            focus = control;
            ui_.message_box(MessageKind::warning, "Warning",
                            std::string("Please fill in ") + field + ".");
            return;
        }
    }
    modal_result = ModalResult::ok;
}

Texcelread Treadexcelcomform::record() const {
    Texcelread record;
    record.book = booksbox.text();
    record.sheet = sheetbox.text();
    record.startcol = columnnumber(startcolin.text);
    record.stopcol = columnnumber(stopcolin.text);
    record.startrow = text_to_int(startrowin.text);
    record.stoprow = text_to_int(stoprowin.text);
    record.missval = missvalin.text;
    return record;
}

void Treadexcelcomform::run(const std::function<void()>& handler) {
    run_handler(ui_, handler);
}

// The texts A, D, 1 and 20 give columns 1 to 4 and rows 1 to 20. First and last may be equal, for
// a single column or row; a reversed pair gives nothing.
std::optional<CellRange> Treadexcelcomform::chosen_block() const {
    const std::optional<int> first_col = column_number(startcolin.text);
    const std::optional<int> last_col = column_number(stopcolin.text);
    const std::optional<int> first_row = row_number(startrowin.text);
    const std::optional<int> last_row = row_number(stoprowin.text);
    if (!first_col || !last_col || !first_row || !last_row || *first_col > *last_col ||
        *first_row > *last_row) {
        return std::nullopt;
    }
    return CellRange{*first_col, *last_col, *first_row, *last_row};
}

Tsaveexcelcomform::Tsaveexcelcomform(SpreadsheetBackend& backend, UserInterface& ui,
                                     const Texcelsave& request)
    : Excelout(backend), ui_(ui) {
    newbookcheck.caption = "new book";
    sheetbox.enabled = false;
    newsheetcheck.caption = "new sheet";
    // Starting with a new sheet agrees with the disabled sheet box and the hidden overwrite label.
    newsheetcheck.checked = true;
    overwritelabel.caption = "DATA IN THE SHEET WILL BE OVERWRITTEN";
    overwritelabel.visible = false;
    colout.text = "A";
    rowout.text = "1";
    chwarning.caption = "DATA ORDER MAY HAVE CHANGED";
    chwarning.visible = false;
    // An empty caption means that the caller has no option to offer, so the check box is hidden
    // and its warning has no text.
    if (request.optioncaption.empty()) {
        checkbox.visible = false;
        chwarning.caption.clear();
    } else {
        checkbox.visible = true;
        checkbox.caption = request.optioncaption;
        // Must follow the caption, because checkboxClick compares it to decide when the warning
        // shows.
        checkboxClick(request.optionchecked);
    }
}

void Tsaveexcelcomform::readbooks() {
    refill(booksbox, [this] { return Excelout.listbooks(); });
}

void Tsaveexcelcomform::readsheets() {
    refill(sheetbox, [this] { return Excelout.listsheets(); });
    preview = read_preview(Excelout, booksbox.text(), sheetbox.text(), Excelout.usedrange());
}

// The sheets are not listed here, since "new sheet" is ticked at the start and needs no choice of
// one.
void Tsaveexcelcomform::FormActivate() {
    readbooks();
    focus = SaveControl::colout;
}

void Tsaveexcelcomform::edit(SaveControl box, const std::string& text) {
    if (box == SaveControl::colout) colout.text = filter_column_text(text);
    if (box == SaveControl::rowout) rowout.text = filter_row_text(text);
}

void Tsaveexcelcomform::newbookcheckClick(bool checked) {
    newbookcheck.checked = checked;
    if (checked) {
        booksbox.set_items({});
        booksbox.enabled = false;
        // A new workbook has no sheet to choose from, so "new sheet" is ticked and then locked.
        newsheetcheckClick(true);
        newsheetcheck.enabled = false;
    } else {
        booksbox.enabled = true;
        // The list was emptied when "new book" was ticked, so it has to be read again.
        readbooks();
        newsheetcheckClick(true);
        newsheetcheck.enabled = true;
    }
}

void Tsaveexcelcomform::newsheetcheckClick(bool checked) {
    newsheetcheck.checked = checked;
    overwritelabel.visible = !checked;
    if (checked) {
        sheetbox.set_items({});
        sheetbox.enabled = false;
        // A new sheet has no contents to show.
        preview = {};
    } else {
        sheetbox.enabled = true;
        readsheets();
    }
}

void Tsaveexcelcomform::checkboxClick(bool checked) {
    checkbox.checked = checked;
    // The option "use name of input sheet" warns while it is ticked; an option with another
    // caption warns while it is not.
    chwarning.visible = checkbox.caption == kUseInputSheetName ? checked : !checked;
}

void Tsaveexcelcomform::booksboxChange(int index) {
    const std::string name = choose_entry(booksbox, index);
    Excelout.connect();
    Excelout.activatebook(name);
    Excelout.disconnect();
    // The sheets of the newly picked workbook matter only when an existing sheet is to be
    // overwritten.
    if (newsheetcheck.checked) {
        sheetbox.set_items({});
        preview = {};
    } else {
        readsheets();
    }
}

void Tsaveexcelcomform::sheetboxChange(int index) {
    const std::string name = choose_entry(sheetbox, index);
    Excelout.connect();
    Excelout.activatesheet(name);
    Excelout.disconnect();
    preview = read_preview(Excelout, booksbox.text(), name, Excelout.usedrange());
    focus = SaveControl::colout;
}

void Tsaveexcelcomform::OKButtonClick() {
    // An empty box only gets the focus, without a message, and the dialog stays open.
    if (colout.text.empty()) {
        focus = SaveControl::colout;
        return;
    }
    if (rowout.text.empty()) {
        focus = SaveControl::rowout;
        return;
    }
    modal_result = ModalResult::ok;
}

std::optional<std::string> Tsaveexcelcomform::destination_note() const {
    // Tested first, because ticking "new book" also ticks "new sheet" and the next tests would
    // describe the wrong place.
    if (newbookcheck.checked) return "The block goes into the first sheet of a new workbook.";
    if (!newsheetcheck.checked) return std::nullopt;
    if (booksbox.text().empty()) return "The block goes into a new sheet.";
    return "The block goes into a new sheet of \"" + booksbox.text() + "\".";
}

// The texts B and 3 give a range of one cell, column 2 and row 3.
std::optional<CellRange> Tsaveexcelcomform::chosen_cell() const {
    const std::optional<int> col = column_number(colout.text);
    const std::optional<int> row = row_number(rowout.text);
    if (!col || !row) return std::nullopt;
    return CellRange{*col, *col, *row, *row};
}

Texcelsave Tsaveexcelcomform::record() const {
    Texcelsave record;
    record.col = columnnumber(colout.text);
    record.row = text_to_int(rowout.text);
    // The record names only what exists already: nothing for a new workbook, the workbook for a
    // new sheet, and both names for an existing sheet.
    if (newbookcheck.checked) {
        record.target = SaveTarget::new_book;
    } else {
        record.target = newsheetcheck.checked ? SaveTarget::new_sheet : SaveTarget::sheet;
        record.book = booksbox.text();
        if (record.target == SaveTarget::sheet) record.sheet = sheetbox.text();
    }
    record.optionchecked = checkbox.checked;
    record.optioncaption = checkbox.visible ? checkbox.caption : std::string();
    return record;
}

void Tsaveexcelcomform::run(const std::function<void()>& handler) {
    run_handler(ui_, handler);
}

bool askread(TExcelcom& link, ExcelDialogs& dialogs, Texcelread& record) {
    // The dialog works on a copy, so the caller's record stays as it was when the dialog is
    // cancelled.
    Texcelread chosen = record;
    if (!dialogs.read(link.backend(), chosen)) return false;
    record = std::move(chosen);
    return true;
}

bool asksave(TExcelcom& link, ExcelDialogs& dialogs, Texcelsave& record) {
    Texcelsave chosen = record;
    if (!dialogs.save(link.backend(), chosen)) return false;
    record = std::move(chosen);
    return true;
}

bool ExcelDialogPresenters::read(SpreadsheetBackend& backend, Texcelread& record) {
    Treadexcelcomform form(backend, ui_);
    if (!record.missval.empty()) form.missvalin.text = record.missval;
    // Both are required: the view has to report success and OKButtonClick has to have accepted the
    // boxes.
    if (!view_.show_read_dialog(form) || form.modal_result != ModalResult::ok) return false;
    record = form.record();
    return true;
}

bool ExcelDialogPresenters::save(SpreadsheetBackend& backend, Texcelsave& record) {
    // The form takes only the option's caption and tick from the record; the target and cell start
    // from the form's own defaults.
    Tsaveexcelcomform form(backend, ui_, record);
    if (!view_.show_save_dialog(form) || form.modal_result != ModalResult::ok) return false;
    record = form.record();
    return true;
}

}  // namespace velmora
