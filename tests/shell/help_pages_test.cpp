/*
 * Pins down the table of help pages and the short texts of the shell. The first test fixes the
 * order, titles, topics and tab visibility of the pages, and later tests rely on that order when
 * they take pages by position. A topic is a second key beside the position, and
 * help_page_for_topic turns one into the other. The remaining tests look into sub-pages and
 * formula hints, then at the about, warning and disclaimer texts.
 */
#include "shell/help_pages.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/info_texts.h"

namespace velmora {
namespace {

TEST(HelpPagesTest, PagesStandInTabOrderWithTheirTopics) {
    struct Expected {
        const char* title;
        int topic;
        bool visible;
    };
    // Position and topic agree up to 6. The RDML page stands at position 7 with topic 16, so from
    // there on topic 7 is at position 8 and topic 15 at position 16. Code that used a topic as an
    // index would open the wrong page.
    const std::vector<Expected> expected = {
        {"overview", 0, true},
        {"reference", 1, true},
        {"ratio method to estimate factors", 2, true},
        {"max.likelihood", 3, false},
        {"practice", 4, true},
        {"limitations", 5, true},
        {"read data from Excel", 6, true},
        {"read data from RDML", HelpTopic::read_rdml, true},
        {"choose session and condition", 7, true},
        {"combining conditions", 8, true},
        {"selection", 9, true},
        {"apply also", 10, false},
        {"factors and history", 11, true},
        {"save to Excel", 12, true},
        {"open text file", 13, false},
        {"save to text file", 14, false},
        {"save to RDML", 15, true},
        {"case export", HelpTopic::case_export, true},
        {"Pictures and intervals", HelpTopic::pictures, true},
        {"the HTML report", HelpTopic::report, true},
        {"LibreOffice Calc", HelpTopic::calc_link, true},
        {"curve analysis", HelpTopic::curve_analysis, true},
        {"saving an analysis", HelpTopic::saved_analysis, true},
    };
    const auto& pages = help_pages();
    // Stops the test on a different page count, because the loop indexes expected by the position
    // in pages.
    ASSERT_EQ(pages.size(), expected.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(pages[i].title, expected[i].title);
        EXPECT_EQ(pages[i].topic, expected[i].topic);
        EXPECT_EQ(pages[i].tab_visible, expected[i].visible);
        EXPECT_FALSE(pages[i].blocks.empty() && pages[i].sub_pages.empty());
    }
}

TEST(HelpPagesTest, TopicSelectsPage) {
    struct Case {
        int topic;
        const char* title;
    };
    // The topics -1 and 99 belong to no page and have to fall back to the overview, while 16 opens
    // the page at position 7.
    const Case cases[] = {
        {0, "overview"},
        {3, "max.likelihood"},
        {6, "read data from Excel"},
        {7, "choose session and condition"},
        {9, "selection"},
        {12, "save to Excel"},
        {15, "save to RDML"},
        {-1, "overview"},
        {16, "read data from RDML"},
        {99, "overview"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        int index = help_page_for_topic(c.topic);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, static_cast<int>(help_pages().size()));
        EXPECT_EQ(help_pages()[index].title, c.title);
    }
    // Every page with a topic is the one its topic opens.
    for (size_t i = 0; i < help_pages().size(); ++i) {
        // Two pages with the same topic would fail here, since the lookup gives one index per
        // topic. A page with a negative topic is passed over.
        int topic = help_pages()[i].topic;
        if (topic >= 0) {
            EXPECT_EQ(help_page_for_topic(topic), static_cast<int>(i));
        }
    }
}

TEST(HelpPagesTest, NamedTopicsOpenThePageOfTheirName) {
    struct Case {
        int topic;
        const char* title;
    };
    // A constant with another page's number would still open a valid page, so the titles are
    // compared and not just the range of the index.
    const Case cases[] = {
        {HelpTopic::overview, "overview"},
        {HelpTopic::reference, "reference"},
        {HelpTopic::ratio_method, "ratio method to estimate factors"},
        {HelpTopic::max_likelihood, "max.likelihood"},
        {HelpTopic::practice, "practice"},
        {HelpTopic::limitations, "limitations"},
        {HelpTopic::read_excel, "read data from Excel"},
        {HelpTopic::choose_session, "choose session and condition"},
        {HelpTopic::combining_conditions, "combining conditions"},
        {HelpTopic::selection, "selection"},
        {HelpTopic::apply_also, "apply also"},
        {HelpTopic::factors_history, "factors and history"},
        {HelpTopic::save_excel, "save to Excel"},
        {HelpTopic::open_text, "open text file"},
        {HelpTopic::save_text, "save to text file"},
        {HelpTopic::save_rdml, "save to RDML"},
        {HelpTopic::read_rdml, "read data from RDML"},
        {HelpTopic::case_export, "case export"},
        {HelpTopic::pictures, "Pictures and intervals"},
        {HelpTopic::report, "the HTML report"},
        {HelpTopic::calc_link, "LibreOffice Calc"},
        {HelpTopic::curve_analysis, "curve analysis"},
        {HelpTopic::saved_analysis, "saving an analysis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(help_pages()[help_page_for_topic(c.topic)].title, c.title);
    }
}

std::vector<std::string> sub_titles(const HelpPage& page) {
    std::vector<std::string> titles;
    for (const auto& sub : page.sub_pages) titles.push_back(sub.title);
    return titles;
}

TEST(HelpPagesTest, MethodPagesHaveTheirSubPages) {
    // Positions 2 and 3 are the ratio method and maximum likelihood pages, as the order test fixes
    // them; a page put in before them shifts both.
    EXPECT_EQ(
        sub_titles(help_pages()[2]),
        (std::vector<std::string>{"principle", "substitution", "when the ratio method fails"}));
    EXPECT_EQ(
        sub_titles(help_pages()[3]),
        (std::vector<std::string>{"principle", "results page", "when maximum likelihood fails"}));
}

TEST(HelpPagesTest, PrincipleFormulasCarryHintsAndFourOpenPictureWindows) {
    const HelpSubPage& principle = help_pages()[2].sub_pages[0];
    int hinted = 0;
    int geom_def = 0;
    int geom_column = 0;
    for (const auto& block : principle.blocks) {
        for (const auto& f : block.formulas) {
            EXPECT_FALSE(f.html.empty());
            EXPECT_FALSE(f.hint.empty());
            // A formula that opens no picture window must explain itself in its hint, and one that
            // opens a window must carry the shared click text. Any window other than geom_def
            // counts as geom_column, so the totals 11 + 2 + 2 account for all 15 formulas of the
            // sub-page.
            if (f.opens == PictureWindow::none) {
                EXPECT_NE(f.hint, kClickForExplanation);
                ++hinted;
            } else {
                EXPECT_EQ(f.hint, kClickForExplanation);
                (f.opens == PictureWindow::geom_def ? geom_def : geom_column) += 1;
            }
        }
    }
    EXPECT_EQ(hinted, 11);  // one hint per term of the model, the ratio and the matrix
    EXPECT_EQ(geom_def, 2);
    EXPECT_EQ(geom_column, 2);
}

TEST(InfoTextsTest, AboutVersionLineAndWarningCaption) {
    EXPECT_EQ(about_version_line("2020.0"), "Version 2020.0");
    EXPECT_EQ(warning_caption("empty session(s): "), "EMPTY SESSION(S): ");
    EXPECT_EQ(warning_caption("substitution failed"), "SUBSTITUTION FAILED");
    AboutTexts about = about_texts();
    EXPECT_EQ(about.caption, "About");
    EXPECT_EQ(about.purpose, (std::vector<std::string>{"removal of between-run variation",
                                                       "in a multi-plate qPCR experiment."}));
}

TEST(InfoTextsTest, DisclaimerNamesTheCorrectedQuantityAndResponsibility) {
    // Looks for three terms, not the full wording, so the text can be edited as long as they stay
    // in it with the same case.
    const std::string& text = disclaimer_text();
    EXPECT_NE(text.find("r_N0"), std::string::npos);
    EXPECT_NE(text.find("efficiency-corrected Cq"), std::string::npos);
    EXPECT_NE(text.find("responsibility"), std::string::npos);
}

}  // namespace
}  // namespace velmora
