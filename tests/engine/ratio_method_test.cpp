#include "engine/ratio_method.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>

#include "engine/number_text.h"
#include "engine/session_sort.h"
#include "naive_reference.h"
#include "thread_counts.h"

namespace velmora {
namespace {

// A random data set of the walk: sessions of random sizes (some without cases),
// conditions that only some sessions share, and values that are now and then 0,
// negative, or not a number.
struct RandomWalkData {
    std::vector<std::string> values;
    RatioInput input;
};

struct Mix {
    int sessions;
    int max_rows;
    int conditions;
    double zero_rate;
    double negative_rate;
    double junk_rate;
    double excluded_rate;
    bool split_groups;  // conditions of the first half of the sessions differ from the rest
};

RandomWalkData make_data(std::mt19937& rng, const Mix& mix) {
    RandomWalkData d;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> rows(0, mix.max_rows);
    std::uniform_int_distribution<int> condition(0, mix.conditions - 1);
    std::vector<int> conditions;
    std::vector<char> included;
    for (int s = 0; s < mix.sessions; ++s) {
        d.input.session_begin.push_back(static_cast<int>(d.values.size()));
        d.input.session_names.push_back("plate " + std::to_string(s));
        const int count = rows(rng);
        const double level = std::exp(unit(rng) * 2 - 1);
        for (int k = 0; k < count; ++k) {
            int c = condition(rng);
            if (mix.split_groups) c = c * 2 + (s < mix.sessions / 2 ? 0 : 1);
            conditions.push_back(c);
            included.push_back(unit(rng) >= mix.excluded_rate);
            const double u = unit(rng);
            if (u < mix.zero_rate) {
                d.values.push_back("0");
            } else if (u < mix.zero_rate + mix.negative_rate) {
                d.values.push_back("-" + float_to_text(level * (c + 1), '.'));
            } else if (u < mix.zero_rate + mix.negative_rate + mix.junk_rate) {
                d.values.push_back(unit(rng) < 0.5 ? "n.d." : "1-2");
            } else {
                d.values.push_back(float_to_text(level * (c + 1) * std::exp(unit(rng) - 0.5), '.'));
            }
        }
    }
    d.input.session_begin.push_back(static_cast<int>(d.values.size()));
    d.input.condition = conditions;
    d.input.included = included;
    for (const auto& v : d.values) d.input.value.push_back(v);
    return d;
}

void expect_close(const RatioMatrix& expected, const RatioMatrix& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (int x = 0; x < expected.size(); ++x) {
        for (int y = 0; y < expected.size(); ++y) {
            const double e = expected.at(x, y);
            EXPECT_NEAR(actual.at(x, y), e, 1e-12 * std::max(1.0, std::fabs(e))) << x << "," << y;
        }
    }
}

TEST(ObservedRatios, AgreesWithTheWalkOverAllPairs) {
    set_decimal_separator('.');
    const Mix mixes[] = {
        {2, 6, 1, 0.0, 0.0, 0.0, 0.0, false},     // plain
        {5, 8, 3, 0.05, 0.0, 0.0, 0.2, false},    // zeros and exclusions
        {6, 10, 4, 0.03, 0.02, 0.0, 0.1, false},  // negatives stop the walk
        {6, 10, 4, 0.03, 0.0, 0.02, 0.1, false},  // texts that are not numbers
        {7, 6, 3, 0.05, 0.02, 0.02, 0.3, false},  // everything at once
        {8, 5, 2, 0.0, 0.0, 0.0, 0.5, true},      // two groups that share nothing
        {4, 2, 6, 0.1, 0.0, 0.0, 0.6, false},     // sparse: many empty sessions
    };
    std::mt19937 rng(20261221);
    int stops = 0;
    int zeros = 0;
    for (const auto& mix : mixes) {
        for (int trial = 0; trial < 300; ++trial) {
            const RandomWalkData d = make_data(rng, mix);
            const ObservedRatios expected = naive::observed_ratios(d.input);
            const ObservedRatios actual = observed_ratios(d.input);
            ASSERT_EQ(expected.zero_seen, actual.zero_seen) << "trial " << trial;
            ASSERT_EQ(expected.stop.has_value(), actual.stop.has_value()) << "trial " << trial;
            if (expected.stop) {
                ++stops;
                EXPECT_EQ(expected.stop->kind, actual.stop->kind);
                EXPECT_EQ(expected.stop->text, actual.stop->text);
                continue;
            }
            zeros += expected.zero_seen;
            expect_close(expected.r, actual.r);
        }
    }
    // The mixes must actually reach the stops and the zero box they are meant to test.
    EXPECT_GT(stops, 100);
    EXPECT_GT(zeros, 50);
}

// Conditions found in one case only pair with nothing, so adding many of them, which
// leaves the table of conditions by sessions mostly empty, must change no ratio, to the
// last bit, at any thread count.
TEST(ObservedRatios, ConditionsThatPairWithNothingChangeNoBit) {
    set_decimal_separator('.');
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const int conditions : {40, 8000}) {
        constexpr int kSessions = 30;
        std::vector<std::string> values;
        RatioInput input;
        for (int s = 0; s < kSessions; ++s) {
            input.session_begin.push_back(static_cast<int>(values.size()));
            input.session_names.push_back("plate " + std::to_string(s));
            for (int c = 0; c < conditions; ++c) {
                if (unit(rng) < 0.2) continue;
                for (int k = unit(rng) < 0.3 ? 2 : 1; k > 0; --k) {
                    input.condition.push_back(c);
                    input.included.push_back(1);
                    values.push_back(unit(rng) < 0.02 ? "0" : float_to_text(0.5 + unit(rng), '.'));
                }
            }
        }
        const auto ratios_of = [&](const std::vector<std::string>& texts) {
            input.session_begin.push_back(static_cast<int>(texts.size()));
            input.value.assign(texts.begin(), texts.end());
            ObservedRatios observed = observed_ratios(input);
            input.session_begin.pop_back();
            EXPECT_FALSE(observed.stop);
            return observed.r;
        };
        const RatioMatrix full = ratios_of(values);
        for (int extra = 0; extra < 3 * conditions + 200; ++extra) {
            input.condition.push_back(conditions + extra);
            input.included.push_back(1);
            values.push_back("2.5");
        }
        for (const int count : testing::kThreadCounts) {
            const testing::ScopedThreads threads(count);
            const RatioMatrix sparse = ratios_of(values);
            ASSERT_EQ(full.size(), sparse.size());
            for (int x = 0; x < kSessions; ++x) {
                for (int y = 0; y < kSessions; ++y)
                    ASSERT_EQ(full.at(x, y), sparse.at(x, y))
                        << conditions << " conditions, " << count << " threads: " << x << "," << y;
            }
        }
    }
}

// Large enough for the pair sums to be shared among the threads in blocks of rows: 500
// sessions, most with most of 24 common conditions (runs of consecutive sessions broken
// where one lacks a condition, groups whose values are all 0) and each with a rare
// condition that only one other session has. The ratios are those of the walk over all
// pairs, and the same to the bit at every thread count.
TEST(ObservedRatios, LargeWalksGiveTheSameBitsAtEveryThreadCount) {
    set_decimal_separator('.');
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr int kSessions = 500;
    constexpr int kCommon = 24;
    std::vector<std::string> values;
    RatioInput input;
    for (int s = 0; s < kSessions; ++s) {
        input.session_begin.push_back(static_cast<int>(values.size()));
        input.session_names.push_back("plate " + std::to_string(s));
        const double level = std::exp(unit(rng) * 2 - 1);
        const auto add = [&](int condition, const std::string& value) {
            input.condition.push_back(condition);
            input.included.push_back(unit(rng) < 0.97);
            values.push_back(value);
        };
        for (int c = 0; c < kCommon; ++c) {
            if (unit(rng) < 0.15) continue;
            const bool zeros = unit(rng) < 0.02;
            for (int k = unit(rng) < 0.2 ? 2 : 1; k > 0; --k) {
                add(c,
                    zeros ? "0" : float_to_text(level * (c + 1) * std::exp(unit(rng) - 0.5), '.'));
            }
        }
        add(kCommon + s / 2, float_to_text(level * std::exp(unit(rng)), '.'));
    }
    input.session_begin.push_back(static_cast<int>(values.size()));
    input.value.assign(values.begin(), values.end());
    const ObservedRatios expected = naive::observed_ratios(input);
    ASSERT_FALSE(expected.stop);
    RatioMatrix alone;
    {
        const testing::ScopedThreads threads(1);
        alone = observed_ratios(input).r;
    }
    expect_close(expected.r, alone);
    EXPECT_FALSE(alone.any_missing());
    for (const int count : testing::kThreadCounts) {
        const testing::ScopedThreads threads(count);
        const ObservedRatios observed = observed_ratios(input);
        ASSERT_FALSE(observed.stop);
        EXPECT_EQ(observed.zero_seen, expected.zero_seen);
        for (int x = 0; x < kSessions; ++x) {
            for (int y = 0; y < kSessions; ++y)
                ASSERT_EQ(observed.r.at(x, y), alone.at(x, y))
                    << count << " threads: " << x << "," << y;
        }
    }
}

TEST(Substitution, AgreesWithTheLoopsOverAllRoutes) {
    set_decimal_separator('.');
    const Mix mixes[] = {
        {6, 3, 8, 0.0, 0.0, 0.0, 0.3, false},   // scattered missing pairs, round 1 fills them
        {9, 2, 12, 0.0, 0.0, 0.0, 0.2, false},  // chains that need round 2
        {8, 4, 3, 0.0, 0.0, 0.0, 0.0, true},    // two groups: fails
        {5, 3, 4, 0.0, 0.0, 0.0, 0.7, false},   // empty sessions
    };
    std::mt19937 rng(7);
    int failed = 0;
    int missing = 0;
    for (const auto& mix : mixes) {
        for (int trial = 0; trial < 200; ++trial) {
            const RandomWalkData d = make_data(rng, mix);
            ObservedRatios observed = naive::observed_ratios(d.input);
            RatioMatrix& r = observed.r;
            const int n = r.size();
            for (int s = 0; s < n; ++s) {  // empty sessions as the calculation marks them
                if (r.at(s, s) != -1.0) continue;
                for (int t = 0; t < n; ++t) r.at(s, t) = r.at(t, s) = 0.0;
                r.at(s, s) = 1.0;
            }
            missing += r.any_missing();
            const Substitution expected = naive::substitute(r);
            const Substitution actual = substitute(r);
            ASSERT_EQ(expected.complete, actual.complete) << "trial " << trial;
            failed += !expected.complete;
            expect_close(expected.s, actual.s);
            if (expected.complete) {
                const auto f = session_factors(actual.s);
                double product = 1.0;
                for (double v : f) product *= v;
                EXPECT_NEAR(product, 1.0, 1e-9);
            }
        }
    }
    EXPECT_GT(missing, 200);
    EXPECT_GT(failed, 100);
}

TEST(Substitution, AChainOfSessionsIsFilledFromItsNeighbours) {
    // Each session shares a condition only with the next: R holds the neighbours' ratios,
    // round 1 reaches three sessions along, round 2 the rest. The ratios are those of the
    // levels, so every substituted ratio must be the ratio of two levels.
    for (const int n : {2, 5, 12, 40}) {
        std::mt19937 rng(static_cast<unsigned>(n));
        std::uniform_real_distribution<double> level_of(0.5, 2.0);
        std::vector<double> level(static_cast<size_t>(n));
        for (double& l : level) l = level_of(rng);
        RatioMatrix r(n, -1.0);
        for (int x = 0; x < n; ++x) {
            for (int y = std::max(0, x - 1); y <= std::min(n - 1, x + 1); ++y) {
                r.at(x, y) = level[x] / level[y];
            }
        }
        const Substitution actual = substitute(r);
        ASSERT_TRUE(actual.complete) << n;
        for (int x = 0; x < n; ++x) {
            for (int y = 0; y < n; ++y) {
                EXPECT_NEAR(actual.s.at(x, y), level[x] / level[y], 1e-9 * level[x] / level[y])
                    << n << ": " << x << ", " << y;
            }
        }
        if (n <= 12) expect_close(naive::substitute(r).s, actual.s);
    }
}

// Ranks of the keys in byte order (equal keys, equal ranks).
std::vector<int> ranks_of(const std::vector<std::string>& keys) {
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> ranks;
    for (const auto& k : keys) {
        ranks.push_back(
            static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), k) - sorted.begin()));
    }
    return ranks;
}

