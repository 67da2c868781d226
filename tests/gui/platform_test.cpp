#include "gui/platform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "gui_test_support.h"
#include "shell/new_version.h"

namespace velmora {
namespace {

TEST(FileFilterTest, PairsBecomeQtFilters) {
    struct Case {
        const char* filter;
        const char* expected;
    };
    // The input alternates descriptions and patterns. A description that already names its
    // patterns is kept as it is, while "Text" gets them appended with spaces for semicolons; ";;"
    // joins the filters.
    const Case cases[] = {
        {"RDML files (*.rdml)|*.rdml", "RDML files (*.rdml)"},
        {"RDML (*.rdml)|*.rdml|All files (*.*)|*.*", "RDML (*.rdml);;All files (*.*)"},
        {"Text|*.txt;*.csv", "Text (*.txt *.csv)"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(qt_file_filter(c.filter), c.expected);
    }
}

// The icon comes from the share folder beside the program's folder, as installed.
TEST(WindowIconTest, TheInstalledIconIsTheWindowsIcon) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("share/icons/hicolor/scalable/apps"));
    ASSERT_TRUE(QFile::copy(VELMORA_ICON_PATH,
                            dir.filePath("share/icons/hicolor/scalable/apps/velmora.svg")));
    const QIcon icon = installed_window_icon(dir.filePath("bin"));
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(64, 64).toImage();
    ASSERT_FALSE(image.isNull());
    // The drawing, not a blank: the picture has pixels of more than one colour.
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y) {
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = image.pixel(x, y) != image.pixel(0, 0);
    }
    EXPECT_TRUE(drawn);
}

TEST(QtSettingsStoreTest, RecordSurvivesTheProgram) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("velmora.ini");
    int shown = 0;
    {
        // The inner scope destroys this store before the next one opens the same file, as if the
        // program had ended and started again.
        QtSettingsStore settings(file);
        EXPECT_TRUE(settings.available());
        EXPECT_EQ(settings.value(kVersionKey), "");
        CheckVersion(settings, [&](const TNewVersionWarning&) { ++shown; });
    }
    QtSettingsStore again(file);
    EXPECT_EQ(again.value(kVersionKey), "2020.0");
    CheckVersion(again, [&](const TNewVersionWarning&) { ++shown; });
    // The first check warned and left its record; the second found "2020.0" and kept quiet.
    EXPECT_EQ(shown, 1);
}

TEST(QtSettingsStoreTest, ARecordThatCannotBeWrittenShowsNoWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The record's folder would have to be where a plain file is.
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QtSettingsStore settings(dir.filePath("plain/velmora.ini"));
    EXPECT_FALSE(settings.set_value(kVersionKey, "2020.0"));
    int shown = 0;
    // Two starts, because a warning that cannot be recorded would otherwise come back at every
    // one.
    for (int start = 0; start < 2; ++start) {
        CheckVersion(settings, [&](const TNewVersionWarning&) { ++shown; });
    }
    EXPECT_EQ(shown, 0);
}

