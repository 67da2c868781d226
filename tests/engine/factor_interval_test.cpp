#include "engine/factor_interval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/correction_model.h"
#include "engine/number_text.h"
#include "support/table_rows.h"
#include "thread_counts.h"

namespace velmora {
namespace {

// Cases of a walk's input, built session by session.
struct Cases {
    std::vector<std::string> values;
    RatioInput input;

    void open_session(const std::string& name) {
        input.session_begin.push_back(static_cast<int>(values.size()));
        input.session_names.push_back(name);
    }
    void add(int condition, double value, bool included = true) {
        input.condition.push_back(condition);
        input.included.push_back(included ? 1 : 0);
        values.push_back(float_to_text(value, '.'));
    }
    // Closes the last session and points the value texts at their storage.
    RatioInput& finish() {
        input.session_begin.push_back(static_cast<int>(values.size()));
        input.value.clear();
        for (const auto& v : values) input.value.push_back(v);
        return input;
    }
};

// Sessions with planted effects: every case of session s and condition c has the value
// effect[s] * level(c) * exp(noise). `links[s]` (when not negative) limits session s to
// that many conditions, the only ones it shares with the others.
struct Planted {
    int sessions = 8;
    int conditions = 30;
    int replicates = 2;
    double sigma = 0.15;
    std::vector<int> links;  // per session; -1 = all conditions
};

Cases planted_cases(const Planted& design, unsigned seed, std::vector<double>& effects) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, design.sigma);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    effects.assign(static_cast<size_t>(design.sessions), 1.0);
    for (auto& e : effects) e = std::exp(spread(rng));
    Cases cases;
    for (int s = 0; s < design.sessions; ++s) {
        cases.open_session("plate " + std::to_string(s + 1));
        const int link = s < static_cast<int>(design.links.size()) ? design.links[s] : -1;
        const int count = link < 0 ? design.conditions : link;
        for (int c = 0; c < count; ++c) {
            for (int k = 0; k < design.replicates; ++k)
                cases.add(c, effects[s] * 100.0 * (1 + c % 7) * std::exp(noise(rng)));
        }
    }
    cases.finish();
    return cases;
}

// The planted factor of each session: its effect over the geometric mean of all effects.
std::vector<double> planted_factors(const std::vector<double>& effects) {
    double mean = 0;
    for (double e : effects) mean += std::log(e);
    mean /= static_cast<double>(effects.size());
    std::vector<double> out;
    for (double e : effects) out.push_back(std::exp(std::log(e) - mean));
    return out;
}

TEST(ConditionSums, GiveTheObservedRatiosOfTheWalk) {
    // Random sessions with conditions shared by some only, exclusions, zeros, and one
    // session without any usable case.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> condition(0, 9);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Cases cases;
    for (int s = 0; s < 7; ++s) {
        cases.open_session("s" + std::to_string(s));
        for (int k = 0; k < 12; ++k) {
            const int c = s < 3 ? condition(rng) : condition(rng) / 2 + 10 * (s % 2);
            const double v = unit(rng) < 0.1 || s == 4 ? 0.0 : 10 * std::exp(unit(rng) * 3);
            cases.add(c, v, unit(rng) > 0.2);
        }
    }
    const RatioInput& input = cases.finish();
    const ObservedRatios walk = observed_ratios(input);
    ASSERT_FALSE(walk.stop);
    const RatioMatrix from_sums = observed_ratio_matrix(condition_log_sums(input));
    ASSERT_EQ(from_sums.size(), 7);
    for (int x = 0; x < 7; ++x) {
        for (int y = 0; y < 7; ++y) {
            double expected = walk.r.at(x, y);
            // The walk leaves an empty session's cells -1; the calculation then sets its
            // row and column to 0 and its diagonal to 1, which the sums give directly.
            if (walk.r.at(4, 4) == -1.0 && (x == 4 || y == 4)) expected = x == y ? 1.0 : 0.0;
            EXPECT_NEAR(from_sums.at(x, y), expected, 1e-9 * std::max(1.0, std::abs(expected)))
                << x << "," << y;
        }
    }
}