// The sort with either queue order gives the permutation of the swap loop.
void expect_swap_loop_order(const std::vector<std::string>& keys, const std::string& what) {
    const std::vector<int> expected = naive::exchange_sort(keys);
    const std::vector<int> ranks = ranks_of(keys);
    EXPECT_EQ(exchange_sort_order(ranks), expected) << what;
    EXPECT_EQ(exchange_sort_order(ranks, {}, QueueOrder::ranges), expected) << what;
    EXPECT_EQ(exchange_sort_order(ranks, {}, QueueOrder::rows), expected) << what;
    // Slices on threads cut runs at their bounds.
    EXPECT_EQ(exchange_sort_order(ranks, {}, QueueOrder::automatic, 3), expected) << what;
}

TEST(ExchangeSort, MatchesTheSwapLoop) {
    std::mt19937 rng(11);
    const std::vector<std::string> alphabet = {"",  "1", "10", "2",  "9",  "A",
                                               "a", "B", "s1", "s2", "s10"};
    for (int trial = 0; trial < 500; ++trial) {
        const int n = std::uniform_int_distribution<int>(0, 80)(rng);
        const int distinct =
            std::uniform_int_distribution<int>(1, static_cast<int>(alphabet.size()))(rng);
        std::vector<std::string> keys;
        for (int k = 0; k < n; ++k)
            keys.push_back(alphabet[std::uniform_int_distribution<int>(0, distinct - 1)(rng)]);
        if (trial % 5 == 0) std::sort(keys.begin(), keys.end());  // already grouped
        if (trial % 5 == 1) std::sort(keys.rbegin(), keys.rend());
        expect_swap_loop_order(keys, "trial " + std::to_string(trial));
    }
}

