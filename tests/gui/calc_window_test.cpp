// The window driving a running LibreOffice Calc: a block read from a document open in the
// office, calculated, and the corrected data written into a new sheet of that document.
// The office is the one named by VELMORA_TEST_OFFICE_PIPE (tests/calclink/with_office.sh).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "calclink/calc_backend.h"
#include "gui/excel_dialog_views.h"
#include "gui/main_window.h"
#include "gui_test_support.h"
#include "office_fixture.h"
#include "shell/new_version.h"
#include "support/office_plates.h"

namespace velmora {
namespace {

using testing::in;

const char* office_pipe() {
    const char* pipe = std::getenv("VELMORA_TEST_OFFICE_PIPE");
    return pipe != nullptr && *pipe != '\0' ? pipe : nullptr;
}

class CalcWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (office_pipe() == nullptr) {
            const char* text =
                "No test office: VELMORA_TEST_OFFICE_PIPE is not set; run the "
                "tests through tests/calclink/with_office.sh.";
            const char* required = std::getenv("VELMORA_REQUIRE_OFFICE");
            if (required != nullptr && *required != '\0') FAIL() << text;
            GTEST_SKIP() << text;
        }
        settings.values[kVersionKey] = kProgramVersion;
        settings.values["office"] = office_pipe();
        window = std::make_unique<MainWindow>(pictures, settings, browser);
        window->create({});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // A document in the office whose first sheet holds a title in A1 and the block B3:D7:
    // two plates that measure samples A and B, the second plate at twice the first.
    std::string open_plates() {
        Block title(1, 1);
        title.at(1, 1) = SheetValue::of_text("run of the plates");
        office.add_workbook();
        office.set_values(CellRange{1, 1, 1, 1}, title);
        office.set_values(CellRange{2, 4, 3, 7}, testing::plates_block());
        const std::string name = office.active_workbook_name();
        office.release();
        return name;
    }

    // Chooses a drop-down entry as the user does.
    void choose(const char* combo, const QString& text) {
        testing::choose(window.get(), combo, text);
    }

    CalcBackend office{OfficeAddress::parse(office_pipe() ? office_pipe() : "velmora")};
    MemorySettings settings;
    PictureWindows pictures;
    testing::RecordingBrowser browser;
    std::unique_ptr<MainWindow> window;
};

TEST_F(CalcWindowTest, ReadsCalculatesAndWritesTheCorrectedDataIntoTheSameDocument) {
    const std::string book = open_plates();

    // The menu's choice is kept and shown.
    window->findChild<QAction*>("SpreadsheetCalc1")->trigger();
    EXPECT_EQ(settings.values["spreadsheet"], "calc");
    EXPECT_EQ(
        window->findChild<QLabel*>("spreadsheetStatus")->text().toStdString(),
        "Spreadsheet: running LibreOffice Calc on pipe \"" + std::string(office_pipe()) + "\"");

    bool read_seen = false;
    {
        testing::ModalWatcher watcher([&](QWidget* w) {
            auto* dialog = qobject_cast<ReadExcelDialog*>(w);
            if (!dialog) return;
            read_seen = true;
            EXPECT_EQ(in<QComboBox>(dialog, "booksbox")->currentText().toStdString(), book);
            EXPECT_EQ(in<QComboBox>(dialog, "sheetbox")->currentText(), "Sheet1");
            // The preview shows the sheet as the office holds it.
            const QAbstractItemModel* preview = in<QTableView>(dialog, "preview")->model();
            EXPECT_EQ(preview->index(0, 0).data().toString(), "run of the plates");
            EXPECT_EQ(preview->index(2, 1).data().toString(), "plate");
            EXPECT_EQ(preview->index(6, 3).data().toString(), "4");
            const std::pair<const char*, const char*> typed[] = {
                {"startcolin", "b"}, {"stopcolin", "d"}, {"startrowin", "3"}, {"stoprowin", "7"}};
            // The boxes start with the sheet's used range; the block is typed over it.
            for (const auto& [box, text] : typed) {
                auto* edit = in<QLineEdit>(dialog, box);
                edit->clear();
                QTest::keyClicks(edit, text);
            }
            QTest::mouseClick(in<QPushButton>(dialog, "OKButton"), Qt::LeftButton);
        });
        window->findChild<QAction*>("ReaddatafromExcel1")->trigger();
    }
    ASSERT_TRUE(read_seen);
    const DataTable& table = window->form().model.data_table;
    ASSERT_EQ(table.row_count(), 5);
    EXPECT_EQ(table.cell(4, 4), "4");
    EXPECT_FALSE(office.attached());

    {
        testing::ModalWatcher watcher;
        choose("sessionchoice", "plate");
        choose("conditchoice", "sample");
        choose("valuechoice", "N0");
        QTest::mouseClick(window->findChild<QPushButton*>("choose_calc_button"), Qt::LeftButton);
        EXPECT_TRUE(watcher.titles.empty());
    }
    ASSERT_EQ(table.col_count(), 6);

    bool save_seen = false;
    {
        testing::ModalWatcher watcher([&](QWidget* w) {
            auto* dialog = qobject_cast<SaveExcelDialog*>(w);
            if (!dialog) return;
            save_seen = true;
            EXPECT_EQ(in<QComboBox>(dialog, "booksbox")->currentText().toStdString(), book);
            // Writing into the data sheet would show it; the block goes into a new sheet.
            auto* newsheet = in<QCheckBox>(dialog, "newsheetcheck");
            QTest::mouseClick(newsheet, Qt::LeftButton, {}, QPoint(4, newsheet->height() / 2));
            auto* preview = in<QTableView>(dialog, "preview");
            EXPECT_TRUE(preview->isVisible());
            EXPECT_EQ(preview->model()->index(3, 1).data().toString(), "1");
            QTest::mouseClick(newsheet, Qt::LeftButton, {}, QPoint(4, newsheet->height() / 2));
            EXPECT_FALSE(preview->isVisible());
            QTest::mouseClick(in<QPushButton>(dialog, "OKButton"), Qt::LeftButton);
        });
        window->findChild<QAction*>("SavetoExcel1")->trigger();
    }
    ASSERT_TRUE(save_seen);

    // Read back through the office: a new sheet of the same document holds the block.
    office.activate_workbook(book);
    EXPECT_EQ(office.sheet_names(), (std::vector<std::string>{"Sheet1", "Sheet2"}));
    EXPECT_EQ(office.active_sheet_name(), "Sheet2");
    const Block written = office.values(CellRange{1, 12, 1, 30});
    office.release();
    testing::expect_corrected_plates(written);
}

// "Open in LibreOffice Calc…" loads the chosen file into the office, where it becomes the
// active document, and the window's link drives the office from then on.
TEST_F(CalcWindowTest, OpenInCalcLoadsTheChosenFileAndSwitchesTheLinkToTheOffice) {
    QTemporaryDir dir;
    const QString name = QString("plates-%1.csv").arg(getpid());
    const QString path = dir.filePath(name);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plate,sample,N0\n1,A,1\n2,A,2\n");
    }
    std::vector<QString> messages;
    testing::ModalWatcher watcher([&](QWidget* w) {
        if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
            chooser->findChild<QLineEdit*>("fileNameEdit")->setText(path);
            QMetaObject::invokeMethod(chooser, "accept");
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            messages.push_back(box->text());
            box->accept();
        }
    });
    QAction* item = window->findChild<QAction*>("OpenInCalc1");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString::fromUtf8("Open in LibreOffice Calc\u2026"));
    item->trigger();
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_EQ(office.active_workbook_name(), name.toStdString());
    EXPECT_EQ(office.values(CellRange{1, 3, 2, 2}).at(1, 3), SheetValue::of_number(1));
    office.release();
    EXPECT_FALSE(office.attached());
    EXPECT_EQ(settings.values["spreadsheet"], "calc");
    EXPECT_TRUE(window->findChild<QAction*>("SpreadsheetCalc1")->isChecked());
}

