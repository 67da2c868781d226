/*
 * Runs the complete main window through its widgets, menus and shortcuts, over settings held in
 * memory and a browser that merely records addresses. A typical test calls start(), hands a small
 * table to the presenter with load(), picks the columns with choose() and clicks "Calculate"; it
 * then reads the result from the views' models and from the presenter's form. start() must come
 * first, since load(), choose() and child() work on the window it creates. A modal window holds up
 * the call that opened it, so a ModalWatcher has to be alive before the action that may bring one
 * up.
 */
#include "gui/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "analysis/analysis_file.h"
#include "app/workbook_commands.h"
#include "engine/parallel.h"
#include "gui/info_windows.h"
#include "gui/settings_window.h"
#include "gui_test_support.h"
#include "shell/new_version.h"
#include "support/table_rows.h"

namespace velmora {
namespace {

// The main window as at program start, over a record that already holds this version.
class MainWindowTest : public ::testing::Test {
  protected:
    // Without this entry the window would take the start for the first one and show the modal
    // update window, which would hold up the tests that have no watcher.
    MainWindowTest() { settings.values[kVersionKey] = kProgramVersion; }

    // May be called again within a test: the new window is built first, then the assignment
    // destroys the earlier one. References to the old window and pointers from child() are invalid
    // after that.
    MainWindow& start(const std::vector<std::string>& args = {}) {
        window = std::make_unique<MainWindow>(pictures, settings, browser);
        window->create(args);
        window->show();
        // Waits for the window system to show the window, so that later clicks, focus and
        // visibility checks are real. This is an EXPECT because the ASSERT macros need a function
        // that returns void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    // Gives the presenter a data table as a reader does: headers, then one row per case.
    void load(const std::vector<std::vector<std::string>>& rows) {
        Tmainform& form = window->form();
        // The steps go in a fixed order: the interface is emptied, the table is filled, the
        // interface is told that data is there, and the change is announced so that the views
        // follow. The tests look at the widgets after run() has returned.
        form.run([&] {
            form.updateinterface(InterfaceState::empty);
            testing::fill_table(form.model.data_table, rows);
            form.updateinterface(InterfaceState::data_read);
            form.changed(change_tables);
        });
    }

    // The type is given without the star, unlike in findChild(). A missing name is recorded as a
    // failure and null is handed back, since a function with a return value cannot use ASSERT_NE.
    template <typename T>
    T* child(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Chooses a drop-down entry as the user does.
    void choose(const char* combo, const QString& text) {
        // The qualification is needed, as the plain name would find this member again. Within this
        // namespace `testing` means velmora::testing, which is why the fixture's base is written
        // with leading colons. The helper also emits activated(), which setCurrentIndex() alone
        // does not.
        testing::choose(window.get(), combo, text);
    }

    // Reads the model and not the view, so a column hidden in the view is listed as well; a test
    // that cares about hiding has to ask isColumnHidden().
    QStringList headers(const char* view) {
        QStringList found;
        auto* table = child<QTableView>(view);
        for (int c = 0; c < table->model()->columnCount(); ++c) {
            found << table->model()->headerData(c, Qt::Horizontal).toString();
        }
        return found;
    }

    PictureWindows pictures;
    MemorySettings settings;
    testing::RecordingBrowser browser;
    // Declared last and so destroyed first, while the pictures, settings and browser handed to it
    // still exist.
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StartsWithTheCaptionPagesAndMenus) {
    start();
    EXPECT_EQ(window->windowTitle(),
              "Velmora, correction of between-run variation in a multi-plate qPCR experiment");
    auto* upper = child<QTabWidget>("upper_pages");
    ASSERT_EQ(upper->count(), 2);
    EXPECT_EQ(upper->tabText(0), "Definition of factor correction");
    EXPECT_EQ(upper->tabText(1), "Selection of reactions to be used in calculation of factors");

    // In the order of the page indexes, since the loop below compares entry i with tab i.
    const QStringList pages = {"no. of values / session",
                               "values / conditions / sessions",
                               "observed and substituted ratios",
                               "factors",
                               "history",
                               "export options",
                               "Save Results to RDML",
                               "Pictures"};
    auto* data = child<QTabWidget>("PageControl_data");
    ASSERT_EQ(data->count(), pages.size());
    // The note above the ratio table.
    QStringList notes;
    for (const QLabel* label : data->widget(page_ratios)->findChildren<QLabel*>()) {
        notes << label->text();
    }
    EXPECT_TRUE(
        notes.contains("-1 indicates a pair of sessions for which a between-session "
                       "ratio cannot be calculated or substituted"))
        << notes.join('|').toStdString();
    for (int i = 0; i < data->count(); ++i) {
        EXPECT_EQ(data->tabText(i), pages[i]);
        // At start the page with index 1, "values / conditions / sessions", is the one tab
        // offered.
        EXPECT_EQ(data->isTabVisible(i), i == 1) << i;
    }
    EXPECT_EQ(data->currentIndex(), 1);
    EXPECT_FALSE(child<QTableView>("inputgrid")->isVisible());
    EXPECT_FALSE(child<QPushButton>("choose_calc_button")->isEnabled());
    // isHidden() asks for the button's own state; isVisible() would also be false merely because
    // the page around it is not shown.
    EXPECT_TRUE(child<QPushButton>("showalltabsButton")->isHidden());

    QStringList file_items;
    for (QAction* item : child<QMenu>("File")->actions()) {
        // Separators and hidden items are left out, so the list below is what the user sees on
        // opening the menu.
        if (!item->isSeparator() && item->isVisible()) file_items << item->text();
    }
    EXPECT_EQ(
        file_items,
        (QStringList{"&New analysis", "Open analysis…", "Save analysis…", "&Open workbook...",
                     QString::fromUtf8("Open in LibreOffice Calc\u2026"), "Re&cent",
                     "&Save workbook as .xlsx...", "&Workbooks", "S&preadsheet",
                     "&Read data from Excel", "Read &Data from RDML", "Save &report...", "e&Xit"}));
    // Nothing to save before a workbook is open, no report before a calculation.
    EXPECT_FALSE(child<QAction>("SaveWorkbook1")->isEnabled());
    EXPECT_FALSE(child<QAction>("SaveReport1")->isEnabled());
    EXPECT_EQ(child<QAction>("SaveAnalysis1")->shortcut(), QKeySequence("Ctrl+Shift+S"));
    EXPECT_FALSE(child<QAction>("SaveAnalysis1")->isEnabled());
    // Nothing to undo or redo at start; the settings are there always.
    QStringList edit_items;
    for (QAction* item : child<QMenu>("EditMenu")->actions()) {
        // A separator has an empty text and is kept here, which gives the "" between Redo and
        // Settings in the expected list.
        edit_items << item->text();
        if (item->isSeparator()) continue;
        EXPECT_EQ(item->isEnabled(), item->objectName() == "Settings1")
            << item->text().toStdString();
    }
    EXPECT_EQ(edit_items, (QStringList{"&Undo", "&Redo", "", "&Settings..."}));
    EXPECT_EQ(child<QMenu>("EditMenu")->title(), "&Edit");
    EXPECT_EQ(child<QAction>("Undo1")->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(child<QAction>("Redo1")->shortcut(), QKeySequence("Ctrl+Shift+Z"));
    QStringList help_items;
    for (QAction* item : child<QMenu>("HelpMenu")->actions()) help_items << item->text();
    EXPECT_EQ(help_items, (QStringList{"&Help", "&Disclaimer", "&About"}));
    EXPECT_EQ(child<QMenu>("HelpMenu")->title(), "&Help");

    // The export sheet name carries today's date in the locale's short format, with a
    // dash for every character that a sheet name cannot hold.
    QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (const QChar c : QString(":\\/?*[]")) date.replace(c, '-');
    // The cut applies to the whole name, so at most 23 characters of the date remain after "FC_".
    // A short format written as d/m/y gives FC_d-m-y.
    EXPECT_EQ(child<QLineEdit>("sheetnameEdit")->text(), ("FC_" + date).left(26));
}

TEST_F(MainWindowTest, ArgumentXShowsExportOptionsInEitherCase) {
    struct Case {
        std::vector<std::string> args;
        bool shown;
    };
    // The argument has to be the bare letter: "-x" does not count, nor does another letter beside
    // it.
    const Case cases[] = {{{"x"}, true}, {{"X"}, true}, {{"y", "-x"}, false}, {{}, false}};
    for (const Case& c : cases) {
        start(c.args);
        // Looked up anew in each round, because start() has replaced the window and its widgets.
        auto* data = child<QTabWidget>("PageControl_data");
        EXPECT_EQ(data->isTabVisible(page_export), c.shown);
        // The button sits on the selection page, which is not the page shown.
        EXPECT_EQ(!child<QPushButton>("showalltabsButton")->isHidden(), c.shown);
    }
}

// Files that a file manager names on the command line: workbooks into the store, RDML
// files read as "Read Data from RDML" reads them; the option x is no file.
TEST_F(MainWindowTest, FilesNamedAtStartAreOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string csv = dir.filePath("plates.csv").toStdString();
    {
        // The braces around these lines end the file's life, which flushes and closes it before
        // the window reads it.
        QFile file(QString::fromStdString(csv));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plate,N0\n1,10\n2,20\n");
    }
    const std::string rdml = VELMORA_EXAMPLES_PATH "/rdml/plate1.rdml";
    const std::vector<std::string> args = {"x", csv, rdml};
    // The list is passed on as it came, with the option still in it. Of its three entries the CSV
    // file alone may end up as a workbook, hence the count of 1 below.
    start(args).open_files(args);
    ASSERT_EQ(window->workbooks().workbook_count(), 1);
    EXPECT_EQ(window->workbooks().workbook(0).name(), "plates.csv");
    const Tmainform& form = window->form();
    EXPECT_TRUE(form.datafromrdml);
    EXPECT_GT(form.model.data_table.data_rows(), 0);
    ASSERT_FALSE(form.input_files.empty());
    EXPECT_EQ(form.input_files.back(), rdml);
}

TEST_F(MainWindowTest, FirstStartShowsTheUpdateWindowOnce) {
    // An empty record is what a first start finds. The first start() shows the window and writes
    // the version; the second finds it there and must show nothing, so `seen` gets one entry.
    settings.values.clear();
    std::vector<QString> seen;
    {
        testing::ModalWatcher watcher([&](QWidget* w) {
            seen.push_back(w->findChild<QLabel*>("newversionlab")->text() + "|" +
                           w->findChild<QLabel*>("versionlab")->text());
        });
        start();
        start();
    }
    // The part before the bar is the label for a newer version, empty here; the part after it is
    // the program's own version.
    EXPECT_EQ(seen, std::vector<QString>{"|2020.0"});
    EXPECT_EQ(settings.values[kVersionKey], "2020.0");
}

TEST_F(MainWindowTest, PagesFollowThePresenter) {
    start();
    Tmainform& form = window->form();
    auto* data = child<QTabWidget>("PageControl_data");
    form.run([&] {
        form.pages.PageControl_data.set_visible(page_factors, true);
        // Activating a page is enough to offer its tab; the checks below expect the history tab to
        // be visible although set_visible() was called for the factors page alone.
        form.pages.PageControl_data.activate(page_history);
        form.changed(change_pages);
    });
    EXPECT_TRUE(data->isTabVisible(page_factors));
    EXPECT_TRUE(data->isTabVisible(page_history));
    EXPECT_EQ(data->currentIndex(), page_history);
    form.run([&] {
        // This hides the page that is active at the moment, so the presenter has to settle on
        // another one. The check below compares the widget with the presenter's choice and not
        // with a fixed page.
        form.pages.PageControl_data.set_visible(page_history, false);
        form.changed(change_pages);
    });
    EXPECT_FALSE(data->isTabVisible(page_history));
    EXPECT_EQ(data->currentIndex(), form.pages.PageControl_data.active);

    // A page the user selects goes to the presenter, which sets the page's own help
    // topic.
    struct Case {
        int page;
        int topic;
    };
    // The pages have to be offered before a user could select them.
    form.run([&] {
        form.pages.PageControl_data.set_visible(page_sessions, true);
        form.pages.PageControl_data.set_visible(page_ratios, true);
        form.changed(change_pages);
    });
    for (const Case& c : {Case{page_ratios, HelpTopic::ratio_method},
                          Case{page_factors, HelpTopic::factors_history},
                          Case{page_values, HelpTopic::read_excel}}) {
        // Each case moves to a page other than the current one, since a tab widget reports no
        // change when the index stays the same.
        data->setCurrentIndex(c.page);
        EXPECT_EQ(form.pages.PageControl_data.active, c.page);
        EXPECT_EQ(form.helptopic, c.topic);
    }
}

TEST_F(MainWindowTest, SettingsDialogWritesValidValuesAndTheyApplyAtOnce) {
    start();
    // First a threads value the dialog refuses: the dialog stays with a warning; then a
    // valid set, which OK writes and the window applies.
    std::vector<QString> warnings;
    // Starts as false, so the test also fails when the settings dialog does not open at all.
    bool refused_then_kept = false;
    testing::ModalWatcher watcher([&](QWidget* w) {
        auto* dialog = qobject_cast<SettingsDialog*>(w);
        if (!dialog) return;
        dialog->findChild<QLineEdit*>("threadsEdit")->setText("none");
        dialog->findChild<QComboBox*>("spreadsheetCB")->setCurrentIndex(1);
        dialog->findChild<QLineEdit*>("officeEdit")->setText("2002");
        dialog->findChild<QLineEdit*>("missingCodeEdit")->setText("-1");
        dialog->findChild<QComboBox*>("paperCB")->setCurrentIndex(2);
        // Refused: the warning shows over the dialog (answered here, since the watcher
        // is busy with the dialog), which stays.
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                warnings.push_back(box->text());
                box->accept();
            }
        });
        // Does not return until the warning has been answered, so the timer that answers it has to
        // be started before this call.
        dialog->accept();
        refused_then_kept = dialog->isVisible();
        dialog->findChild<QLineEdit*>("threadsEdit")->setText("2");
        // With a valid number the dialog closes. The watcher then finds it no longer visible and
        // does not reject it.
        dialog->accept();
    });
    // Returns after the dialog has closed, so the checks below see the written values.
    child<QAction>("Settings1")->trigger();
    EXPECT_TRUE(refused_then_kept);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].startsWith("\"Threads:\" needs a whole number"))
        << warnings[0].toStdString();
    // The record holds words and not the positions in the drop-downs: entry 2 of the paper list is
    // stored as "letter" and entry 1 of the spreadsheet list as "calc".
    EXPECT_EQ(settings.values["threads"], "2");
    EXPECT_EQ(settings.values["paper"], "letter");
    EXPECT_EQ(settings.values["spreadsheet"], "calc");
    EXPECT_EQ(window->spreadsheet().chosen(), SpreadsheetChoice::Kind::calc);
    EXPECT_EQ(child<QLabel>("spreadsheetStatus")->text(),
              "Spreadsheet: running LibreOffice Calc on port 2002");
    EXPECT_EQ(window->form().model.missing_code, "-1") << "no data read yet: the box takes it";
    EXPECT_EQ(parallel_threads(), 2);
    // The thread count is not held by the window and would outlast this test, so the 2 is replaced
    // before other tests run.
    set_parallel_threads(0);
}

