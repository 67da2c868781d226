#pragma once

// The two modal dialogs of the spreadsheet link, without any window toolkit.
//
// Treadexcelcomform ("Read values from Excel") chooses the book, the sheet and the
// block to read; Tsaveexcelcomform ("Save results to Excel") chooses where a block is
// written. Each holds the state of its controls as plain structs and carries a link of
// its own (`Excelin`, `Excelout`) over the spreadsheet backend to fill its lists; the
// choices of book and sheet take effect in the spreadsheet at once.
//
// How a view shows a dialog (ExcelDialogView below):
//   1. When the dialog appears it calls FormActivate() and draws the members.
//   2. It forwards every user action through run(), for example
//          form.run([&] { form.edit(ReadControl::startcolin, text); });
//      run() shows the message of any exception the handler raises (an error message
//      box; the dialog stays open) and returns.
//   3. After each action it redraws the members: texts, lists, check boxes, labels, and
//      the control named by `focus`. After a text box's text was filtered, the caret goes
//      to the end of the text.
//   4. The dialog closes when `modal_result` is no longer ModalResult::none (OK or
//      Cancel pressed), or as Cancel when the user closes its window.

#include <functional>
#include <optional>
#include <string>

#include "app/control_state.h"
#include "messages/user_interface.h"
#include "spreadsheet/excelcom.h"
#include "spreadsheet/sheet_value.h"

namespace velmora {

// What the read dialog chose.
struct Texcelread {
    std::string book;
    std::string sheet;
    int startcol = 0;
    int stopcol = 0;
    int startrow = 0;  // the header row
    int stoprow = 0;
    std::string missval;  // replaces empty cells
};

// What the save dialog chose; optionchecked and optioncaption also carry the caller's
// option in (an empty caption shows no option).
enum class SaveTarget {
    sheet,      // the sheet `sheet` of the open workbook `book`
    new_sheet,  // a new sheet of the open workbook `book`
    new_book,   // the first sheet of a new workbook
};
struct Texcelsave {
    SaveTarget target = SaveTarget::sheet;
    std::string book;   // the open workbook written into (not for a new workbook)
    std::string sheet;  // the sheet written into (SaveTarget::sheet only)
    int col = 0;
    int row = 0;
    bool optionchecked = false;
    std::string optioncaption;
};

// The dialogs that choose where to read and where to write. They get the backend so they
// can fill their lists through a link of their own.
class ExcelDialogs {
  public:
    virtual ~ExcelDialogs() = default;
    // Shows the read dialog; true and the record filled on OK, false on Cancel.
    virtual bool read(SpreadsheetBackend& backend, Texcelread& record) = 0;
    // Shows the save dialog with the record's option; true and the record filled on OK.
    virtual bool save(SpreadsheetBackend& backend, Texcelsave& record) = 0;
};

// Runs the read dialog over the link's backend; on OK fills the record and returns true,
// on Cancel returns false and leaves the record alone.
bool askread(TExcelcom& link, ExcelDialogs& dialogs, Texcelread& record);
// Runs the save dialog with the record's option; true and the record filled on OK, the
// record left alone on Cancel.
bool asksave(TExcelcom& link, ExcelDialogs& dialogs, Texcelsave& record);

// How a modal dialog ended: still open, OK or Cancel.
enum class ModalResult { none, ok, cancel };

// A check box: visibility, enabled state, caption and whether it is ticked.
struct CheckBoxState {
    bool visible = true;
    bool enabled = true;
    std::string caption;
    bool checked = false;
};

// Input filter of a column box: upper-cases the text and drops its last character
// unless that is a letter A to Z. Only the last character is tested (the one just
// typed; a character of several UTF-8 bytes goes as a whole); an empty text stays empty.
std::string filter_column_text(const std::string& text);
// Input filter of a row box: drops the last character unless it is a digit.
std::string filter_row_text(const std::string& text);

// The top left of the sheet a dialog has chosen, read through the dialog's link in one
// call, so that a view without a sheet of its own to show can show it: the cells from A1
// to the end of the used range, at most max_rows by max_columns of them.
struct SheetPreview {
    static constexpr int max_rows = 200;
    static constexpr int max_columns = 52;

