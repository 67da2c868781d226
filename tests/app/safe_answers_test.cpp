// Every question whose Yes replaces, discards or reads something twice preselects No, so
// that Enter (or a hasty click on the default button) loses and duplicates nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/export_page.h"
#include "app/rdml_handlers.h"
#include "app/workbook_commands.h"
#include "excel_fixture.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// The main window's presenter with every handler that asks such a question, over a
// workbook store and a scripted user interface, as at program start.
struct Window {
    // Fixes the date text before FormCreate runs, so nothing built from it can vary with the day
    // or the machine's locale. The body runs after the members below are constructed, so the
    // handlers already hold their references when the form is created.
    Window() {
        form.short_date = [] { return std::string("21.12.2026"); };
        form.FormCreate({});
    }

    // The order of these members matters. C++ constructs them as declared, and later ones are
    // built on earlier ones: form on ui, backend on store, excel on form, backend and dialogs,
    // export_pages on form and link. A member moved above one it is built on would be handed an
    // object not yet constructed.
    ScriptedUserInterface ui;
    Tmainform form{ui};
    WorkbookStore store;
    StoreBackend backend{store};
    ScriptedDialogView view;
    ExcelDialogPresenters dialogs{view, ui};
    ExcelHandlers excel{form, backend, dialogs};
    TExcelcom link{backend};
    ExportPages export_pages{form, link};
    RdmlHandlers rdml{form};
};

