#include "app/workbook_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/main_presenter.h"
#include "app/recent_files.h"
#include "excel_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The extension counts only at the very end of the path and in either case: "out.XLSX" stays as
// typed, while the ".xlsx" inside a folder name or before ".bak" does not count. Another extension
// is kept and added to, so "plates.ods" becomes "plates.ods.xlsx".
TEST(XlsxTarget, AddsTheExtensionUnlessTheNameEndsInIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"out", "out.xlsx"},
        {"out.xlsx", "out.xlsx"},
        {"out.XLSX", "out.XLSX"},
        {"plates.ods", "plates.ods.xlsx"},
        {"run.xlsx.d/out", "run.xlsx.d/out.xlsx"},
        {"out.xlsx.bak", "out.xlsx.bak.xlsx"},
    };
    for (const auto& [path, target] : cases) EXPECT_EQ(xlsx_target(path), target) << path;
}

// Here the source's extension is replaced, not added to as in xlsx_target: "plates.ods" is offered
// as "plates.xlsx". The dot in the folder "run.1" must not be mistaken for the start of an
// extension. A source without a folder is offered in "./".
TEST(SaveSuggestion, OffersTheSourceFolderAndNameOrTheBookName) {
    const Workbook fresh("Book2", "");
    EXPECT_EQ(save_suggestion(fresh).path, "Book2.xlsx");
    EXPECT_EQ(save_suggestion(fresh).title, "Save \"Book2\" as .xlsx");
    EXPECT_EQ(save_suggestion(Workbook("plates.ods", "/data/run.1/plates.ods")).path,
              "/data/run.1/plates.xlsx");
    EXPECT_EQ(save_suggestion(Workbook("plates", "plates")).path, "./plates.xlsx");
}

class WorkbookCommandsTest : public testing::ExcelTest {
  protected:
    WorkbookCommandsTest() {
        dir = fs::temp_directory_path() /
              ("velmora_workbook_commands_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that broke off never reached the destructor; files it left would bring up replace
        // questions that the tests do not expect.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~WorkbookCommandsTest() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // A workbook file holding `text` in A1.
    std::string write_file(const std::string& name, const std::string& text) {
        // A store of its own keeps this book out of the store under test. The callback agrees to
        // replacing, because a test may write the same name again in a later round.
        WorkbookStore writer;
        Workbook& book = writer.new_workbook();
        book.sheet(0).set_value(1, 1, SheetValue::of_text(text));
        writer.save_as_xlsx(book, path(name), [](const std::string&) { return true; });
        return path(name);
    }

    // Opens the file in a new store, so the text comes from the disk and not from a workbook still
    // in memory.
    static std::string a1(const std::string& file) {
        WorkbookStore reader;
        return reader.open_file(file).sheet(0).value(1, 1).text;
    }

    fs::path dir;
};

TEST_F(WorkbookCommandsTest, SavingWithNoWorkbookOpenSaysSo) {
    EXPECT_FALSE(save_workbook(store, ui, path("out")));
    EXPECT_EQ(messages(MessageKind::information), std::vector<std::string>{"No workbook is open."});
    EXPECT_FALSE(fs::exists(path("out.xlsx")));
}

// Replacing another file asks first; replacing the file a workbook came from asks only the
// store's question. The answer decides what the file holds.
TEST_F(WorkbookCommandsTest, ReplacingAFileAsksTheFittingQuestionOnce) {
    // The four rounds pair the origin of the book with the answer. A new book meets a file it does
    // not know, an opened one meets its own source; in both, "no" must leave "old" in A1.
    for (const bool source : {false, true}) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::to_string(source) + std::to_string(yes));
            const std::string file = write_file("old.xlsx", "old");
            WorkbookStore own;
            Workbook& book = source ? own.open_file(file) : own.new_workbook();
            book.sheet(0).set_value(1, 1, SheetValue::of_text("new"));
            ui.events.clear();
            ui.answers = {yes};
            // The path is given without its extension, so the command has to add it before it
            // looks for an existing file; otherwise "old" would be free and nothing would be
            // asked.
            EXPECT_EQ(save_workbook(own, ui, path("old")), yes);
            const std::string question = source ? WorkbookStore::replace_question(file)
                                                : "\"" + file + "\" already exists. Replace it?";
            // Comparing the whole list also proves that the two questions are not asked one after
            // the other when a book goes back to its own source.
            EXPECT_EQ(texts("question"), std::vector<std::string>{question});
            EXPECT_EQ(a1(file), yes ? "new" : "old");
        }
    }
}

TEST_F(WorkbookCommandsTest, SavingANewFileAsksNothingAndTheBookTakesItsPath) {
    store.new_workbook().sheet(0).set_value(1, 1, SheetValue::of_text("fresh"));
    EXPECT_TRUE(save_workbook(store, ui, path("fresh")));
    EXPECT_TRUE(texts("question").empty());
    // The file is written as a step the window runs off its thread, after the questions.
    EXPECT_EQ(ui.steps, std::vector<std::string>{"Saving fresh.xlsx…"});
    EXPECT_EQ(a1(path("fresh.xlsx")), "fresh");
    EXPECT_EQ(store.active_workbook()->source_file(), path("fresh.xlsx"));
}