TEST_F(MainWindowTest, HelpMenuOpensThePageOfTheTopic) {
    start();
    struct Case {
        int topic;
        QString title;
    };
    for (const Case& c : {Case{0, "overview"}, Case{9, "selection"}, Case{12, "save to Excel"},
                          Case{3, "max.likelihood"}}) {
        // Set directly on the presenter, in place of the user action that would lead to the topic.
        window->form().helptopic = c.topic;
        // Stays empty when no help window opens, so the comparison below fails in that case too.
        // The watcher closes the help window, which lets trigger() return.
        QString shown;
        testing::ModalWatcher watcher([&](QWidget* w) {
            if (auto* help = qobject_cast<Thelppages*>(w)) {
                shown = help->tab_button(help->current_page())->text();
            }
        });
        child<QAction>("Help2")->trigger();
        EXPECT_EQ(shown, c.title);
    }
}

TEST_F(MainWindowTest, DesktopShortcutsAndTheStatusBar) {
    start();
    const std::pair<const char*, QKeySequence> shortcuts[] = {
        {"Help2", QKeySequence(Qt::Key_F1)},
        {"OpenWorkbook1", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"SaveWorkbook1", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"Exit1", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& [name, keys] : shortcuts) {
        EXPECT_EQ(child<QAction>(name)->shortcut(), keys) << name;
    }

    load({{"plate", "sample", "N0"}, {"1", "A", "1"}, {"2", "A", "2"}});
    testing::ModalWatcher watcher;
    choose("sessionchoice", "plate");
    // Enter on the definition page does nothing while "Calculate" is disabled, and
    // calculates once it is enabled.
    QComboBox* value = child<QComboBox>("valuechoice");
    value->setFocus();
    QTest::keyClick(value, Qt::Key_Return);
    // The five columns are case, included, plate, sample and N0, with indexes 0 to 4. A
    // calculation would have added a sixth; after the second Enter it is found at index 5.
    EXPECT_EQ(window->form().model.data_table.col_count(), 5);
    choose("valuechoice", "N0");
    QTest::keyClick(value, Qt::Key_Return);
    EXPECT_TRUE(watcher.titles.empty());
    EXPECT_EQ(window->form().model.data_table.header(5), "r_N0");
    EXPECT_EQ(window->statusBar()->currentMessage(), "corrected values in column r_N0");
}

TEST_F(MainWindowTest, CorrectionDefinedAndCalculatedThroughTheWidgets) {
    start();
    // Plate 2 is twice plate 1 in both samples (2/1 and 4/2), so the factors are 1/sqrt(2) and
    // sqrt(2), with product 1. Dividing by them makes the plates agree: sample A becomes 1.41421
    // on both, sample B 2.82843.
    load({{"plate", "sample", "N0"},
          {"1", "A", "1"},
          {"1", "B", "2"},
          {"2", "A", "2"},
          {"2", "B", "4"}});
    auto* data_table = child<QTableView>("inputgrid");
    EXPECT_TRUE(data_table->isVisible());
    EXPECT_EQ(headers("inputgrid"), (QStringList{"case", "included", "plate", "sample", "N0"}));
    // The three variables of the file are offered; "case" and "included" are not.
    EXPECT_EQ(child<QComboBox>("sessionchoice")->count(), 3);
    EXPECT_EQ(child<QComboBox>("conditchoice")->itemText(0), "all one condition");

    testing::ModalWatcher watcher;
    choose("sessionchoice", "plate");
    choose("conditchoice", "sample");
    choose("valuechoice", "N0");
    auto* calc = child<QPushButton>("choose_calc_button");
    ASSERT_TRUE(calc->isEnabled());
    QTest::mouseClick(calc, Qt::LeftButton);
    EXPECT_TRUE(watcher.titles.empty());

    // The data view fills its page, whatever the table's width.
    EXPECT_EQ(data_table->maximumWidth(), QWIDGETSIZE_MAX);
    // The 4 pixels leave room for frames and margins around the view.
    EXPECT_GE(data_table->width(), data_table->parentWidget()->width() - 4);
    // The corrected column is in the data view, not hidden, after the variables.
    const QStringList columns = headers("inputgrid");
    ASSERT_EQ(columns.size(), 6);
    EXPECT_EQ(columns.last(), "r_N0");
    EXPECT_FALSE(data_table->isColumnHidden(5));
    const QAbstractItemModel* values = data_table->model();
    // Model columns 2, 4 and 5 are plate, N0 and r_N0. The values are compared as the view's text,
    // turned back into numbers.
    for (int r = 0; r < 4; ++r) {
        const double n0 = values->index(r, 4).data().toString().toDouble();
        const double corrected = values->index(r, 5).data().toString().toDouble();
        const double expected = values->index(r, 2).data().toString() == "1" ? n0 * std::sqrt(2.0)
                                                                             : n0 / std::sqrt(2.0);
        EXPECT_NEAR(corrected, expected, 1e-9) << r;
    }

    // Factors and history pages are offered and filled.
    auto* data = child<QTabWidget>("PageControl_data");
    EXPECT_TRUE(data->isTabVisible(page_factors));
    EXPECT_TRUE(data->isTabVisible(page_history));
    const QAbstractItemModel* factors = child<QTableView>("factorgrid")->model();
    // Row 1 of the table ("method: ") is model row 0; sessions 1 and 2 follow.
    ASSERT_GE(factors->rowCount(), 4);
    EXPECT_EQ(factors->index(1, 0).data().toString(), "1");
    // The factors show 6 significant digits; the tooltip holds every digit.
    EXPECT_EQ(factors->index(1, 1).data().toString(), "0.707107");
    EXPECT_EQ(factors->index(2, 1).data().toString(), "1.41421");
    EXPECT_NEAR(factors->index(1, 1).data(Qt::ToolTipRole).toString().toDouble(),
                1 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(factors->index(2, 1).data(Qt::ToolTipRole).toString().toDouble(), std::sqrt(2.0),
                1e-9);
    EXPECT_EQ(factors->index(3, 0).data().toString(), "product");
    const QAbstractItemModel* history = child<QTableView>("historygrid")->model();
    // The correction's row, then the empty row for the next one.
    ASSERT_EQ(history->rowCount(), 2);
    // The condition names are stored with a blank in front, hence " sample".
    const QStringList expected = {"1", "ratio", "plate", " sample", "N0", "r_N0"};
    for (int c = 0; c < expected.size(); ++c) {
        EXPECT_EQ(history->index(0, c).data().toString(), expected[c]) << c;
    }
    EXPECT_EQ(history->index(1, 0).data().toString(), "");
    // Topic 12 is the help page "save to Excel", the step that follows a calculation.
    EXPECT_EQ(window->form().helptopic, 12);
}

// Ctrl+Z takes a calculation back and the choice before it, Ctrl+Shift+Z brings them again.
TEST_F(MainWindowTest, UndoAndRedoThroughTheEditMenu) {
    // Each choice and the calculation are steps of their own. Two steps are undone, the
    // calculation and then the value choice, and two are redone; in both directions one step goes
    // by keyboard and one by menu item, so both ways must work on the same history.
    start();
    load({{"plate", "sample", "N0"},
          {"1", "A", "1"},
          {"1", "B", "2"},
          {"2", "A", "2"},
          {"2", "B", "4"}});
    choose("sessionchoice", "plate");
    choose("conditchoice", "sample");
    choose("valuechoice", "N0");
    QTest::mouseClick(child<QPushButton>("choose_calc_button"), Qt::LeftButton);
    ASSERT_EQ(headers("inputgrid").last(), "r_N0");
    auto* undo = child<QAction>("Undo1");
    auto* redo = child<QAction>("Redo1");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    // The first undo removes the corrected column and the factors page but leaves the definition,
    // so N0 is still chosen.
    EXPECT_EQ(headers("inputgrid"), (QStringList{"case", "included", "plate", "sample", "N0"}));
    EXPECT_FALSE(child<QTabWidget>("PageControl_data")->isTabVisible(page_factors));
    EXPECT_EQ(child<QComboBox>("valuechoice")->currentText(), "N0");
    EXPECT_TRUE(redo->isEnabled());
    undo->trigger();
    // The second undo withdraws the value choice, and without a value column "Calculate" is
    // disabled.
    EXPECT_EQ(child<QComboBox>("valuechoice")->currentText(), "");
    EXPECT_FALSE(child<QPushButton>("choose_calc_button")->isEnabled());

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    redo->trigger();
    EXPECT_EQ(headers("inputgrid").last(), "r_N0");
    EXPECT_TRUE(child<QTabWidget>("PageControl_data")->isTabVisible(page_factors));
    // After two redos the end of the history is reached again.
    EXPECT_FALSE(redo->isEnabled());
}

// "velmora FILE.velmora" opens the analysis once the window is shown: the workbook files
// read, the definition chosen, the correction calculated.
TEST_F(MainWindowTest, AnAnalysisNamedOnTheCommandLineIsOpened) {
    const QTemporaryDir folder;
    const std::string plate = (folder.path() + "/plate1.csv").toStdString();
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // complete before the lines below refer to it.
    std::ofstream(plate) << "plate,sample,N0\n1,A,1\n1,B,2\n2,A,2\n2,B,4\n";
    SavedAnalysis analysis;
    analysis.inputs = {input_of(plate)};
    AnalysisBlock block;
    block.file = plate;
    block.book = "plate1.csv";
    block.sheet = "plate1";
    // Three columns, and one header row followed by four data rows, as written above.
    block.range = "A1:C5";
    block.missing_code = "-999";
    analysis.blocks = {block};
    // The session column, the value column, the list of condition columns and the missing-value
    // code come in this order.
    analysis.definition = {"plate", "N0", {"sample"}, "-999", false};
    const std::string saved = (folder.path() + "/a.velmora").toStdString();
    write_analysis_file(saved, analysis);

    start({saved});
    // The opening runs after the window is shown, so the headers are read again and again, with
    // events handled in between, until the corrected column appears or the time runs out.
    QTRY_COMPARE(headers("inputgrid").last(), QString("r_N0"));
    EXPECT_EQ(child<QComboBox>("sessionchoice")->currentText(), "plate");
    EXPECT_TRUE(child<QTabWidget>("PageControl_data")->isTabVisible(page_factors));
    // Opening an analysis leaves nothing to undo, although it made choices and calculated.
    EXPECT_FALSE(child<QAction>("Undo1")->isEnabled());
    EXPECT_TRUE(child<QAction>("SaveAnalysis1")->isEnabled());
    EXPECT_EQ(window->statusBar()->currentMessage(),
              "analysis a.velmora opened: corrected values in column r_N0");
}

TEST_F(MainWindowTest, AChoiceTheUserWithdrawsDisappearsFromTheDropDown) {
    start();
    // The "1.0" among the plate names is what brings up the question.
    load({{"plate", "N0"}, {"1.0", "3"}, {"2", "4"}});
    std::vector<QString> questions;
    testing::ModalWatcher watcher([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) questions.push_back(box->text());
    });
    choose("sessionchoice", "plate");  // the watcher closes the question: No
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].startsWith("Values contain (decimal) points."));
    // Refusing withdraws the choice on both sides: the drop-down has no entry selected and the
    // presenter's column is back at 0.
    EXPECT_EQ(child<QComboBox>("sessionchoice")->currentIndex(), -1);
    EXPECT_EQ(window->form().model.sessioncolumn, 0);

    // The missing-value code typed into its box reaches the presenter.
    auto* missing_code = child<QLineEdit>("misval");
    // Emptied first, because the keys would otherwise be added to the code that is already there.
    // The keys are sent one by one since QLineEdit emits textEdited for typing but not for
    // setText().
    missing_code->clear();
    QTest::keyClicks(missing_code, "-1");
    EXPECT_EQ(window->form().definition.missing_code.text, "-1");
}

