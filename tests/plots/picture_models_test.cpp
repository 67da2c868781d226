/*
 * Checks the data behind the pictures, before anything is drawn: factor bars, the ratio matrix,
 * values before and after, Cq points and the links between plates. Each test runs a small table
 * through Correction, whose constructor does the whole calculation, and passes its source() or its
 * model to one of the picture functions. source() holds pointers into the Correction, so that
 * object must outlive the call. Sessions are addressed from 0 in the pictures, so plate 1 is index
 * 0. Most expectations are worked out by hand from the rows; the last test compares against a
 * brute-force count instead.
 */
#include "plots/picture_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "correction_fixture.h"

namespace velmora::plots {
namespace {

using testing::Correction;

// A factor is the geometric mean of a plate's ratios to all plates, itself included. For bridged
// plate 1 these are 1, 1/2 and 1/8, or 0, -1 and -3 as powers of two, whose mean is the exponent
// -4/3.
TEST(FactorsPicture, BarsCarryTheFactorsCasesAndSharedSessions) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::vector<double> factors;
        std::vector<int> cases;
        // Other sessions that have a sample in common with this one. The bridged middle plate has
        // a partner on either side, so 2; the outer plates have one each.
        std::vector<int> shared;
    };
    const Case cases[] = {
        {"two plates", testing::two_plates(), {1 / std::sqrt(2.0), std::sqrt(2.0)}, {2, 2}, {1, 1}},
        {"bridged",
         testing::bridged_plates(),
         {std::pow(2.0, -4.0 / 3), std::pow(2.0, -1.0 / 3), std::pow(2.0, 5.0 / 3)},
         {1, 2, 1},
         {1, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Correction correction(c.rows);
        ASSERT_TRUE(correction.corrected());
        const FactorsPicture picture = factors_picture(correction.source());
        EXPECT_EQ(picture.session_header, "plate");
        EXPECT_EQ(picture.value_header, "N0");
        // The 200 comes from the options set in the fixture's constructor, so the two numbers have
        // to change together.
        EXPECT_EQ(picture.rounds, 200);
        ASSERT_EQ(picture.bars.size(), c.factors.size());
        for (size_t s = 0; s < c.factors.size(); ++s) {
            const FactorBar& bar = picture.bars[s];
            EXPECT_EQ(bar.session, std::to_string(s + 1));
            EXPECT_EQ(bar.mark, SessionMark::factor);
            EXPECT_NEAR(bar.factor, c.factors[s], 1e-12);
            EXPECT_EQ(bar.cases, c.cases[s]);
            EXPECT_EQ(bar.shared_with, c.shared[s]);
            EXPECT_TRUE(bar.has_interval);
        }
    }
}

// An empty session keeps its place in the bars, so the plates after it keep their index; a failed
// calculation still gives one bar per plate, but without factors or intervals.
TEST(FactorsPicture, MarksEmptyAndFailedSessions) {
    // Plate 2's only case is 0: an empty session beside two corrected ones.
    Correction empty({{"1", "a", "10"}, {"2", "a", "0"}, {"3", "a", "30"}});
    ASSERT_TRUE(empty.corrected());
    const FactorsPicture with_empty = factors_picture(empty.source());
    ASSERT_EQ(with_empty.bars.size(), 3u);
    EXPECT_EQ(with_empty.bars[0].mark, SessionMark::factor);
    EXPECT_EQ(with_empty.bars[1].mark, SessionMark::empty);
    EXPECT_FALSE(with_empty.bars[1].has_interval);
    EXPECT_EQ(with_empty.bars[1].cases, 0);
    // All three plates list sample a, but the 0 on plate 2 is not a usable case, which leaves
    // plate 1 as the one partner of plate 3.
    EXPECT_EQ(with_empty.bars[2].shared_with, 1);

    Correction failed(testing::split_plates());
    ASSERT_FALSE(failed.corrected());
    const FactorsPicture without = factors_picture(failed.source());
    // The fixture asks for 200 rounds here as well; 0 shows that no intervals came out of a
    // calculation without factors.
    EXPECT_EQ(without.rounds, 0);
    for (const auto& bar : without.bars) {
        EXPECT_EQ(bar.mark, SessionMark::failed);
        EXPECT_FALSE(bar.has_interval);
        // Sharing is a property of the data and does not depend on the factors: plate 1 still
        // pairs with 2, and 3 with 4.
        EXPECT_EQ(bar.shared_with, 1);
    }
}

TEST(RatiosPicture, CellsKnowHowTheyWereObtained) {
    using O = RatioOrigin;
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        // Origin of (column x, row y) for the listed cells.
        std::vector<std::tuple<int, int, RatioOrigin>> cells;
    };
    // In the chain, the distance from plate 1 decides the origin: the neighbour is observed,
    // plates two and three links away are filled in round 1, and the far end, four links away,
    // needs round 2. In the split design a cell fails when its two plates lie in different pairs.
    const Case cases[] = {
        {"two plates", testing::two_plates(), {{0, 0, O::diagonal}, {1, 0, O::observed}}},
        {"bridged",
         testing::bridged_plates(),
         {{0, 2, O::round1}, {2, 0, O::round1}, {1, 2, O::observed}, {2, 2, O::diagonal}}},
        {"chain",
         testing::chained_plates(),
         {{0, 1, O::observed},
          {0, 2, O::round1},
          {0, 3, O::round1},
          {0, 4, O::round2},
          {4, 0, O::round2}}},
        {"split",
         testing::split_plates(),
         {{0, 1, O::observed}, {0, 2, O::failed}, {3, 1, O::failed}}},
        {"empty",
         {{"1", "a", "10"}, {"2", "a", "0"}, {"3", "a", "30"}},
         {{1, 0, O::empty}, {2, 0, O::observed}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Correction correction(c.rows);
        const RatiosPicture picture = ratios_picture(correction.source());
        ASSERT_EQ(picture.size(), correction.model.session_count());
        for (const auto& [x, y, origin] : c.cells) {
            EXPECT_EQ(picture.origin(x, y), origin) << x << "," << y;
            // Compared exactly, because the picture should hand on the model's ratio in the same
            // column and row order without recalculating it.
            EXPECT_EQ(picture.value(x, y), correction.model.ratios.at(x, y));
        }
    }
}

// The value at (x, y) is plate x relative to plate y. From plate 1 to 3 the route gives 2 * 4 = 8,
// and the mirrored cell holds the reciprocal; swapped indices would exchange the two.
TEST(RatiosPicture, BridgedRatioIsTheRouteThroughTheMiddlePlate) {
    Correction correction(testing::bridged_plates());
    const RatiosPicture picture = ratios_picture(correction.source());
    EXPECT_NEAR(picture.value(2, 0), 8.0, 1e-12);
    EXPECT_NEAR(picture.value(0, 2), 1 / 8.0, 1e-12);
}

TEST(BeforeAfterPicture, ValuesLineUpAfterTheCorrection) {
    // Sample a is in both plates, b only in plate 1.
    Correction correction(
        {{"1", "a", "10"}, {"1", "a", "20"}, {"1", "b", "5"}, {"2", "a", "20"}, {"2", "a", "40"}});
    ASSERT_TRUE(correction.corrected());
    struct Case {
        std::string asked;
        std::string shown;
        std::vector<size_t> counts;
    };
    // An empty name and an unknown one both fall back to sample a. A known sample is shown even if
    // a plate lacks it: b leaves plate 2 with no values, yet the plate stays in the list.
    for (const Case& c :
         {Case{"", "a", {2, 2}}, Case{"b", "b", {1, 0}}, Case{"no such sample", "a", {2, 2}}}) {
        SCOPED_TRACE(c.asked);
        const BeforeAfterPicture picture = before_after_picture(correction.source(), c.asked);
        EXPECT_EQ(picture.condition, c.shown);
        ASSERT_EQ(picture.choices.size(), 2u);
        // The number beside a sample counts the plates that hold it, not its cases: a has four
        // cases on two plates and gets 2.
        EXPECT_EQ(picture.choices[0], std::make_pair(std::string("a"), 2));
        EXPECT_EQ(picture.choices[1], std::make_pair(std::string("b"), 1));
        ASSERT_EQ(picture.sessions.size(), 2u);
        for (size_t s = 0; s < 2; ++s) {
            EXPECT_EQ(picture.sessions[s].before.size(), c.counts[s]);
            EXPECT_EQ(picture.sessions[s].after.size(), c.counts[s]);
        }
    }
    const BeforeAfterPicture a = before_after_picture(correction.source());
    // Both plates show 10 sqrt 2 and 20 sqrt 2 after the correction.
    for (const auto& s : a.sessions) {
        // Corrected values are divided by the plate's factor: 10 / (1 / sqrt 2) on plate 1 and 20
        // / sqrt 2 on plate 2 both give 10 sqrt 2. Sample b does not disturb this, as it has no
        // partner on plate 2.
        EXPECT_NEAR(s.after[0], 10 * std::sqrt(2.0), 1e-9);
        EXPECT_NEAR(s.after[1], 20 * std::sqrt(2.0), 1e-9);
    }
    EXPECT_EQ(a.sessions[1].before, (std::vector<double>{20, 40}));
}

TEST(BeforeAfterPicture, NoValuesAfterAFailedCalculation) {
    Correction failed(testing::split_plates());
    const BeforeAfterPicture picture = before_after_picture(failed.source());
    ASSERT_EQ(picture.sessions.size(), 4u);
    // With no sample asked for, a is shown again, and plate 1 holds one case of it. The measured
    // value remains available while the corrected list stays empty.
    EXPECT_EQ(picture.sessions[0].before.size(), 1u);
    EXPECT_TRUE(picture.sessions[0].after.empty());
}

// Each point pairs Cq with CqCorr. The first actb reaction has -1 as its corrected value and is
// left out, so one actb point remains.
TEST(CqPicture, PointsPerAmpliconWithoutUncorrectedReactions) {
    Correction rdml({{"1", "a", "10", "gapdh", "20.5", "19.9"},
                     {"1", "b", "10", "actb", "22", "-1"},
                     {"2", "a", "20", "gapdh", "21", "20.1"},
                     {"2", "b", "20", "actb", "23", "22.4"}},
                    {"plate", "sample", "N0", "ampliconID", "Cq", "CqCorr"});
    const CqPicture picture = cq_picture(rdml.model);
    ASSERT_TRUE(picture.available);
    ASSERT_EQ(picture.amplicons.size(), 2u);
    // Amplicons come in the order of their first row; sorted by name, actb would be first.
    EXPECT_EQ(picture.amplicons[0].amplicon, "gapdh");
    EXPECT_EQ(picture.amplicons[0].points,
              (std::vector<std::pair<double, double>>{{20.5, 19.9}, {21, 20.1}}));
    EXPECT_EQ(picture.amplicons[1].points, (std::vector<std::pair<double, double>>{{23, 22.4}}));

    Correction plain(testing::two_plates());
    // The table of two plates has no amplicon or Cq columns, so there is nothing to plot and the
    // picture reports itself unavailable.
    EXPECT_FALSE(cq_picture(plain.model).available);
}

// Plates 1 to 3 share samples a, b and c; plate 4 shares d with plate 3 only; plate 5
// measures only e, which no other plate holds; plate 6's only value is 0.
std::vector<std::vector<std::string>> mixed_design() {
    std::vector<std::vector<std::string>> rows;
    for (const char* plate : {"1", "2", "3"}) {
        for (const char* sample : {"a", "b", "c"}) rows.push_back({plate, sample, "10"});
    }
    rows.push_back({"3", "d", "10"});
    rows.push_back({"4", "d", "20"});
    rows.push_back({"5", "e", "10"});
    rows.push_back({"6", "a", "0"});
    return rows;
}

TEST(DesignPicture, LinksCountSharedConditionsAndMarksTheTies) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::vector<DesignLink> links;
        std::vector<TieMark> marks;
        std::vector<int> group;
        int groups;
        int shared_conditions;
    };
    using M = TieMark;
    // Link and group numbers are session indices from 0. Groups are connected sets of plates: in
    // the mixed design plates 1 to 4 form group 0, plate 5 is a group of its own, and the empty
    // plate 6 gets -1 and is not counted. Its a = 0 gives no link either. Four conditions are
    // shared there, a to d; e is on one plate.
    const Case cases[] = {
        {"bridged: every plate hangs on one or two samples",
         testing::bridged_plates(),
         {{0, 1, 1}, {1, 2, 1}},
         {M::weak, M::weak, M::weak},
         {0, 0, 0},
         1,
         2},
        {"split: the second pair is apart from the first",
         testing::split_plates(),
         {{0, 1, 1}, {2, 3, 1}},
         {M::weak, M::weak, M::separate, M::separate},
         {0, 0, 1, 1},
         2,
         2},
        {"mixed: tied, weak, isolated and empty",
         mixed_design(),
         {{0, 1, 3}, {0, 2, 3}, {1, 2, 3}, {2, 3, 1}},
         {M::tied, M::tied, M::tied, M::weak, M::isolated, M::empty},
         {0, 0, 0, 0, 1, -1},
         2,
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Correction correction(c.rows);
        const DesignPicture design = design_picture(correction.source());
        ASSERT_EQ(design.links.size(), c.links.size());
        for (size_t i = 0; i < c.links.size(); ++i) {
            EXPECT_EQ(design.links[i].a, c.links[i].a);
            EXPECT_EQ(design.links[i].b, c.links[i].b);
            EXPECT_EQ(design.links[i].shared, c.links[i].shared);
        }
        EXPECT_EQ(design.marks, c.marks);
        EXPECT_EQ(design.group, c.group);
        EXPECT_EQ(design.groups, c.groups);
        EXPECT_EQ(design.shared_conditions, c.shared_conditions);
    }
}

// Random designs of more conditions than a machine word holds: every link counts the
// conditions both plates measured, as a literal count over the table's rows finds them.
TEST(DesignPicture, SharedCountsAgreeWithALiteralCountOverTheRows) {
    // The fixed seed makes each run build the same designs. They grow from 3 plates and 70 samples
    // to 11 plates and 230, so the sample count exceeds 64 from the start.
    std::mt19937 random(11);
    for (int design = 0; design < 5; ++design) {
        SCOPED_TRACE(design);
        const int plates = 3 + design * 2;
        const int samples = 70 + design * 40;
        std::bernoulli_distribution measured(0.3 + 0.1 * design);
        std::vector<std::vector<std::string>> rows;
        // Indices from 0, as in the links, hence the p - 1 on insertion. A plate without any
        // sample would have no row and shift the later sessions, which is out of practical reach
        // at 70 or more samples.
        std::set<std::pair<int, int>> cells;  // (plate, sample)
        for (int p = 1; p <= plates; ++p) {
            for (int s = 0; s < samples; ++s) {
                if (!measured(random)) continue;
                // Two digits, so that the sessions' order is the plates' order.
                rows.push_back(
                    {(p < 10 ? "0" : "") + std::to_string(p), "s" + std::to_string(s), "10"});
                cells.emplace(p - 1, s);
            }
        }
        Correction correction(rows);
        const DesignPicture picture = design_picture(correction.source());
        std::map<std::pair<int, int>, int> literal;
        for (int a = 0; a < plates; ++a) {
            for (int b = a + 1; b < plates; ++b) {
                int shared = 0;
                for (int s = 0; s < samples; ++s)
                    shared += cells.count({a, s}) && cells.count({b, s});
                // Pairs with nothing in common stay out of the map, so the comparison below also
                // rejects a link between plates that share no sample. Keys have a < b, the order
                // expected of the links.
                if (shared > 0) literal[{a, b}] = shared;
            }
        }
        std::map<std::pair<int, int>, int> drawn;
        for (const DesignLink& link : picture.links) drawn[{link.a, link.b}] = link.shared;
        EXPECT_EQ(drawn, literal);
    }
}

}  // namespace
}  // namespace velmora::plots