TEST(ConditionSums, FromTheModelAfterACalculation) {
    // Two sessions of one condition, values 10, 20 and 20, 40; a case excluded by a
    // criterion and a zero stay out of the sums.
    CorrectionModel model;
    testing::fill_table(model.data_table, {{"plate", "sample", "N0", "keep"},
                                           {"1", "a", "10", "y"},
                                           {"1", "a", "20", "y"},
                                           {"1", "a", "999", "n"},
                                           {"2", "a", "20", "y"},
                                           {"2", "a", "40", "y"},
                                           {"2", "b", "0", "y"}});
    model.sessioncolumn = 2;
    model.conditioncolumn = 3;
    model.chosen_conditions = {"sample"};
    model.valuecolumn = 4;
    model.add_criterion(5, CriterionOp::equal, "y", CriterionOrigin::user);
    ASSERT_EQ(model.calculate().state, CalcState::corrected);
    const ConditionSums sums = condition_log_sums(model);
    EXPECT_EQ(sums.sessions, 2);
    ASSERT_EQ(sums.groups.size(), 2u);
    EXPECT_EQ(sums.condition_names[sums.groups[0].condition], "a");
    EXPECT_EQ(sums.groups[0].count, 2);
    EXPECT_NEAR(sums.groups[0].log_sum, std::log(200.0), 1e-12);
    EXPECT_EQ(sums.groups[1].session, 1);
    EXPECT_NEAR(sums.groups[1].log_sum, std::log(800.0), 1e-12);
}

// The sums a calculation hands back are those read from the model's tables afterwards:
// sessions out of order, several conditions, excluded cases, zeros, a calculation without
// a condition column and calculations stopped by a negative value or a text that is no
// number.
TEST(ConditionSums, OfTheCalculationEqualThoseOfTheTables) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        Rows rows;
        int conditioncolumn;
        CalcState state;
    };
    const Rows header = {{"plate", "sample", "N0", "keep"}};
    const auto with_header = [&header](Rows rows) {
        rows.insert(rows.begin(), header.begin(), header.end());
        return rows;
    };
    const Case cases[] = {
        {"mixed",
         with_header({{"2", "b", "12.5", "y"},
                      {"1", "a", "10", "y"},
                      {"3", "a", "7", "y"},
                      {"1", "b", "0", "y"},
                      {"2", "a", "20", "y"},
                      {"1", "a", "999", "n"},
                      {"3", "b", "3e2", "y"},
                      {"1", "b", "40", "y"},
                      {"2", "c", "5", "y"}}),
         3, CalcState::corrected},
        {"no condition",
         with_header({{"2", "x", "4", "y"}, {"1", "x", "8", "y"}, {"2", "x", "6", "n"}}), 0,
         CalcState::corrected},
        {"negative",
         with_header({{"1", "a", "10", "y"}, {"2", "a", "-4", "y"}, {"2", "b", "3", "y"}}), 3,
         CalcState::failed},
        {"no number",
         with_header({{"1", "a", "10", "y"}, {"2", "a", "x1", "y"}, {"2", "b", "3", "y"}}), 3,
         CalcState::failed},
    };
    for (const Case& c : cases) {
        CorrectionModel model;
        testing::fill_table(model.data_table, c.rows);
        model.sessioncolumn = 2;
        model.conditioncolumn = c.conditioncolumn;
        if (c.conditioncolumn > 0) model.chosen_conditions = {"sample"};
        model.valuecolumn = 4;
        model.add_criterion(5, CriterionOp::equal, "y", CriterionOrigin::user);
        const CalcOutcome outcome = model.calculate();
        EXPECT_EQ(outcome.state, c.state) << c.name;
        ASSERT_TRUE(outcome.sums.has_value()) << c.name;
        const ConditionSums expected = condition_log_sums(model);
        const ConditionSums& got = *outcome.sums;
        EXPECT_EQ(got.sessions, expected.sessions) << c.name;
        EXPECT_EQ(got.condition_names, expected.condition_names) << c.name;
        ASSERT_EQ(got.groups.size(), expected.groups.size()) << c.name;
        ASSERT_FALSE(expected.groups.empty()) << c.name;
        for (size_t g = 0; g < got.groups.size(); ++g) {
            EXPECT_EQ(got.groups[g].session, expected.groups[g].session) << c.name << g;
            EXPECT_EQ(got.groups[g].condition, expected.groups[g].condition) << c.name << g;
            EXPECT_EQ(got.groups[g].count, expected.groups[g].count) << c.name << g;
            EXPECT_EQ(got.groups[g].log_sum, expected.groups[g].log_sum) << c.name << g;
        }
    }
}