// Before the program ends: each workbook with unsaved changes is saved, discarded or the
// end is cancelled; books without changes are not asked about.
TEST_F(WorkbookCommandsTest, UnsavedWorkbooksAreSavedDiscardedOrKeptOpen) {
    struct Case {
        const char* name;
        std::vector<SaveChoice> choices;
        std::vector<std::string> files;  // the save dialog's answers
        bool go_on;
        int questions;
        bool saved;  // Book1's content reached its file
    };
    // In "save, then cancel" the first book is already written when the end is called off, so
    // saved is true although go_on is false. In "save without a file" the save dialog has no
    // answer, which stops the end just as cancel does.
    const Case cases[] = {
        {"save both", {SaveChoice::save, SaveChoice::save}, {"one", "two"}, true, 2, true},
        {"discard both", {SaveChoice::discard, SaveChoice::discard}, {}, true, 2, false},
        {"cancel at the first", {SaveChoice::cancel}, {}, false, 1, false},
        {"save, then cancel", {SaveChoice::save, SaveChoice::cancel}, {"one"}, false, 2, true},
        {"save without a file", {SaveChoice::save}, {}, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A "one.xlsx" from an earlier round would satisfy the check for the file and add a
        // replace question to the count.
        fs::remove_all(dir);
        fs::create_directories(dir);
        WorkbookStore own;
        own.new_workbook().sheet(0).set_value(1, 1, SheetValue::of_text("first"));
        own.new_workbook();  // no changes: not asked about
        own.new_workbook().sheet(0).set_value(1, 1, SheetValue::of_text("third"));
        // The book added last would otherwise be active. Choosing the middle one shows whether the
        // command puts the active workbook back after working through the others.
        own.activate_workbook("Book2");
        ui.events.clear();
        ui.save_choices.assign(c.choices.begin(), c.choices.end());
        ui.files.clear();
        for (const std::string& file : c.files) ui.files.push_back(path(file));

        EXPECT_EQ(confirm_unsaved_workbooks(own, ui), c.go_on);
        const std::vector<std::string> questions = texts("question");
        // Must stop the round on a mismatch, because the next check reads the first question.
        ASSERT_EQ(static_cast<int>(questions.size()), c.questions);
        EXPECT_EQ(questions[0],
                  "The workbook \"Book1\" has changes that are not saved. Save them?");
        EXPECT_EQ(fs::exists(path("one.xlsx")), c.saved);
        if (c.saved) {
            EXPECT_EQ(a1(path("one.xlsx")), "first");
        }
        // Saving clears the mark of unsaved changes; discarding leaves it set, since the book
        // itself is not altered.
        EXPECT_EQ(own.workbook(0).modified(), !c.saved);
        // The workbook the user had chosen stays the active one.
        EXPECT_EQ(own.active_workbook()->name(), "Book2");
    }
}

// With no workbook open the read first offers to open one; only a workbook opened leads
// to the read dialog.
TEST_F(WorkbookCommandsTest, ReadingWithNoWorkbookOpenOffersOneFirst) {
    // The file is chosen only after a yes, so in the first case the queued file must stay unused.
    // The second case is a yes followed by a file dialog that is left without a choice.
    struct Case {
        bool yes;
        bool file_chosen;
        int books_after;
    };
    for (const Case c : {Case{false, true, 0}, Case{true, false, 0}, Case{true, true, 1}}) {
        SCOPED_TRACE(std::to_string(c.yes) + std::to_string(c.file_chosen));
        WorkbookStore empty_store;
        // The handlers work on the same store that the command opens the file into, so the read
        // dialog finds the new workbook.
        StoreBackend empty_backend{empty_store};
        ExcelDialogPresenters own_dialogs{view, ui};
        ExcelHandlers reader{form, empty_backend, own_dialogs};
        view.read_shown = 0;
        ui.events.clear();
        ui.answers = {c.yes};
        ui.files.clear();
        if (c.file_chosen) ui.files = {write_file("plates.xlsx", "plate")};
        read_from_workbook(empty_store, ui, reader);
        EXPECT_EQ(texts("question"),
                  std::vector<std::string>{
                      "No workbook is open. Open a workbook file to read the data from?"});
        EXPECT_EQ(empty_store.workbook_count(), c.books_after);
        // The number of books doubles as the number of read dialogs: one where a file was opened,
        // none where the user backed out.
        EXPECT_EQ(view.read_shown, c.books_after);
    }
    // With a workbook open the read dialog comes at once.
    store.new_workbook();
    ui.events.clear();
    view.read_shown = 0;
    read_from_workbook(store, ui, excel);
    EXPECT_TRUE(texts("question").empty());
    EXPECT_EQ(view.read_shown, 1);
}

// "Close workbook": a workbook without changes closes at once; one with changes is saved
// first, discarded, or kept by Cancel (also a cancelled file choice).
TEST_F(WorkbookCommandsTest, ClosingAWorkbookSettlesItsChangesFirst) {
    struct Case {
        const char* name;
        bool modified;
        std::vector<SaveChoice> choices;
        std::vector<std::string> files;
        bool closed;
        bool saved;
    };
    const Case cases[] = {
        {"no changes", false, {}, {}, true, false},
        {"save", true, {SaveChoice::save}, {"kept"}, true, true},
        {"save without a file", true, {SaveChoice::save}, {}, false, false},
        {"discard", true, {SaveChoice::discard}, {}, true, false},
        {"cancel", true, {SaveChoice::cancel}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        WorkbookStore own;
        own.new_workbook();
        Workbook& book = own.new_workbook();
        if (c.modified) book.sheet(0).set_value(1, 1, SheetValue::of_text("second"));
        own.new_workbook();
        ui.events.clear();
        ui.save_choices.assign(c.choices.begin(), c.choices.end());
        ui.files.clear();
        for (const std::string& file : c.files) ui.files.push_back(path(file));

        EXPECT_EQ(close_workbook(own, ui, "book2"), c.closed);
        EXPECT_EQ(texts("question").size(), c.modified ? 1u : 0u);
        EXPECT_EQ(own.workbook_count(), c.closed ? 2 : 3);
        EXPECT_EQ(own.find_workbook("Book2") == nullptr, c.closed);
        EXPECT_EQ(fs::exists(path("kept.xlsx")), c.saved);
        if (c.saved) {
            EXPECT_EQ(a1(path("kept.xlsx")), "second");
        }
    }
    WorkbookStore own;
    EXPECT_FALSE(close_workbook(own, ui, "Book1"));
}

// "New analysis": Discard closes the workbooks whose changes it throws away, a saved or
// unchanged workbook stays open for the next read, and Cancel keeps everything.
TEST_F(WorkbookCommandsTest, ANewAnalysisClosesTheWorkbooksItsDiscardThrowsAway) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        WorkbookStore own;
        own.new_workbook().sheet(0).set_value(1, 1, SheetValue::of_text("changed"));
        own.new_workbook();
        own.new_workbook().sheet(0).set_value(1, 1, SheetValue::of_text("changed too"));
        form.status = "before";
        ui.events.clear();
        ui.save_choices = {SaveChoice::discard};
        ui.save_choices.push_back(cancel ? SaveChoice::cancel : SaveChoice::discard);
        new_analysis(own, ui, form);
        if (cancel) {
            EXPECT_EQ(own.workbook_count(), 3);
            EXPECT_EQ(form.status, "before");
        } else {
            ASSERT_EQ(own.workbook_count(), 1);
            EXPECT_EQ(own.workbook(0).name(), "Book2");
            EXPECT_EQ(form.status, "new analysis: read data to start");
        }
    }
}