TEST_F(MainWindowTest, AHandlerErrorIsShownAndTheCursorReset) {
    start();
    // The value "1-2" is text that does not parse as a number, which comes to light when the
    // calculation reads it and not when the column is chosen.
    load({{"plate", "N0"}, {"1", "1-2"}, {"2", "4"}});
    std::vector<QString> messages;
    testing::ModalWatcher watcher([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) messages.push_back(box->text());
    });
    choose("sessionchoice", "plate");
    choose("valuechoice", "N0");
    QTest::mouseClick(child<QPushButton>("choose_calc_button"), Qt::LeftButton);
    EXPECT_EQ(messages, std::vector<QString>{
                            "'1-2' is not a valid floating point value (column N0, case 1)"});
    // Qt keeps override cursors on a stack, so null means that each one set for the calculation
    // was also taken off, even though the handler ended with an error.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The window goes on: the definition still stands and can be calculated again.
    EXPECT_TRUE(child<QPushButton>("choose_calc_button")->isEnabled());
}

TEST_F(MainWindowTest, TheRatioPageShowsTheSubstitutedRatios) {
    start();
    // Plates 1 and 2 share tissue a (20/10 = 2), plates 2 and 3 share tissue b (80/20 = 4). Plates
    // 1 and 3 have no tissue in common, so their ratio has to be substituted through plate 2: 2 *
    // 4 = 8.
    load({{"plate", "tissue", "N0"},
          {"1", "a", "10"},
          {"2", "a", "20"},
          {"2", "b", "20"},
          {"3", "b", "80"}});
    choose("sessionchoice", "plate");
    choose("conditchoice", "tissue");
    choose("valuechoice", "N0");
    QTest::mouseClick(child<QPushButton>("choose_calc_button"), Qt::LeftButton);
    const QAbstractItemModel* ratios = child<QTableView>("imputatgrid")->model();
    ASSERT_EQ(ratios->rowCount(), 3);
    // Column 0 names the session of the row, so session n is found in column n but in row n - 1.
    ASSERT_EQ(ratios->columnCount(), 4);
    EXPECT_EQ(ratios->headerData(3, Qt::Horizontal).toString(), "3");
    EXPECT_EQ(ratios->index(0, 0).data().toString(), "1");
    // Column 3 over row 1: plate 3 is eight times plate 1, through plate 2.
    EXPECT_NEAR(ratios->index(0, 3).data().toString().toDouble(), 8.0, 1e-12);
    // The opposite direction, column 1 over row 3, is the inverse: 1/8.
    EXPECT_NEAR(ratios->index(2, 1).data().toString().toDouble(), 0.125, 1e-12);
    // Session 2 over itself.
    EXPECT_EQ(ratios->index(1, 2).data().toString(), "1");
}