// A long table is numbered and grouped in slices on several threads: conditions that
// first appear in late rows, excluded rows and zeros between, still get the ids of their
// first appearance, and every group with a value above 0 is kept in its place.
class LongConditionSums : public testing::AtThreads {};

TEST_P(LongConditionSums, OfALongCalculationEqualThoseOfTheTables) {
    constexpr int kRows = 240000;
    std::vector<std::vector<std::string>> rows = {{"plate", "sample", "N0", "keep"}};
    for (int r = 0; r < kRows; ++r) {
        const int condition = r < 1000 ? r % 50 : r;
        const std::string value = r % 13 == 0 ? "0" : std::to_string(1 + (r * 37) % 101);
        rows.push_back({std::to_string(1 + r % 7), "c" + std::to_string(condition), value,
                        r % 11 == 0 ? "n" : "y"});
    }
    CorrectionModel model;
    testing::fill_table(model.data_table, rows);
    model.sessioncolumn = 2;
    model.conditioncolumn = 3;
    model.chosen_conditions = {"sample"};
    model.valuecolumn = 4;
    model.add_criterion(5, CriterionOp::equal, "y", CriterionOrigin::user);
    const CalcOutcome outcome = model.calculate();
    EXPECT_EQ(outcome.state, CalcState::corrected);
    ASSERT_TRUE(outcome.sums.has_value());
    const ConditionSums expected = condition_log_sums(model);
    EXPECT_GT(expected.groups.size(), 200000u);
    EXPECT_EQ(outcome.sums->condition_names, expected.condition_names);
    ASSERT_EQ(outcome.sums->groups.size(), expected.groups.size());
    for (size_t g = 0; g < expected.groups.size(); ++g) {
        EXPECT_EQ(outcome.sums->groups[g].session, expected.groups[g].session) << g;
        EXPECT_EQ(outcome.sums->groups[g].condition, expected.groups[g].condition) << g;
        EXPECT_EQ(outcome.sums->groups[g].count, expected.groups[g].count) << g;
        EXPECT_EQ(outcome.sums->groups[g].log_sum, expected.groups[g].log_sum) << g;
    }
}

VELMORA_AT_THREAD_COUNTS(LongConditionSums);

TEST(FactorIntervals, HoldThePlantedFactorAboutNinetyFivePercentOfTheTime) {
    Planted design;
    int trials = 0;
    int held = 0;
    for (unsigned seed = 1; seed <= 120; ++seed) {
        std::vector<double> effects;
        const Cases cases = planted_cases(design, seed, effects);
        const std::vector<double> truth = planted_factors(effects);
        IntervalOptions options;
        options.seed = seed * 7919u;
        const FactorIntervals iv = factor_intervals(condition_log_sums(cases.input), options);
        ASSERT_EQ(iv.sessions.size(), truth.size());
        EXPECT_EQ(iv.shared_conditions, design.conditions);
        // The factors of the method itself lie inside their intervals.
        const std::vector<double> factors =
            session_factors(substitute(observed_ratios(cases.input).r).s);
        for (size_t s = 0; s < truth.size(); ++s) {
            ASSERT_TRUE(iv.sessions[s].bounded);
            EXPECT_EQ(iv.sessions[s].unconnected, 0);
            EXPECT_LE(iv.sessions[s].low, factors[s]);
            EXPECT_GE(iv.sessions[s].high, factors[s]);
            ++trials;
            if (iv.sessions[s].low <= truth[s] && truth[s] <= iv.sessions[s].high) ++held;
        }
    }
    const double rate = static_cast<double>(held) / trials;
    EXPECT_GT(rate, 0.89);
    EXPECT_LT(rate, 0.985);
}