TEST(QtUserInterfaceTest, BusyCursorNestsAndIsAlwaysReset) {
    QtUserInterface ui(nullptr);
    {
        BusyCursor outer(ui);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        { BusyCursor inner(ui); }
        // The outer operation still runs: the cursor stays busy.
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    ui.set_busy(true);
    ui.set_busy(true);
    // One reset undoes both levels, whereas a BusyCursor gives back just its own.
    ui.reset_busy();
    EXPECT_FALSE(ui.busy());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A reset too many does no harm.
    ui.set_busy(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A question preselects the answer it is given: Enter chooses it.
TEST(QtUserInterfaceTest, QuestionsPreselectTheirDefaultAnswer) {
    QtUserInterface ui(nullptr);
    for (const DefaultAnswer answer : {DefaultAnswer::yes, DefaultAnswer::no}) {
        testing::ModalWatcher watcher([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->defaultButton(), nullptr);
            QTest::keyClick(box->defaultButton(), Qt::Key_Return);
        });
        EXPECT_EQ(ui.ask_yes_no("Warning", "question", answer), answer == DefaultAnswer::yes);
        EXPECT_EQ(watcher.titles.size(), 1u);
    }
}

// A file dialog starts in the folder its kind last used, unless the caller suggests a
// file in a folder of its own; a choice keeps its folder for the kind.
TEST(QtUserInterfaceTest, FileDialogsStartWhereTheirKindLastWas) {
    QTemporaryDir folder;
    const std::string rdml = "RDML files (*.rdml)|*.rdml";
    const std::string books = "Workbooks|*.xlsx;*.ods;*.csv";
    MemorySettings settings;
    LastFolders folders(settings);
    QtUserInterface ui(nullptr);
    EXPECT_EQ(ui.start_path(rdml, "out.rdml"), "out.rdml");
    ui.set_folders(&folders);
    EXPECT_EQ(ui.start_path(rdml), "");
    ui.remember_folder(rdml, (folder.path() + "/plate1.rdml").toStdString());
    EXPECT_EQ(ui.start_path(rdml), folder.path());
    EXPECT_EQ(ui.start_path(rdml, "out.rdml"), folder.path() + "/out.rdml");
    EXPECT_EQ(ui.start_path(rdml, "/data/run2/.rdml"), "/data/run2/.rdml");
    EXPECT_EQ(ui.start_path(books, "plates.xlsx"), "plates.xlsx");
}

TEST(QtUserInterfaceTest, DialogsLiftTheBusyCursorWhileTheyWait) {
    PictureWindows pictures;
    QtUserInterface ui(&pictures);
    BusyCursor busy(ui);
    std::vector<bool> cursor_during;
    // The callback runs while a dialog is open, so each entry tells whether the busy cursor was
    // still set at that moment.
    testing::ModalWatcher watcher(
        [&](QWidget*) { cursor_during.push_back(QGuiApplication::overrideCursor() != nullptr); });
    ui.showwarning("empty session(s): ", "text", -1);
    ui.message_box(MessageKind::warning, "VALUE ZERO IGNORED", "Please check your data");
    EXPECT_FALSE(ui.ask_yes_no("Warning", "question"));  // closing the box answers No
    EXPECT_EQ(cursor_during, (std::vector<bool>{false, false, false}));
    // showwarning() puts its title in capitals; the other two titles arrive unchanged.
    EXPECT_EQ(watcher.titles,
              (std::vector<QString>{"EMPTY SESSION(S): ", "VALUE ZERO IGNORED", "Warning"}));
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
}

// A step runs off the window's thread; one that lasts shows its caption with Cancel while
// the window's event loop goes on; Cancel stops it at its next processmessages.
TEST(QtUserInterfaceTest, StepsRunOffTheWindowThreadAndCancelStopsThem) {
    QWidget window;
    window.show();
    QtUserInterface ui(nullptr, &window);
    const std::thread::id window_thread = std::this_thread::get_id();

    // A short step: another thread, no progress window, nested steps run where they are.
    std::thread::id worked_on;
    std::thread::id nested_on;
    EXPECT_TRUE(ui.run_step("short", [&] {
        worked_on = std::this_thread::get_id();
        ui.run_step("nested", [&] { nested_on = std::this_thread::get_id(); });
    }));
    EXPECT_NE(worked_on, window_thread);
    EXPECT_EQ(nested_on, worked_on);
    EXPECT_TRUE(ui.running_step().empty());

    // A step that waits for Cancel: the progress window shows its caption and the event
    // loop keeps turning (the timer ticks) until Cancel ends the step.
    QString caption;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        auto* progress = window.findChild<QProgressDialog*>("stepProgress");
        if (!progress || !progress->isVisible()) return;
        caption = progress->labelText();
        if (auto* cancel = progress->findChild<QPushButton*>()) cancel->click();
    });
    canceller.start(50);
    const auto started = std::chrono::steady_clock::now();
    bool gave_up = false;
    EXPECT_FALSE(ui.run_step("Reading the block…", [&] {
        // Bounded, so that a Cancel that never arrives fails the test instead of hanging.
        while (std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
            ui.processmessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        gave_up = true;
    }));
    EXPECT_FALSE(gave_up);
    EXPECT_EQ(caption, "Reading the block…");
    EXPECT_GT(ticks, 20);
    EXPECT_TRUE(ui.running_step().empty());

    // A write shows no Cancel, and Escape does not stop it.
    bool cancel_offered = true;
    bool finished = false;
    QTimer escaper;
    QObject::connect(&escaper, &QTimer::timeout, [&] {
        auto* progress = window.findChild<QProgressDialog*>("stepProgress");
        if (!progress || !progress->isVisible()) return;
        cancel_offered = progress->findChild<QPushButton*>() != nullptr &&
                         progress->findChild<QPushButton*>()->isVisible();
        QTest::keyClick(progress, Qt::Key_Escape);
    });
    canceller.stop();
    escaper.start(50);
    ui.run_write("Saving plates.xlsx…", [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
        while (std::chrono::steady_clock::now() < until) {
            ui.processmessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        finished = true;
    });
    escaper.stop();
    EXPECT_FALSE(cancel_offered);
    EXPECT_TRUE(finished);

    // An error of the work reaches the caller; the next step is not cancelled.
    EXPECT_THROW(ui.run_step("failing", [] { throw std::runtime_error("no such file"); }),
                 std::runtime_error);
    EXPECT_TRUE(ui.run_step("again", [] {}));
}

}  // namespace
}  // namespace velmora
