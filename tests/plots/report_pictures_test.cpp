/*
 * Checks which pictures a report holds, how they are captioned and what is written in them, for
 * the PDF's picture pages and for the pictures inlined in the HTML page. The tests do not compare
 * drawings: they parse the SVG and read its text elements, so session names, panel titles and tick
 * labels stand for the content. Curve pictures appear only after a test points the source's curves
 * at a vector, which has to outlive the calls that draw from it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "correction_fixture.h"
#include "planted_curves.h"
#include "plots/report_html.h"
#include "plots/report_pdf.h"

namespace velmora::plots {
namespace {

using testing::Correction;

// The texts of an SVG.
std::vector<std::string> svg_texts(const std::string& svg) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(svg.c_str()));
    std::vector<std::string> texts;
    for (const pugi::xpath_node& node : doc.select_nodes("//text")) {
        texts.emplace_back(node.node().child_value());
    }
    return texts;
}

// The texts that are numbers alone: the tick labels of an axis.
std::set<std::string> number_texts(const std::string& svg) {
    std::set<std::string> numbers;
    for (const std::string& text : svg_texts(svg)) {
        char* end = nullptr;
        // A text counts as a number only if strtod consumes it to its end, so "0.5" is kept while
        // "p001" and "2 x" are not. An empty text would also leave end at the terminating zero,
        // hence the separate test for it.
        std::strtod(text.c_str(), &end);
        if (!text.empty() && end != nullptr && *end == 0) numbers.insert(text);
    }
    return numbers;
}

// `plates` plates named p001 ... of the samples a and b, plate p reading p times as much:
// factors from about 1/plates to plates around their geometric mean.
std::vector<std::vector<std::string>> growing_plates(int plates) {
    // Both samples give the ratio p/q for any two plates, so each factor is p divided by the
    // geometric mean of 1 to `plates`. For 120 plates that mean is about 45.4: the factors run
    // from about 0.022 for p001 to 2.64 for p120.
    std::vector<std::vector<std::string>> rows;
    for (int p = 1; p <= plates; ++p) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d", p);
        rows.push_back({name, "a", std::to_string(p)});
        rows.push_back({name, "b", std::to_string(2 * p)});
    }
    return rows;
}

// The part of a report's page between two marks.
std::string between(const std::string& html, const std::string& from, const std::string& to) {
    const size_t start = html.find(from);
    if (start == std::string::npos) return {};
    // The result starts with `from` and stops before `to`. If `to` does not follow, find returns
    // npos and the length becomes so large that substr takes everything up to the end.
    return html.substr(start, html.find(to, start) - start);
}

TEST(ReportPdf, PicturesOfManySessionsComeInPartsOnOneAxis) {
    struct Case {
        int plates;
        std::vector<std::string> captions;
    };
    const Case cases[] = {
        {12, {"Factors", "Before and after", "Ratios", "Design"}},
        {120,
         {"Factors, sessions p001 to p050 of 120", "Factors, sessions p051 to p100 of 120",
          "Factors, sessions p101 to p120 of 120", "Before and after, sessions p001 to p050 of 120",
          "Before and after, sessions p051 to p100 of 120",
          "Before and after, sessions p101 to p120 of 120", "Ratios", "Design"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plates);
        Correction correction(growing_plates(c.plates));
        ASSERT_TRUE(correction.corrected());
        const std::vector<PicturePage> pages = report_picture_pages(correction.source());
        std::vector<std::string> captions;
        for (const PicturePage& page : pages) captions.push_back(page.caption.toStdString());
        EXPECT_EQ(captions, c.captions);
        if (c.plates < 120) continue;
        // Each part names its own sessions only, on the axis of the whole picture: the
        // first plates' factors alone would need a narrower one.
        for (size_t part = 0; part < 3; ++part) {
            const std::string svg = pages[part].svg.toStdString();
            const std::vector<std::string> texts = svg_texts(svg);
            const auto has = [&](const char* name) {
                return std::find(texts.begin(), texts.end(), name) != texts.end();
            };
            EXPECT_EQ(has("p001"), part == 0);
            EXPECT_EQ(has("p051"), part == 1);
            EXPECT_EQ(has("p120"), part == 2);
            // Equal tick labels stand for an equal axis. With 120 plates the first part alone
            // spans factors from about 0.022 to 1.1 and the last only from about 2.2 to 2.6, so
            // axes fitted to each part would carry different numbers.
            EXPECT_EQ(number_texts(svg), number_texts(pages[2].svg.toStdString())) << part;
        }
    }
}

TEST(ReportPdf, CurvesFollowThePicturesWithTheirPanelsOneAboveTheOther) {
    const testing::PlantedTarget planted;
    const std::vector<AnalysedCurves> curves(3, planted.curves);
    Correction correction(testing::two_plates());
    PictureSource source = correction.source();
    // The source holds only a pointer, so the vector above must stay alive and unchanged until the
    // pages are made. The three groups follow the four pictures of the correction, which is why
    // the loop starts at page 4.
    source.curves = &curves;
    const std::vector<PicturePage> pages = report_picture_pages(source);
    ASSERT_EQ(pages.size(), 4u + 3u);
    for (size_t i = 4; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].caption.toStdString(), "Curves: A, run 2");
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(pages[i].svg.constData(), pages[i].svg.size()));
        const pugi::xml_node svg = doc.child("svg");
        EXPECT_GT(svg.attribute("height").as_double(), svg.attribute("width").as_double());
    }
}

TEST(ReportHtml, BeforeAndAfterShowsEveryConditionOrTheChosenOne) {
    const std::vector<std::vector<std::string>> rows = {{"1", "a", "10"}, {"1", "b", "20"},
                                                        {"1", "c", "30"}, {"2", "a", "20"},
                                                        {"2", "b", "40"}, {"3", "c", "90"}};
    Correction correction(rows);
    ASSERT_TRUE(correction.corrected());
    struct Case {
        std::string chosen;
        std::vector<std::string> shown;
    };
    const Case cases[] = {{"", {"a", "b", "c"}}, {"b", {"b"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const std::string html = report_html(correction.source(), {}, c.chosen);
        // Cutting out this one picture first keeps titles and labels of the other pictures from
        // being counted. The cut ends at the first closing div after the id, which lies behind the
        // whole SVG.
        const std::string part = between(html, "id=\"picture-before_after\"", "</div>");
        ASSERT_FALSE(part.empty());
        const std::string svg = part.substr(part.find("<svg"));
        const std::vector<std::string> texts = svg_texts(svg);
        // Small panels are titled by their condition alone, the one chosen picture in
        // full.
        for (const char* condition : {"a", "b", "c"}) {
            const std::string title =
                std::string("N0 of ") + condition +
                (c.chosen.empty() ? "" : " per session, before and after the correction");
            const bool shown =
                std::find(c.shown.begin(), c.shown.end(), condition) != c.shown.end();
            EXPECT_EQ(std::count(texts.begin(), texts.end(), title), shown ? 1 : 0) << condition;
        }
    }
}

TEST(ReportHtml, CurvesSectionOnlyWhenCurvesWereAnalysed) {
    const testing::PlantedTarget planted;
    Correction correction(testing::two_plates());
    struct Case {
        size_t groups;
        size_t pictures;
        bool note_of_more;
    };
    // The three cases are no group, fewer groups than the limit, and one more than kReportCurves.
    // In the last the page must stop at the limit and add the note; with an empty vector even the
    // heading must be missing, although the pointer to it is set.
    const Case cases[] = {{0, 0, false}, {2, 2, false}, {kReportCurves + 1, kReportCurves, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        const std::vector<AnalysedCurves> curves(c.groups, planted.curves);
        PictureSource source = correction.source();
        source.curves = &curves;
        const std::string html = report_html(source, {});
        size_t pictures = 0;
        for (size_t at = html.find("class=\"picture curves\""); at != std::string::npos;
             at = html.find("class=\"picture curves\"", at + 1))
            ++pictures;
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_EQ(html.find("id=\"curves-heading\"") != std::string::npos, c.groups > 0);
        EXPECT_EQ(html.find("draw every one") != std::string::npos, c.note_of_more);
        // The page stays well-formed with the pictures inlined.
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(html.c_str()));
    }
}

}  // namespace
}  // namespace velmora::plots