TEST(FactorIntervals, WidenAsASessionSharesFewerConditions) {
    // Session 1 holds all 30 conditions like the others; session 8 only the first few.
    struct Case {
        int links;
        bool bounded;
        double min_unconnected;  // share of the rounds
        double max_unconnected;
    };
    const Case cases[] = {
        {1, false, 0.30, 0.45},  // (1 - 1/30)^30 = 0.36 of the rounds miss the link
        {2, false, 0.08, 0.20},
        {8, true, 0.0, 0.025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.links);
        Planted design;
        design.links.assign(static_cast<size_t>(design.sessions), -1);
        design.links.back() = c.links;
        std::vector<double> effects;
        const Cases data = planted_cases(design, 11, effects);
        const FactorIntervals iv = factor_intervals(condition_log_sums(data.input));
        const SessionInterval& few = iv.sessions.back();
        const SessionInterval& full = iv.sessions.front();
        EXPECT_EQ(few.bounded, c.bounded);
        EXPECT_GE(few.unconnected, c.min_unconnected * iv.rounds);
        EXPECT_LE(few.unconnected, c.max_unconnected * iv.rounds);
        ASSERT_TRUE(full.bounded);
        EXPECT_EQ(full.unconnected, 0);
        if (few.bounded) {
            EXPECT_GT(std::log(few.high / few.low), 1.5 * std::log(full.high / full.low));
        }
    }
}

Cases halves_cases(bool halves, unsigned seed);

TEST(FactorIntervals, SameSeedSameIntervalsWhateverTheThreads) {
    for (const bool halves : {false, true}) {
        SCOPED_TRACE(halves ? "with a substituted ratio" : "no ratio missing");
        const Cases cases = halves_cases(halves, 3);
        const ConditionSums sums = condition_log_sums(cases.input);
        IntervalOptions other;
        other.seed += 1;
        FactorIntervals alone;
        {
            const testing::ScopedThreads threads(1);
            alone = factor_intervals(sums);
        }
        const FactorIntervals c = factor_intervals(sums, other);
        bool differs = false;
        for (size_t s = 0; s < alone.sessions.size(); ++s)
            differs = differs || alone.sessions[s].low != c.sessions[s].low;
        EXPECT_TRUE(differs);
        for (const int count : testing::kThreadCounts) {
            const testing::ScopedThreads threads(count);
            const FactorIntervals b = factor_intervals(sums);
            for (size_t s = 0; s < alone.sessions.size(); ++s) {
                EXPECT_EQ(alone.sessions[s].low, b.sessions[s].low) << count << " threads";
                EXPECT_EQ(alone.sessions[s].high, b.sessions[s].high) << count << " threads";
            }
        }
    }
}

// Eight sessions of 30 conditions, two replicates each; with `halves` session 1 holds
// only conditions 0-14 and session 2 only 15-29, so their ratio is substituted.
Cases halves_cases(bool halves, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.2);
    Cases cases;
    for (int s = 0; s < 8; ++s) {
        cases.open_session("plate " + std::to_string(s + 1));
        for (int c = 0; c < 30; ++c) {
            if (halves && ((s == 0 && c >= 15) || (s == 1 && c < 15))) continue;
            for (int k = 0; k < 2; ++k)
                cases.add(c, (1 + s) * 50.0 * (1 + c % 7) * std::exp(noise(rng)));
        }
    }
    cases.finish();
    return cases;
}

