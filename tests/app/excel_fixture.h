#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/excel_dialogs.h"
#include "app/excel_handlers.h"
#include "form_fixture.h"
#include "spreadsheet/workbook_store.h"

namespace velmora::testing {

// A dialog view that shows each dialog by running the next script queued for it. A
// dialog without a script is closed as Cancel.
class ScriptedDialogView : public ExcelDialogView {
  public:
    using ReadScript = std::function<void(Treadexcelcomform&)>;
    using SaveScript = std::function<void(Tsaveexcelcomform&)>;

    bool show_read_dialog(Treadexcelcomform& form) override {
        ++read_shown;
        return play(form, read_scripts);
    }

    bool show_save_dialog(Tsaveexcelcomform& form) override {
        ++save_shown;
        return play(form, save_scripts);
    }

    std::deque<ReadScript> read_scripts;
    std::deque<SaveScript> save_scripts;
    int read_shown = 0;
    int save_shown = 0;

  private:
    // Activates the form, then runs the next queued script on it; true when the script
    // closed the dialog with OK.
    template <typename Form>
    static bool play(Form& form, std::deque<std::function<void(Form&)>>& scripts) {
        form.run([&] { form.FormActivate(); });
        if (scripts.empty()) return false;
        std::function<void(Form&)> script = std::move(scripts.front());
        scripts.pop_front();
        script(form);
        return form.modal_result == ModalResult::ok;
    }
};

// Index of `text` among a drop-down's entries, -1 when absent.
inline int index_of(const ComboState& box, const std::string& text) {
    for (size_t i = 0; i < box.items().size(); ++i) {
        if (box.items()[i] == text) return static_cast<int>(i);
    }
    return -1;
}

// The range box of the read dialog that `box` names.
inline TextBoxState& range_box(Treadexcelcomform& form, ReadControl box) {
    switch (box) {
        case ReadControl::startcolin:
            return form.startcolin;
        case ReadControl::stopcolin:
            return form.stopcolin;
        case ReadControl::startrowin:
            return form.startrowin;
        default:
            return form.stoprowin;
    }
}

// Types `text` into a box of the read dialog one character at a time, over the text the
// box held (as a user who selected it first).
inline void type_into(Treadexcelcomform& form, ReadControl box, const std::string& text) {
    form.edit(box, "");
    for (char c : text) form.edit(box, range_box(form, box).text + c);
}

// A read dialog filled as a user does: book, sheet, the four range boxes typed, the
// missing-value code, then OK.
inline ScriptedDialogView::ReadScript read_range(std::string book, std::string sheet,
                                                 std::string startcol, std::string stopcol,
                                                 std::string startrow, std::string stoprow,
                                                 std::string missval = "-999") {
    return [=](Treadexcelcomform& form) {
        form.run([&] { form.booksboxChange(index_of(form.booksbox, book)); });
        form.run([&] { form.sheetboxChange(index_of(form.sheetbox, sheet)); });
        type_into(form, ReadControl::startcolin, startcol);
        type_into(form, ReadControl::stopcolin, stopcol);
        type_into(form, ReadControl::startrowin, startrow);
        type_into(form, ReadControl::stoprowin, stoprow);
        form.edit(ReadControl::missvalin, missval);
        form.OKButtonClick();
    };
}

// Cells given as texts: "" an empty cell, a text that parses wholly as a number (with a
// point) a number, anything else a text.
inline SheetValue sheet_cell(const std::string& text) {
    if (text.empty()) return {};
    double number = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size()) {
        return SheetValue::of_number(number);
    }
    return SheetValue::of_text(text);
}

// Writes rows of cells into a sheet from (col, row) on.
inline void put_rows(Sheet& sheet, int col, int row,
                     const std::vector<std::vector<std::string>>& rows) {
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            sheet.set_value(col + static_cast<int>(c), row + static_cast<int>(r),
                            sheet_cell(rows[r][c]));
        }
    }
}

// The main window with a workbook store as its spreadsheet, the dialogs shown through a
// scripted view, and the spreadsheet handlers.
class ExcelTest : public FormTest {
  protected:
    // Texts of a sheet's cells: value text for texts, the general number text otherwise.
    static std::string cell_text(const Sheet& sheet, int col, int row) {
        return sheet_value_text(sheet.value(col, row), {});
    }

    // Runs a handler as the window does; exceptions become error messages.
    void click(void (ExcelHandlers::*handler)()) {
        form.run([&] { (excel.*handler)(); });
    }

    // Texts of the messages of one kind.
    std::vector<std::string> messages(MessageKind kind) const {
        std::vector<std::string> found;
        for (const auto& event : ui.events) {
            if (event.what == "message" && event.kind == kind) found.push_back(event.text);
        }
        return found;
    }

    WorkbookStore store;
    StoreBackend backend{store};
    ScriptedDialogView view;
    ExcelDialogPresenters dialogs{view, ui};
    ExcelHandlers excel{form, backend, dialogs};
};

}  // namespace velmora::testing