TEST(CalcWindowOnOwnOffice, AFrozenOfficeAsksWhetherToWaitOnAndNoEndsTheAction) {
    VELMORA_NEED_OFFICE(::velmora::testing::test_office());
    ::velmora::testing::OwnOffice office;
    {
        CalcBackend link(office.address());
        link.add_workbook();
        Block block(3, 2);
        block.at(1, 1) = SheetValue::of_text("plate");
        block.at(1, 2) = SheetValue::of_text("N0");
        for (int r = 2; r <= 3; ++r) {
            block.at(r, 1) = SheetValue::of_number(1);
            block.at(r, 2) = SheetValue::of_number(r);
        }
        link.set_values(CellRange{1, 2, 1, 3}, block);
        link.release();
    }
    MemorySettings settings;
    settings.values[kVersionKey] = kProgramVersion;
    settings.values["office"] = office.address().text();
    PictureWindows pictures;
    testing::RecordingBrowser browser;
    MainWindow window(pictures, settings, browser);
    window.create({});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.findChild<QAction*>("SpreadsheetCalc1")->trigger();

    // Frozen before the read: wait on at the first question, give up at the second.
    office.signal(SIGSTOP);
    std::vector<QString> texts;
    {
        testing::ModalWatcher watcher([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return;
            texts.push_back(box->text());
            if (texts.size() == 1) box->button(QMessageBox::Yes)->click();
            if (texts.size() == 2) box->button(QMessageBox::No)->click();
        });
        window.findChild<QAction*>("ReaddatafromExcel1")->trigger();
    }
    office.signal(SIGCONT);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(texts[0].startsWith("LibreOffice Calc has not answered for 5 seconds."))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith("LibreOffice Calc has not answered for 10 seconds."))
        << texts[1].toStdString();
    EXPECT_EQ(texts[2].toStdString(),
              "LibreOffice Calc did not answer; the action was given up and the link released.");
    EXPECT_EQ(window.form().model.data_table.data_rows(), 0);

    // The office, awake again, is read on the next try.
    {
        testing::ModalWatcher watcher([&](QWidget* w) {
            auto* dialog = qobject_cast<ReadExcelDialog*>(w);
            if (dialog)
                QTest::mouseClick(dialog->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        });
        window.findChild<QAction*>("ReaddatafromExcel1")->trigger();
    }
    EXPECT_EQ(window.form().model.data_table.data_rows(), 2);
}

}  // namespace
}  // namespace velmora
