/*
 * Reads the SVG output back as XML and checks what was drawn by its colour, size, position and
 * text. Svg parses the bytes and walks the tree once, collecting the labels and a Shape for each
 * drawn element with the fill, stroke and translation in force there; the tests then filter these
 * lists. Elements are recognised by exact colours and by size limits, so a new pen, legend key or
 * cell size can change what is counted. The expected data come from the same fixture and picture
 * models as the drawings. Large ratio tables are also painted to a raster image.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <pugixml.hpp>

#include "correction_fixture.h"
#include "plots/picture_charts.h"

namespace velmora::plots {
namespace {

using testing::Correction;

// A drawn element of an SVG with the fill, stroke and translation of its groups.
struct Shape {
    std::string tag;
    std::string fill;
    std::string stroke;
    QPointF offset;
    // A handle into the document owned by Svg, so a Shape can be read only while its Svg exists,
    // even when the Shape itself was copied.
    pugi::xml_node node;
    // A missing attribute reads as 0, which the size filters in the tests then treat as too small.
    double num(const char* attribute) const { return node.attribute(attribute).as_double(); }
};

// The translation of a "matrix(a,b,c,d,e,f)" transform.
QPointF translation(const char* transform, QPointF otherwise) {
    double m[6];
    // An element without a transform arrives here as an empty string; fewer than six numbers are
    // read and the inherited translation is kept.
    if (std::sscanf(transform, "matrix(%lf,%lf,%lf,%lf,%lf,%lf)", &m[0], &m[1], &m[2], &m[3], &m[4],
                    &m[5]) != 6)
        return otherwise;
    // The last two numbers are the shift in x and y; the scale and rotation part is ignored.
    return {m[4], m[5]};
}

struct Svg {
    pugi::xml_document doc;
    std::vector<Shape> shapes;
    std::vector<std::string> texts;

    explicit Svg(const QByteArray& bytes) {
        // A parse error is reported without stopping the test. The lists then hold whatever could
        // be read, possibly nothing.
        const auto parsed = doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
        EXPECT_TRUE(parsed) << parsed.description();
        walk(doc.child("svg"), "", "", {});
    }
    // Goes depth first, so shapes and texts stay in document order, which tests rely on when they
    // take bars[0] for the first plate. An element's own fill or stroke replaces the inherited
    // one.
    void walk(pugi::xml_node node, std::string fill, std::string stroke, QPointF offset) {
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) continue;
            std::string f = child.attribute("fill") ? child.attribute("fill").value() : fill;
            std::string s = child.attribute("stroke") ? child.attribute("stroke").value() : stroke;
            // A nested transform replaces the outer one and is not added to it, so the offset is
            // that of the nearest element with a matrix.
            const QPointF o = translation(child.attribute("transform").value(), offset);
            const std::string tag = child.name();
            if (tag == "text") {
                texts.emplace_back(child.child_value());
            } else if (tag == "rect" || tag == "circle" || tag == "polyline" || tag == "path" ||
                       tag == "ellipse" || tag == "image") {
                shapes.push_back({tag, f, s, o, child});
            }
            walk(child, f, s, o);
        }
    }
    // An empty fill matches every colour. The shapes are copied out in document order.
    std::vector<Shape> with(const std::string& tag, const std::string& fill) const {
        std::vector<Shape> out;
        for (const auto& s : shapes) {
            if (s.tag == tag && (fill.empty() || s.fill == fill)) out.push_back(s);
        }
        return out;
    }
    // Compares the whole label, so looking for "1" is not satisfied by "10" or "1 shared".
    bool has_text(const std::string& t) const {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    }
};

// Gives the lower-case "#rrggbb" form, so that a QColor can be compared with the fill attribute as
// text.
std::string hex(const QColor& c) {
    return c.name().toStdString();
}

TEST(FactorsSvg, BarsOfReciprocalFactorsMirrorAroundOne) {
    Correction correction(testing::two_plates());
    const Svg svg(picture_svg(PictureKind::factors, correction.source()));
    std::vector<Shape> bars;
    for (const auto& r : svg.with("rect", "#4682be")) {
        if (r.num("width") > 10) bars.push_back(r);  // not the legend's key
    }
    ASSERT_EQ(bars.size(), 2u);
    // 1 / sqrt 2 and sqrt 2 are equally far from 1 on a log axis: equal heights, the
    // first hanging from the line of 1 where the second stands.
    EXPECT_NEAR(bars[0].num("height"), bars[1].num("height"), 0.5);
    EXPECT_GT(bars[0].num("height"), 10);
    // In SVG y grows downwards: the bottom of the second bar, y + height, and the top of the
    // first, y, both lie on the line of 1.
    EXPECT_NEAR(bars[1].num("y") + bars[1].num("height"), bars[0].num("y"), 0.5);
    for (const char* label : {"1", "2", "2 cases", "1 shared", "factor (log scale)"})
        EXPECT_TRUE(svg.has_text(label)) << label;
    // Interval bars: a line and two caps per session.
    EXPECT_GE(svg.with("polyline", "").size(), 6u);
}

TEST(FactorsSvg, EmptyAndFailedSessionsAreMarked) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        size_t bars;
        std::string mark_stroke;
        // Number of strokes in the mark's colour, not of marked sessions: four failed plates with
        // a cross each give 4 * 2 = 8.
        size_t marks;
    };
    const Case cases[] = {
        {"empty", {{"1", "a", "10"}, {"2", "a", "0"}, {"3", "a", "30"}}, 2, "#6e6e6e", 1},
        {"failed", testing::split_plates(), 0, "#c80000", 8},  // two strokes per cross
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Correction correction(c.rows);
        const Svg svg(picture_svg(PictureKind::factors, correction.source()));
        size_t bars = 0;
        for (const auto& r : svg.with("rect", "#4682be"))
            bars += r.num("width") > 10 && r.num("height") > 0.5;
        EXPECT_EQ(bars, c.bars);
        size_t marks = 0;
        // Counts every kind of element, so anything else drawn with this stroke, such as a legend
        // key, would raise the number.
        for (const auto& s : svg.shapes) marks += s.stroke == c.mark_stroke;
        EXPECT_EQ(marks, c.marks);
    }
}

TEST(RatiosSvg, OneCellPerPairInTheColourOfItsOrigin) {
    Correction correction(testing::chained_plates());
    const RatiosPicture picture = ratios_picture(correction.source());
    const Svg svg(picture_svg(PictureKind::ratios, correction.source()));
    const int n = picture.size();
    // The cells are the rectangles of equal size; sort them by position.
    std::vector<Shape> cells;
    for (const auto& r : svg.with("rect", "")) {
        // The width limits pick out the cells among all rectangles of the drawing. Five plates
        // must leave exactly 25; a layout with cells outside 40 to 200 needs other limits.
        if (r.num("width") > 40 && r.num("width") < 200) cells.push_back(r);
    }
    ASSERT_EQ(static_cast<int>(cells.size()), n * n);
    // Sorted by x and then y, the cell of column x and row y is found at x * n + y, whatever order
    // the cells were drawn in.
    std::sort(cells.begin(), cells.end(), [](const Shape& a, const Shape& b) {
        return std::make_pair(a.num("x"), a.num("y")) < std::make_pair(b.num("x"), b.num("y"));
    });
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            const QColor drawn(QString::fromStdString(cells[x * n + y].fill));
            const QColor expected = origin_color(picture.origin(x, y));
            // Observed and substituted cells vary in lightness with the ratio, never in hue.
            if (expected.hslSaturation() < 20) {
                EXPECT_EQ(drawn, expected) << x << "," << y;
            } else {
                EXPECT_NEAR(drawn.hslHue(), expected.hslHue(), 3) << x << "," << y;
            }
        }
    }
    for (const char* key :
         {"observed", "substituted in round 1", "substituted in round 2", "the session itself"})
        EXPECT_TRUE(svg.has_text(key)) << key;
    // The legend lists the origins that occur: the chain connects all plates, so no cell failed
    // and that key is absent.
    EXPECT_FALSE(svg.has_text("failed: no ratio"));
}

// A ratio and its reciprocal are equally far from 1 and share one place on the scale. The middle
// tick is halfway on a log axis, the square root of the end: sqrt 8 = 2.83 for the bridged plates.
TEST(RatiosSvg, TheColourScaleRunsFromOneToTheRatioFarthestFromIt) {
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> ticks;
    } cases[] = {
        // R[2,1] = 2; its square root 1.41 halfway.
        {"two plates", testing::two_plates(), {"1", "1.41 or 1/1.41", "2 or 1/2"}},
        // S[3,1] = 8 through round 1 is the farthest.
        {"bridged plates", testing::bridged_plates(), {"1", "2.83 or 1/2.83", "8 or 1/8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Correction correction(c.rows);
        const Svg svg(picture_svg(PictureKind::ratios, correction.source()));
        EXPECT_TRUE(svg.has_text("ratio"));
        for (const std::string& tick : c.ticks) EXPECT_TRUE(svg.has_text(tick)) << tick;
        // The bar is filled with a gradient from the lightest to the darkest cell.
        int gradients = 0;
        // A gradient fill is a reference that starts with "url(", where a plain fill is a colour;
        // rfind with position 0 tests just the start of the string.
        for (const Shape& s : svg.shapes) gradients += s.fill.rfind("url(", 0) == 0;
        EXPECT_GE(gradients, 1);
    }
}

TEST(BeforeAfterSvg, OnePointPerCaseBeforeAndAfter) {
    Correction correction(
        {{"1", "a", "10"}, {"1", "a", "20"}, {"1", "b", "5"}, {"2", "a", "20"}, {"2", "a", "40"}});
    const Svg svg(picture_svg(PictureKind::before_after, correction.source()));
    const auto before = svg.with("circle", hex(QColor(190, 190, 190)));
    const auto after = svg.with("circle", hex(QColor(30, 120, 200)));
    // The table has five cases, but the picture shows one sample, by default a with its four. The
    // legend must not use circles of these two colours, or the counts would be off.
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(after.size(), 4u);
    // After the correction both plates show the same two values: two heights only.
    std::vector<double> heights;
    // A point's height is split between the group's translation and its own cy. Rounding to whole
    // units merges points that differ by a fraction, and the sort is needed because unique drops
    // only neighbouring duplicates.
    for (const auto& p : after) heights.push_back(std::round(p.offset.y() + p.num("cy")));
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    EXPECT_EQ(heights.size(), 2u);
    for (const char* label : {"before", "after", "1", "2"}) EXPECT_TRUE(svg.has_text(label));
}

TEST(CqSvg, OneSeriesPerAmplicon) {
    Correction rdml({{"1", "a", "10", "gapdh", "20.5", "19.9"},
                     {"1", "b", "10", "actb", "22", "21.5"},
                     {"2", "a", "20", "gapdh", "21", "20.1"}},
                    {"plate", "sample", "N0", "ampliconID", "Cq", "CqCorr"});
    const Svg svg(picture_svg(PictureKind::cq, rdml.source()));
    // Colours follow the order in which the amplicons first appear: gapdh gets the first with its
    // two reactions, actb the second with one.
    EXPECT_EQ(svg.with("circle", hex(QColor(31, 119, 180))).size(), 2u);
    EXPECT_EQ(svg.with("circle", hex(QColor(255, 127, 14))).size(), 1u);
    for (const char* label : {"gapdh", "actb", "Cq", "CqCorr"}) EXPECT_TRUE(svg.has_text(label));
}

TEST(PictureImages, LargeRatioTablesArePaintedAsOneImage) {
    // 120 plates sharing one sample: too many cells for rectangles.
    std::vector<std::vector<std::string>> rows;
    // Adding 1000 gives every plate a name of four digits, so text order and number order agree.
    // All plates hold sample a with a positive value, so each ratio is observed and the correction
    // succeeds with 120 * 120 = 14,400 cells.
    for (int p = 1; p <= 120; ++p)
        rows.push_back({std::to_string(1000 + p), "a", std::to_string(p)});
    Correction correction(rows);
    ASSERT_TRUE(correction.corrected());
    const Svg svg(picture_svg(PictureKind::ratios, correction.source()));
    EXPECT_EQ(svg.with("image", "").size(), 1u);
    const QImage image = picture_image(PictureKind::ratios, correction.source());
    // The export size depends on the number of sessions, so 120 has to match the loop above.
    EXPECT_EQ(image.size(), export_size(PictureKind::ratios, 120));
    EXPECT_FALSE(png_bytes(image).isEmpty());
}

TEST(DesignSvg, NodesInTheColourOfTheirTieAndOneLinkPerSharingPair) {
    // Plates {1, 2} and {3, 4} share one sample within each pair and nothing across.
    Correction correction(testing::split_plates());
    const Svg svg(picture_svg(PictureKind::design, correction.source()));
    auto count_nodes = [&](TieMark mark) {
        int n = 0;
        for (const auto& s : svg.shapes) {
            n += (s.tag == "ellipse" || s.tag == "circle") && s.fill == hex(tie_color(mark));
        }
        return n;
    };
    // Both pairs are equally large; the first counts as the largest group, so plates 3 and 4 are
    // the ones marked separate. The exact counts also require that no legend key is a circle or
    // ellipse in these colours.
    EXPECT_EQ(count_nodes(TieMark::weak), 2);
    EXPECT_EQ(count_nodes(TieMark::separate), 2);
    EXPECT_EQ(count_nodes(TieMark::tied), 0);
    // Both links rest on one sample: drawn in the colour of weak ties.
    int links = 0;
    for (const auto& s : svg.shapes) links += s.tag == "polyline" && s.stroke == "#f09614";
    EXPECT_EQ(links, 2);
    for (const char* label : {"1", "2", "3", "4", "not connected to the largest group"})
        EXPECT_TRUE(svg.has_text(label)) << label;
}

}  // namespace
}  // namespace velmora::plots
