#include "app/workbook_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "excel_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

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
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~WorkbookCommandsTest() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // A workbook file holding `text` in A1.
    std::string write_file(const std::string& name, const std::string& text) {
        WorkbookStore writer;
        Workbook& book = writer.new_workbook();
        book.sheet(0).set_value(1, 1, SheetValue::of_text(text));
        writer.save_as_xlsx(book, path(name), [](const std::string&) { return true; });
        return path(name);
    }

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
    for (const bool source : {false, true}) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::to_string(source) + std::to_string(yes));
            const std::string file = write_file("old.xlsx", "old");
            WorkbookStore own;
            Workbook& book = source ? own.open_file(file) : own.new_workbook();
            book.sheet(0).set_value(1, 1, SheetValue::of_text("new"));
            ui.events.clear();
            ui.answers = {yes};
            EXPECT_EQ(save_workbook(own, ui, path("old")), yes);
            const std::string question = source ? WorkbookStore::replace_question(file)
                                                : "\"" + file + "\" already exists. Replace it?";
            EXPECT_EQ(texts("question"), std::vector<std::string>{question});
            EXPECT_EQ(a1(file), yes ? "new" : "old");
        }
    }
}

TEST_F(WorkbookCommandsTest, SavingANewFileAsksNothingAndTheBookTakesItsPath) {
    store.new_workbook().sheet(0).set_value(1, 1, SheetValue::of_text("fresh"));
    EXPECT_TRUE(save_workbook(store, ui, path("fresh")));
    EXPECT_TRUE(texts("question").empty());
    EXPECT_EQ(a1(path("fresh.xlsx")), "fresh");
    EXPECT_EQ(store.active_workbook()->source_file(), path("fresh.xlsx"));
}

// With no workbook open the read first offers to open one; only a workbook opened leads
// to the read dialog.
TEST_F(WorkbookCommandsTest, ReadingWithNoWorkbookOpenOffersOneFirst) {
    struct Case {
        bool yes;
        bool file_chosen;
        int books_after;
    };
    for (const Case c : {Case{false, true, 0}, Case{true, false, 0}, Case{true, true, 1}}) {
        SCOPED_TRACE(std::to_string(c.yes) + std::to_string(c.file_chosen));
        WorkbookStore empty_store;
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

}  // namespace
}  // namespace velmora
