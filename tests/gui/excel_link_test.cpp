#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <cmath>

#include "gui/excel_dialog_views.h"
#include "gui_test_support.h"
#include "workbook_fixture.h"

namespace velmora {
namespace {

using testing::in;

// Reading a block through the read dialog, calculating, and writing the results back
// through the save dialog and the ratio export, as a user does it.
class ExcelLinkTest : public testing::WorkbookWindowTest {
  protected:
    // Opens a workbook whose sheet "plates" holds a title in A1 and the block B3:D7:
    // two plates that measure samples A and B, the second plate at twice the first.
    void open_plates() {
        window->open_workbook(write_workbook("plates.xlsx", {{"run of the plates"},
                                                             {},
                                                             {"", "plate", "sample", "N0"},
                                                             {"", "1", "A", "1"},
                                                             {"", "1", "B", "2"},
                                                             {"", "2", "A", "2"},
                                                             {"", "2", "B", "4"}}));
    }

    // The centre of a cell of a table view, which is scrolled to show it.
    static QPoint cell_centre(QTableView* view, int col, int row) {
        const QModelIndex index = view->model()->index(row - 1, col - 1);
        view->scrollTo(index);
        return view->visualRect(index).center();
    }

    static void click_cell(QTableView* view, int col, int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          cell_centre(view, col, row));
    }

    // Drags the mouse over a table view from one cell to another.
    static void drag(QTableView* view, int from_col, int from_row, int to_col, int to_row) {
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          cell_centre(view, from_col, from_row));
        const QPoint end = cell_centre(view, to_col, to_row);
        QTest::mouseMove(view->viewport(), end);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, end);
    }

    // Chooses a drop-down entry as the user does.
    void choose(const char* combo, const QString& text) {
        testing::choose(window.get(), combo, text);
    }

    // Reads B3:D7 of "plates" through the read dialog, choosing the block in the preview.
    void read_block() {
        bool seen = false;
        testing::ModalWatcher watcher([&](QWidget* w) {
            auto* dialog = qobject_cast<ReadExcelDialog*>(w);
            if (!dialog) return;
            seen = true;
            EXPECT_EQ(dialog->windowTitle(), "Read values from Excel");
            EXPECT_EQ(in<QComboBox>(dialog, "booksbox")->currentText(), "plates.xlsx");
            EXPECT_EQ(in<QComboBox>(dialog, "sheetbox")->currentText(), "plates");
            EXPECT_EQ(in<QLineEdit>(dialog, "missvalin")->text(), "-999");
            auto* startcolin = in<QLineEdit>(dialog, "startcolin");
            EXPECT_TRUE(startcolin->hasFocus());
            // The boxes start with the used range of the sheet, the first one selected.
            EXPECT_EQ(startcolin->text(), "A");
            EXPECT_EQ(startcolin->selectedText(), "A");
            EXPECT_EQ(in<QLineEdit>(dialog, "stopcolin")->text(), "D");
            EXPECT_EQ(in<QLineEdit>(dialog, "startrowin")->text(), "1");
            EXPECT_EQ(in<QLineEdit>(dialog, "stoprowin")->text(), "7");
            // Typing over it goes through the input filter.
            QTest::keyClicks(startcolin, "c1");
            EXPECT_EQ(startcolin->text(), "C");

            // A drag from B3 to D7 in the preview fills the four range boxes.
            auto* preview = in<QTableView>(dialog, "preview");
            EXPECT_EQ(preview->model()->index(2, 1).data().toString(), "plate");
            drag(preview, 2, 3, 4, 7);
            // The boxes follow the drag while the focus stays in the preview.
            EXPECT_TRUE(preview->hasFocus());
            auto* stoprowin = in<QLineEdit>(dialog, "stoprowin");
            EXPECT_EQ(startcolin->text(), "B");
            EXPECT_EQ(in<QLineEdit>(dialog, "stopcolin")->text(), "D");
            EXPECT_EQ(in<QLineEdit>(dialog, "startrowin")->text(), "3");
            EXPECT_EQ(stoprowin->text(), "7");

            // An empty box keeps the dialog open with the focus on it.
            stoprowin->setFocus();
            QTest::keyClick(stoprowin, Qt::Key_Backspace);
            EXPECT_FALSE(preview->selectionModel()->hasSelection());
            auto* ok = in<QPushButton>(dialog, "OKButton");
            {
                // A warning names the empty box.
                testing::ModalWatcher warning([](QWidget* box) {
                    auto* message = qobject_cast<QMessageBox*>(box);
                    ASSERT_NE(message, nullptr);
                    EXPECT_TRUE(message->text().contains("the last row of the block"));
                });
                QTest::mouseClick(ok, Qt::LeftButton);
                EXPECT_EQ(warning.titles, std::vector<QString>{"Warning"});
            }
            EXPECT_TRUE(dialog->isVisible());
            // The empty box is the dialog's focus widget (it has the focus once the dialog
            // is active again, which the offscreen platform does not do by itself).
            EXPECT_EQ(dialog->focusWidget(), stoprowin);
            // The block typed back is shown selected in the preview.
            QTest::keyClicks(stoprowin, "7");
            EXPECT_EQ(preview->selectionModel()->selectedIndexes().size(), 15);
            QTest::mouseClick(ok, Qt::LeftButton);
            EXPECT_FALSE(dialog->isVisible());
        });
        window->findChild<QAction*>("ReaddatafromExcel1")->trigger();
        EXPECT_TRUE(seen);
    }

    void calculate() {
        testing::ModalWatcher watcher;
        choose("sessionchoice", "plate");
        choose("conditchoice", "sample");
        choose("valuechoice", "N0");
        QTest::mouseClick(window->findChild<QPushButton*>("choose_calc_button"), Qt::LeftButton);
        EXPECT_TRUE(watcher.titles.empty());
    }

    Sheet& active_sheet() { return window->workbooks().active_workbook()->active_sheet(); }
};

