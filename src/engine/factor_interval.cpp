#include "engine/factor_interval.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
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
    return plan;
}

// The sums of every pair x < y over the shared conditions: N = sum_c (n_y L_x - n_x L_y)
// and D = sum_c n_x n_y, ln R[x, y] = N / D; D is 0 for a pair that shares no condition.
struct PairSums {
    std::vector<double> numerator;    // upper triangle, at row_base(n, x) + y
    std::vector<double> denominator;  // the same
};

constexpr double kUnconnected = std::numeric_limits<double>::quiet_NaN();

// m[i] += weight * logs[i] for i < width. Where VELMORA_TARGET_CLONES is on, also built
// for AVX2, taken where the processor has it: the same operations four at a time, without
// fused multiply-adds, so the sums are the same to the bit.
#ifdef VELMORA_TARGET_CLONES
__attribute__((target_clones("avx2", "default")))
#endif
void add_weighted(double weight, const double* logs, double* m, size_t width) {
    for (size_t i = 0; i < width; ++i) m[i] += weight * logs[i];
}

// Index of pair (x, y), x < y, in the upper triangle stored row by row: row_base(x) + y.
size_t row_base(size_t n, size_t x) {
    return x * n - x * (x + 1) / 2 - x - 1;
}

// The pair sums class by class: a class's log sums per session, then its pairs. The rows
// x of the triangle are shared among the threads; each pair adds its classes' terms in
// class order whatever the threads.
PairSums pair_sums(const Plan& plan) {
    const auto n = static_cast<size_t>(plan.n);
    const size_t pairs = n * (n - 1) / 2;
    PairSums p{std::vector<double>(pairs, 0.0), std::vector<double>(pairs, 0.0)};
    // Per class its log sums per session.
    std::vector<std::vector<double>> sums(plan.classes.size());
    for_tasks(static_cast<int>(plan.classes.size()), [&](int ci) {
        const ConditionClass& c = plan.classes[static_cast<size_t>(ci)];
        const size_t width = c.sessions.size();
        sums[ci].assign(width, 0.0);
        for (int k = 0; k < c.size; ++k)
            add_weighted(1.0, c.logs.data() + static_cast<size_t>(k) * width, sums[ci].data(),
                         width);
    });
    for_slices(static_cast<long>(n), 4, [&](long begin, long end) {
        for (size_t ci = 0; ci < plan.classes.size(); ++ci) {
            const ConditionClass& c = plan.classes[ci];
            const std::vector<double>& m = sums[ci];
            const size_t width = c.sessions.size();
            const auto total = static_cast<double>(c.size);
            const auto from = static_cast<size_t>(
                std::lower_bound(c.sessions.begin(), c.sessions.end(), begin) - c.sessions.begin());
            for (size_t i = from; i < width && c.sessions[i] < end; ++i) {
                const size_t base = row_base(n, static_cast<size_t>(c.sessions[i]));
                for (size_t k = i + 1; k < width; ++k) {
                    // x = sessions[i] < y = sessions[k]: sum_c (n_y L_x - n_x L_y).
                    const size_t at = base + static_cast<size_t>(c.sessions[k]);
                    p.numerator[at] += c.counts[k] * m[i] - c.counts[i] * m[k];
                    p.denominator[at] += total * c.counts[i] * c.counts[k];
                }
            }
        }
    });
    return p;
}

// The observed ratio matrix of the pair sums: -1 for a pair that shares no condition, 0
// in the row and column of an empty session, 1 on the diagonal.
RatioMatrix ratio_matrix(const Plan& plan, const PairSums& sums) {
    const int n = plan.n;
    RatioMatrix r(n, 0.0);
    for (int x = 0; x < n; ++x) {
        r.at(x, x) = 1.0;
        if (plan.empty[x]) continue;
        const size_t base = row_base(static_cast<size_t>(n), static_cast<size_t>(x));
        for (int y = x + 1; y < n; ++y) {
            if (plan.empty[y]) continue;
            const double den = sums.denominator[base + y];
            const double v = den > 0 ? sums.numerator[base + y] / den : 0.0;
            r.at(x, y) = den > 0 ? std::exp(v) : -1.0;
            r.at(y, x) = den > 0 ? std::exp(-v) : -1.0;
        }
    }
    return r;
}