std::string example_rdml(const std::string& name) {
    const char* root = std::getenv("VELMORA_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "VELMORA_SOURCE_DIR names the source tree";
    // EXPECT_NE records the failure but goes on, so root may still be null here. The fallback to
    // "." keeps a null pointer out of the path constructor.
    return (fs::path(root ? root : ".") / "examples" / "rdml" / name).string();
}

// A workbook file holding `text` in A1 of its only sheet.
void write_book(const std::string& file, const std::string& text) {
    // Uses a store of its own, so the window's store has not opened or created this file and meets
    // it only on disk.
    WorkbookStore writer;
    Workbook& book = writer.new_workbook();
    book.sheet(0).set_value(1, 1, SheetValue::of_text(text));
    // The callback agrees to whatever the store asks while saving, so preparing a file cannot stop
    // at a question.
    writer.save_as_xlsx(book, file, [](const std::string&) { return true; });
}

// Opens the file through a new store, so the text comes from the disk and not from a workbook the
// window still holds in memory.
std::string a1(const std::string& file) {
    WorkbookStore reader;
    return reader.open_file(file).sheet(0).value(1, 1).text;
}

// Two plates of two samples in Book1's first sheet, read as the first block.
void read_plates(Window& w) {
    Workbook& book = w.store.new_workbook();
    put_rows(book.sheet(0), 1, 1,
             {{"plate", "sample", "N0"},
              {"p1", "s1", "1"},
              {"p1", "s2", "2"},
              {"p2", "s1", "2"},
              {"p2", "s2", "4"}});
    // The scripted answer has to be queued before the click that uses it. Rows 1 to 5 are one
    // header row and four data rows, which is why the repeated-read case expects data_rows() to be
    // 4.
    w.view.read_scripts.push_back(read_range("Book1", "Sheet1", "A", "C", "1", "5"));
    w.form.run([&] { w.excel.ReaddatafromExcel1Click(); });
}

// The plates read and corrected by plate and sample.
void correct_plates(Window& w) {
    // The three columns are chosen before the calculation, and its result is not written to a
    // workbook. The last two cases depend on that unwritten state. A failing ASSERT_EQ leaves only
    // this helper, not the test that called it.
    read_plates(w);
    DefinitionPage& d = w.form.definition;
    d.sessionchoiceChange(index_of(d.sessionchoice, "plate"));
    d.conditchoiceChange(index_of(d.conditchoice, "sample"));
    d.valuechoiceChange(index_of(d.valuechoice, "N0"));
    w.form.calcbutClick();
    ASSERT_EQ(w.form.model.correction_count(), 1);
}

// Each case runs the same way: prepare brings a new window to the brink of the question, act
// triggers it with Enter as the answer, and unchanged looks at what a Yes would have altered. To
// cover another question, add an entry to the table and leave the loop alone.
TEST(SafeAnswers, EveryQuestionThatLosesOrDuplicatesPreselectsNo) {
    const fs::path dir = fs::temp_directory_path() / "velmora_safe_answers";
    const std::string old_file = (dir / "old.xlsx").string();
    struct Case {
        const char* name;
        std::function<void(Window&)> prepare;  // brings the window to the question
        std::function<void(Window&)> act;      // asks it
        std::string question;
        std::function<void(Window&)> unchanged;  // what Enter must have left as it was
    };
    const Case cases[] = {
        {"saving over another file",
         [&](Window& w) {
             write_book(old_file, "old");
             w.store.new_workbook().sheet(0).set_value(1, 1, SheetValue::of_text("new"));
         },
         [&](Window& w) { EXPECT_FALSE(save_workbook(w.store, w.ui, (dir / "old").string())); },
         "\"" + old_file + "\" already exists. Replace it?",
         [&](Window&) { EXPECT_EQ(a1(old_file), "old"); }},
        {"saving over the file a workbook came from",
         [&](Window& w) {
             write_book(old_file, "old");
             // This workbook is opened from old_file, unlike the one in the case before. Memory
             // now holds "new" and the disk "old", so a1 can tell whether the save went through.
             w.store.open_file(old_file).sheet(0).set_value(1, 1, SheetValue::of_text("new"));
         },
         [&](Window& w) { EXPECT_FALSE(save_workbook(w.store, w.ui, old_file)); },
         WorkbookStore::replace_question(old_file),
         [&](Window&) { EXPECT_EQ(a1(old_file), "old"); }},
        {"reading a block a second time", read_plates,
         [](Window& w) {
             // The same book, sheet and range as in read_plates, since it is the repeated block
             // that brings up the question.
             w.view.read_scripts.push_back(read_range("Book1", "Sheet1", "A", "C", "1", "5"));
             w.form.run([&] { w.excel.ReaddatafromExcel1Click(); });
         },
         "Block A1:C5 of sheet \"Sheet1\" in Book1 was already added as run 1. Add it again?",
         [](Window& w) {
             EXPECT_EQ(w.form.runcounter, 1);
             EXPECT_EQ(w.form.model.data_table.data_rows(), 4);
         }},
        {"reading an RDML file a second time",
         [](Window& w) { w.rdml.read_files({example_rdml("plate1.rdml")}); },
         [](Window& w) { w.rdml.read_files({example_rdml("plate1.rdml")}); },
         "plate1.rdml was already added as run 1. Add it again?",
         [](Window& w) { EXPECT_EQ(w.form.runcounter, 1); }},
        {"replacing the case export's sheets",
         [](Window& w) {
             // Goes through the export page in its working order: cases, variables, one variable
             // moved into the export, then the sheet name.
             read_plates(w);
             w.export_pages.exportallButtonClick();
             w.export_pages.getvariablesButtonClick();
             w.export_pages.select_available({0});
             w.export_pages.addonetoexportButtonClick();
             w.form.export_page.sheetnameEdit.text = "FC_x";
             // Only the data sheet exists beforehand, so one of the two names being taken has to
             // be enough to ask.
             w.store.active_workbook()
                 ->add_sheet("FC_x_data")
                 .set_value(1, 1, SheetValue::of_text("kept"));
         },
         [](Window& w) { w.export_pages.save_exportButtonClick(); }, kOverwriteQuestion,
         [](Window& w) {
             const Sheet* data = w.store.active_workbook()->find_sheet("FC_x_data");
             ASSERT_NE(data, nullptr);
             EXPECT_EQ(data->value(1, 1), SheetValue::of_text("kept"));
             // The info sheet was not there before, so its absence shows that a No stops the
             // export before it writes even the part that clashes with nothing.
             EXPECT_EQ(w.store.active_workbook()->find_sheet("FC_x_info"), nullptr);
         }},
        {"a new analysis over corrected values never written", correct_plates,
         [](Window& w) { new_analysis(w.store, w.ui, w.form); }, kUnwrittenResultsQuestion,
         [](Window& w) {
             EXPECT_EQ(w.form.model.correction_count(), 1);
             EXPECT_EQ(w.store.workbook_count(), 1);
         }},
        {"leaving corrected values never written", correct_plates,
         [](Window& w) { EXPECT_FALSE(confirm_exit(w.store, w.ui, w.form)); },
         kUnwrittenResultsQuestion,
         [](Window& w) { EXPECT_EQ(w.form.model.correction_count(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty directory and a new Window for each case keep files, runs and answers of one
        // case out of the next. remove_all accepts a directory that does not exist.
        fs::remove_all(dir);
        fs::create_directories(dir);
        Window w;
        c.prepare(w);
        // Preparing may leave events of its own. Clearing them here, and switching to Enter only
        // afterwards, makes the count below cover act alone.
        w.ui.events.clear();
        w.ui.enter_answers = true;
        c.act(w);
        std::vector<ScriptedUserInterface::Event> questions;
        for (const auto& event : w.ui.events) {
            if (event.what == "question") questions.push_back(event);
        }
        // Has to be an ASSERT, because the next lines index the first element. Leaving the test
        // here skips the final clean-up, but the next run empties the directory before it uses it.
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text, c.question);
        EXPECT_EQ(questions[0].default_answer, DefaultAnswer::no);
        c.unchanged(w);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora::testing
