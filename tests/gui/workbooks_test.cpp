/*
 * Drives a MainWindow the way a user does, with drops, command-line arguments, menu actions and
 * button clicks, and checks what reaches the workbook store, the Workbooks window, the status bar
 * and the files on disk. Input files are written into the fixture's temporary folder and come back
 * in through the window under test. Modal dialogs run inside the call that opens them, so a
 * ModalWatcher has to exist before that call; its callback answers the dialog or copies its text
 * into locals that are checked afterwards. A box the callback leaves alone counts as declined.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QUrl>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "gui/excel_dialog_views.h"
#include "gui/number_elide.h"
#include "workbook_fixture.h"

namespace velmora {
namespace {

using WorkbooksTest = testing::WorkbookWindowTest;

TEST_F(WorkbooksTest, DroppedWorkbookOpensAndShowsItsSheet) {
    // The third column mixes text and a number: "0.5" is converted before it is stored, and the
    // grid must give it back as 0.5. shown(3, 2) counts from 1 and reads model row 1, column 2.
    const std::string file =
        write_workbook("plates.xlsx", {{"plate", "sample", "N0"}, {"1", "A", "0.5"}});
    EXPECT_TRUE(drop({QString::fromStdString(file)}));
    // An ASSERT, because the next line indexes workbook 0. The true result of drop() alone says
    // only that the drag was accepted, not that a workbook was opened.
    ASSERT_EQ(window->workbooks().workbook_count(), 1);
    EXPECT_EQ(window->workbooks().workbook(0).name(), "plates.xlsx");

    WorkbooksWindow* shown_window = workbooks_window();
    ASSERT_NE(shown_window, nullptr);
    EXPECT_TRUE(shown_window->isVisible());
    EXPECT_EQ(shown_window->findChild<QListWidget*>("workbooksList")->item(0)->text(),
              "plates.xlsx");
    EXPECT_EQ(shown_window->findChild<QTabBar*>("sheetTabs")->tabText(0), "plates");
    EXPECT_EQ(shown(1, 1), "plate");
    EXPECT_EQ(shown(3, 2), "0.5");
    auto* view = shown_window->findChild<QTableView*>("sheetView");
    // Header sections count from 0, so section 2 is the third column, "C".
    EXPECT_EQ(view->model()->headerData(2, Qt::Horizontal).toString(), "C");
    // A number too wide for its column keeps its significant digits, as in the tables.
    EXPECT_NE(qobject_cast<NumberDelegate*>(view->itemDelegate()), nullptr);
    EXPECT_TRUE(window->findChild<QAction*>("SaveWorkbook1")->isEnabled());

    // The Workbooks window takes dropped files too; the new workbook is shown.
    const std::string second = write_workbook("second.xlsx", {{"run"}});
    // The events go straight to the Workbooks window here, so its own drag handling is tested and
    // not that of the main window.
    EXPECT_TRUE(drop({QString::fromStdString(second)}, shown_window));
    ASSERT_EQ(window->workbooks().workbook_count(), 2);
    // Row 1 is the second workbook. The grid text is checked as well, since a moved list selection
    // would not prove that the sheet view followed it.
    EXPECT_EQ(shown_window->findChild<QListWidget*>("workbooksList")->currentRow(), 1);
    EXPECT_EQ(shown(1, 1), "run");
}

TEST_F(WorkbooksTest, OnlyWorkbookFilesAreTakenFromADrop) {
    const std::string text = path("notes.txt");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the drop.
    std::ofstream(text) << "plate\n";
    // Refusal comes at the drag-enter event; drop() then returns without sending the drop event
    // itself.
    EXPECT_FALSE(drop({QString::fromStdString(text)}));
    EXPECT_EQ(window->workbooks().workbook_count(), 0);
}

TEST_F(WorkbooksTest, ADamagedFileShowsTheStoresMessageAndOpensNothing) {
    // The name ends in .xlsx, so the drag is accepted; the contents fail only when the store opens
    // the file. That is why drop() returns true while the workbook count stays 0.
    const std::string damaged = path("damaged.xlsx");
    std::ofstream(damaged) << "this is no zip archive";
    std::vector<QString> messages;
    testing::ModalWatcher watcher([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) messages.push_back(box->text());
    });
    EXPECT_TRUE(drop({QString::fromStdString(damaged)}));
    EXPECT_EQ(window->workbooks().workbook_count(), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QString::fromStdString("Cannot open \"" + damaged + "\"")))
        << messages[0].toStdString();
    // A failed open must not bring up the Workbooks window: findChild returns null as long as the
    // main window has no such child.
    EXPECT_EQ(workbooks_window(), nullptr);
}

// Path of an example file below the source tree. EXPECT is used because gtest's ASSERT macros need
// a function returning void; the fallback to "." then keeps a null pointer out of std::string, so
// an unset variable gives a failed test and not a crash.
std::string example_rdml(const char* name) {
    const char* root = std::getenv("VELMORA_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "VELMORA_SOURCE_DIR names the source tree";
    return std::string(root ? root : ".") + "/examples/rdml/" + name;
}

// Files named on the command line are read as if chosen in their dialogs: workbooks
// opened, RDML files read as runs. They become recent files, which the next start lists
// in "File > Recent" and reads again from there; a dropped RDML file is added as a run.
TEST_F(WorkbooksTest, CommandLineDroppedAndRecentFilesAreReadByTheirKind) {
    const std::string book = write_workbook("plates.xlsx", {{"plate"}});
    testing::ModalWatcher watcher;
    // The old window is destroyed before its successor is built. Assigning alone would construct
    // the new one first, and two windows would share the same pictures, settings and browser for a
    // moment.
    window.reset();
    window = std::make_unique<MainWindow>(pictures, settings, browser);
    // Laid out like argv, with the program name first, so two files remain to be read: one
    // workbook and one run.
    const std::vector<std::string> args = {"x", book, example_rdml("plate1.rdml")};
    window->create(args);
    window->open_files(args);
    ASSERT_EQ(window->workbooks().workbook_count(), 1);
    EXPECT_EQ(window->form().runcounter, 1);
    EXPECT_TRUE(window->form().datafromrdml);
    // The case count is taken from the model, so the test does not depend on how many rows the
    // example file yields.
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(),
              "plate1.rdml read as run 1; 1 run, " +
                  std::to_string(window->form().model.data_table.data_rows()) + " cases");

    EXPECT_TRUE(drop({QString::fromStdString(example_rdml("plate2.rdml"))}));
    EXPECT_EQ(window->form().runcounter, 2);

    // A second start without arguments. The fixture objects passed to the constructor are what the
    // two windows have in common, so the recent list has to travel through them.
    window.reset();
    window = std::make_unique<MainWindow>(pictures, settings, browser);
    window->create({});
    auto* recent = window->findChild<QMenu*>("Recent1");
    ASSERT_NE(recent, nullptr);
    // Sending the signal by hand fills the menu without popping it up, which would need a user to
    // close it.
    emit recent->aboutToShow();
    QStringList captions;
    for (QAction* item : recent->actions()) {
        if (!item->isSeparator()) captions << item->text();
    }
    // Three files and the clear entry, separators left out. The newest file comes first: plate2
    // was dropped last, and plates.xlsx was the first argument.
    ASSERT_EQ(captions.size(), 4);
    EXPECT_TRUE(captions[0].startsWith("&1 plate2.rdml \u2014 ")) << captions[0].toStdString();
    EXPECT_TRUE(captions[1].startsWith("&2 plate1.rdml"));
    EXPECT_TRUE(captions[2].startsWith("&3 plates.xlsx"));
    EXPECT_EQ(captions[3], "C&lear list");
    // The third entry is plates.xlsx, so this start gets its workbook from the menu alone. The
    // watcher has been active since before the first restart and must have seen no dialog in
    // either one.
    window->findChild<QAction*>("RecentFile3")->trigger();
    EXPECT_EQ(window->workbooks().workbook_count(), 1);
    EXPECT_TRUE(watcher.titles.empty());
}

// "Close workbook" in the Workbooks window: a workbook with changes is asked about, and
// Discard closes it.
TEST_F(WorkbooksTest, TheWorkbooksWindowClosesAWorkbook) {
    window->open_workbook(write_workbook("plates.xlsx", {{"old"}}));
    window->open_workbook(write_workbook("other.xlsx", {{"other"}}));
    // Changed through the store and not the grid; this is what makes the close button ask.
    window->workbooks().workbook(0).sheet(0).set_value(1, 1, SheetValue::of_text("new"));
    WorkbooksWindow& shown_window = window->show_workbooks();
    // other.xlsx was opened last, so the row is chosen explicitly to close the changed workbook
    // and not the latest one.
    shown_window.findChild<QListWidget*>("workbooksList")->setCurrentRow(0);
    std::vector<QString> questions;
    testing::ModalWatcher watcher([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        questions.push_back(box->text());
        // Ends the box's event loop, so the click that asked the question returns with the
        // workbook already closed.
        box->button(QMessageBox::Discard)->click();
    });
    shown_window.findChild<QPushButton*>("closeWorkbookButton")->click();
    EXPECT_EQ(questions, std::vector<QString>{"The workbook \"plates.xlsx\" has changes that are "
                                              "not saved. Save them?"});
    // The remaining workbook moves up to index 0.
    ASSERT_EQ(window->workbooks().workbook_count(), 1);
    EXPECT_EQ(window->workbooks().workbook(0).name(), "other.xlsx");
    EXPECT_EQ(shown_window.findChild<QListWidget*>("workbooksList")->count(), 1);
    EXPECT_EQ(window->statusBar()->currentMessage(), "closed plates.xlsx");
}

// After a write the status bar names the file and "Show in folder" opens its folder;
// the offer goes with the next message.
TEST_F(WorkbooksTest, AfterAWriteTheStatusBarOffersItsFolder) {
    auto* show_folder = window->findChild<QPushButton*>("showFolderButton");
    ASSERT_NE(show_folder, nullptr);
    EXPECT_FALSE(show_folder->isVisible());
    window->open_workbook(write_workbook("plates.xlsx", {{"old"}}));
    const std::string saved = path("copy.xlsx");
    // Given without an extension; the message and the written file carry "copy.xlsx".
    window->save_workbook(path("copy"));
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(), "written: " + saved);
    EXPECT_TRUE(show_folder->isVisible());
    show_folder->click();
    // The folder's file URL is expected, not that of the saved file.
    EXPECT_EQ(browser.opened, std::vector<std::string>{
                                  QUrl::fromLocalFile(folder.path()).toString().toStdString()});
    window->open_workbook(write_workbook("more.xlsx", {{"more"}}));
    EXPECT_FALSE(show_folder->isVisible());
}

TEST_F(WorkbooksTest, ChoosingASheetInTheWindowMakesItActive) {
    window->open_workbook(write_workbook("plates.xlsx", {{"x"}}));
    Workbook& book = *window->workbooks().active_workbook();
    book.add_sheet("results").set_value(2, 2, SheetValue::of_text("here"));
    // Makes "plates" the active sheet before the tab is changed, so that "results" being active
    // later can only come from the tab bar.
    book.activate_sheet("plates");
    window->show_workbooks();
    auto* tabs = workbooks_window()->findChild<QTabBar*>("sheetTabs");
    ASSERT_EQ(tabs->count(), 2);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(book.active_sheet().name(), "results");
    EXPECT_EQ(shown(2, 2), "here");
}

// Saving over the file a workbook came from asks the store's question; the answer decides.
TEST_F(WorkbooksTest, SavingOverTheSourceFileAsksFirst) {
    // The refused pass runs first and its workbook stays open, so the second pass has two. Hence
    // active_workbook() and not workbook(0).
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        const std::string file = write_workbook(yes ? "yes.xlsx" : "no.xlsx", {{"old"}});
        window->open_workbook(file);
        window->workbooks().active_workbook()->sheet(0).set_value(1, 1, SheetValue::of_text("new"));
        std::vector<QString> questions;
        testing::ModalWatcher watcher([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return;
            questions.push_back(box->text());
            if (yes) box->button(QMessageBox::Yes)->click();
        });
        window->save_workbook(file);
        EXPECT_EQ(questions, std::vector<QString>{
                                 QString::fromStdString(WorkbookStore::replace_question(file))});
        // A separate store reads the file from disk, since the open workbook holds "new" whichever
        // answer was given.
        WorkbookStore reader;
        EXPECT_EQ(reader.open_file(file).sheet(0).value(1, 1).text, yes ? "new" : "old");
    }
}

TEST_F(WorkbooksTest, SavingANewWorkbookAddsTheExtensionAndAsksBeforeReplacingAFile) {
    window->workbooks().new_workbook().sheet(0).set_value(1, 1, SheetValue::of_number(2.5));
    const std::string other = path("other.xlsx");
    // The contents need not be a workbook: the question depends on the file existing, and the text
    // shows afterwards whether it was overwritten.
    std::ofstream(other) << "keep me";
    std::vector<QString> questions;
    testing::ModalWatcher watcher([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) questions.push_back(box->text());
    });
    // The extension is added before the check for an existing file; otherwise "other" would be
    // free and nothing would be asked.
    window->save_workbook(path("other"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              QString::fromStdString("\"" + other + "\" already exists. Replace it?"));
    std::ifstream kept(other);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
    EXPECT_EQ(window->statusBar()->currentMessage(), "");

    window->save_workbook(path("fresh"));
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(),
              "written: " + path("fresh.xlsx"));
    WorkbookStore reader;
    EXPECT_EQ(reader.open_file(path("fresh.xlsx")).sheet(0).value(1, 1).number, 2.5);
    // After the save the workbook belongs to the written file, as if it had been opened from
    // there.
    EXPECT_EQ(window->workbooks().active_workbook()->source_file(), path("fresh.xlsx"));
}

TEST_F(WorkbooksTest, ReadingWithNoWorkbookOpenFirstOffersToOpenOne) {
    std::vector<QString> questions;
    testing::ModalWatcher watcher([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) questions.push_back(box->text());
    });
    window->findChild<QAction*>("ReaddatafromExcel1")->trigger();
    // Declined: no read dialog follows and nothing changes.
    EXPECT_EQ(watcher.titles.size(), 1u);
    EXPECT_EQ(questions, std::vector<QString>{
                             "No workbook is open. Open a workbook file to read the data from?"});
    EXPECT_TRUE(window->form().firstexcelread);
}

TEST_F(WorkbooksTest, ReadingWithNoWorkbookOpenOpensTheChosenFileFirst) {
    const std::string file = write_workbook("plates.xlsx", {{"plate"}, {"1"}});
    QString listed;
    // One trigger leads through three dialogs in turn: the question, the file chooser and the read
    // dialog. Each branch handles one type.
    testing::ModalWatcher watcher([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(QMessageBox::Yes)->click();
        if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
            // Typed as the user does: the dialog's folder view may still be loading.
            chooser->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(file));
            // QFileDialog::accept is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(chooser, "accept");
        }
        if (auto* dialog = qobject_cast<ReadExcelDialog*>(w)) {
            // Copied while the dialog is open; it may be gone once trigger() returns.
            listed = dialog->findChild<QComboBox*>("booksbox")->currentText();
            QTest::mouseClick(dialog->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
        }
    });
    window->findChild<QAction*>("ReaddatafromExcel1")->trigger();
    ASSERT_EQ(window->workbooks().workbook_count(), 1);
    EXPECT_EQ(window->workbooks().workbook(0).source_file(), file);
    // The read dialog followed over the opened workbook; cancelled, it read nothing.
    EXPECT_EQ(listed, "plates.xlsx");
    EXPECT_TRUE(window->form().firstexcelread);
}

TEST_F(WorkbooksTest, ExitAsksAboutAnUnsavedWorkbookAndCancelKeepsTheWindow) {
    window->open_workbook(write_workbook("plates.xlsx", {{"old"}}));
    // The pointer is used again after the second show_workbooks(), so the window has to keep its
    // list widget and refresh it.
    auto* list = workbooks_window()->findChild<QListWidget*>("workbooksList");
    EXPECT_EQ(list->item(0)->text(), "plates.xlsx");
    window->workbooks().active_workbook()->sheet(0).set_value(1, 1, SheetValue::of_text("new"));
    window->show_workbooks();
    // The Workbooks window marks the workbook with unsaved changes.
    EXPECT_EQ(list->item(0)->text(), "plates.xlsx *");

    // Cancel has to come first, because Discard closes the window the second pass needs.
    for (const auto button : {QMessageBox::Cancel, QMessageBox::Discard}) {
        SCOPED_TRACE(button);
        std::vector<QString> questions;
        testing::ModalWatcher watcher([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return;
            questions.push_back(box->text());
            box->button(button)->click();
        });
        window->findChild<QAction*>("Exit1")->trigger();
        QApplication::processEvents();
        EXPECT_EQ(questions, std::vector<QString>{"The workbook \"plates.xlsx\" has changes "
                                                  "that are not saved. Save them?"});
        // Cancel keeps the window and the workbook with its changes; Discard closes.
        EXPECT_EQ(window->isVisible(), button == QMessageBox::Cancel);
        // Holds after Discard too: closing hides the window, while the fixture still owns it and
        // its workbooks.
        EXPECT_EQ(window->workbooks().workbook_count(), 1);
        EXPECT_EQ(window->workbooks().active_workbook()->sheet(0).value(1, 1).text, "new");
    }
}

TEST_F(WorkbooksTest, ClosingWithoutUnsavedWorkbooksAsksNothing) {
    window->open_workbook(write_workbook("plates.xlsx", {{"old"}}));
    // Without a callback the watcher just records titles; an opened but unchanged workbook must
    // cause none.
    testing::ModalWatcher watcher;
    window->close();
    EXPECT_TRUE(watcher.titles.empty());
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace velmora