TEST(ExchangeSort, MatchesTheSwapLoopOnLongRuns) {
    // Runs of one session as readers deliver them, the runs in an order that is not the
    // byte order ("1", "2", ..., "10", "11"), some runs broken up.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 40; ++trial) {
        const int sessions = std::uniform_int_distribution<int>(2, 30)(rng);
        std::vector<std::string> keys;
        for (int s = 1; s <= sessions; ++s) {
            const int length = std::uniform_int_distribution<int>(1, 120)(rng);
            keys.insert(keys.end(), static_cast<size_t>(length), std::to_string(s));
        }
        if (trial % 3 == 1) std::reverse(keys.begin(), keys.end());
        if (trial % 3 == 2) {
            for (int swaps = 0; swaps < 20; ++swaps) {
                std::uniform_int_distribution<size_t> at(0, keys.size() - 1);
                std::swap(keys[at(rng)], keys[at(rng)]);
            }
        }
        expect_swap_loop_order(keys, "trial " + std::to_string(trial));
    }
}

TEST(ExchangeSort, MatchesTheSwapLoopAtTheEdgesOfItsRuns) {
    // Keys of the form "k<number>", so that byte order differs from number order.
    const auto keys_of = [](const std::vector<int>& numbers) {
        std::vector<std::string> keys;
        for (int k : numbers) keys.push_back("k" + std::to_string(k));
        return keys;
    };
    std::mt19937 rng(17);
    std::vector<std::vector<int>> cases;
    cases.push_back({4});                       // one row
    cases.push_back(std::vector<int>(700, 3));  // one session, one run
    std::vector<int> own(400);                  // every row its own run
    std::iota(own.begin(), own.end(), 0);
    cases.push_back(own);
    cases.push_back({own.rbegin(), own.rend()});
    std::shuffle(own.begin(), own.end(), rng);
    cases.push_back(own);
    for (const int length : {63, 64, 65, 128, 1000}) {  // runs about the size of a block
        std::vector<int> runs;
        for (int s = 7; s >= 0; --s) runs.insert(runs.end(), static_cast<size_t>(length), s * 3);
        cases.push_back(runs);
        for (int swaps = 0; swaps < 5; ++swaps) {
            std::uniform_int_distribution<size_t> at(0, runs.size() - 1);
            std::swap(runs[at(rng)], runs[at(rng)]);
        }
        cases.push_back(runs);
    }
    std::vector<int> mixed;  // long runs beside runs of one row
    for (int s = 0; s < 60; ++s) {
        const int length = s % 3 == 0 ? 200 : 1;
        mixed.insert(mixed.end(), static_cast<size_t>(length), (s * 37) % 23);
    }
    cases.push_back(mixed);
    for (const auto& numbers : cases) {
        const std::vector<std::string> keys = keys_of(numbers);
        expect_swap_loop_order(keys, std::to_string(keys.size()) + " keys from " + keys.front());
    }
    // Ranks need not be dense nor small.
    const std::vector<int> sparse = {1 << 30, -5, 7, 7, -5, 1 << 30, 0};
    std::vector<std::string> sparse_keys;
    for (int r : sparse) {
        char key[16];
        std::snprintf(key, sizeof key, "%011ld", static_cast<long>(r) + (1L << 31));
        sparse_keys.push_back(key);
    }
    const std::vector<int> expected = naive::exchange_sort(sparse_keys);
    for (const QueueOrder method : {QueueOrder::ranges, QueueOrder::rows})
        EXPECT_EQ(exchange_sort_order(sparse, {}, method), expected);
}

