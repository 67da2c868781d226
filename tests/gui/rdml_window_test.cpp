/*
 * Drives the real main window through its menus, buttons and drop-downs to check how RDML files
 * are read, added to, calculated on, copied to a workbook and written back. The fixture's read()
 * triggers a menu action while a watcher answers the open dialog and gathers message texts. The
 * tests then compare the table views, edits and presenter state with what the files hold. Free
 * helpers build and unpack ZIP archives, so a test can plant curves or damage one value and
 * inspect what was saved. Order matters: a first plate goes in through "ReadRDMLData1", and later
 * ones only through "AddDataFromRDML1".
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../rdml/rdml_fixture_text.h"
#include "../rdmlprep/curve_generator.h"
#include "gui/pictures_page.h"
#include "gui/rdml_windows.h"
#include "rdml/rdml_archive.h"
#include "workbook_fixture.h"

namespace velmora {
namespace {

// Compared whole with the message box text, so a change of wording or spacing in the reader must
// be repeated here.
constexpr const char* kUnzipFailed =
    "Unzipping RDML file failed. Maybe unzipping, rezipping and renaming from .zip to .rdml "
    "will help.";

// A file of examples/rdml in the source tree.
std::string example(const char* name) {
    const char* root = std::getenv("VELMORA_SOURCE_DIR");
    // EXPECT and not ASSERT, because a fatal assertion needs a void function. The fallback to "."
    // below keeps a null pointer out of the std::string constructor.
    EXPECT_NE(root, nullptr) << "VELMORA_SOURCE_DIR names the source tree";
    return std::string(root ? root : ".") + "/examples/rdml/" + name;
}

// The content of one entry of a ZIP archive.
std::string read_entry(const std::string& archive, const char* entry) {
    int error = 0;
    // zip_discard closes the archive without writing anything, which suits a read-only handle and
    // releases it on every return below.
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
        zip_open(archive.c_str(), ZIP_RDONLY, &error), &zip_discard);
    EXPECT_NE(zip, nullptr) << archive;
    if (!zip) return {};
    zip_stat_t stat;
    EXPECT_EQ(zip_stat(zip.get(), entry, 0, &stat), 0) << entry;
    // The buffer takes its size from the entry's uncompressed size, so one zip_fread must deliver
    // exactly that many bytes. A failed read returns -1 and shows up as a mismatch.
    std::string content(stat.size, '\0');
    zip_file_t* file = zip_fopen(zip.get(), entry, 0);
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    EXPECT_EQ(zip_fread(file, content.data(), stat.size), static_cast<zip_int64_t>(stat.size));
    zip_fclose(file);
    return content;
}

// Replaces the text of a line edit as the user does: select all, delete, type.
void retype(QLineEdit* edit, const QString& text) {
    // Key events make the edit emit textEdited, which setText() does not, so handlers that listen
    // for the user's typing run as well. An empty text just leaves the field cleared.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Writes a ZIP archive with the given entries, in this order.
void write_archive(const std::string& archive,
                   const std::vector<std::pair<std::string, std::string>>& entries) {
    // The fatal assertions in this helper leave only the helper. The calling test carries on after
    // a failure.
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : entries) {
        // The last argument 0 means libzip neither copies nor frees the buffer. It reads the bytes
        // only in zip_close(), so the strings in the caller's vector must stay alive and unchanged
        // until then. The loop therefore binds by reference.
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, 0), 0) << name;
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// Watches the progress window of the RDML reader while it lives: its caption when it is
// shown, and the positions and ranges its bar was painted with.
class ProgressRecorder : public QObject {
  public:
    // A filter on the application sees the events of every widget, so the recorder can catch a
    // window that does not exist yet. It has to be constructed before the read starts.
    ProgressRecorder() { qApp->installEventFilter(this); }
    ~ProgressRecorder() override { qApp->removeEventFilter(this); }

    std::vector<QString> shown_titles;
    // Stays -1 until a bar has been painted, so a test can tell a missing bar from one with range
    // 0.
    int maximum = -1;
    bool modal = false;
    std::vector<int> painted;
    // Turns null by itself when the window is destroyed, which is how the tests see that the
    // reader released it.
    QPointer<QWidget> window;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && event->type() == QEvent::Show && widget->objectName() == "RDML12") {
            shown_titles.push_back(widget->windowTitle());
            modal = widget->isModal();
            window = widget;
        }
        // The cast relies on the object name alone, so "ProgressBar" must stay the name of a
        // QProgressBar.
        if (event->type() == QEvent::Paint && watched->objectName() == "ProgressBar") {
            const auto* bar = static_cast<QProgressBar*>(watched);
            maximum = bar->maximum();
            // Repaints at an unchanged position are dropped: 0, 0, 1, 1, 2 is kept as 0, 1, 2. A
            // step backwards would still be recorded, so a sort check on the list can find it.
            if (painted.empty() || painted.back() != bar->value()) painted.push_back(bar->value());
        }
        // False passes the event on, so that watching does not alter how the windows behave.
        return false;
    }
};

// The main window reading RDML files through its menu, with the file choice typed into
// the open dialog as the user does.
class RdmlWindowTest : public testing::WorkbookWindowTest {
  protected:
    // Chooses `item` of "&File", answers the open dialog with `file` and lets `inspect`
    // look at every other modal window. Message texts are collected in `messages`.
    void read(const char* item, const std::string& file,
              const std::function<void(QWidget*)>& inspect = {}) {
        // The watcher must exist before trigger() below, since the dialogs open and are answered
        // while that call is still running. When read() returns, the import has finished or
        // stopped.
        testing::ModalWatcher watcher([&](QWidget* w) {
            if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
                dialog_titles.push_back(chooser->windowTitle());
                filters = chooser->nameFilters();
                // "fileNameEdit" is the name Qt gives the line edit in its own file dialog. A
                // native platform dialog would have no such child.
                chooser->findChild<QLineEdit*>("fileNameEdit")
                    ->setText(QString::fromStdString(file));
                // accept() is a protected slot of QFileDialog, so it is called by name through the
                // meta-object system.
                QMetaObject::invokeMethod(chooser, "accept");
                return;
            }
            if (auto* box = qobject_cast<QMessageBox*>(w)) messages.push_back(box->text());
            // Message boxes reach `inspect` too, not only the special dialogs, so a callback has
            // to check the type of the widget it is given.
            if (inspect) inspect(w);
        });
        QAction* action = window->findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
    }

    // The cells a table view shows, header row first.
    std::vector<QStringList> shown_table(const char* name) {
        auto* view = window->findChild<QTableView*>(name);
        EXPECT_NE(view, nullptr) << name;
        std::vector<QStringList> rows;
        if (!view) return rows;
        const QAbstractItemModel* model = view->model();
        QStringList headers;
        for (int c = 0; c < model->columnCount(); ++c) {
            headers << model->headerData(c, Qt::Horizontal).toString();
        }
        // The headers take index 0, so row r of the model is found at index r + 1. Tests therefore
        // start their loops over data rows at 1.
        rows.push_back(headers);
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < model->columnCount(); ++c) {
                row << model->index(r, c).data().toString();
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Chooses a drop-down entry as the user does.
    void choose(const char* name, const QString& text) {
        auto* box = window->findChild<QComboBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex() emits currentIndexChanged but not activated, which Qt reserves for a
        // choice by the user. Emitting it by hand makes the window's handlers for such a choice
        // run.
        emit box->activated(index);
    }

    QStringList list_lines(const char* name) {
        QStringList lines;
        auto* list = window->findChild<QListWidget*>(name);
        // A missing list gives an empty result through the loop condition, so the comparison in
        // the test fails instead of the program crashing.
        for (int i = 0; list && i < list->count(); ++i) lines << list->item(i)->text();
        return lines;
    }

    // Reads plate 1 and adds plate 2 of the example.
    void read_two_plates() {
        // The order is fixed: after a first plate the read action is hidden and only adding is
        // offered.
        read("ReadRDMLData1", example("plate1.rdml"));
        read("AddDataFromRDML1", example("plate2.rdml"));
    }

    std::vector<QString> dialog_titles;
    QStringList filters;
    // Grows over all reads of a test. A test that expects a certain message from one of several
    // reads has to clear it or count on the earlier reads being silent.
    std::vector<QString> messages;
};

TEST_F(RdmlWindowTest, ReadingAndAddingExamplePlatesFillsTheTableAndTheRdmlPage) {
    read("ReadRDMLData1", example("plate1.rdml"));
    EXPECT_EQ(dialog_titles, std::vector<QString>{"Open"});
    EXPECT_EQ(filters, QStringList{"RDML files (*.rdml)"});
    // The streamed part of a gtest assertion is evaluated only when it fails, so front() is not
    // called on the empty vector of a good run.
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();

    std::vector<QStringList> table = shown_table("inputgrid");
    EXPECT_EQ(table.front(),
              (QStringList{"case", "included", "name", "ampliconID", "tissueID", "subject",
                           "treatment", "Nq threshold", "Mean PCR E", "Cq", "N0"}));
    const size_t first_rows = table.size() - 1;
    ASSERT_GT(first_rows, 0u);
    EXPECT_TRUE(window->findChild<QTableView*>("inputgrid")->isVisible());

    // The page "Save Results to RDML" shows what was read.
    auto* pages = window->findChild<QTabWidget*>("PageControl_data");
    EXPECT_TRUE(pages->isTabVisible(page_rdml));
    EXPECT_EQ(window->findChild<QLineEdit*>("ExperimentEdit")->text(), "Example experiment");
    EXPECT_EQ(window->findChild<QComboBox*>("DyeStrCB")->currentText(), "DNA binding Dye");
    EXPECT_EQ(list_lines("AnnotationsLB"), (QStringList{"subject", "treatment"}));
    EXPECT_FALSE(window->findChild<QComboBox*>("AnnotColsCB")->isEnabled());
    const std::vector<QStringList> amplicons = shown_table("AmpliconsSG");
    // One header row and the four targets listed below.
    ASSERT_EQ(amplicons.size(), 5u);
    EXPECT_EQ(amplicons[0],
              (QStringList{"", "Amplicon", "SumEff", "SumRes2", "N", "MeanEff", "SEM"}));
    QStringList targets;
    for (size_t r = 1; r < amplicons.size(); ++r) targets << amplicons[r][1];
    EXPECT_EQ(targets, (QStringList{"GAPDH", "ACTB", "IL6", "TNF"}));
    const std::vector<QStringList> tissues = shown_table("UniqueTissuesSG");
    ASSERT_GT(tissues.size(), 1u);
    EXPECT_EQ(tissues[0], (QStringList{"ID", "subject", "treatment"}));

    // Only "Add Data From RDML" is offered now, and it appends the second plate.
    EXPECT_FALSE(window->findChild<QAction*>("ReadRDMLData1")->isVisible());
    EXPECT_FALSE(window->findChild<QAction*>("ReaddatafromExcel1")->isVisible());
    EXPECT_TRUE(window->findChild<QAction*>("AddDataFromRDML1")->isVisible());
    read("AddDataFromRDML1", example("plate2.rdml"));
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    table = shown_table("inputgrid");
    // With a second plate a column "Run" appears between "included" and "name", which shifts the
    // later columns by one.
    EXPECT_EQ(table.front().mid(0, 4), (QStringList{"case", "included", "Run", "name"}));
    ASSERT_GT(table.size(), first_rows + 1);
    EXPECT_EQ(table[1][2], "1");
    EXPECT_EQ(table[first_rows][2], "1");
    // With the header at index 0, plate 1 fills indexes 1 to first_rows and plate 2 starts right
    // after. If plate 1 had 96 rows, index 96 would still be run 1 and index 97 run 2.
    EXPECT_EQ(table[first_rows + 1][2], "2");
    EXPECT_EQ(table.back()[2], "2");
    EXPECT_EQ(window->findChild<QComboBox*>("sessionchoice")->currentText(), "Run");
    EXPECT_EQ(window->findChild<QComboBox*>("valuechoice")->currentText(), "N0");
    // Plates of one experiment name it once.
    EXPECT_EQ(window->findChild<QLineEdit*>("ExperimentEdit")->text(), "Example experiment");
    // The second plate brings the same four targets, so they are pooled over the runs and add no
    // rows.
    EXPECT_EQ(shown_table("AmpliconsSG").size(), 5u);
    // A null override cursor means the wait cursor was taken back as often as it was set.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(RdmlWindowTest, ACalculationOnTwoPlatesShowsTheCorrectedCq) {
    read_two_plates();
    choose("conditchoice", "tissueID");
    choose("conditchoice", "ampliconID");
    QTest::mouseClick(window->findChild<QPushButton*>("choose_calc_button"), Qt::LeftButton);
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();

    const std::vector<QStringList> table = shown_table("inputgrid");
    const QStringList& headers = table.front();
    ASSERT_GE(headers.size(), 3);
    // The calculation appends its columns at the right end, so they are addressed from the last
    // one: cq is CqCorr, cq - 1 Overall_Eff and cq - 2 r_N0.
    const int cq = static_cast<int>(headers.size()) - 1;
    EXPECT_EQ(headers.mid(cq - 2), (QStringList{"r_N0", "Overall_Eff", "CqCorr"}));
    const int n0 = static_cast<int>(headers.indexOf("N0"));
    const int amplicon = static_cast<int>(headers.indexOf("ampliconID"));
    ASSERT_GE(n0, 0);

    // Overall_Eff is the pooled efficiency of the row's target in the amplicon table.
    std::map<QString, QString> pooled;
    // Column 1 is the amplicon and column 5 its MeanEff. The header row lands in the map too,
    // under the key "Amplicon", where no reaction looks it up.
    for (const QStringList& row : shown_table("AmpliconsSG")) pooled[row[1]] = row[5];
    int amplified = 0;
    int failed = 0;
    for (size_t r = 1; r < table.size(); ++r) {
        const QStringList& row = table[r];
        if (row[n0].toDouble() > 0) {
            ++amplified;
            EXPECT_EQ(row[cq - 1], pooled[row[amplicon]]) << "row " << r;
            // The corrected Cq is the number of cycles that takes r_N0 up to 1 at the pooled
            // efficiency. An r_N0 of 0.001 with an efficiency of 2 gives 3 / 0.30103, about 9.97.
            const double expected =
                -std::log10(row[cq - 2].toDouble()) / std::log10(row[cq - 1].toDouble());
            EXPECT_NEAR(row[cq].toDouble(), expected, 1e-9) << "row " << r;
        } else {
            ++failed;
            EXPECT_EQ(row[cq], "-1") << "row " << r;
            EXPECT_EQ(row[cq - 1], "") << "row " << r;
        }
    }
    // The example plates hold failed reactions besides the amplified ones.
    EXPECT_GT(amplified, 0);
    // Both counts must be above zero, otherwise one branch of the loop would have checked nothing.
    EXPECT_GT(failed, 0);

    // The button computes the pair again, to the right.
    auto* again = window->findChild<QPushButton*>("CalculateAfterRDMLInputButton");
    ASSERT_FALSE(again->isHidden());
    ASSERT_TRUE(again->isEnabled());
    QTest::mouseClick(again, Qt::LeftButton);
    const std::vector<QStringList> twice = shown_table("inputgrid");
    EXPECT_EQ(twice.front().size(), headers.size() + 2);
    for (size_t r = 1; r < twice.size(); ++r) {
        // The new pair starts at cq + 1 and must repeat the first pair, which starts at cq - 1.
        // With cq = 13, columns 14 and 15 are compared with 12 and 13.
        EXPECT_EQ(twice[r].mid(cq + 1), table[r].mid(cq - 1)) << "row " << r;
    }
}

// Curves without any analysis in the file: after a calculation the page "Pictures" shows
// them, and the saved report says how they were analysed.
TEST_F(RdmlWindowTest, AnalysedCurvesReachThePicturesAndTheReport) {
    // A fixed seed gives the same noise on each run, so the outcome does not vary.
    std::mt19937_64 random(4);
    testing::FixtureDocument document;
    document.targets = {{"A", "", ""}};
    document.samples = {{"S0", ""}, {"S1", ""}};
    for (int p = 0; p < 2; ++p) {
        testing::FixtureRun plate{"E", "P" + std::to_string(p + 1), {}};
        for (int k = 0; k < 8; ++k) {
            PlantedCurve truth;
            truth.noise = 0.001;
            // Odd k belongs to sample S1 and gets half the start amount of S0, and the second
            // plate has twice that of the first. For p = 1 and k = 1 this is 0.001 * 0.5 * 2 =
            // 0.001.
            truth.n0 = 1e-3 * std::pow(0.5, k % 2) * (p + 1);
            plate.reactions.push_back({std::to_string(k + 1),
                                       "S" + std::to_string(k % 2),
                                       {{"A", "", "", generate_curve(truth, random)}}});
        }
        document.runs.push_back(plate);
    }
    const std::string file = path("planted.rdml");
    // The entry has the name the reader looks for, so no dialog for choosing an entry comes up.
    write_archive(file, {{"rdml_data.xml", testing::rdml_text(document)}});
    read("ReadRDMLData1", file);
    choose("conditchoice", "sample");
    QTest::mouseClick(window->findChild<QPushButton*>("choose_calc_button"), Qt::LeftButton);
    auto* page = window->findChild<PicturesPage*>("PicturesPage");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->has_pictures());
    // One target in two runs gives two entries, one for each pair of target and run.
    ASSERT_EQ(page->curves_target_box()->count(), 2);
    EXPECT_EQ(page->curves_target_box()->itemText(1).toStdString(),
              "A, run 2 (planted.rdml: E/P2)");
    EXPECT_FALSE(page->curves_view(true)->chart()->series().isEmpty());

    const QString report = QString::fromStdString(path("report.html"));
    {
        testing::ModalWatcher watcher([&](QWidget* w) {
            if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
                chooser->findChild<QLineEdit*>("fileNameEdit")->setText(report);
                QMetaObject::invokeMethod(chooser, "accept");
            }
        });
        window->findChild<QAction*>("SaveReport1")->trigger();
    }
    QFile saved(report);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(saved.readAll());
    // Two plates of eight reactions make the 16, and the single target counts once per run.
    EXPECT_TRUE(
        html.contains("The amplification curves of 16 reactions (2 targets in runs) "
                      "were analysed by the window-of-linearity method"));
    EXPECT_EQ(html.count("class=\"picture curves\""), 2);
}

TEST_F(RdmlWindowTest, TheExperimentNameAndChemistryGoToThePresenter) {
    read("ReadRDMLData1", example("plate1.rdml"));
    Tmainform& form = window->form();
    int checks = 0;
    // Replaces the presenter's handler with a counter, so the test sees when the checks would be
    // started without running them.
    form.rdml_page.PrepareforRDMLOutput1Click = [&] { ++checks; };

    auto* name = window->findChild<QLineEdit*>("ExperimentEdit");
    retype(name, "Plates 1 and 2");
    EXPECT_EQ(form.rdml_page.ExperimentEdit.text, "Plates 1 and 2");
    EXPECT_EQ(checks, 0);
    // A chemistry chosen runs the output checks again.
    choose("DyeStrCB", "Hydrolysis Probe");
    EXPECT_EQ(form.rdml_page.DyeStrCB.text(), "Hydrolysis Probe");
    EXPECT_EQ(form.rdml_page.DyeStrCB.item_index(), 2);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(name->text(), "Plates 1 and 2");
}

TEST_F(RdmlWindowTest, GridToExcelCopiesTheAmpliconAndTissueTables) {
    // The copy buttons write to the active workbook, so one has to be open before they are
    // clicked.
    window->open_workbook(write_workbook("results.xlsx", {{"x"}}));
    read("ReadRDMLData1", example("plate1.rdml"));
    Workbook& book = *window->workbooks().active_workbook();
    struct Case {
        const char* button;
        const DataTable& table;
    };
    const Tmainform& form = window->form();
    const Case cases[] = {{"AmpliconsSGToExcelButton", form.model.amplicon_table},
                          {"UniqueTissueSGToExcelButton", form.model.tissue_table}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const int sheets = book.sheet_count();
        auto* button = window->findChild<QPushButton*>(c.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        ASSERT_EQ(book.sheet_count(), sheets + 1);
        // Sheets are counted from 0, so the count before the click is the index of the sheet just
        // added: with one sheet before, the new one is sheet 1.
        const Sheet& sheet = book.sheet(sheets);
        ASSERT_GT(c.table.row_count(), 1);
        // The table from A1: its header row, and the name in the first data row.
        for (int col = 0; col < c.table.col_count(); ++col) {
            // Both calls take the column first, but the sheet counts from 1 and the table from 0.
            // Table cell (0, 0) is therefore sheet cell (1, 1).
            EXPECT_EQ(sheet.value(col + 1, 1).text, c.table.cell(col, 0)) << "column " << col;
        }
        EXPECT_EQ(sheet.value(2, 2).text, c.table.cell(1, 1));
        EXPECT_FALSE(c.table.cell(1, 1).empty());
    }
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

TEST_F(RdmlWindowTest, AnArchiveWithoutTheExpectedEntryOffersItsXmlEntries) {
    const std::string plate = read_entry(example("plate1.rdml"), "rdml_data.xml");
    ASSERT_FALSE(plate.empty());
    const std::string file = path("two entries.rdml");
    // Both XML entries have the root rdml, so only the user can tell which one holds the data.
    write_archive(file, {{"notes.xml", "<rdml version=\"1.2\"><notes/></rdml>"},
                         {"readme.txt", "text"},
                         {"Plate.xml", plate}});

    // What the user does in the dialog; false when the import is expected to stop.
    struct Case {
        const char* what;
        std::function<void(ChooseXmlDialog*)> answer;
        bool imported;
    };
    const auto open = [](ChooseXmlDialog* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>("OpenButton"), Qt::LeftButton);
    };
    const Case cases[] = {
        {"picks the second entry",
         [&](ChooseXmlDialog* d) {
             auto* box = d->findChild<QComboBox*>("zipcontentCB");
             // The list holds only the XML entries, so index 1 is "Plate.xml" although
             // "readme.txt" stands between the two in the archive.
             box->setCurrentIndex(1);
             emit box->activated(1);
             open(d);
         },
         true},
        {"types its name in other letter case after an empty choice",
         [&](ChooseXmlDialog* d) {
             QLineEdit* edit = d->findChild<QComboBox*>("zipcontentCB")->lineEdit();
             retype(edit, "");
             open(d);
             // An empty choice keeps the dialog open.
             EXPECT_TRUE(d->isVisible());
             retype(edit, "PLATE.XML");
             open(d);
         },
         true},
        {"types a name that is not in the list",
         [&](ChooseXmlDialog* d) {
             // The entry exists in the archive but is not XML, so its name is refused and the
             // dialog stays open. The explicit reject() is needed to end it.
             retype(d->findChild<QComboBox*>("zipcontentCB")->lineEdit(), "readme.txt");
             open(d);
             EXPECT_TRUE(d->isVisible());
             d->reject();
         },
         false},
        {"leaves with Escape", [](ChooseXmlDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh window, because a successful import hides the read action and
        // would leave its data behind for the next case.
        window = std::make_unique<MainWindow>(pictures, settings, browser);
        window->create({});
        window->show();
        messages.clear();
        QStringList shown;
        QString preselected;
        QString caption;
        bool cursor_lifted = false;
        read("ReadRDMLData1", file, [&](QWidget* w) {
            auto* dialog = qobject_cast<ChooseXmlDialog*>(w);
            // The message box that follows a cancelled choice also arrives here and is skipped.
            if (!dialog) return;
            caption = dialog->windowTitle();
            auto* box = dialog->findChild<QComboBox*>("zipcontentCB");
            for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
            preselected = box->currentText();
            // The label texts are appended after the entries, so one comparison covers both the
            // offered names and the wording of the dialog.
            for (QLabel* label : dialog->findChildren<QLabel*>()) shown << label->text();
            cursor_lifted = QGuiApplication::overrideCursor() == nullptr;
            c.answer(dialog);
        });
        EXPECT_EQ(caption, "Choose file that contains qPCR data");
        EXPECT_EQ(shown, (QStringList{"notes.xml", "Plate.xml",
                                      "The expected 'rdml_data.xml' was not found, please "
                                      "choose the right qPCR data file",
                                      "XML-files present in archive: "}));
        EXPECT_EQ(preselected, "notes.xml");
        EXPECT_TRUE(cursor_lifted);
        EXPECT_EQ(window->findChild<QLineEdit*>("ExperimentEdit")->text(),
                  c.imported ? "Example experiment" : "");
        // The flag stays true when the user cancels, so the next file is still treated as the
        // first one. Only a finished import clears it.
        EXPECT_EQ(window->form().firstrdmlread, !c.imported);
        EXPECT_EQ(messages,
                  c.imported ? std::vector<QString>{} : std::vector<QString>{kUnzipFailed});
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(RdmlWindowTest, TheProgressWindowIsShownWhileReadingAndReleasedOnEveryPath) {
    const std::string plate = read_entry(example("plate1.rdml"), "rdml_data.xml");
    // The same plate with the Cq of one reaction no number: the reader stops there.
    std::string broken = plate;
    const size_t cq = broken.find("<cq>");
    ASSERT_NE(cq, std::string::npos);
    // The 4 is the length of "<cq>", so only the text between the tags is replaced. With the tag
    // at 100 and "</cq>" at 109, five characters from position 104 give way to "x".
    broken.replace(cq + 4, broken.find("</cq>", cq) - cq - 4, "x");
    const std::string xml = path("broken.xml");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is packed below.
    std::ofstream(xml, std::ios::binary) << broken;
    const std::string broken_file = path("broken.rdml");
    AddXMLToRDML(broken_file, xml);

    {
        // Each block has its own recorder, so titles and positions of the first read do not mix
        // with those of the second.
        ProgressRecorder recorder;
        read("ReadRDMLData1", example("plate1.rdml"));
        const int reactions = window->form().model.data_table.data_rows();
        ASSERT_GT(reactions, 0);
        EXPECT_EQ(recorder.shown_titles, std::vector<QString>{"Preparing RDML 1.2"});
        EXPECT_FALSE(recorder.modal);
        // The range of the bar equals the number of data rows, so one step stands for one
        // reaction.
        EXPECT_EQ(recorder.maximum, reactions);
        // The bar advanced as the reactions were read, up to the last one.
        ASSERT_GE(recorder.painted.size(), 2u);
        EXPECT_EQ(recorder.painted.back(), reactions);
        EXPECT_TRUE(std::is_sorted(recorder.painted.begin(), recorder.painted.end()));
        EXPECT_TRUE(recorder.window.isNull());
        EXPECT_EQ(window->findChild<RdmlProgressWindow*>(), nullptr);
    }
    {
        ProgressRecorder recorder;
        read("AddDataFromRDML1", broken_file);
        EXPECT_EQ(recorder.shown_titles, std::vector<QString>{"Preparing RDML 1.2"});
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith("Import RDML data failed")) << messages[0].toStdString();
        EXPECT_TRUE(recorder.window.isNull());
        EXPECT_EQ(window->findChild<RdmlProgressWindow*>(), nullptr);
        // The failed plate must not count as a run: the counter still stands at the one plate read
        // before.
        EXPECT_EQ(window->form().runcounter, 1);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The schema of an RDML version in the source tree, and whether a document text
// validates against it (xmllint's complaint otherwise).
std::string schema_complaint(const std::string& xml_file, const char* schema) {
    const char* root = std::getenv("VELMORA_SOURCE_DIR");
    if (!root) return "VELMORA_SOURCE_DIR is not set";
    const std::string command = std::string("xmllint --noout --schema '") + root +
                                "/tests/rdml/schema/" + schema + "' '" + xml_file +
                                "' > /dev/null 2>&1";
    // Only the exit status counts, as the output of xmllint is discarded. A missing xmllint also
    // ends in a non-zero status and is reported as a document that does not validate.
    return std::system(command.c_str()) == 0 ? "" : xml_file + " does not validate";
}

TEST_F(RdmlWindowTest, ExamplePlatesGoFromRdmlInputToWrittenFilesOfEitherVersion) {
    read_two_plates();
    choose("conditchoice", "tissueID");
    choose("conditchoice", "ampliconID");
    QTest::mouseClick(window->findChild<QPushButton*>("choose_calc_button"), Qt::LeftButton);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    // The user turns to the page "RDML Export".
    window->findChild<QTabWidget*>("PageControl_data")->setCurrentIndex(page_rdml);
    window->findChild<QTabWidget*>("RDMLPageControl")->setCurrentIndex(rdml_page_export);
    auto* create = window->findChild<QPushButton*>("CreateRDMLFileButton");
    ASSERT_TRUE(create->isVisible());
    ASSERT_TRUE(window->findChild<QAction*>("SavetoRDML111")->isVisible());

    struct Save {
        const char* version;  // the radio button clicked first
        const char* file;
        const char* schema;
    };
    // Version 1.1 has to come last, because the check after the loop looks at the tissue names
    // that this save leaves in the table.
    for (const Save& save : {Save{"RDML 1.2", "plates12.rdml", "RDML_v1_2_REC.xsd"},
                             Save{"RDML 1.1", "plates11.rdml", "RDML_v1_1_REC.xsd"}}) {
        SCOPED_TRACE(save.version);
        for (auto* radio :
             window->findChild<QGroupBox*>("RDMLversionRG")->findChildren<QRadioButton*>()) {
            if (radio->text() == save.version) QTest::mouseClick(radio, Qt::LeftButton);
        }
        const std::string file = path(save.file);
        QString offered;
        testing::ModalWatcher watcher([&](QWidget* w) {
            if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
                offered = chooser->windowTitle();
                chooser->findChild<QLineEdit*>("fileNameEdit")
                    ->setText(QString::fromStdString(file));
                QMetaObject::invokeMethod(chooser, "accept");
                return;
            }
            if (auto* box = qobject_cast<QMessageBox*>(w)) messages.push_back(box->text());
        });
        QTest::mouseClick(create, Qt::LeftButton);
        EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
        EXPECT_EQ(offered, "Save As");
        const std::string xml = read_entry(file, "rdml_data.xml");
        ASSERT_FALSE(xml.empty());
        const std::string xml_file = path("written.xml");
        std::ofstream(xml_file, std::ios::binary) << xml;
        EXPECT_EQ(schema_complaint(xml_file, save.schema), "");
        // Adding 5 to the pointer skips "RDML " and leaves the bare number, so "RDML 1.2" becomes
        // a search for version="1.2".
        EXPECT_NE(xml.find(std::string("version=\"") + (save.version + 5) + "\""),
                  std::string::npos);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // After the 1.1 save the tissue table names its tissues by their composed names.
    const std::vector<QStringList> tissues = shown_table("UniqueTissuesSG");
    ASSERT_GT(tissues.size(), 1u);
    // The ID joins the two annotation columns with an underscore: subject "s1" and treatment
    // "control" would give "s1_control".
    EXPECT_EQ(tissues[1][0], tissues[1][1] + "_" + tissues[1][2]);
}

}  // namespace
}  // namespace velmora
