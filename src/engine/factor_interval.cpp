#include "engine/factor_interval.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "engine/correction_model.h"
#include "engine/number_text.h"
#include "engine/parallel.h"
#include "engine/session_sort.h"

namespace velmora {
namespace {

// The usable cases of a table, one per included case with a value above 0.
struct CaseLog {
    int session;
    int condition;
    double log_value;
};

void add_case(std::vector<CaseLog>& cases, int session, int condition, std::string_view text) {
    double v = 0;
    if (!try_text_to_float(text, v) || !(v > 0)) return;
    cases.push_back({session, condition, std::log(v)});
}

// Groups of the cases by condition, then session: a counting sort by condition keeps
// the cases of one condition in the order given, which is session order.
std::vector<ConditionSum> group_cases(const std::vector<CaseLog>& cases, int conditions) {
    std::vector<int> start(static_cast<size_t>(conditions) + 1, 0);
    for (const auto& c : cases) ++start[static_cast<size_t>(c.condition) + 1];
    for (int c = 0; c < conditions; ++c) start[c + 1] += start[c];
    std::vector<int> order(cases.size());
    for (size_t k = 0; k < cases.size(); ++k)
        order[start[cases[k].condition]++] = static_cast<int>(k);
    std::vector<ConditionSum> groups;
    for (int k : order) {
        const CaseLog& c = cases[k];
        if (groups.empty() || groups.back().condition != c.condition ||
            groups.back().session != c.session)
            groups.push_back({c.session, c.condition, 0.0, 0.0});
        groups.back().count += 1;
        groups.back().log_sum += c.log_value;
    }
    return groups;
}

// splitmix64: a small, fast generator; every round seeds its own stream with it.
std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A uniform index below `bound` (multiply-shift; the bias is below 2^-32 for our sizes).
int uniform_index(std::uint64_t& state, int bound) {
    const unsigned __int128 wide =
        static_cast<unsigned __int128>(splitmix(state)) * static_cast<unsigned>(bound);
    return static_cast<int>(wide >> 64);
}

// Shared conditions measured in the same sessions with the same counts: their pairs of
// sessions get the same weight per case pair, so one pass over the sessions of the class
// serves them all.
struct ConditionClass {
    std::vector<int> sessions;
    std::vector<double> counts;
    int first = 0;  // its conditions are first .. first + size - 1 of the draw order
    int size = 0;
    std::vector<double> logs;  // condition-major: logs[k * sessions + i]
};

struct Plan {
    int n = 0;
    std::vector<char> empty;
    std::vector<ConditionClass> classes;
    int shared = 0;
    // One class holds every session with a case: each pair's sums are that class's
    // terms alone, so a round needs no table of pair sums.
    bool whole = false;
    // ln F of the calculation itself (every weight 1); empty when its substitution fails.
    std::vector<double> base;
};

// Compares the used groups (count above 0) of two ranges of groups as sequences of
// (session, count), as std::vector<std::pair<int, double>> compares: <0, 0 or >0.
template <class Range>
int compare_profiles(const std::vector<ConditionSum>& groups, const Range& a, const Range& b) {
    size_t i = a.begin;
    size_t j = b.begin;
    for (;;) {
        while (i < a.end && !(groups[i].count > 0)) ++i;
        while (j < b.end && !(groups[j].count > 0)) ++j;
        if (i == a.end || j == b.end) return (i == a.end ? 0 : 1) - (j == b.end ? 0 : 1);
        const ConditionSum& x = groups[i++];
        const ConditionSum& y = groups[j++];
        if (x.session != y.session) return x.session < y.session ? -1 : 1;
        if (x.count != y.count) return x.count < y.count ? -1 : 1;
    }
}

Plan make_plan(const ConditionSums& sums) {
    Plan plan;
    plan.n = sums.sessions;
    plan.empty.assign(static_cast<size_t>(plan.n), 1);
    for (const auto& g : sums.groups) {
        if (g.count > 0) plan.empty[g.session] = 0;
    }
    // The shared conditions, each by its range of groups, and their classes: conditions
    // whose used groups (count above 0) have the same sessions and counts. A profile is
    // looked up by a hash of its groups and compared group by group.
    const std::vector<ConditionSum>& groups = sums.groups;
    struct Shared {
        size_t begin;
        size_t end;
    };
    std::vector<Shared> shared;
    std::vector<std::vector<int>> classes;  // per class: its conditions in `shared`
    std::unordered_map<std::uint64_t, std::vector<int>> by_hash;
    for (size_t g = 0; g < groups.size();) {
        size_t end = g;
        size_t used = 0;
        std::uint64_t hash = 0;
        for (; end < groups.size() && groups[end].condition == groups[g].condition; ++end) {
            if (!(groups[end].count > 0)) continue;
            ++used;
            std::uint64_t state = hash ^ static_cast<std::uint64_t>(groups[end].session);
            hash = splitmix(state) ^ std::bit_cast<std::uint64_t>(groups[end].count);
        }
        if (used >= 2) {
            const int index = static_cast<int>(shared.size());
            shared.push_back({g, end});
            std::vector<int>& bucket = by_hash[hash];
            const auto same = std::find_if(bucket.begin(), bucket.end(), [&](int k) {
                return compare_profiles(groups, shared[classes[k][0]], shared[index]) == 0;
            });
            if (same != bucket.end()) {
                classes[*same].push_back(index);
            } else {
                bucket.push_back(static_cast<int>(classes.size()));
                classes.push_back({index});
            }
        }
        g = end;
    }
    // The classes in the order of their profiles, compared as sequences of (session,
    // count); this order numbers the shared conditions that the rounds draw.
    std::sort(classes.begin(), classes.end(), [&](const auto& x, const auto& y) {
        return compare_profiles(groups, shared[x[0]], shared[y[0]]) < 0;
    });
    for (const std::vector<int>& members : classes) {
        ConditionClass c;
        const Shared& profile = shared[members[0]];
        for (size_t k = profile.begin; k < profile.end; ++k) {
            if (!(groups[k].count > 0)) continue;
            c.sessions.push_back(groups[k].session);
            c.counts.push_back(groups[k].count);
        }
        c.first = plan.shared;
        c.size = static_cast<int>(members.size());
        const size_t width = c.sessions.size();
        c.logs.reserve(width * members.size());
        for (const int member : members) {
            for (size_t k = shared[member].begin; k < shared[member].end; ++k) {
                if (groups[k].count > 0) c.logs.push_back(groups[k].log_sum);
            }
        }
        plan.shared += c.size;
        plan.classes.push_back(std::move(c));
    }
    plan.whole = plan.classes.size() == 1 &&
                 plan.classes.front().sessions.size() ==
                     static_cast<size_t>(std::count(plan.empty.begin(), plan.empty.end(), 0));
    return plan;
}

// Buffers of one worker.
struct RoundWork {
    std::vector<double> weights;
    std::vector<double> numerator;    // n x n, upper triangle used
    std::vector<double> denominator;  // n x n, upper triangle used
    std::vector<double> m;
    // Without the table of pair sums (a whole plan): the weighted log sums of the class's
    // sessions and the sum of its weights, from which each pair's sums follow.
    bool direct = false;
    std::vector<double> sums;
    double total = 0;
    std::vector<double> ratios;  // ln R of two rows of pairs
};

constexpr double kUnconnected = std::numeric_limits<double>::quiet_NaN();
// The rounds that one worker runs together: at most kMaxBlock, and their pair sums within
// kBlockBytes.
constexpr size_t kMaxBlock = 8;
constexpr size_t kBlockBytes = size_t{2} << 20;

// m[i] += weight * logs[i] for i < width. Where VELMORA_TARGET_CLONES is on, also built
// for AVX2, taken where the processor has it: the same operations four at a time, without
// fused multiply-adds, so the sums are the same to the bit.
#ifdef VELMORA_TARGET_CLONES
__attribute__((target_clones("avx2", "default")))
#endif
void add_weighted(double weight, const double* logs, double* m, size_t width) {
    for (size_t i = 0; i < width; ++i) m[i] += weight * logs[i];
}

// ln R of the pairs (x, y) of session x (count nx, weighted log sum mx) with the
// sessions y = from .. width - 1 of a class that is the only one, into out[y]: the pair's
// numerator and denominator each one term added to 0, as a table of pair sums holds them.
// Built for AVX2 as add_weighted is.
#ifdef VELMORA_TARGET_CLONES
__attribute__((target_clones("avx2", "default")))
#endif
void pair_log_ratios(double nx, double mx, const double* counts, const double* sums, double total,
                     size_t from, size_t width, double* out) {
    for (size_t y = from; y < width; ++y) {
        const double numerator = 0.0 + (counts[y] * mx - nx * sums[y]);
        const double denominator = 0.0 + total * nx * counts[y];
        out[y] = numerator / denominator;
    }
}

// The weights of one round: drawn from `stream`, or without `draw` every shared
// condition weighted 1 (the observed ratios themselves).
void draw_weights(const Plan& plan, std::uint64_t stream, bool draw, RoundWork& w) {
    w.weights.assign(static_cast<size_t>(plan.shared), draw ? 0.0 : 1.0);
    if (draw) {
        for (int k = 0; k < plan.shared; ++k) w.weights[uniform_index(stream, plan.shared)] += 1;
    }
}

// Index of pair (x, y), x < y, in the upper triangle stored row by row: row_base(x) + y.
size_t row_base(size_t n, size_t x) {
    return x * n - x * (x + 1) / 2 - x - 1;
}

// The pair sums over the upper triangle x < y of `count` rounds whose weights are drawn.
// The rounds go through each class together, so that the class's logs are read once for
// all of them; every round's sums still add their terms in the order of a round alone.
// With `direct` and a whole plan the rounds keep the class's sums instead (see
// RoundWork). `m` is scratch space.
void add_pair_sums(const Plan& plan, RoundWork* const* rounds, int count, bool direct,
                   std::vector<double>& m) {
    const auto n = static_cast<size_t>(plan.n);
    const size_t pairs = n * (n - 1) / 2;
    direct = direct && plan.whole;
    for (int j = 0; j < count; ++j) {
        rounds[j]->direct = direct;
        if (direct) continue;
        rounds[j]->numerator.assign(pairs, 0.0);
        rounds[j]->denominator.assign(pairs, 0.0);
    }
    std::vector<double> totals(static_cast<size_t>(count));
    for (const auto& c : plan.classes) {
        const size_t width = c.sessions.size();
        m.assign(width * static_cast<size_t>(count), 0.0);
        std::fill(totals.begin(), totals.end(), 0.0);
        for (int k = 0; k < c.size; ++k) {
            const double* __restrict logs = c.logs.data() + static_cast<size_t>(k) * width;
            for (int j = 0; j < count; ++j) {
                const double weight = rounds[j]->weights[c.first + k];
                if (weight == 0) continue;
                totals[j] += weight;
                add_weighted(weight, logs, m.data() + static_cast<size_t>(j) * width, width);
            }
        }
        for (int j = 0; j < count; ++j) {
            const double total = totals[j];
            const double* mj = m.data() + static_cast<size_t>(j) * width;
            if (direct) {
                rounds[j]->sums.assign(mj, mj + width);
                rounds[j]->total = total;
                continue;
            }
            if (total == 0) continue;
            double* __restrict numerator = rounds[j]->numerator.data();
            double* __restrict denominator = rounds[j]->denominator.data();
            for (size_t i = 0; i < width; ++i) {
                const size_t base = row_base(n, static_cast<size_t>(c.sessions[i]));
                const double ni = c.counts[i];
                const double mi = mj[i];
                for (size_t k = i + 1; k < width; ++k) {
                    // x = sessions[i] < y = sessions[k]: sum_c w (n_y L_x - n_x L_y).
                    const size_t at = base + static_cast<size_t>(c.sessions[k]);
                    numerator[at] += c.counts[k] * mi - ni * mj[k];
                    denominator[at] += total * ni * c.counts[k];
                }
            }
        }
    }
}

// The end of one round whose pair sums are made: ln F per session (NaN when empty or
// unconnected) into `out`, or with `observed` the observed ratio matrix instead.
void finish_round(const Plan& plan, RoundWork& w, double* out, RatioMatrix* observed) {
    const int n = plan.n;
    const auto sessions = static_cast<size_t>(n);
    // ln R[x, y] = numerator / denominator; a pair without a shared case is missing.
    int usable = 0;
    for (int s = 0; s < n; ++s) usable += plan.empty[s] ? 0 : 1;
    bool any_missing = false;
    w.m.assign(static_cast<size_t>(n), 0.0);  // row sums of ln R
    if (w.direct) {
        // The class's sessions are every session with a case, in order, and its counts
        // and the weights' sum are above 0: no pair is missing. Each pair's sums are made
        // as the table would hold them, its one term added to 0.
        const ConditionClass& c = plan.classes.front();
        const size_t width = c.sessions.size();
        // Row sums by the class's session index; two rows of pairs at a time, so that
        // their sums, each added in order, run side by side.
        w.m.assign(width, 0.0);
        w.ratios.resize(2 * width);
        double* const a = w.ratios.data();
        double* const b = a + width;
        double* const m = w.m.data();
        const auto ratios_of = [&](size_t i, double* into) {
            pair_log_ratios(c.counts[i], w.sums[i], c.counts.data(), w.sums.data(), w.total, i + 1,
                            width, into);
        };
        size_t i = 0;
        for (; i + 1 < width; i += 2) {
            ratios_of(i, a);
            ratios_of(i + 1, b);
            double row_a = 0;
            double row_b = 0;
            row_a += a[i + 1];
            for (size_t k = i + 2; k < width; ++k) {
                row_a += a[k];
                row_b += b[k];
            }
            m[i + 1] -= a[i + 1];
            for (size_t k = i + 2; k < width; ++k) {
                m[k] -= a[k];
                m[k] -= b[k];
            }
            m[i] += row_a;
            m[i + 1] += row_b;
        }
        if (i < width) m[i] += 0.0;  // the last row holds no pair
        for (int p = 0; p < n; ++p) out[p] = kUnconnected;
        for (size_t k = 0; k < width; ++k) out[c.sessions[k]] = m[k] / usable;
        return;
    }
    for (int x = 0; x < n; ++x) {
        if (plan.empty[x]) continue;
        const size_t base = row_base(sessions, static_cast<size_t>(x));
        double row = 0;
        for (int y = x + 1; y < n; ++y) {
            if (plan.empty[y]) continue;
            const double den = w.denominator[base + y];
            if (den > 0) {
                const double v = w.numerator[base + y] / den;
                row += v;
                w.m[y] -= v;
            } else {
                any_missing = true;
            }
        }
        w.m[x] += row;
    }
    if (!any_missing && observed == nullptr) {
        for (int p = 0; p < n; ++p) out[p] = plan.empty[p] ? kUnconnected : w.m[p] / usable;
        return;
    }
    RatioMatrix r(n, 0.0);
    for (int x = 0; x < n; ++x) {
        r.at(x, x) = 1.0;
        if (plan.empty[x]) continue;
        const size_t base = row_base(sessions, static_cast<size_t>(x));
        for (int y = x + 1; y < n; ++y) {
            if (plan.empty[y]) continue;
            const double den = w.denominator[base + y];
            const double v = den > 0 ? w.numerator[base + y] / den : 0.0;
            r.at(x, y) = den > 0 ? std::exp(v) : -1.0;
            r.at(y, x) = den > 0 ? std::exp(-v) : -1.0;
        }
    }
    if (observed != nullptr) {
        *observed = r;
        return;
    }
    const Substitution s = substitute(r);
    if (s.complete) {
        for (int p = 0; p < n; ++p) {
            out[p] = kUnconnected;
            if (plan.empty[p]) continue;
            double sum = 0;
            for (int q = 0; q < n; ++q) {
                if (s.s.at(p, q) > 0) sum += std::log(s.s.at(p, q));
            }
            out[p] = sum / usable;
        }
        return;
    }
    for (int p = 0; p < n; ++p) out[p] = kUnconnected;
    if (plan.base.empty()) return;
    // The substitution failed: the sessions of the largest group that the ratios connect
    // keep their factors relative to each other, placed so that their mean matches the
    // calculation's own factors of the same sessions; the others are unconnected.
    std::vector<int> parent(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) parent[p] = p;
    auto root = [&](int p) {
        while (parent[p] != p) p = parent[p] = parent[parent[p]];
        return p;
    };
    for (int p = 0; p < n; ++p) {
        for (int q = 0; q < p; ++q) {
            if (!plan.empty[p] && !plan.empty[q] && s.s.at(p, q) > 0) parent[root(p)] = root(q);
        }
    }
    std::vector<int> size(static_cast<size_t>(n), 0);
    for (int p = 0; p < n; ++p) {
        if (!plan.empty[p]) ++size[root(p)];
    }
    // The first of the largest groups in session order.
    int largest = 0;
    for (int p = 0; p < n; ++p) {
        if (size[root(p)] > size[root(largest)]) largest = p;
    }
    largest = root(largest);
    double shift = 0;
    int members = 0;
    for (int p = 0; p < n; ++p) {
        out[p] = kUnconnected;
        if (plan.empty[p] || root(p) != largest) continue;
        double sum = 0;
        int count = 0;
        for (int q = 0; q < n; ++q) {
            if (root(q) == largest && s.s.at(p, q) > 0) {
                sum += std::log(s.s.at(p, q));
                ++count;
            }
        }
        out[p] = sum / count;
        shift += plan.base[p] - out[p];
        ++members;
    }
    for (int p = 0; p < n; ++p) {
        if (!std::isnan(out[p])) out[p] += shift / members;
    }
}

// One round on its own: its weights, pair sums and end (see finish_round). Without
// `draw`, every shared condition has weight 1.
void run_round(const Plan& plan, std::uint64_t stream, bool draw, RoundWork& w, double* out,
               RatioMatrix* observed = nullptr) {
    draw_weights(plan, stream, draw, w);
    RoundWork* const rounds[1] = {&w};
    std::vector<double> m;
    add_pair_sums(plan, rounds, 1, observed == nullptr, m);
    finish_round(plan, w, out, observed);
}

}  // namespace

ConditionSums condition_log_sums(const RatioInput& input) {
    ConditionSums sums;
    sums.sessions = static_cast<int>(input.session_begin.size()) - 1;
    std::vector<CaseLog> cases;
    int conditions = 0;
    for (int s = 0; s < sums.sessions; ++s) {
        for (int r = input.session_begin[s]; r < input.session_begin[s + 1]; ++r) {
            if (!input.included[r]) continue;
            conditions = std::max(conditions, input.condition[r] + 1);
            add_case(cases, s, input.condition[r], input.value[r]);
        }
    }
    for (int c = 0; c < conditions; ++c) sums.condition_names.push_back(std::to_string(c));
    sums.groups = group_cases(cases, conditions);
    return sums;
}

ConditionSums condition_log_sums(const CorrectionModel& model) {
    ConditionSums sums;
    const int n = model.session_count();
    sums.sessions = n;
    const DataTable& t = model.data_table;
    const int rows = t.data_rows();
    // Per data row (from 0): its session, -1 outside every session; the sessions follow
    // each other in row order, as the split makes them.
    std::vector<int> session_of(static_cast<size_t>(rows), -1);
    for (int s = 0; s < n; ++s) {
        const int start = std::max(text_to_int(model.session_ranges.cell(1, s + 1)), 1);
        const int stop = std::min(text_to_int(model.session_ranges.cell(2, s + 1)), rows);
        for (int r = start; r <= stop; ++r) session_of[static_cast<size_t>(r) - 1] = s;
    }
    // The included cases of the sessions, whose conditions are numbered in the order
    // their texts first appear among them.
    std::vector<char> counted(static_cast<size_t>(rows));
    for_slices(rows, kRowsPerSlice, [&](long begin, long end) {
        for (long r = begin; r < end; ++r)
            counted[r] = session_of[r] >= 0 && t.cell(1, static_cast<int>(r) + 1) == "1";
    });
    std::vector<int> condition;
    if (model.conditioncolumn > 0) {
        ColumnTexts texts = number_texts(t.column(model.conditioncolumn), counted);
        condition = std::move(texts.ids);
        sums.condition_names.assign(texts.texts.begin(), texts.texts.end());
    } else if (std::find(counted.begin(), counted.end(), char{1}) != counted.end()) {
        sums.condition_names.push_back(kAllOneCondition);
    }
    // The cases read in slices of rows, then put one after the other in row order.
    const Slices slices = slices_of(rows, kRowsPerSlice);
    std::vector<std::vector<CaseLog>> slice_cases(static_cast<size_t>(slices.count));
    for_slices(slices, [&](int k, long begin, long end) {
        for (long r = begin; r < end; ++r) {
            if (!counted[r]) continue;
            add_case(slice_cases[static_cast<size_t>(k)], session_of[r],
                     condition.empty() ? 0 : condition[r], t.cell(model.valuecolumn, r + 1));
        }
    });
    size_t total = 0;
    for (const auto& cases : slice_cases) total += cases.size();
    std::vector<CaseLog> cases;
    cases.reserve(total);
    for (auto& slice : slice_cases) {
        cases.insert(cases.end(), slice.begin(), slice.end());
        std::vector<CaseLog>().swap(slice);
    }
    sums.groups = group_cases(cases, static_cast<int>(sums.condition_names.size()));
    return sums;
}

RatioMatrix observed_ratio_matrix(const ConditionSums& sums) {
    const Plan plan = make_plan(sums);
    RoundWork work;
    std::vector<double> unused(static_cast<size_t>(plan.n));
    RatioMatrix r;
    run_round(plan, 0, false, work, unused.data(), &r);
    return r;
}

FactorIntervals factor_intervals(const ConditionSums& sums, const IntervalOptions& options) {
    Plan plan = make_plan(sums);
    const int n = plan.n;
    const int rounds = std::max(options.rounds, 0);
    FactorIntervals result;
    result.rounds = rounds;
    result.shared_conditions = plan.shared;
    result.sessions.resize(static_cast<size_t>(n));
    if (n == 0) return result;

    // ln F of every round, round-major.
    std::vector<double> logs(static_cast<size_t>(rounds) * n, kUnconnected);
    {
        // Without factors of its own the calculation failed, and so does every round.
        RoundWork work;
        std::vector<double> base(static_cast<size_t>(n));
        run_round(plan, 0, false, work, base.data());
        for (int p = 0; p < n; ++p) {
            if (!plan.empty[p] && std::isnan(base[p])) {
                for (auto& iv : result.sessions) {
                    iv.empty = plan.empty[&iv - result.sessions.data()] != 0;
                    iv.unconnected = iv.empty ? 0 : rounds;
                }
                return result;
            }
        }
        plan.base = std::move(base);
    }
    // Worker w runs rounds w, w + workers, w + 2 * workers, ...
    const int workers = std::clamp(parallel_threads(), 1, std::max(1, rounds));
    // A worker takes its rounds a block at a time, as many as keep the block's pair sums
    // within a few megabytes; a whole plan has no table of pair sums.
    const size_t pair_bytes =
        plan.whole ? 0 : static_cast<size_t>(n) * (n - 1) / 2 * 2 * sizeof(double);
    const int block = static_cast<int>(
        std::clamp<size_t>(kBlockBytes / std::max<size_t>(pair_bytes, 1), 1, kMaxBlock));
    auto worker = [&](int first) {
        std::vector<RoundWork> works(static_cast<size_t>(block));
        std::vector<RoundWork*> pending;
        std::vector<int> ids;
        std::vector<double> m;
        for (int r = first; r < rounds;) {
            pending.clear();
            ids.clear();
            for (; r < rounds && static_cast<int>(ids.size()) < block; r += workers) {
                std::uint64_t stream = options.seed;
                stream ^= splitmix(stream) + static_cast<std::uint64_t>(r) * 0xD1B54A32D192ED03ull;
                RoundWork& work = works[ids.size()];
                draw_weights(plan, stream, true, work);
                pending.push_back(&work);
                ids.push_back(r);
            }
            add_pair_sums(plan, pending.data(), static_cast<int>(pending.size()), true, m);
            for (size_t j = 0; j < ids.size(); ++j) {
                finish_round(plan, works[j], logs.data() + static_cast<size_t>(ids[j]) * n,
                             nullptr);
            }
        }
    };
    for_tasks(workers, worker, workers);

    // One tail may hold this many rounds.
    const int tail = static_cast<int>(std::floor((1.0 - options.level) / 2.0 * rounds + 1e-9));
    // The sessions are shared among the threads; only the two values at the ends of the
    // interval are picked out of each session's rounds.
    for_slices(n, 1, [&](long begin, long end) {
        std::vector<double> values;
        for (long p = begin; p < end; ++p) {
            SessionInterval& iv = result.sessions[p];
            iv.empty = plan.empty[p] != 0;
            if (iv.empty) continue;
            values.clear();
            for (int r = 0; r < rounds; ++r) {
                const double v = logs[static_cast<size_t>(r) * n + p];
                if (std::isnan(v)) {
                    ++iv.unconnected;
                } else {
                    values.push_back(v);
                }
            }
            if (iv.unconnected > tail || values.empty()) continue;
            const auto skip = static_cast<std::ptrdiff_t>(tail - iv.unconnected);
            const auto low = values.begin() + skip;
            const auto high = values.end() - 1 - skip;
            std::nth_element(values.begin(), low, values.end());
            // At a level below one half the upper end lies below the lower one.
            if (high > low) {
                std::nth_element(low + 1, high, values.end());
            } else if (high < low) {
                std::nth_element(values.begin(), high, low);
            }
            iv.bounded = true;
            iv.low = std::exp(*low);
            iv.high = std::exp(*high);
        }
    });
    return result;
}

}  // namespace velmora
