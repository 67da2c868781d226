#include "rdmlprep/curve_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "curve_generator.h"

namespace velmora {
namespace {

// A target of `count` reactions like `truth`, their N0 spread over two decades.
std::vector<PlantedCurve> planted_target(const PlantedCurve& truth, int count,
                                         std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<PlantedCurve> truths(static_cast<size_t>(count), truth);
    for (PlantedCurve& t : truths) t.n0 = std::pow(10.0, -4.0 + 2.0 * unit(random));
    return truths;
}

std::vector<ReactionCurve> curves_of(const std::vector<PlantedCurve>& truths,
                                     std::mt19937_64& random) {
    std::vector<ReactionCurve> curves;
    for (size_t i = 0; i < truths.size(); ++i) {
        curves.push_back(generate_curve(truths[i], random, "r" + std::to_string(i)));
    }
    return curves;
}

// At an instrument's usual noise, over many generated targets of 192 reactions each (a
// 384-well plate of two targets), with their own efficiency, background, drift and
// plateau per reaction: the target's mean efficiency lies within 0.01 of the planted one,
// and the N0 ratio of two neighbouring reactions, through threshold / efficiency^Cq,
// within 5 % of the planted ratio, each for at least 95 % of the cases. A single
// reaction's efficiency cannot be that close at this noise (docs/CURVES.md), and the
// mean of fewer reactions is correspondingly less often within 0.01.
TEST(CurveAnalysisTest, RecoversPlantedEfficiencyAndN0RatiosAtUsualNoise) {
    std::mt19937_64 random(20261231);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr int kTargets = 100;
    constexpr int kReactions = 192;
    int efficiency_hits = 0;
    int pairs = 0;
    int ratio_hits = 0;
    for (int t = 0; t < kTargets; ++t) {
        PlantedCurve truth;
        truth.efficiency = 1.75 + 0.23 * unit(random);
        std::vector<PlantedCurve> truths = planted_target(truth, kReactions, random);
        for (PlantedCurve& r : truths) {
            r.plateau = 10'000.0 * (0.9 + 0.2 * unit(random));
            r.background = 1'000.0 + 2'000.0 * unit(random);
            r.drift = 0.003 * r.plateau * unit(random);
        }
        const TargetAnalysis analysis = analyse_target(curves_of(truths, random));
        ASSERT_TRUE(analysis.mean_efficiency) << "target " << t;
        if (std::fabs(*analysis.mean_efficiency - truth.efficiency) <= 0.01) ++efficiency_hits;
        for (int r = 0; r + 1 < kReactions; ++r) {
            const auto& first = analysis.reactions[static_cast<size_t>(r)];
            const auto& second = analysis.reactions[static_cast<size_t>(r) + 1];
            ++pairs;
            if (!first.cq || !second.cq) continue;
            const double n0_first =
                analysis.threshold / std::pow(*analysis.mean_efficiency, *first.cq);
            const double n0_second =
                analysis.threshold / std::pow(*analysis.mean_efficiency, *second.cq);
            const double planted =
                truths[static_cast<size_t>(r)].n0 / truths[static_cast<size_t>(r) + 1].n0;
            if (std::fabs(n0_first / n0_second / planted - 1.0) <= 0.05) ++ratio_hits;
        }
    }
    EXPECT_GE(efficiency_hits, 0.95 * kTargets);
    EXPECT_GE(ratio_hits, 0.95 * pairs);
}

// Without noise the baseline line, the efficiency and N0 itself come back closely, for
// flat and rising backgrounds, low and high efficiencies and early and late rises.
TEST(CurveAnalysisTest, RecoversBaselineEfficiencyAndN0OfNoiselessCurves) {
    struct Case {
        double efficiency, background, drift, n0;
    };
    const Case cases[] = {
        {1.95, 2'000.0, 0.0, 1e-3},  {1.80, 500.0, 0.0, 1e-3},   {1.90, 3'000.0, 15.0, 1e-3},
        {1.70, 1'000.0, 30.0, 5e-4}, {1.99, 2'000.0, 5.0, 1e-5}, {1.85, 0.0, 20.0, 3e-4},
    };
    for (const Case& c : cases) {
        PlantedCurve truth;
        truth.efficiency = c.efficiency;
        truth.background = c.background;
        truth.drift = c.drift;
        truth.noise = 0.0;
        std::mt19937_64 random(1);
        std::vector<PlantedCurve> truths(4, truth);
        for (size_t i = 0; i < truths.size(); ++i) {
            truths[i].n0 = c.n0 * std::pow(4.0, static_cast<double>(i));
        }
        const TargetAnalysis analysis = analyse_target(curves_of(truths, random));
        const std::string label = "efficiency " + std::to_string(c.efficiency) + " drift " +
                                  std::to_string(c.drift) + " n0 " + std::to_string(c.n0);
        ASSERT_TRUE(analysis.mean_efficiency) << label;
        EXPECT_NEAR(*analysis.mean_efficiency, c.efficiency, 0.003) << label;
        EXPECT_LE(analysis.window_lower, std::log10(analysis.threshold)) << label;
        EXPECT_LE(std::log10(analysis.threshold), analysis.window_upper) << label;
        for (size_t i = 0; i < truths.size(); ++i) {
            const ReactionAnalysis& reaction = analysis.reactions[i];
            EXPECT_TRUE(reaction.amplification && reaction.plateau) << label;
            EXPECT_FALSE(reaction.baseline_error || reaction.efficiency_outlier) << label;
            EXPECT_NEAR(reaction.baseline_drift, c.drift, 0.5) << label;
            EXPECT_NEAR(reaction.baseline_level + 20.0 * reaction.baseline_drift,
                        c.background + 20.0 * c.drift, 10.0)
                << label;
            ASSERT_TRUE(reaction.efficiency && reaction.cq) << label;
            EXPECT_GE(reaction.window_points, 3) << label;
            const double n0 =
                analysis.threshold / std::pow(*analysis.mean_efficiency, *reaction.cq);
            EXPECT_NEAR(n0 / truths[i].n0, 1.0, 0.02) << label << " reaction " << i;
        }
    }
}

// The calls on one odd curve analysed among eight ordinary ones of its target.
TEST(CurveAnalysisTest, CallsOddCurves) {
    PlantedCurve ordinary;
    ordinary.noise = 0.002;
    struct Case {
        const char* name;
        PlantedCurve curve;
        bool amplification, plateau, baseline_error, has_cq;
    };
    auto with = [&](auto change) {
        PlantedCurve curve = ordinary;
        change(curve);
        return curve;
    };
    const Case cases[] = {
        {"ordinary", ordinary, true, true, false, true},
        {"no amplification", with([](PlantedCurve& c) { c.n0 = 1e-12; }), false, false, false,
         false},
        {"drifting background only", with([](PlantedCurve& c) {
             c.n0 = 1e-12;
             c.drift = 40.0;
         }),
         false, false, false, false},
        {"no plateau: still growing at the last cycle",
         with([](PlantedCurve& c) { c.n0 = 10'000.0 * std::pow(1.9, -41.0); }), true, false, false,
         true},
        {"jump of the reading", with([](PlantedCurve& c) {
             c.n0 = 1e-12;
             c.jump = 3'000.0;
             c.jump_cycle = 22;
         }),
         false, false, false, false},
        {"very early rise", with([](PlantedCurve& c) { c.n0 = 10'000.0 * std::pow(1.9, -4.0); }),
         true, true, true, true},
        {"very late rise, below the threshold at the end",
         with([](PlantedCurve& c) { c.n0 = 10'000.0 * std::pow(1.9, -44.0); }), true, false, false,
         false},
    };
    for (const Case& c : cases) {
        std::mt19937_64 random(3);
        std::vector<PlantedCurve> truths = planted_target(ordinary, 8, random);
        truths.push_back(c.curve);
        const TargetAnalysis analysis = analyse_target(curves_of(truths, random));
        const ReactionAnalysis& odd = analysis.reactions.back();
        EXPECT_EQ(odd.amplification, c.amplification) << c.name;
        EXPECT_EQ(odd.plateau, c.plateau) << c.name;
        EXPECT_EQ(odd.baseline_error, c.baseline_error) << c.name;
        EXPECT_EQ(odd.cq.has_value(), c.has_cq) << c.name;
        ASSERT_TRUE(analysis.mean_efficiency) << c.name;
        EXPECT_NEAR(*analysis.mean_efficiency, ordinary.efficiency, 0.02) << c.name;
    }
}

// A reaction that amplifies with a clearly different efficiency is flagged and left out
// of its target's mean; the mean and its standard error are those of the remaining
// reactions' individual efficiencies.
TEST(CurveAnalysisTest, LeavesEfficiencyOutliersOutOfTheMean) {
    PlantedCurve ordinary;
    ordinary.noise = 0.0005;
    std::mt19937_64 random(5);
    std::vector<PlantedCurve> truths = planted_target(ordinary, 12, random);
    truths[4].efficiency = 1.6;
    truths[9].efficiency = 2.2;
    const TargetAnalysis analysis = analyse_target(curves_of(truths, random));
    double sum = 0.0;
    std::vector<double> kept;
    for (size_t i = 0; i < truths.size(); ++i) {
        const ReactionAnalysis& reaction = analysis.reactions[i];
        ASSERT_TRUE(reaction.efficiency) << i;
        EXPECT_EQ(reaction.efficiency_outlier, i == 4 || i == 9) << i;
        if (!reaction.efficiency_outlier) {
            kept.push_back(*reaction.efficiency);
            sum += *reaction.efficiency;
        }
    }
    const double mean = sum / static_cast<double>(kept.size());
    double squares = 0.0;
    for (double e : kept) squares += (e - mean) * (e - mean);
    const double n = static_cast<double>(kept.size());
    ASSERT_TRUE(analysis.mean_efficiency);
    EXPECT_EQ(analysis.efficiency_count, 10);
    EXPECT_DOUBLE_EQ(*analysis.mean_efficiency, mean);
    EXPECT_DOUBLE_EQ(analysis.efficiency_se, std::sqrt(squares / (n - 1.0)) / std::sqrt(n));
    EXPECT_NEAR(mean, ordinary.efficiency, 0.005);
}

// Reactions without plateau or with a baseline error count for neither the mean nor its
// median, but get their own efficiency and Cq.
TEST(CurveAnalysisTest, CountsOnlyReactionsWithPlateauInTheMean) {
    PlantedCurve ordinary;
    ordinary.noise = 0.0005;
    std::mt19937_64 random(9);
    std::vector<PlantedCurve> truths = planted_target(ordinary, 6, random);
    PlantedCurve growing = ordinary;
    growing.n0 = 10'000.0 * std::pow(1.9, -41.0);
    truths.push_back(growing);
    const TargetAnalysis analysis = analyse_target(curves_of(truths, random));
    EXPECT_EQ(analysis.efficiency_count, 6);
    const ReactionAnalysis& last = analysis.reactions.back();
    EXPECT_FALSE(last.plateau);
    EXPECT_TRUE(last.efficiency && last.cq);
}

// The points may come in any order and with unreadable values; a curve with too few
// points is no amplification, and a target without any amplification has no window.
TEST(CurveAnalysisTest, ReadsPointsInAnyOrderAndRefusesTooShortCurves) {
    PlantedCurve truth;
    std::mt19937_64 random(11);
    std::vector<ReactionCurve> curves = curves_of(planted_target(truth, 5, random), random);
    const TargetAnalysis in_order = analyse_target(curves);

    std::vector<ReactionCurve> shuffled = curves;
    for (ReactionCurve& curve : shuffled) {
        std::reverse(curve.cycles.begin(), curve.cycles.end());
        std::reverse(curve.fluorescence.begin(), curve.fluorescence.end());
        curve.cycles.push_back(std::numeric_limits<double>::quiet_NaN());
        curve.fluorescence.push_back(5.0);
        curve.cycles.push_back(41.0);
        curve.fluorescence.push_back(std::numeric_limits<double>::infinity());
    }
    const TargetAnalysis reordered = analyse_target(shuffled);
    ASSERT_TRUE(in_order.mean_efficiency && reordered.mean_efficiency);
    EXPECT_EQ(*reordered.mean_efficiency, *in_order.mean_efficiency);
    EXPECT_EQ(reordered.threshold, in_order.threshold);
    for (size_t i = 0; i < curves.size(); ++i) {
        EXPECT_EQ(reordered.reactions[i].id, curves[i].id);
        EXPECT_EQ(reordered.reactions[i].cq, in_order.reactions[i].cq) << i;
    }

    ReactionCurve short_curve{"short", {1, 2, 3, 4, 5}, {10, 20, 40, 80, 160}};
    const TargetAnalysis alone = analyse_target(std::vector<ReactionCurve>{short_curve});
    EXPECT_FALSE(alone.has_window);
    EXPECT_FALSE(alone.mean_efficiency);
    EXPECT_FALSE(alone.reactions[0].amplification);
    EXPECT_TRUE(alone.reactions[0].baseline_error);
    EXPECT_FALSE(alone.reactions[0].cq);
    EXPECT_FALSE(analyse_target({}).has_window);
}

// Readings that jump between the top of the range and ordinary values have no exponential
// phase: the curve is no amplification, and nothing of the target becomes NaN.
TEST(CurveAnalysisTest, ErraticReadingsGiveNoAmplification) {
    constexpr double kTop = 1.8e19;
    const std::vector<double> readings = {kTop, kTop, kTop, kTop, kTop, kTop, kTop, kTop, 971,
                                          kTop, kTop, kTop, kTop, kTop, kTop, 880,  411,  837,
                                          kTop, 444,  kTop, 784,  552,  49,   125,  kTop, 961};
    ReactionCurve curve{"erratic", {}, readings};
    for (size_t c = 1; c <= readings.size(); ++c) curve.cycles.push_back(static_cast<double>(c));
    const TargetAnalysis analysis = analyse_target(std::vector<ReactionCurve>{curve});
    EXPECT_FALSE(analysis.reactions[0].amplification);
    EXPECT_FALSE(analysis.reactions[0].cq);
    EXPECT_FALSE(analysis.has_window);
    EXPECT_FALSE(analysis.mean_efficiency);
}

}  // namespace
}  // namespace velmora