// The intervals against a slow literal reference: the jackknife by the ratio method
// itself, each condition left out of the cases in turn, and the Student t interval of
// its variance (k - 1) / k sum_c (T - T(-c) - mean)^2 over the conditions c.
TEST(FactorIntervals, AreTheStudentTIntervalOfTheJackknife) {
    for (const bool halves : {false, true}) {
        SCOPED_TRACE(halves ? "two sessions on disjoint halves" : "every condition everywhere");
        const Cases cases = halves_cases(halves, 9);
        const auto log_factors = [](const RatioInput& input) {
            std::vector<double> out;
            for (double f : session_factors(substitute(observed_ratios(input).r).s))
                out.push_back(std::log(f));
            return out;
        };
        const std::vector<double> whole = log_factors(cases.input);
        const int conditions = 30;
        std::vector<double> sum(8, 0.0);
        std::vector<double> squares(8, 0.0);
        for (int c = 0; c < conditions; ++c) {
            RatioInput without = cases.input;
            for (size_t r = 0; r < without.condition.size(); ++r)
                if (without.condition[r] == c) without.included[r] = 0;
            const std::vector<double> left = log_factors(without);
            for (size_t s = 0; s < 8; ++s) {
                const double change = whole[s] - left[s];
                sum[s] += change;
                squares[s] += change * change;
            }
        }
        IntervalOptions options;
        options.rounds = 20000;  // ends within about 1 % of the exact quantiles
        const FactorIntervals iv = factor_intervals(condition_log_sums(cases.input), options);
        ASSERT_EQ(iv.rounds, options.rounds);
        for (size_t s = 0; s < 8; ++s) {
            SCOPED_TRACE(s);
            // t(29) and t(14) at 0.975 from the tables.
            const bool half = halves && s < 2;
            const double k = half ? 15 : 30;
            const double t = half ? 2.1448 : 2.0452;
            const double variance = (k - 1) / k * (squares[s] - sum[s] * sum[s] / conditions);
            ASSERT_TRUE(iv.sessions[s].bounded);
            const double half_width = std::log(iv.sessions[s].high / iv.sessions[s].low) / 2;
            EXPECT_NEAR(half_width, t * std::sqrt(variance), 0.04 * t * std::sqrt(variance));
            const double centre = std::log(iv.sessions[s].high * iv.sessions[s].low) / 2;
            EXPECT_NEAR(centre, whole[s], 0.1 * half_width);
        }
    }
}

// Where the work would exceed its limit there are fewer rounds, and below 100 rounds
// none, each with a note; a single shared condition shows no spread at all.
TEST(FactorIntervals, FewerRoundsOrNoneWithANote) {
    Planted design;
    std::vector<double> effects;
    const ConditionSums sums = condition_log_sums(planted_cases(design, 4, effects).input);
    struct Case {
        double work;
        int rounds;
    };
    // The jackknife takes 30 x 8 x 8 multiply-adds, a round 240.
    const Case cases[] = {{1e9, 500}, {1920 + 240 * 200.5, 200}, {1920 + 240 * 99.5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.work);
        IntervalOptions options;
        options.work = c.work;
        const FactorIntervals iv = factor_intervals(sums, options);
        EXPECT_EQ(iv.rounds, c.rounds);
        EXPECT_EQ(iv.note.empty(), c.rounds == 500) << iv.note;
        for (const auto& s : iv.sessions) EXPECT_EQ(s.bounded, c.rounds > 0);
    }
}

TEST(FactorIntervals, EmptyAndUnconnectableSessions) {
    // Sessions 1 and 2 share condition 0; session 3 has only a zero; session 4 shares
    // nothing with anyone.
    Cases cases;
    cases.open_session("1");
    cases.add(0, 10);
    cases.add(0, 12);
    cases.open_session("2");
    cases.add(0, 20);
    cases.add(0, 22);
    cases.open_session("3");
    cases.add(0, 0);
    cases.open_session("4");
    cases.add(5, 7);
    const FactorIntervals iv = factor_intervals(condition_log_sums(cases.finish()));
    ASSERT_EQ(iv.sessions.size(), 4u);
    EXPECT_EQ(iv.shared_conditions, 1);
    EXPECT_EQ(iv.rounds, 0);
    EXPECT_FALSE(iv.note.empty());
    EXPECT_TRUE(iv.sessions[2].empty);
    EXPECT_FALSE(iv.sessions[2].bounded);
    for (int s : {0, 1, 3}) {
        EXPECT_FALSE(iv.sessions[s].empty);
        EXPECT_FALSE(iv.sessions[s].bounded);
    }
}

}  // namespace
}  // namespace velmora