class LargeExchangeSort : public testing::AtThreads {};

TEST_P(LargeExchangeSort, BothQueueOrdersAgree) {
    // Too large for the swap loop: plates in reading order ("1", "2", ..., "300", whose
    // byte order differs), some rows out of place, and a shuffled table.
    std::mt19937 rng(29);
    const int rows = 150000;
    const int plates = 300;
    std::vector<std::string> names;
    for (int p = 1; p <= plates; ++p) names.push_back(std::to_string(p));
    std::vector<std::string> grouped;
    for (int k = 0; k < rows; ++k) grouped.push_back(names[static_cast<size_t>(k) * plates / rows]);
    std::vector<std::string> stray = grouped;
    for (int swaps = 0; swaps < 40; ++swaps)
        std::swap(stray[rng() % stray.size()], stray[rng() % stray.size()]);
    std::vector<std::string> shuffled(grouped.begin(), grouped.begin() + 30000);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const auto* keys : {&grouped, &stray, &shuffled}) {
        const std::vector<int> ranks = ranks_of(*keys);
        const std::vector<int> by_ranges = exchange_sort_order(ranks, {}, QueueOrder::ranges);
        EXPECT_EQ(exchange_sort_order(ranks, {}, QueueOrder::rows), by_ranges);
        EXPECT_EQ(exchange_sort_order(ranks, {}, QueueOrder::automatic, 6), by_ranges);
        // The result is a permutation that sorts the keys.
        std::vector<int> seen(by_ranges.size(), 0);
        for (size_t k = 0; k < by_ranges.size(); ++k) {
            ++seen[static_cast<size_t>(by_ranges[k])];
            if (k > 0) {
                ASSERT_LE(ranks[by_ranges[k - 1]], ranks[by_ranges[k]]);
            }
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(seen.size()));
    }
}