TEST_F(MainWindowTest, PicturesFollowTheCalculationsAndTheReportIsSaved) {
    start();
    // The 0 for sample b on plate 1 is there to bring up the warning that the report is searched
    // for later.
    load({{"plate", "sample", "N0"},
          {"1", "a", "10"},
          {"1", "b", "0"},
          {"2", "a", "20"},
          {"2", "b", "8"}});
    auto* data = child<QTabWidget>("PageControl_data");
    auto* page = child<PicturesPage>("PicturesPage");
    const int pictures = data->indexOf(page);
    EXPECT_FALSE(data->isTabVisible(pictures));
    std::vector<QString> messages;
    QTemporaryDir dir;
    // The watcher's callback refers to this variable, so changing it later changes the name that
    // the next file dialog is given.
    QString report = dir.filePath("report.html");
    testing::ModalWatcher watcher([&](QWidget* w) {
        if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
            // The name is typed into the dialog's own edit field. accept() is protected in
            // QFileDialog, which is why it is invoked by name. Once accepted, the dialog is no
            // longer visible and the watcher leaves it alone.
            chooser->findChild<QLineEdit*>("fileNameEdit")->setText(report);
            QMetaObject::invokeMethod(chooser, "accept");
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) messages.push_back(box->text());
    });
    choose("sessionchoice", "plate");
    choose("conditchoice", "sample");
    choose("valuechoice", "N0");
    QTest::mouseClick(child<QPushButton>("choose_calc_button"), Qt::LeftButton);
    // The page was hidden before; the calculation must have offered it. Both assertions guard the
    // access to the charts below.
    ASSERT_TRUE(data->isTabVisible(pictures));
    ASSERT_TRUE(page->has_pictures());
    EXPECT_FALSE(page->view(plots::PictureKind::factors)->chart()->series().isEmpty());
    EXPECT_EQ(page->source().intervals->sessions.size(), 2u);

    QAction* save = child<QAction>("SaveReport1");
    ASSERT_TRUE(save->isEnabled());
    save->trigger();
    QFile file(report);
    // Also the check that the report was written; the number of messages shown so far is printed
    // as a hint when it was not.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << messages.size();
    const QString html = QString::fromUtf8(file.readAll());
    // The zero met during the calculation is among the warnings of the report.
    EXPECT_TRUE(html.contains("VALUE ZERO IGNORED"));
    EXPECT_TRUE(html.contains("<svg"));
    // A name ending in .pdf gets the report as a PDF.
    report = dir.filePath("report.pdf");
    save->trigger();
    QFile pdf(report);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << messages.size();
    // The opening bytes of a PDF file, so the check goes by the content and not by the name.
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));

    // A new definition leaves the pictures as they were, marked, and the report waits.
    choose("conditchoice", "all one condition");
    EXPECT_TRUE(page->note()->text().contains("definition has changed"));
    // Drops what earlier steps reported, so that the one message counted below belongs to this
    // attempt to save.
    messages.clear();
    save->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("press \"Calculate\""));

    // A new data table clears them.
    load({{"plate", "N0"}, {"1", "5"}});
    EXPECT_FALSE(page->has_pictures());
    EXPECT_FALSE(save->isEnabled());
}

