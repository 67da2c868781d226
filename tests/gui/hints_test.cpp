/*
 * Checks how soon a hint appears and that it is shown, without waiting for a real hover: the style
 * is asked for its delay directly, and the event filter is handed events built by the test.
 */
#include "gui/hints.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolTip>

namespace velmora {
namespace {

TEST(HintTimingTest, HintsWakeAfter100MsAndShowTheWidgetsText) {
    HintStyle style;
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, nullptr, nullptr), 100);
    // Other hints keep the base style's answer.
    QProxyStyle plain;
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay, nullptr, nullptr, nullptr),
              plain.styleHint(QStyle::SH_ToolTip_FallAsleepDelay, nullptr, nullptr, nullptr));

    HintDuration duration;
    QLabel hinted("formula");
    hinted.setToolTip("the session factor");
    QLabel plain_label("text");
    hinted.show();
    plain_label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hinted));
    // A help event carries the position twice, in widget and in global coordinates; mapToGlobal
    // needs the window's real place, hence the wait for exposure above.
    QHelpEvent on_hinted(QEvent::ToolTip, QPoint(2, 2), hinted.mapToGlobal(QPoint(2, 2)));
    EXPECT_TRUE(duration.eventFilter(&hinted, &on_hinted));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "the session factor");
    // The tip is shared by the whole application.
    QToolTip::hideText();

    // A widget without a hint and other events pass on.
    QHelpEvent on_plain(QEvent::ToolTip, QPoint(2, 2), plain_label.mapToGlobal(QPoint(2, 2)));
    EXPECT_FALSE(duration.eventFilter(&plain_label, &on_plain));
    QEvent other(QEvent::Enter);
    EXPECT_FALSE(duration.eventFilter(&hinted, &other));
}

}  // namespace
}  // namespace velmora