TEST_F(ExcelLinkTest, BlockReadThroughTheDialogIsCorrected) {
    open_plates();
    read_block();
    const DataTable& table = window->form().model.data_table;
    ASSERT_EQ(table.row_count(), 5);
    EXPECT_EQ(table.cell(2, 0), "plate");
    EXPECT_EQ(table.cell(4, 4), "4");
    EXPECT_TRUE(window->findChild<QAction*>("AdddatafromExcel1")->isVisible());

    calculate();
    ASSERT_EQ(table.col_count(), 6);
    EXPECT_EQ(table.cell(5, 0), "r_N0");
    // With the second plate at twice the first, both plates agree after the correction.
    for (int r = 1; r <= 4; ++r) {
        const double expected = table.cell(3, r) == "A" ? std::sqrt(2.0) : 2 * std::sqrt(2.0);
        EXPECT_NEAR(std::stod(std::string(table.cell(5, r))), expected, 1e-9) << r;
    }
}

TEST_F(ExcelLinkTest, ASecondBlockTypedIntoTheBoxesIsAdded) {
    open_plates();
    read_block();
    QAction* add = window->findChild<QAction*>("AdddatafromExcel1");
    ASSERT_TRUE(add->isVisible());
    EXPECT_FALSE(window->findChild<QAction*>("ReaddatafromExcel1")->isVisible());
    std::vector<QString> titles;
    testing::ModalWatcher watcher([&](QWidget* w) {
        titles.push_back(w->windowTitle());
        auto* dialog = qobject_cast<ReadExcelDialog*>(w);
        if (!dialog) return;
        // B3:D5, the headers and the first plate's two cases, typed as the user types.
        const std::pair<const char*, const char*> typed[] = {
            {"startcolin", "b"}, {"stopcolin", "d"}, {"startrowin", "3"}, {"stoprowin", "5"}};
        for (const auto& [box, text] : typed) {
            // Over the used range that the box shows.
            in<QLineEdit>(dialog, box)->selectAll();
            QTest::keyClicks(in<QLineEdit>(dialog, box), text);
        }
        EXPECT_EQ(in<QTableView>(dialog, "preview")->selectionModel()->selectedIndexes().size(), 9);
        QTest::mouseClick(in<QPushButton>(dialog, "OKButton"), Qt::LeftButton);
    });
    add->trigger();
    // The dialog, then the note that the columns fit.
    ASSERT_EQ(titles.size(), 2u);
    const DataTable& table = window->form().model.data_table;
    ASSERT_EQ(table.row_count(), 7);
    EXPECT_EQ(table.cell(2, 0), "RunFC");
    EXPECT_EQ(table.cell(2, 4), "1");
    EXPECT_EQ(table.cell(2, 6), "2");
    EXPECT_EQ(table.cell(0, 6), "6");
    EXPECT_EQ(table.cell(5, 6), "2");
}

