/*
 * Builds the warning, help, picture, about, disclaimer and new-version windows directly, without a
 * main window, and checks their captions, buttons and flags and what clicks on them do. Tests with
 * several cases keep them in a local table and name the case through SCOPED_TRACE, so that a
 * failure inside the loop tells which row it belongs to. The help window is given a pointer to a
 * PictureWindows, which is therefore declared first and destroyed last. A window has to be shown
 * before isVisible() can tell anything; where it stays unshown, isVisibleTo() is asked instead.
 */
#include "gui/info_windows.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include "gui_test_support.h"
#include "shell/help_pages.h"

namespace velmora {
namespace {

TEST(WarningDialogTest, CaptionInCapitalsAndHelpOnlyForATopic) {
    struct Case {
        const char* title;
        int topic;
        const char* caption;
        bool help;
    };
    // The topic decides about the help button: -1 stands for no topic, while 0 is a real one, the
    // overview page. The caption is the title in capitals, with punctuation and the trailing space
    // kept.
    const Case cases[] = {
        {"illegal character found", 7, "ILLEGAL CHARACTER FOUND", true},
        {"substitution failed", 3, "SUBSTITUTION FAILED", true},
        {"overview", 0, "OVERVIEW", true},
        {"empty session(s): ", -1, "EMPTY SESSION(S): ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Twarningdialog dialog(c.title, "the message", c.topic, {});
        EXPECT_EQ(dialog.windowTitle(), c.caption);
        // The dialog is not shown here, so isVisible() would be false in each case; isVisibleTo()
        // tells whether the button would appear along with the dialog.
        EXPECT_EQ(dialog.help_button()->isVisibleTo(&dialog), c.help);
        EXPECT_TRUE(dialog.ok_button()->isDefault());
        EXPECT_EQ(dialog.ok_button()->text(), "OK");
        EXPECT_EQ(dialog.message_box()->toPlainText(), "the message");
        EXPECT_TRUE(dialog.message_box()->isReadOnly());
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    }
}

TEST(WarningDialogTest, HelpOpensTheTopicWhileTheWarningStays) {
    // Declared before the dialog, because the dialog's callback keeps a reference to it.
    std::vector<int> opened;
    Twarningdialog dialog("value", "value variable must be numeric", 7,
                          [&](int topic) { opened.push_back(topic); });
    dialog.show();
    QTest::mouseClick(dialog.help_button(), Qt::LeftButton);
    // The braces make a list holding the one value 7; parentheses would make seven zeros.
    EXPECT_EQ(opened, std::vector<int>{7});
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.ok_button(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(HelpWindowTest, TopicOpensItsPageAlsoBehindAHiddenTab) {
    struct Case {
        int topic;
        const char* title;
        bool tab_shown;
    };
    // Topics 3 and 10 lead to pages whose tab button is hidden: the page must open all the same,
    // with its button unchecked. The topic numbers are not page indexes, so the page is read back
    // through current_page().
    const Case cases[] = {
        {0, "overview", true},      {3, "max.likelihood", false}, {6, "read data from Excel", true},
        {9, "selection", true},     {10, "apply also", false},    {12, "save to Excel", true},
        {15, "save to RDML", true},
    };
    PictureWindows pictures;
    Thelppages help(&pictures);
    EXPECT_EQ(help.windowTitle(), "Velmora HELP");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        help.select_topic(c.topic);
        int page = help.current_page();
        EXPECT_EQ(help.tab_button(page)->text(), c.title);
        EXPECT_EQ(help.tab_button(page)->isVisibleTo(&help), c.tab_shown);
        EXPECT_EQ(help.tab_button(page)->isChecked(), c.tab_shown);
    }
    // A hidden tab's page leaves no other tab marked.
    help.select_topic(3);
    // Goes over the buttons of the whole page list, so a mark left behind by the topics selected
    // earlier would be found too.
    for (size_t i = 0; i < help_pages().size(); ++i) {
        EXPECT_FALSE(help.tab_button(static_cast<int>(i))->isChecked());
    }
    // A tab click shows its page, also the page without a topic.
    QTest::mouseClick(help.tab_button(7), Qt::LeftButton);
    EXPECT_EQ(help.current_page(), 7);
}

TEST(HelpWindowTest, MethodPagesShowTheirSubPages) {
    PictureWindows pictures;
    Thelppages help(&pictures);
    QTabWidget* ratio = help.sub_pages(2);
    ASSERT_NE(ratio, nullptr);
    ASSERT_EQ(ratio->count(), 3);
    EXPECT_EQ(ratio->tabText(0), "principle");
    EXPECT_EQ(ratio->tabText(2), "when the ratio method fails");
    ASSERT_NE(help.sub_pages(3), nullptr);
    EXPECT_EQ(help.sub_pages(3)->tabText(1), "results page");
    // A page without sub-pages gives null, so a caller has to test the result before using it.
    EXPECT_EQ(help.sub_pages(0), nullptr);
}

TEST(HelpWindowTest, FormulaPicturesCarryHintsAndOpenThePictureWindows) {
    PictureWindows pictures;
    Thelppages help(&pictures);
    help.resize(1150, 630);
    help.show();
    help.select_topic(2);
    const auto labels = help.sub_pages(2)->widget(0)->findChildren<FormulaLabel*>();
    std::vector<FormulaLabel*> clickable;
    for (FormulaLabel* label : labels) {
        EXPECT_FALSE(label->toolTip().isEmpty());
        // The tooltip tells the two kinds of formula label apart: those with this text open a
        // picture window when clicked, the others carry some other hint.
        if (label->toolTip() == kClickForExplanation) clickable.push_back(label);
    }
    // An assertion, since the clicks below index this list up to 3 and rely on the order in which
    // findChildren returned the labels.
    ASSERT_EQ(clickable.size(), 4u);
    EXPECT_FALSE(pictures.Tgeom_def.isVisible());
    EXPECT_FALSE(pictures.Tgeom_column.isVisible());

    // The first two open the definition of the geometric mean, the others the column.
    QTest::mouseClick(clickable[0], Qt::LeftButton);
    EXPECT_TRUE(pictures.Tgeom_def.isVisible());
    EXPECT_FALSE(pictures.Tgeom_column.isVisible());
    QTest::mouseClick(clickable[3], Qt::LeftButton);
    EXPECT_TRUE(pictures.Tgeom_column.isVisible());
    EXPECT_FALSE(help.isHidden());
}

TEST(PictureWindowTest, TimersRunFromCreationAndHideAtEachTick) {
    PictureWindows pictures;
    struct Case {
        GeomWindow* window;
        int interval;
    };
    // The cases point at windows inside `pictures`, which outlives the loop.
    for (const Case& c : {Case{&pictures.Tgeom_def, 10000}, Case{&pictures.Tgeom_column, 25000}}) {
        SCOPED_TRACE(c.interval);
        EXPECT_TRUE(c.window->timer().isActive());
        EXPECT_EQ(c.window->timer().interval(), c.interval);
        EXPECT_TRUE(c.window->windowFlags() & Qt::FramelessWindowHint);
        // The window has to be on screen first, or the hiding by the tick could not be seen.
        c.window->show_at(QPoint(100, 100));
        ASSERT_TRUE(c.window->isVisible());
        // A tick hides the window; the timer goes on.
        QMetaObject::invokeMethod(const_cast<QTimer*>(&c.window->timer()), "timeout");
        // Invoking the signal by name runs its handlers at once in this thread, so the test need
        // not wait the 10 or 25 seconds of the interval.
        EXPECT_FALSE(c.window->isVisible());
        EXPECT_TRUE(c.window->timer().isActive());
    }
}

TEST(AboutBoxTest, ShowsTheVersionLineItIsGiven) {
    TAboutBox about("2021.3");
    EXPECT_EQ(about.windowTitle(), "About");
    // One version, as the manual pages give it: no release date of an older version.
    EXPECT_EQ(about.version_label()->text(), "Version 2021.3");
    auto* ok = about.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
}

TEST(DisclaimerTest, StaysOnTopAndIAgreeCloses) {
    Tdisclaimwindow disclaimer;
    EXPECT_EQ(disclaimer.windowTitle(), "Disclaimer");
    EXPECT_TRUE(disclaimer.windowFlags() & Qt::WindowStaysOnTopHint);
    disclaimer.show();
    QPushButton* agree = nullptr;
    // The button is found by its text; `agree` stays null when no button carries it, and the
    // assertion below then ends the test before the click.
    for (QPushButton* b : disclaimer.findChildren<QPushButton*>()) {
        if (b->text() == "I agree") agree = b;
    }
    ASSERT_NE(agree, nullptr);
    QTest::mouseClick(agree, Qt::LeftButton);
    EXPECT_FALSE(disclaimer.isVisible());
}

TEST(NewVersionWindowTest, VisitOpensThePageOnlyWhenOneIsConfigured) {
    struct Case {
        const char* address;
        bool enabled;
    };
    // With an address the visit button is shown, opens that page and closes the dialog. With an
    // empty address it is hidden and the dialog stays.
    for (const Case& c : {Case{"https://example.org/velmora", true}, Case{"", false}}) {
        SCOPED_TRACE(c.address);
        TNewVersionWarning state("2019.1", c.address);
        testing::RecordingBrowser browser;
        NewVersionWarningDialog dialog(state, browser);
        EXPECT_EQ(dialog.windowTitle(), "Updated version was detected");
        EXPECT_EQ(dialog.findChild<QLabel*>("newversionlab")->text(), "2019.1");
        EXPECT_EQ(dialog.findChild<QLabel*>("versionlab")->text(), "2020.0");
        EXPECT_EQ(dialog.findChild<QLabel*>("datelab"), nullptr);
        EXPECT_EQ(dialog.visit_button()->text(), "Visit the Velmora page");
        EXPECT_TRUE(dialog.ok_button()->isDefault());
        dialog.show();
        EXPECT_EQ(dialog.visit_button()->isVisible(), c.enabled);
        // click() does not need a visible button, so the second case also checks that a hidden
        // button opens nothing.
        dialog.visit_button()->click();
        if (c.enabled) {
            EXPECT_EQ(browser.opened, std::vector<std::string>{c.address});
            EXPECT_FALSE(dialog.isVisible());
        } else {
            EXPECT_TRUE(browser.opened.empty());
            EXPECT_TRUE(dialog.isVisible());
        }
    }
}

// The free area of the primary screen.
QRect screen_area() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST(HelpWindowTest, FitsTheScreenWithOkVisible) {
    PictureWindows pictures;
    Thelppages help(&pictures);
    help.show();
    // Lets pending layout and window events be handled before the geometry is measured.
    QApplication::processEvents();
    const QRect area = screen_area();
    // frameGeometry() includes the title bar and borders, so the whole window has to fit. The
    // sizes are printed on failure because they depend on the machine's screen and fonts.
    EXPECT_TRUE(area.contains(help.frameGeometry()))
        << help.frameGeometry().width() << "x" << help.frameGeometry().height() << " min "
        << help.minimumSizeHint().width() << "x" << help.minimumSizeHint().height() << " area "
        << area.width() << "x" << area.height();
    auto* ok = help.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isVisible());
    // isVisible() is also true for a button that lies outside the window's edge, so its rectangle
    // is moved into the window's coordinates and compared with the window's own.
    EXPECT_TRUE(help.rect().contains(QRect(ok->mapTo(&help, QPoint(0, 0)), ok->size())));
}

TEST(NewVersionWindowTest, IsCentredOnTheScreen) {
    TNewVersionWarning state("2019.1", "");
    testing::RecordingBrowser browser;
    NewVersionWarningDialog dialog(state, browser);
    dialog.show();
    QApplication::processEvents();
    // The centres are compared with some room for the window manager's placement. On a 1920x1080
    // area the centre is (959, 539); a dialog centred at (965, 560) is off by (6, 21) and passes.
    const QPoint offset = dialog.frameGeometry().center() - screen_area().center();
    EXPECT_LE(std::abs(offset.x()), 20);
    EXPECT_LE(std::abs(offset.y()), 30);
}

}  // namespace
}  // namespace velmora