// Leaving the window with corrected values that were never written asks first; Enter
// gives No and keeps the window, Yes leaves.
TEST_F(MainWindowTest, ExitAsksAboutCorrectedValuesNeverWritten) {
    start();
    // No condition is chosen in this test; the two plates share one sample, which is enough for
    // one correction.
    load({{"plate", "sample", "N0"}, {"1", "a", "0.001"}, {"2", "a", "0.002"}});
    choose("sessionchoice", "plate");
    choose("valuechoice", "N0");
    QTest::mouseClick(child<QPushButton>("choose_calc_button"), Qt::LeftButton);
    ASSERT_EQ(window->form().model.correction_count(), 1);
    // The order matters: Enter comes first and keeps the window, so that the second round still
    // has a window to leave with Yes.
    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter);
        std::vector<QString> questions;
        testing::ModalWatcher watcher([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return;
            questions.push_back(box->text());
            if (enter) {
                // Sent to the box's default button, which has to be No for the window to stay.
                QTest::keyClick(box->defaultButton(), Qt::Key_Return);
            } else {
                box->button(QMessageBox::Yes)->click();
            }
        });
        child<QAction>("Exit1")->trigger();
        QApplication::processEvents();
        EXPECT_EQ(questions, std::vector<QString>{kUnwrittenResultsQuestion});
        // `enter` is also the expected result: the window stays after Enter and is gone after Yes.
        EXPECT_EQ(window->isVisible(), enter);
    }
}