TEST_F(ExcelLinkTest, CorrectedDataWrittenIntoANewSheetAreShown) {
    open_plates();
    read_block();
    calculate();
    // The user closed the Workbooks window; writing the results shows it again.
    workbooks_window()->close();

    bool seen = false;
    testing::ModalWatcher watcher([&](QWidget* w) {
        auto* dialog = qobject_cast<SaveExcelDialog*>(w);
        if (!dialog) return;
        seen = true;
        EXPECT_EQ(dialog->windowTitle(), "Save results to Excel");
        auto* chwarning = in<QLabel>(dialog, "chwarning");
        auto* option = in<QCheckBox>(dialog, "checkbox");
        EXPECT_EQ(option->text(), "restore original order");
        EXPECT_FALSE(option->isChecked());
        EXPECT_TRUE(chwarning->isVisible());
        EXPECT_EQ(chwarning->text(), "DATA ORDER MAY HAVE CHANGED");
        QTest::mouseClick(option, Qt::LeftButton);
        EXPECT_FALSE(chwarning->isVisible());

        // "new sheet" unticked: the sheet list, the overwrite warning and the sheet's
        // preview, in which a click chooses the top-left cell.
        auto* newsheet = in<QCheckBox>(dialog, "newsheetcheck");
        auto* overwrite = in<QLabel>(dialog, "overwritelabel");
        auto* sheetbox = in<QComboBox>(dialog, "sheetbox");
        EXPECT_TRUE(newsheet->isChecked());
        EXPECT_FALSE(sheetbox->isEnabled());
        EXPECT_FALSE(overwrite->isVisible());
        QTest::mouseClick(newsheet, Qt::LeftButton);
        EXPECT_TRUE(overwrite->isVisible());
        EXPECT_EQ(overwrite->text(), "DATA IN THE SHEET WILL BE OVERWRITTEN");
        EXPECT_TRUE(sheetbox->isEnabled());
        EXPECT_EQ(sheetbox->currentText(), "plates");
        auto* preview = in<QTableView>(dialog, "preview");
        EXPECT_TRUE(preview->isVisible());
        click_cell(preview, 6, 2);
        EXPECT_EQ(in<QLineEdit>(dialog, "colout")->text(), "F");
        EXPECT_EQ(in<QLineEdit>(dialog, "rowout")->text(), "2");

        // Back to a new sheet at A1.
        QTest::mouseClick(newsheet, Qt::LeftButton);
        EXPECT_FALSE(preview->isVisible());
        EXPECT_TRUE(in<QLabel>(dialog, "destinationNote")->isVisible());
        auto* colout = in<QLineEdit>(dialog, "colout");
        colout->selectAll();
        QTest::keyClicks(colout, "a");
        auto* rowout = in<QLineEdit>(dialog, "rowout");
        rowout->selectAll();
        QTest::keyClicks(rowout, "1");
        EXPECT_EQ(colout->text(), "A");
        QTest::mouseClick(in<QPushButton>(dialog, "OKButton"), Qt::LeftButton);
    });
    window->findChild<QAction*>("SavetoExcel1")->trigger();
    ASSERT_TRUE(seen);

    // The block went into a new sheet of the workbook, which the Workbooks window shows.
    EXPECT_TRUE(workbooks_window()->isVisible());
    Workbook& book = *window->workbooks().active_workbook();
    ASSERT_EQ(book.sheet_count(), 2);
    auto* tabs = workbooks_window()->findChild<QTabBar*>("sheetTabs");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->tabText(1).toStdString(), book.sheet(1).name());
    EXPECT_EQ(shown(1, 1), "FACTOR CORRECTION");
    EXPECT_EQ(shown(6, 1), "version: 2020.0");
    // Numbers show under the block's format: three decimals.
    EXPECT_EQ(shown(2, 6), "0.707");
    EXPECT_EQ(shown(2, 7), "1.414");

    // "Ratios To Excel" adds a further sheet, shown at once.
    auto* ratios = window->findChild<QPushButton*>("RatiosToExcelButton");
    ASSERT_TRUE(ratios->isEnabled());
    ratios->click();
    EXPECT_EQ(book.sheet_count(), 3);
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->currentIndex(), 2);
}

TEST_F(ExcelLinkTest, SavingIntoANewWorkbook) {
    open_plates();
    read_block();
    calculate();
    testing::ModalWatcher watcher([&](QWidget* w) {
        auto* dialog = qobject_cast<SaveExcelDialog*>(w);
        if (!dialog) return;
        QTest::mouseClick(in<QCheckBox>(dialog, "newbookcheck"), Qt::LeftButton);
        EXPECT_FALSE(in<QComboBox>(dialog, "booksbox")->isEnabled());
        EXPECT_FALSE(in<QCheckBox>(dialog, "newsheetcheck")->isEnabled());
        EXPECT_EQ(in<QLabel>(dialog, "destinationNote")->text(),
                  "The block goes into the first sheet of a new workbook.");
        QTest::mouseClick(in<QPushButton>(dialog, "OKButton"), Qt::LeftButton);
    });
    window->findChild<QAction*>("SavetoExcel1")->trigger();
    ASSERT_EQ(window->workbooks().workbook_count(), 2);
    const Workbook& book = window->workbooks().workbook(1);
    EXPECT_EQ(window->workbooks().active_workbook_index(), 1);
    EXPECT_EQ(book.sheet(0).value(1, 1).text, "FACTOR CORRECTION");
    EXPECT_EQ(book.sheet(0).number_format(2, 6), "0.000");
}

}  // namespace
}  // namespace velmora
