#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <limits>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "planted_curves.h"
#include "plots/picture_charts.h"
#include "plots/picture_models.h"

namespace velmora::plots {
namespace {

using testing::PlantedTarget;

TEST(CurvesPicture, CallsOfThePlantedReactionsDecideWhichAreDashed) {
    const PlantedTarget planted;
    const CurvesPicture picture = curves_picture(planted.curves, 1);
    EXPECT_EQ(picture.target, "A");
    EXPECT_EQ(picture.run, "run 2");
    ASSERT_EQ(picture.lines.size(), 6u);
    const struct {
        size_t line;
        bool excluded;
        const char* why;
    } cases[] = {
        {0, false, ""},
        {1, false, ""},
        {2, false, ""},
        {3, false, ""},
        {4, true, "no amplification"},
        {5, true, "no plateau"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const CurveLine& line = picture.lines[c.line];
        EXPECT_EQ(line.name, "R" + std::to_string(c.line + 1));
        EXPECT_EQ(line.excluded, c.excluded);
        EXPECT_EQ(line.why, c.why);
        EXPECT_EQ(line.chosen, c.line == 1);
    }
    EXPECT_EQ(picture.chosen, 1);
    // The mean over the four counted reactions comes back as planted.
    ASSERT_TRUE(picture.has_efficiency);
    EXPECT_EQ(picture.counted, 4);
    EXPECT_NEAR(picture.mean_efficiency, 1.9, 0.01);
    // A reaction outside the list highlights none.
    const CurvesPicture none = curves_picture(planted.curves, 6);
    EXPECT_EQ(none.chosen, -1);
    EXPECT_TRUE(std::none_of(none.lines.begin(), none.lines.end(),
                             [](const CurveLine& line) { return line.chosen; }));
}

TEST(CurvesPicture, RawReadingsAndCorrectedCurvesFollowThePlantedSignal) {
    const PlantedTarget planted;
    const CurvesPicture picture = curves_picture(planted.curves, -1);
    ASSERT_TRUE(picture.has_window);
    // The window lies below the steepest rise of the planted growth (half the plateau) and
    // above the noise (0.1 % of the plateau, 10); the threshold inside it.
    EXPECT_GT(picture.window_lower, 30.0);
    EXPECT_LT(picture.window_upper, 10'000.0 / 2);
    EXPECT_GT(picture.threshold, picture.window_lower);
    EXPECT_LT(picture.threshold, picture.window_upper);
    EXPECT_DOUBLE_EQ(picture.corrected_floor, picture.window_lower / 10);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CurveLine& line = picture.lines[i];
        const PlantedCurve& truth = planted.truths[i];
        ASSERT_EQ(line.raw.size(), 40u);
        ASSERT_EQ(line.corrected.size(), 40u);
        for (size_t k = 0; k < 40; ++k) {
            const double cycle = static_cast<double>(k + 1);
            EXPECT_EQ(line.raw[k].first, cycle);
            EXPECT_EQ(line.corrected[k].first, cycle);
            EXPECT_GE(line.raw[k].second, picture.raw_floor);
            const double signal = planted_signal(truth, cycle);
            const double background = truth.background + truth.drift * cycle;
            // The raw reading is the planted one: signal, background and noise of 10.
            EXPECT_NEAR(line.raw[k].second, signal + background, 50.0);
            // Corrected by the baseline the analysis found, the curve is the planted
            // signal, and a value at or below the floor is drawn at it.
            const double drawn = line.corrected[k].second;
            if (drawn > picture.corrected_floor) {
                EXPECT_NEAR(drawn, signal, 0.02 * signal + 50.0);
            } else {
                EXPECT_EQ(drawn, picture.corrected_floor);
                EXPECT_LT(signal, picture.window_lower);
            }
        }
    }
}

// The curves of an SVG drawn with the pens of the left-out and the chosen reactions.
struct Strokes {
    int dashed_orange = 0;  // reactions left out of the mean efficiency
    int chosen = 0;         // the wide dark pen of the chosen reaction
};

Strokes strokes_of(const QByteArray& svg) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(svg.constData(), static_cast<size_t>(svg.size())));
    Strokes found;
    for (const pugi::xpath_node& node : doc.select_nodes("//g/path")) {
        // A curve is a path of many segments; the legend's marks are a few.
        const std::string d = node.node().attribute("d").value();
        if (std::count(d.begin(), d.end(), 'L') < 20) continue;
        const pugi::xml_node g = node.node().parent();
        const std::string stroke = g.attribute("stroke").value();
        if (stroke == "#e67814" && g.attribute("stroke-dasharray")) ++found.dashed_orange;
        if (stroke == "#0a0a0a" && std::string(g.attribute("stroke-width").value()) == "2.6")
            ++found.chosen;
    }
    return found;
}

TEST(CurvesSvg, BothPanelsDashTheLeftOutReactionsAndHighlightTheChosenOne) {
    const PlantedTarget planted;
    for (int chosen : {-1, 2, 4}) {
        SCOPED_TRACE(chosen);
        const QByteArray svg = curves_svg(curves_picture(planted.curves, chosen));
        const Strokes strokes = strokes_of(svg);
        // Two reactions left out, each dashed in both panels unless it is the chosen one.
        EXPECT_EQ(strokes.dashed_orange, chosen == 4 ? 2 : 4);
        EXPECT_EQ(strokes.chosen, chosen < 0 ? 0 : 2);
        EXPECT_NE(svg.indexOf("Raw curves of A, run 2"), -1);
        if (chosen == 4) {
            EXPECT_NE(svg.indexOf("chosen: R5 (no amplification)"), -1);
        }
    }
}

TEST(CurvesFileStems, NamedByTargetAndRunNumberInSafeCharacters) {
    std::vector<AnalysedCurves> curves(4);
    curves[0].target = "GAPDH";
    curves[1].target = "ACTB";
    curves[1].run = "run 3 (plates.rdml: exp/plate 3)";
    curves[2].target = "a/b c";
    curves[3].target = "GAPDH";
    const std::vector<QString> stems = curves_file_stems(curves);
    const std::vector<QString> expected = {"curves_GAPDH", "curves_ACTB_run_3", "curves_a_b_c",
                                           "curves_GAPDH_4"};
    EXPECT_EQ(stems, expected);
}

}  // namespace
}  // namespace velmora::plots
