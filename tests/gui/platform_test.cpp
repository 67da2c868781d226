#include "platform.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "new_version.h"

namespace velmora {
namespace {

TEST(FileFilterTest, PairsBecomeQtFilters) {
    struct Case {
        const char* filter;
        const char* expected;
    };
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

TEST(QtSettingsStoreTest, RecordSurvivesTheProgram) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("velmora.ini");
    int shown = 0;
    {
        QtSettingsStore settings(file);
        EXPECT_TRUE(settings.available());
        EXPECT_EQ(settings.value(kVersionKey), "");
        CheckVersion(settings, [&](const TNewVersionWarning&) { ++shown; });
    }
    QtSettingsStore again(file);
    EXPECT_EQ(again.value(kVersionKey), "2020.0");
    CheckVersion(again, [&](const TNewVersionWarning&) { ++shown; });
    EXPECT_EQ(shown, 1);
}

TEST(QtUserInterfaceTest, BusyCursorIsShownAndReset) {
    QtUserInterface ui(nullptr);
    {
        BusyCursor busy(ui);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Switching it on twice needs one reset only.
        ui.set_busy(true);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(ui.busy());
}

}  // namespace
}  // namespace velmora