TEST_F(MainWindowTest, FileItemsWaitForTheirWork) {
    start();
    // An item shown as after a calculation on RDML data, whose work is taken away.
    Tmainform& form = window->form();
    // The presenter decides whether the item is visible; whether it can be used depends on the
    // work attached with set_action().
    form.run([&] {
        form.menu.SavetoRDML121.visible = true;
        form.changed(change_menu);
    });
    QAction* save = child<QAction>("SavetoRDML121");
    ASSERT_TRUE(save->isVisible());
    EXPECT_TRUE(save->isEnabled());
    // An empty function takes the work away: the item stays in the menu but is disabled.
    window->set_action("SavetoRDML121", {});
    EXPECT_FALSE(save->isEnabled());
    int runs = 0;
    window->set_action("SavetoRDML121", [&] { ++runs; });
    EXPECT_TRUE(save->isEnabled());
    // The new work stands in place of the old, and one trigger must run it once.
    save->trigger();
    EXPECT_EQ(runs, 1);
}

TEST_F(MainWindowTest, CloseWaitsUntilTheRunningHandlerEnds) {
    start();
    bool visible_after_close = false;
    // Replaces the item's normal work, so triggering it runs this function and opens no window
    // that would need an answer.
    window->set_action("ReaddatafromExcel1", [&] {
        // A close request that arrives while the handler runs is refused.
        window->close();
        // Noted while the handler is still running; a check after it has ended could not tell
        // whether the request had been refused at the time.
        visible_after_close = window->isVisible();
    });
    child<QAction>("ReaddatafromExcel1")->trigger();
    EXPECT_TRUE(visible_after_close);
    // With no handler running the window closes. There are no corrected values here, so no
    // question comes up and no watcher is needed.
    child<QAction>("Exit1")->trigger();
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace velmora
