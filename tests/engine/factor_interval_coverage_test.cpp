// How often the factor intervals hold the planted factors, over many simulated designs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "engine/factor_interval.h"

namespace velmora {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDesigns = 120;  // the sanitizers check memory, not the rate
#else
constexpr int kDesigns = 700;
#endif

// One simulated design: 8 to 12 sessions with planted effects, 20 to 60 conditions with
// levels of their own, 1 to 3 replicates with log-normal noise, and 15 % of the session
// and condition pairs not measured. Every other design has two sessions that hold
// disjoint halves of the conditions, so their ratio is missing and substituted.
struct Design {
    ConditionSums sums;
    std::vector<double> truth;  // planted factor per session
    std::vector<int> shared;    // shared conditions per session
    bool substituted = false;
};

Design simulate(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> session_count(8, 12);
    std::uniform_int_distribution<int> condition_count(20, 60);
    std::uniform_int_distribution<int> replicate_count(1, 3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    const int n = session_count(rng);
    const int conditions = condition_count(rng);
    const int replicates = replicate_count(rng);
    const double sigma = 0.1 + 0.3 * unit(rng);
    Design d;
    d.substituted = seed % 2 == 0;
    std::vector<double> effect(static_cast<size_t>(n));
    double mean = 0;
    for (auto& e : effect) {
        e = 0.7 * normal(rng);
        mean += e / n;
    }
    for (double e : effect) d.truth.push_back(std::exp(e - mean));
    std::vector<double> level(static_cast<size_t>(conditions));
    for (auto& l : level) l = 5 + 2 * normal(rng);
    // Which session holds which condition.
    std::vector<std::vector<char>> holds(static_cast<size_t>(n),
                                         std::vector<char>(static_cast<size_t>(conditions)));
    for (int s = 0; s < n; ++s) {
        for (int c = 0; c < conditions; ++c) {
            bool on = unit(rng) > 0.15;
            if (d.substituted && s == 0) on = on && c < conditions / 2;
            if (d.substituted && s == 1) on = on && c >= conditions / 2;
            holds[s][c] = on ? 1 : 0;
        }
    }
    d.sums.sessions = n;
    d.shared.assign(static_cast<size_t>(n), 0);
    for (int c = 0; c < conditions; ++c) {
        d.sums.condition_names.push_back(std::to_string(c));
        int in = 0;
        for (int s = 0; s < n; ++s) in += holds[s][c];
        for (int s = 0; s < n; ++s) {
            if (!holds[s][c]) continue;
            ConditionSum g{s, c, 0.0, 0.0};
            for (int k = 0; k < replicates; ++k) {
                g.count += 1;
                g.log_sum += effect[s] + level[c] + sigma * normal(rng);
            }
            d.sums.groups.push_back(g);
            if (in >= 2) ++d.shared[s];
        }
    }
    return d;
}

TEST(FactorIntervalCoverage, NinetyFivePercentOfPlantedFactorsWithTenSharedConditionsOrMore) {
    struct Tally {
        int intervals = 0;
        int held = 0;
        double rate() const { return static_cast<double>(held) / intervals; }
    };
    Tally all;
    Tally substituted;
    Tally few;  // sessions sharing 10 to 19 conditions
    for (unsigned seed = 1; seed <= kDesigns; ++seed) {
        const Design d = simulate(seed);
        IntervalOptions options;
        options.seed = seed;
        const FactorIntervals iv = factor_intervals(d.sums, options);
        ASSERT_EQ(iv.rounds, options.rounds) << iv.note;
        for (size_t s = 0; s < d.truth.size(); ++s) {
            if (d.shared[s] < 10) continue;
            ASSERT_TRUE(iv.sessions[s].bounded) << "design " << seed << " session " << s;
            const bool held = iv.sessions[s].low <= d.truth[s] && d.truth[s] <= iv.sessions[s].high;
            for (Tally* t : {&all, d.substituted ? &substituted : nullptr,
                             d.shared[s] < 20 ? &few : nullptr}) {
                if (t == nullptr) continue;
                ++t->intervals;
                t->held += held ? 1 : 0;
            }
        }
    }
    std::printf("coverage %.4f of %d; with substitution %.4f of %d; 10-19 shared %.4f of %d\n",
                all.rate(), all.intervals, substituted.rate(), substituted.intervals, few.rate(),
                few.intervals);
    // The binomial spread of the rate is about 0.4 % at 700 designs: a band of 94-96 %
    // for all of them, a wider one for the parts and under the sanitizers.
    const double slack = kDesigns < 700 ? 0.02 : 0.0;
    EXPECT_GE(all.rate(), 0.94 - slack);
    EXPECT_LE(all.rate(), 0.96 + slack);
    EXPECT_GE(substituted.rate(), 0.93 - slack);
    EXPECT_LE(substituted.rate(), 0.97 + slack);
    EXPECT_GE(few.rate(), 0.93 - slack);
    EXPECT_LE(few.rate(), 0.97 + slack);
}

}  // namespace
}  // namespace velmora