// Two files of one name from different folders open side by side, the second named by
// its folder; the same file twice is refused. Each opened file is noted for the report
// and the recent files, and the status bar says the name it took.
TEST_F(WorkbookCommandsTest, FilesOfOneNameFromTwoFoldersOpenSideBySide) {
    fs::create_directories(dir / "run1");
    fs::create_directories(dir / "run2");
    const std::string first = (dir / "run1" / "plate1.csv").string();
    const std::string second = (dir / "run2" / "plate1.csv").string();
    std::ofstream(first) << "sample,N0\ns1,1\n";
    std::ofstream(second) << "sample,N0\ns1,2\n";
    MemorySettings settings;
    RecentFiles recent(settings);
    form.recent_files = &recent;

    open_workbook_file(store, form, first);
    open_workbook_file(store, form, second);
    ASSERT_EQ(store.workbook_count(), 2);
    EXPECT_EQ(store.workbook(0).name(), "plate1.csv");
    EXPECT_EQ(store.workbook(1).name(), "plate1.csv \u2014 run2/");
    EXPECT_EQ(cell_text(store.workbook(1).sheet(0), 2, 2), "2");
    EXPECT_EQ(form.status, "opened " + second + " as \"plate1.csv \u2014 run2/\"");
    EXPECT_EQ(form.input_files, (std::vector<std::string>{first, second}));
    EXPECT_EQ(recent.files(), (std::vector<std::string>{second, first}));

    EXPECT_THROW(open_workbook_file(store, form, (dir / "run1" / "." / "plate1.csv").string()),
                 SpreadsheetError);
    EXPECT_EQ(store.workbook_count(), 2);
    EXPECT_EQ(recent.files().size(), 2u);
}

}  // namespace
}  // namespace velmora
