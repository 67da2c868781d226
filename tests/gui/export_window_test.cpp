/*
 * The tests run the export pages of a main window on a small table of cases and check the workbook
 * sheets that come out. The fixture opens an empty workbook and fills the form's table from a CSV
 * file, and its helpers act on the widgets by object name. One shared walk through the pages
 * enters criteria, picks and codes variables, then saves, in that order, since the later pages use
 * what the earlier ones set up. The results are compared with fixed values and with the file the
 * command line program writes from the same cases.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>

#include "engine/block_import.h"
#include "engine/csv_io.h"
#include "gui/main_window.h"
#include "gui_test_support.h"
#include "shell/new_version.h"
#include "spreadsheet/workbook_store.h"

namespace velmora {
namespace {

// Cases 1, 3 and 5 meet the criteria. Case 2 fails on its group, case 4 on 4 > 3.5, and the last
// on 5 > 3.5, so its capital A does not decide the count. The spellings liver and LIVER are there
// to share one code.
constexpr const char* kCases =
    "group,value,tissue\n"
    "a,1.5,liver\n"
    "b,2,brain\n"
    "a,3,LIVER\n"
    "c,4,heart\n"
    "c,2.5,brain\n"
    "A,5,brain\n";

// The criteria the window test enters, as the command line reads them.
constexpr const char* kCriteria =
    "group = a c\n"
    "NOT value > 3.5\n";

std::string iso_today() {
    return QDate::currentDate().toString(Qt::ISODate).toStdString();
}

// A main window started with "x", a workbook open, and the cases read from a CSV file as
// the command line reads them.
class ExportWindowTest : public ::testing::Test {
  protected:
    ExportWindowTest() {
        settings.values[kVersionKey] = kProgramVersion;
        window = std::make_unique<MainWindow>(pictures, settings, browser);
        // Replaces the form's date text with a fixed ISO form, so that the info sheet can be
        // compared whatever the locale.
        window->form().short_date = [] { return iso_today(); };
        window->create({"x"});
        window->resize(1024, 740);
        window->show();
        // ASSERT_TRUE returns from its function and cannot be used in a constructor, so a failure
        // here is recorded and the set-up goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->workbooks().new_workbook();
        cases_file = write("cases.csv", kCases);
        window->form().run([this] {
            Tmainform& form = window->form();
            BlockReadState state;
            add_block(form.model.data_table, state, read_csv_file(cases_file), "-999");
            form.updateinterface(InterfaceState::data_read);
        });
        // The table was filled through the form and not by a menu action, so the window is told to
        // redraw before a test uses its widgets.
        window->redraw(change_all);
    }

    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is returned to a reader or another process.
    std::string write(const char* name, const std::string& text) const {
        const std::string file = folder.filePath(name).toStdString();
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    template <typename T>
    T* child(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Setting the index from code does not raise activated, which Qt sends for a user's choice, so
    // it is emitted by hand. The entry must already be in the list, spelled in the same case.
    void choose(const char* box_name, const QString& text) {
        auto* box = child<QComboBox>(box_name);
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << box_name << " " << text.toStdString();
        emit box->activated(index);
    }
    // Types into the value box and ends with Enter.
    void type_value(const QString& text) {
        QLineEdit* edit = child<QComboBox>("exportvalueCB")->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // A disabled button ignores click(), so a step taken too early shows up in the later checks.
    void click(const char* name) { child<QPushButton>(name)->click(); }
    // Each line must occur exactly once in the list. Lines selected earlier are not cleared here.
    void select_lines(const char* list_name, const QStringList& lines) {
        auto* list = child<QListWidget>(list_name);
        for (const QString& line : lines) {
            const auto found = list->findItems(line, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << line.toStdString();
            found.front()->setSelected(true);
        }
    }

    // Marks "group = a c NOT value > 3.5", exports group and value and codes tissue.
    void mark_code_and_save(const QString& base) {
        auto* pages = child<QTabWidget>("export_pages");
        pages->setCurrentIndex(0);
        choose("exportvarCB", "group");
        choose("exportoperatorCB", "=");
        choose("exportvalueCB", "a");
        // A further value joins the same criterion as an alternative: c lands in column 4 of the
        // first row, next to a in column 3.
        type_value("c");
        choose("exportcombineCB", "NOT");
        choose("exportvarCB", "value");
        choose("exportoperatorCB", ">");
        type_value("3.5");

        pages->setCurrentIndex(1);
        click("getvariablesButton");
        select_lines("varsindatasetLB", {"group", "value"});
        click("addonetoexportButton");
        select_lines("varsindatasetLB", {"tissue"});
        click("addonetoexportButton");
        // Rows count from 0: after group and value, row 2 is tissue, the variable to be coded.
        child<QListWidget>("varsinexportLB")->setCurrentRow(2);
        click("addcodedvarButton");
        // The coded source leaves the export; its codes are still written.
        select_lines("varsinexportLB", {"tissue"});
        click("removeonefromexportButton");

        pages->setCurrentIndex(2);
        QLineEdit* name = child<QLineEdit>("sheetnameEdit");
        name->clear();
        QTest::keyClicks(name, base);
        click("save_exportButton");
    }

    QTemporaryDir folder;
    std::string cases_file;
    PictureWindows pictures;
    MemorySettings settings;
    testing::RecordingBrowser browser;
    // Declared last so that it is destroyed first, while the pictures, settings and browser handed
    // to it still exist.
    std::unique_ptr<MainWindow> window;
};

TEST_F(ExportWindowTest, MarksCodesAndWritesTheThreeSheets) {
    mark_code_and_save("FC_w");

    Tmainform& form = window->form();
    EXPECT_EQ(child<QLineEdit>("nrtoexportEdit")->text(), "3");
    // isHidden asks about the panel itself; isVisible would also be false when a page around it is
    // not the one shown.
    EXPECT_FALSE(child<QGroupBox>("codedvarsPanel")->isHidden());
    EXPECT_EQ(child<QListWidget>("codedvarsLB")->item(0)->text(), "c_tissue");
    EXPECT_EQ(form.model.data_table.header(form.model.data_table.col_count() - 1), "exported");
    // The criteria table as the user sees it.
    QAbstractItemModel* criteria = child<QTableView>("exportcritsGrid")->model();
    // Column 0 holds the combining word and column 3 the first value; the second value of the
    // group criterion adds the fifth column.
    ASSERT_EQ(criteria->columnCount(), 5);
    ASSERT_EQ(criteria->rowCount(), 2);
    EXPECT_EQ(criteria->index(0, 4).data().toString(), "c");
    EXPECT_EQ(criteria->index(1, 0).data().toString(), "NOT");
    EXPECT_EQ(criteria->index(1, 3).data().toString(), "3.5");
    EXPECT_EQ(criteria->headerData(4, Qt::Horizontal).toString(), "OR");

    Workbook& book = *window->workbooks().active_workbook();
    // The sheet the new workbook began with, plus info, data and code.
    ASSERT_EQ(book.sheet_count(), 4);
    const Sheet& data = *book.find_sheet("FC_w_data");
    EXPECT_EQ(range_reference(*data.used_range()), "A1:C4");
    // The header and cases 1, 3 and 5. Tissue itself was taken out of the export, but its codes
    // remain: liver and LIVER give 1, brain gives 2.
    const std::vector<std::vector<SheetValue>> rows = {
        {SheetValue::of_text("group"), SheetValue::of_text("value"),
         SheetValue::of_text("c_tissue")},
        {SheetValue::of_text("a"), SheetValue::of_number(1.5), SheetValue::of_number(1)},
        {SheetValue::of_text("a"), SheetValue::of_number(3), SheetValue::of_number(1)},
        {SheetValue::of_text("c"), SheetValue::of_number(2.5), SheetValue::of_number(2)},
    };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(data.value(c + 1, r + 1), rows[r][c]) << r << c;
    }
    const Sheet& codes = *book.find_sheet("FC_w_code");
    EXPECT_EQ(range_reference(*codes.used_range()), "A1:B4");
    EXPECT_EQ(codes.value(1, 3), SheetValue::of_text("brain"));
    EXPECT_EQ(codes.number_format(2, 4), "@");
    const Sheet& info = *book.find_sheet("FC_w_info");
    EXPECT_EQ(info.value(1, 1), SheetValue::of_text("FACTOR CORRECTION"));
    EXPECT_EQ(info.value(6, 2), SheetValue::of_text(iso_today()));
    EXPECT_EQ(info.number_format(6, 2), "d mmmm yyyy");
}

TEST_F(ExportWindowTest, TypingAValueEndsWhenTheFocusLeavesTheBox) {
    window->activateWindow();
    // A widget has the keyboard focus only in an active window and on a shown page, hence this
    // wait and the page change below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    child<QTabWidget>("PageControl_data")->setCurrentIndex(5);
    choose("exportvarCB", "group");
    choose("exportoperatorCB", "=");
    auto* box = child<QComboBox>("exportvalueCB");
    box->setFocus();
    ASSERT_TRUE(box->lineEdit()->hasFocus());
    QTest::keyClicks(box->lineEdit(), "zz");
    QAbstractItemModel* criteria = child<QTableView>("exportcritsGrid")->model();
    // Keys alone do not change the criterion; the text arrives once the focus has moved to the
    // grid.
    EXPECT_EQ(criteria->index(0, 3).data().toString(), "");
    child<QTableView>("exportcritsGrid")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(criteria->index(0, 3).data().toString(), "zz");
    EXPECT_EQ(criteria->columnCount(), 4);
}

TEST_F(ExportWindowTest, TheCommandLineWritesTheSameWorkbook) {
    mark_code_and_save("FC_w");
    const std::string window_file = folder.filePath("window.xlsx").toStdString();
    window->workbooks().save_as_xlsx(*window->workbooks().active_workbook(), window_file, {});

    const std::string cli_file = folder.filePath("cli.xlsx").toStdString();
    QProcess cli;
    cli.start(VELMORA_CLI_PATH, {"export", QString::fromStdString(cases_file), "--criteria",
                                 QString::fromStdString(write("criteria.txt", kCriteria)),
                                 "--variables", "group", "value", "--code", "tissue", "--output",
                                 QString::fromStdString(cli_file), "--sheet-base", "FC_w"});
    // False also when the program could not be started, so the exit code is read only after a
    // finished run.
    ASSERT_TRUE(cli.waitForFinished(30000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    WorkbookStore store;
    Workbook& from_window = store.open_file(window_file);
    Workbook& from_cli = store.open_file(cli_file);
    // The command line's workbook has just the export's sheets, while the window's also has its
    // first empty one, so sheets are matched by name.
    ASSERT_EQ(from_cli.sheet_count(), 3);
    for (const char* name : {"FC_w_info", "FC_w_data", "FC_w_code"}) {
        SCOPED_TRACE(name);
        const Sheet& w = *from_window.find_sheet(name);
        const Sheet& c = *from_cli.find_sheet(name);
        ASSERT_TRUE(w.used_range() && c.used_range());
        EXPECT_EQ(range_reference(*w.used_range()), range_reference(*c.used_range()));
        const CellRange range = *w.used_range();
        // Goes one row and one column past the used range: for A1:C4 that is rows 1 to 5 and
        // columns 1 to 4, so the bordering cells must agree in value and format too.
        for (int row = 1; row <= range.last_row + 1; ++row) {
            for (int col = 1; col <= range.last_col + 1; ++col) {
                EXPECT_EQ(w.value(col, row), c.value(col, row)) << cell_reference(col, row);
                EXPECT_EQ(w.number_format(col, row), c.number_format(col, row))
                    << cell_reference(col, row);
            }
        }
    }
}

}  // namespace
}  // namespace velmora