// ln F per session of the calculation itself: the mean of ln S over the usable sessions,
// NaN for an empty session and for all when the substitution fails.
std::vector<double> base_log_factors(const Plan& plan, const PairSums& sums, int usable) {
    const int n = plan.n;
    std::vector<double> out(static_cast<size_t>(n), kUnconnected);
    const Substitution s = substitute(ratio_matrix(plan, sums));
    if (!s.complete) return out;
    for (int p = 0; p < n; ++p) {
        if (plan.empty[p]) continue;
        double sum = 0;
        for (int q = 0; q < n; ++q) {
            if (s.s.at(p, q) > 0) sum += std::log(s.s.at(p, q));
        }
        out[p] = sum / usable;
    }
    return out;
}

// The quantile q (0.5 <= q < 1) of the standard normal distribution, by bisection on
// its distribution function.
double normal_quantile(double q) {
    double low = 0;
    double high = 40;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (low + high);
        (0.5 * std::erfc(-mid / std::sqrt(2.0)) < q ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

// P(|T| < t) for Student's t with `df` degrees of freedom, from the closed forms for
// whole degrees of freedom (Abramowitz and Stegun 26.7.3 and 26.7.4).
double student_central(double t, int df) {
    const double theta = std::atan(t / std::sqrt(static_cast<double>(df)));
    const double c2 = std::cos(theta) * std::cos(theta);
    if (df % 2 == 1) {
        double term = std::cos(theta);
        double sum = df > 1 ? term : 0.0;
        for (int k = 3; k <= df - 2; k += 2) {
            term *= c2 * (k - 1) / k;
            sum += term;
        }
        return 2.0 / std::numbers::pi * (theta + std::sin(theta) * sum);
    }
    double term = 1;
    double sum = 1;
    for (int k = 2; k <= df - 2; k += 2) {
        term *= c2 * (k - 1) / k;
        sum += term;
    }
    return std::sin(theta) * sum;
}

// The quantile q (0.5 <= q < 1) of Student's t with `df` degrees of freedom.
double student_quantile(double q, int df) {
    const double target = 2 * q - 1;
    double high = 1;
    while (student_central(high, df) < target && high < 1e12) high *= 2;
    double low = 0;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (low + high);
        (student_central(mid, df) < target ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

// Below this many rounds the interval ends would be too rough to show.
constexpr int kMinRounds = 100;

// What leaving out each shared condition does to ln F: T - T(-c) per session, the
// jackknife's changes. `sparse`: when no ratio is missing a condition moves only the
// sessions that hold it, laid out as the class's logs (k * width + i); otherwise `dense`
// holds every session per condition (j * n + p), the ratios without the condition
// substituted as the calculation substitutes them.
struct Changes {
    std::vector<std::vector<double>> sparse;  // per class
    std::vector<double> dense;
};

// ln R and D of every pair that shares a condition, both triangles (x * n + y); 0
// elsewhere.
void pair_tables(const Plan& plan, const PairSums& w, std::vector<double>& log_ratio,
                 std::vector<double>& denominator) {
    const auto n = static_cast<size_t>(plan.n);
    log_ratio.assign(n * n, 0.0);
    denominator.assign(n * n, 0.0);
    for (size_t x = 0; x < n; ++x) {
        if (plan.empty[x]) continue;
        for (size_t y = x + 1; y < n; ++y) {
            const double den = w.denominator[row_base(n, x) + y];
            if (plan.empty[y] || !(den > 0)) continue;
            const double v = w.numerator[row_base(n, x) + y] / den;
            log_ratio[x * n + y] = v;
            log_ratio[y * n + x] = -v;
            denominator[x * n + y] = denominator[y * n + x] = den;
        }
    }
}

// sum_i a[i] b[i] in four running sums, so that it runs four at a time; the same order
// on every run.
double dot(const double* a, const double* b, size_t width) {
    double s[4] = {0, 0, 0, 0};
    size_t i = 0;
    for (; i + 4 <= width; i += 4) {
        for (size_t l = 0; l < 4; ++l) s[l] += a[i + l] * b[i + l];
    }
    for (; i < width; ++i) s[0] += a[i] * b[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// The changes of the sessions of each class, T - T(-c) for each member left out, into
// out[class][k * width + i]. Leaving a member out changes ln R of each pair (p, q) of its
// sessions by (N_c - ln R D_c) / (D - D_c), with N_c = n_q L_p - n_p L_q and D_c = n_p n_q
// the same for every member; so per session p the weights 1 / (D - D_c) are made once and
// each member costs one dot product with its logs. A pair that shares no other condition
// keeps its ratio. `log_ratio` and `denominator` hold both triangles. The sessions of
// all classes are shared among the threads.
void class_changes(const Plan& plan, const std::vector<double>& log_ratio,
                   const std::vector<double>& denominator, int usable,
                   std::vector<std::vector<double>>& out) {
    const auto n = static_cast<size_t>(plan.n);
    std::vector<std::pair<int, int>> items;  // (class, session index)
    out.resize(plan.classes.size());
    for (size_t ci = 0; ci < plan.classes.size(); ++ci) {
        const ConditionClass& c = plan.classes[ci];
        out[ci].assign(c.sessions.size() * static_cast<size_t>(c.size), 0.0);
        for (size_t i = 0; i < c.sessions.size(); ++i)
            items.emplace_back(static_cast<int>(ci), static_cast<int>(i));
    }
    for_slices(static_cast<long>(items.size()), 4, [&](long begin, long end) {
        std::vector<double> weight;
        for (long at = begin; at < end; ++at) {
            const ConditionClass& c = plan.classes[static_cast<size_t>(items[at].first)];
            const auto i = static_cast<size_t>(items[at].second);
            const size_t width = c.sessions.size();
            const auto p = static_cast<size_t>(c.sessions[i]);
            const double* dp = &denominator[p * n];
            const double* lp = &log_ratio[p * n];
            weight.resize(width);
            double a = 0;  // sum n_q / (D - D_c)
            double h = 0;  // sum n_q ln R / (D - D_c)
            for (size_t m = 0; m < width; ++m) {
                const auto q = static_cast<size_t>(c.sessions[m]);
                const double rest = dp[q] - c.counts[i] * c.counts[m];
                weight[m] = dp[q] > 0 && rest > 1e-9 * dp[q] ? 1.0 / rest : 0.0;
                a += c.counts[m] * weight[m];
                h += c.counts[m] * lp[q] * weight[m];
            }
            std::vector<double>& into = out[static_cast<size_t>(items[at].first)];
            for (int k = 0; k < c.size; ++k) {
                const double* logs = c.logs.data() + static_cast<size_t>(k) * width;
                const double g = dot(logs, weight.data(), width);  // sum L_q / (D - D_c)
                into[static_cast<size_t>(k) * width + i] =
                    (logs[i] * a - c.counts[i] * (g + h)) / usable;
            }
        }
    });
}

// The work of the jackknife: per condition the pairs of its sessions, and with missing
// ratios one substitution per condition.
double jackknife_work(const Plan& plan, bool missing) {
    double work = 0;
    for (const auto& c : plan.classes)
        work += static_cast<double>(c.size) * static_cast<double>(c.sessions.size()) *
                static_cast<double>(c.sessions.size());
    if (missing) work += static_cast<double>(plan.shared) * std::pow(plan.n, 3.0);
    return work;
}

Changes jackknife_changes(const Plan& plan, const PairSums& base,
                          const std::vector<double>& base_log, bool missing, int usable) {
    const auto n = static_cast<size_t>(plan.n);
    std::vector<double> log_ratio;
    std::vector<double> denominator;
    pair_tables(plan, base, log_ratio, denominator);
    Changes d;
    if (!missing) {
        class_changes(plan, log_ratio, denominator, usable, d.sparse);
        return d;
    }
    // With missing ratios: per condition the observed ratios without it, the same pairs
    // missing, substituted and averaged as the calculation does.
    d.dense.assign(static_cast<size_t>(plan.shared) * n, 0.0);
    for_tasks(plan.shared, [&](int j) {
        const auto cls =
            std::upper_bound(plan.classes.begin(), plan.classes.end(), j,
                             [](int v, const ConditionClass& c) { return v < c.first; }) -
            1;
        const ConditionClass& c = *cls;
        const int k = j - c.first;
        const size_t width = c.sessions.size();
        const double* logs = c.logs.data() + static_cast<size_t>(k) * width;
        RatioMatrix e(plan.n, 0.0);
        for (size_t x = 0; x < n; ++x) {
            e.at(static_cast<int>(x), static_cast<int>(x)) = 1.0;
            if (plan.empty[x]) continue;
            for (size_t y = 0; y < n; ++y) {
                if (y != x && !plan.empty[y])
                    e.at(static_cast<int>(x), static_cast<int>(y)) =
                        denominator[x * n + y] > 0 ? std::exp(log_ratio[x * n + y]) : -1.0;
            }
        }
        for (size_t i = 0; i < width; ++i) {
            const auto x = static_cast<size_t>(c.sessions[i]);
            for (size_t m = i + 1; m < width; ++m) {
                const auto y = static_cast<size_t>(c.sessions[m]);
                const double den = denominator[x * n + y];
                const double dc = c.counts[i] * c.counts[m];
                if (!(den - dc > 1e-9 * den)) continue;
                const double nc = c.counts[m] * logs[i] - c.counts[i] * logs[m];
                const double v = (log_ratio[x * n + y] * den - nc) / (den - dc);
                e.at(static_cast<int>(x), static_cast<int>(y)) = std::exp(v);
                e.at(static_cast<int>(y), static_cast<int>(x)) = std::exp(-v);
            }
        }
        const Substitution s = substitute(e);
        double* out = &d.dense[static_cast<size_t>(j) * n];
        for (size_t p = 0; p < n; ++p) {
            if (plan.empty[p]) continue;
            double sum = 0;
            for (size_t q = 0; q < n; ++q) {
                const double v = s.s.at(static_cast<int>(p), static_cast<int>(q));
                if (v > 0) sum += std::log(v);
            }
            out[p] = base_log[p] - sum / usable;
        }
    });
    return d;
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
    return ratio_matrix(plan, pair_sums(plan));
}

FactorIntervals factor_intervals(const ConditionSums& sums, const IntervalOptions& options) {
    Plan plan = make_plan(sums);
    const int n = plan.n;
    FactorIntervals result;
    result.shared_conditions = plan.shared;
    result.sessions.resize(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) result.sessions[p].empty = plan.empty[p] != 0;
    if (n == 0) return result;

    // The calculation itself; without factors of its own it failed, and there is nothing
    // to bound.
    const PairSums base_sums = pair_sums(plan);
    bool missing = false;
    int usable = 0;
    for (int p = 0; p < n; ++p) {
        if (plan.empty[p]) continue;
        ++usable;
        for (int q = p + 1; q < n; ++q) {
            const size_t at = row_base(static_cast<size_t>(n), static_cast<size_t>(p)) + q;
            missing = missing || (!plan.empty[q] && !(base_sums.denominator[at] > 0));
        }
    }
    const std::vector<double> base = base_log_factors(plan, base_sums, usable);
    for (int p = 0; p < n; ++p) {
        if (!plan.empty[p] && std::isnan(base[p])) {
            result.note = "no intervals: the calculation has no factors";
            return result;
        }
    }

    // The rounds that fit in the work budget beside the jackknife.
    double groups = 0;
    for (const auto& c : plan.classes)
        groups += static_cast<double>(c.size) * static_cast<double>(c.sessions.size());
    const double round_work = missing ? static_cast<double>(plan.shared) * n : groups;
    const double room = options.work - jackknife_work(plan, missing);
    const int rounds = static_cast<int>(
        std::clamp(room / std::max(round_work, 1.0), 0.0, static_cast<double>(options.rounds)));
    if (rounds < std::min(kMinRounds, options.rounds) || rounds <= 0) {
        result.note = "no intervals: " + std::to_string(n) + " sessions and " +
                      std::to_string(plan.shared) + " shared conditions" +
                      (missing ? " with missing ratios" : "") + " are too many to bound in time";
        return result;
    }
    if (rounds < options.rounds) {
        result.note = "intervals from " + std::to_string(rounds) + " rounds instead of " +
                      std::to_string(options.rounds) + " to bound the time";
    }
    result.rounds = rounds;
    const Changes d = jackknife_changes(plan, base_sums, base, missing, usable);

    // A round's ln F is the calculation's plus the widened change that its weights make,
    // sum_c (w_c - 1) (T - T(-c)): the plain bootstrap of the jackknife's linear form.
    // A session's factor rests on the k shared conditions it holds (the others reach it
    // only through substituted ratios); over k conditions the jackknife variance is
    // (k - 1) / k sum_c (T - T(-c))^2, and the rounds' variance is the sum alone. The
    // widening by sqrt((k - 1) / k) t(k - 1) / z makes the central `level` of the rounds
    // the Student t interval of that variance, wider than the normal one of a plain
    // bootstrap, whose narrowness at few conditions it corrects.
    const int shared = plan.shared;
    std::vector<int> held_conditions(static_cast<size_t>(n), 0);
    for (const auto& c : plan.classes) {
        for (const int p : c.sessions) held_conditions[p] += c.size;
    }
    const double q = 0.5 + options.level / 2;
    const double z = options.level > 0 ? normal_quantile(q) : 0.0;
    std::vector<double> widen(static_cast<size_t>(n), 0.0);
    std::unordered_map<int, double> widen_of;  // by k
    for (int p = 0; p < n; ++p) {
        const int k = held_conditions[p];
        if (k < 2) continue;  // a single condition shows no spread: a point interval
        const auto [at, added] = widen_of.try_emplace(k, 0.0);
        if (added)
            at->second = std::sqrt((k - 1.0) / k) * (z > 0 ? student_quantile(q, k - 1) / z : 1.0);
        widen[p] = at->second;
    }
    // The shared conditions of each session, by their number in the draw order.
    std::vector<std::vector<int>> session_conditions(static_cast<size_t>(n));
    for (const auto& c : plan.classes) {
        for (const int p : c.sessions) {
            for (int k = 0; k < c.size; ++k) session_conditions[p].push_back(c.first + k);
        }
    }
    std::vector<double> logs(static_cast<size_t>(rounds) * n, kUnconnected);
    // The rounds go a block at a time through the changes, so that each is read once per
    // block; every round still adds its terms in the order of a round alone.
    constexpr int kBlock = 8;
    const int blocks = (rounds + kBlock - 1) / kBlock;
    for_tasks(blocks, [&](int b) {
        const int first = b * kBlock;
        const int count = std::min(kBlock, rounds - first);
        std::vector<std::vector<double>> weights(static_cast<size_t>(count));
        std::vector<std::vector<double>> delta(static_cast<size_t>(count));
        for (int j = 0; j < count; ++j) {
            std::uint64_t stream = options.seed;
            stream ^=
                splitmix(stream) + static_cast<std::uint64_t>(first + j) * 0xD1B54A32D192ED03ull;
            weights[j].assign(static_cast<size_t>(shared), 0.0);
            for (int k = 0; k < shared; ++k) weights[j][uniform_index(stream, shared)] += 1;
            delta[j].assign(static_cast<size_t>(n), 0.0);
        }
        std::vector<double> m;
        if (!missing) {
            for (size_t ci = 0; ci < plan.classes.size(); ++ci) {
                const ConditionClass& c = plan.classes[ci];
                const size_t width = c.sessions.size();
                m.assign(width * static_cast<size_t>(count), 0.0);
                for (int k = 0; k < c.size; ++k) {
                    const double* dk = d.sparse[ci].data() + static_cast<size_t>(k) * width;
                    for (int j = 0; j < count; ++j) {
                        // A condition drawn once adds nothing: about a third of them.
                        const double w = weights[j][static_cast<size_t>(c.first + k)] - 1;
                        if (w != 0)
                            add_weighted(w, dk, m.data() + static_cast<size_t>(j) * width, width);
                    }
                }
                for (int j = 0; j < count; ++j) {
                    for (size_t i = 0; i < width; ++i)
                        delta[j][c.sessions[i]] += m[static_cast<size_t>(j) * width + i];
                }
            }
        } else {
            for (int c = 0; c < shared; ++c) {
                for (int j = 0; j < count; ++j) {
                    const double w = weights[j][static_cast<size_t>(c)] - 1;
                    if (w != 0)
                        add_weighted(w, &d.dense[static_cast<size_t>(c) * n], delta[j].data(),
                                     static_cast<size_t>(n));
                }
            }
        }
        for (int j = 0; j < count; ++j) {
            double* out = logs.data() + static_cast<size_t>(first + j) * n;
            for (int p = 0; p < n; ++p) {
                const auto& held = session_conditions[p];
                const bool drawn = std::any_of(held.begin(), held.end(), [&](int c) {
                    return weights[j][static_cast<size_t>(c)] > 0;
                });
                if (!plan.empty[p] && drawn) out[p] = base[p] + widen[p] * delta[j][p];
            }
        }
    });

    // One tail may hold this many rounds.
    const int tail = static_cast<int>(std::floor((1.0 - options.level) / 2.0 * rounds + 1e-9));
    // The sessions are shared among the threads; only the two values at the ends of the
    // interval are picked out of each session's rounds.
    for_slices(n, 1, [&](long begin, long end) {
        std::vector<double> values;
        for (long p = begin; p < end; ++p) {
            SessionInterval& iv = result.sessions[p];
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