    std::string book;
    std::string sheet;
    Block cells;       // from A1; none for an empty sheet
    bool cut = false;  // the used range reaches beyond the cells
};

// The controls of the read dialog that can take the focus.
enum class ReadControl {
    startcolin,
    stopcolin,
    startrowin,
    stoprowin,
    OKButton,
    CancelButton,
    missvalin,
    booksbox,
    sheetbox,
};

// The read dialog "Read values from Excel".
class Treadexcelcomform {
  public:
    Treadexcelcomform(SpreadsheetBackend& backend, UserInterface& ui);
    Treadexcelcomform(const Treadexcelcomform&) = delete;
    Treadexcelcomform& operator=(const Treadexcelcomform&) = delete;

    // The dialog's own link, for its lists and choices.
    TExcelcom Excelin;

    std::string caption = "Read values from Excel";
    TextBoxState startcolin;  // "column (A):"
    TextBoxState stopcolin;   // "through:"
    TextBoxState startrowin;  // "row #:"
    TextBoxState stoprowin;   // "through:"
    TextBoxState missvalin;   // "missing values " / "replace with:"
    ComboState booksbox;      // "book:"
    ComboState sheetbox;      // "Sheet:"
    ReadControl focus = ReadControl::startcolin;
    ModalResult modal_result = ModalResult::none;
    // The chosen sheet's top left, read again whenever another book or sheet is chosen.
    SheetPreview preview;

    // The dialog appears: lists the books and the active book's sheets, fills the range
    // boxes with the used range of the active sheet and reads its preview, focus to the
    // first column box.
    void FormActivate();
    // The user changed the text of a box; the range boxes pass through their input
    // filter, `missvalin` takes the text as it is. Other controls are ignored.
    void edit(ReadControl box, const std::string& text);
    // The user chose entry `index` of "book:": that book becomes active in the
    // spreadsheet, the sheet list is refilled and the range boxes show the used range of
    // its active sheet.
    void booksboxChange(int index);
    // The user chose entry `index` of "Sheet:": that sheet becomes active and the range
    // boxes show its used range.
    void sheetboxChange(int index);
    // "OK": the first empty text box (start column, stop column, stop row, start row,
    // missing value) takes the focus, a warning names it and the dialog stays open; else
    // it closes with OK.
    void OKButtonClick();
    void CancelButtonClick() { modal_result = ModalResult::cancel; }

    // The choices as the read record. The row boxes convert as integers and throw
    // ConversionError when they hold no integer.
    Texcelread record() const;
    // The block the four range boxes name, which the view shows selected: every box holds
    // a column or row within the sheet and the block runs forwards; else none.
    std::optional<CellRange> chosen_block() const;

    // Runs one handler for the view; an exception becomes an error message.
    void run(const std::function<void()>& handler);

  private:
    void readbooks();
    void readsheets();
    // The four range boxes take the used range of the active sheet (empty for an empty
    // sheet), and the preview that sheet's top left.
    void show_used_range();

    UserInterface& ui_;
};

// The controls of the save dialog that can take the focus.
enum class SaveControl {
    booksbox,
    newbookcheck,
    sheetbox,
    newsheetcheck,
    colout,
    rowout,
    checkbox,
    OKButton,
    CancelButton,
};

// The save dialog "Save results to Excel".
class Tsaveexcelcomform {
  public:
    // `request` carries the caller's option: an empty `optioncaption` hides the option
    // check box and empties the data-order warning; otherwise the box shows that caption,
    // ticked as `optionchecked` says.
    Tsaveexcelcomform(SpreadsheetBackend& backend, UserInterface& ui, const Texcelsave& request);
    Tsaveexcelcomform(const Tsaveexcelcomform&) = delete;
    Tsaveexcelcomform& operator=(const Tsaveexcelcomform&) = delete;