VELMORA_AT_THREAD_COUNTS(LargeExchangeSort);

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

class LongNumbering : public testing::AtThreads {};

TEST_P(LongNumbering, ColumnsAreNumberedInSlices) {
    // Runs of one text, then scattered texts, some first met late in the column: every
    // row's number names its text, and the texts come in the order they first appear;
    // also when only some rows are numbered.
    const int rows = 260011;
    std::mt19937 rng(43);
    DataTable table(1, rows + 1);
    table.set_cell(0, 0, "plate");
    for (int r = 1; r <= rows; ++r) {
        const int plate =
            r < rows / 2 ? r / 1000 : static_cast<int>(rng() % (r < rows - 50 ? 90 : 400));
        table.set_cell(0, r, "P" + std::to_string(plate));
    }
    const ColumnTexts numbered = number_texts(table, 0);
    ASSERT_EQ(numbered.ids.size(), static_cast<size_t>(rows));
    std::vector<bool> seen(numbered.texts.size(), false);
    size_t met = 0;
    for (int r = 1; r <= rows; ++r) {
        const int id = numbered.ids[static_cast<size_t>(r) - 1];
        ASSERT_EQ(numbered.texts[static_cast<size_t>(id)], table.cell(0, r)) << r;
        if (!seen[static_cast<size_t>(id)]) {
            ASSERT_EQ(static_cast<size_t>(id), met) << r;
            seen[static_cast<size_t>(id)] = true;
            ++met;
        }
    }
    EXPECT_EQ(met, numbered.texts.size());
    EXPECT_EQ(count_sessions(table, 0), static_cast<int>(met));
    EXPECT_TRUE(number_texts(table, 0, false).ids.empty());

    // Every third row, and the texts they hold, counted from their first counted row.
    std::vector<char> counted(static_cast<size_t>(rows));
    for (size_t r = 0; r < counted.size(); ++r) counted[r] = r % 3 == 1;
    const ColumnTexts some = number_texts(table.column(0), counted);
    std::vector<std::string_view> texts;
    for (int r = 1; r <= rows; ++r) {
        const int id = some.ids[static_cast<size_t>(r) - 1];
        if (!counted[static_cast<size_t>(r) - 1]) {
            ASSERT_EQ(id, 0) << r;
            continue;
        }
        if (std::find(texts.begin(), texts.end(), table.cell(0, r)) == texts.end())
            texts.push_back(table.cell(0, r));
        ASSERT_EQ(some.texts.at(static_cast<size_t>(id)), table.cell(0, r)) << r;
    }
    EXPECT_EQ(some.texts, texts);
}

VELMORA_AT_THREAD_COUNTS(LongNumbering);

TEST(ManySessions, CountsTheDistinctTextsAndGroupsTheDigits) {
    DataTable table(3, 1);
    for (const char* text : {"P1", "P2", "p1", "P1", "", "P10"}) {
        const int r = table.row_count();
        table.set_row_count(r + 1);
        table.set_cell(2, r, text);
    }
    EXPECT_EQ(count_sessions(table, 2), 5);
    const std::pair<int, const char*> numbers[] = {{999, "999"},
                                                   {1000, "1,000"},
                                                   {5000, "5,000"},
                                                   {123456, "123,456"},
                                                   {1234567, "1,234,567"}};
    for (const auto& [sessions, digits] : numbers) {
        EXPECT_EQ(many_sessions_question(sessions), std::string("The session column holds ") +
                                                        digits +
                                                        " sessions. Is it the right column?");
    }
}

}  // namespace
}  // namespace velmora