    // The dialog's own link, for its lists and choices.
    TExcelcom Excelout;

    std::string caption = "Save results to Excel";
    ComboState booksbox;          // "book:"
    CheckBoxState newbookcheck;   // "new book"
    ComboState sheetbox;          // "sheet:" (disabled while "new sheet" is ticked)
    CheckBoxState newsheetcheck;  // "new sheet"
    // "DATA IN THE SHEET WILL BE OVERWRITTEN", shown while "new sheet" is not ticked.
    ControlState overwritelabel;
    TextBoxState colout;     // "column (A):"
    TextBoxState rowout;     // "row #:"
    CheckBoxState checkbox;  // the caller's option
    // "DATA ORDER MAY HAVE CHANGED"
    ControlState chwarning;
    SaveControl focus = SaveControl::colout;
    ModalResult modal_result = ModalResult::none;
    // The top left of the sheet written into while "new sheet" is not ticked; else none.
    SheetPreview preview;

    // The dialog appears: lists the books, focus to the column box.
    void FormActivate();
    // The user changed the text of the column or row box (passed through its filter).
    void edit(SaveControl box, const std::string& text);
    // "new book" ticked: no book list and a new sheet; unticked: the book list again.
    void newbookcheckClick(bool checked);
    // "new sheet" ticked: no sheet list; unticked: the sheet list and the overwrite label.
    void newsheetcheckClick(bool checked);
    // The option ticked or unticked: the data-order warning follows it (for the caption
    // "use name of input sheet" it shows while ticked, for any other while unticked).
    void checkboxClick(bool checked);
    // The user chose entry `index` of "book:": that book becomes active; the sheet list
    // is refilled unless "new sheet" is ticked.
    void booksboxChange(int index);
    // The user chose entry `index` of "sheet:": that sheet becomes active.
    void sheetboxChange(int index);
    // "OK": the first empty box of column and row takes the focus and the dialog stays
    // open; else it closes with OK.
    void OKButtonClick();
    void CancelButtonClick() { modal_result = ModalResult::cancel; }

    // The choices as the save record; the row box converts as an integer and throws
    // ConversionError when it holds none.
    Texcelsave record() const;
    // The note the view shows in place of the sheet when the block goes into a new sheet
    // or a new workbook; none when it goes into the chosen sheet, which the view shows.
    std::optional<std::string> destination_note() const;
    // The top-left cell the column and row boxes name, which the view shows selected; none
    // while either box names no cell within the sheet.
    std::optional<CellRange> chosen_cell() const;

    // Runs one handler for the view; an exception becomes an error message.
    void run(const std::function<void()>& handler);

  private:
    void readbooks();
    // Refills the sheet list and reads the preview of the active sheet.
    void readsheets();

    UserInterface& ui_;
};

// What the window toolkit does for the dialogs: shows one modally over the window as the
// steps at the top of this file describe, and returns true when it closed with OK. The
// window implements it with real dialogs; tests script it.
class ExcelDialogView {
  public:
    virtual ~ExcelDialogView() = default;
    virtual bool show_read_dialog(Treadexcelcomform& form) = 0;
    virtual bool show_save_dialog(Tsaveexcelcomform& form) = 0;
};

// The dialogs of the spreadsheet link (`askread`, `asksave`): each request creates its
// dialog for one use, shows it through the view and releases it on every path. A dialog
// counts as confirmed only when its own OK rule closed it.
class ExcelDialogPresenters : public ExcelDialogs {
  public:
    ExcelDialogPresenters(ExcelDialogView& view, UserInterface& ui) : view_(view), ui_(ui) {}

    bool read(SpreadsheetBackend& backend, Texcelread& record) override;
    bool save(SpreadsheetBackend& backend, Texcelsave& record) override;

  private:
    ExcelDialogView& view_;
    UserInterface& ui_;
};

}  // namespace velmora
