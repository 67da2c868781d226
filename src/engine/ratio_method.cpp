#include "engine/ratio_method.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/number_text.h"
#include "engine/parallel.h"

namespace velmora {

bool RatioMatrix::any_missing() const {
    return std::any_of(cells_.begin(), cells_.end(), ratio_missing);
}

namespace {

// The fewest pairs of groups that the pair sums share among several threads.
constexpr double kParallelPairs = 2e6;

// What the walk finds in one value of an included case.
enum class Status : char { positive, zero, negative, error };

bool is_stop(Status s) {
    return s == Status::negative || s == Status::error;
}

// Where the values of a group (the included cases of one session that share one
// condition; its sums are a ConditionSum) are not all above 0.
struct GroupMarks {
    int first_row = -1;
    int first_bad = -1;   // first row whose value is not above 0
    int first_stop = -1;  // first row whose value is negative or not a number
    int first_zero = -1;  // first row whose value is 0
};

// Adds the pairs of the cases of group a with those of groups b = from .. to - 1 of one
// condition to row a.session of the sums: the sum of ln vb - ln va over the pairs of a and
// b is a.count * b.log_sum - b.count * a.log_sum (the pairs the other way round give it
// with the sign flipped), their number a.count * b.count. The groups come in runs of
// consecutive sessions (run_end[b]: one past the last group of b's run), each run's cells
// side by side in the row, so the inner loop reads and writes consecutive doubles. Where
// VELMORA_TARGET_CLONES is on, it is also built for AVX2, taken where the processor has it:
// the same operations four at a time, without fused multiply-adds, so the sums are the
// same to the bit.
#ifdef VELMORA_TARGET_CLONES
__attribute__((target_clones("avx2", "default")))
#endif
void add_row_pairs(double a_count, double a_log_sum, const double* __restrict counts,
                   const double* __restrict log_sums, const int* __restrict sessions,
                   const int* __restrict run_end, int from, int to, double* __restrict sum,
                   double* __restrict count) {
    for (int b = from; b < to;) {
        const int end = run_end[b];
        const int cells = end - b;
        const double* const bc = counts + b;
        const double* const bl = log_sums + b;
        double* const s = sum + sessions[b];
        double* const c = count + sessions[b];
        for (int k = 0; k < cells; ++k) {
            s[k] += a_count * bl[k] - bc[k] * a_log_sum;
            c[k] += a_count * bc[k];
        }
        b = end;
    }
}

// A pair of sessions in the order of the walk: outer session i, inner session j.
using SessionPair = std::pair<int, int>;
constexpr SessionPair kNoPair{1 << 30, 1 << 30};

class Walk {
  public:
    explicit Walk(const RatioInput& input) : in_(input) {
        const int rows = static_cast<int>(in_.condition.size());
        status_.assign(static_cast<size_t>(rows), Status::positive);
        session_of_.assign(static_cast<size_t>(rows), 0);
        for (int s = 0; s + 1 < static_cast<int>(in_.session_begin.size()); ++s) {
            for (int r = in_.session_begin[s]; r < in_.session_begin[s + 1]; ++r)
                session_of_[r] = s;
        }
    }

    ObservedRatios run() {
        ObservedRatios result;
        classify(result.value);
        build_groups(result.value);
        const SessionPair first_stop = first_pair(&GroupMarks::first_stop);
        const SessionPair first_zero = first_pair(&GroupMarks::first_zero);
        if (first_zero != kNoPair && first_zero <= first_stop) {
            if (first_zero < first_stop) {
                result.zero_seen = true;
            } else {
                const auto [a, b] = first_event(first_zero, false);
                result.zero_seen = !is_stop(status_[a]) && !is_stop(status_[b]);
            }
        }
        if (first_stop != kNoPair) {
            const auto [a, b] = first_event(first_stop, true);
            result.stop = describe_stop(a, b, first_stop);
        } else {
            result.r = ratios();
        }
        // Last: it may take the groups over.
        result.groups = usable_groups();
        return result;
    }

  private:
    // Reads the value of every included row; large tables in slices on several threads.
    void classify(std::vector<double>& values) {
        values.assign(status_.size(), std::numeric_limits<double>::quiet_NaN());
        for_slices(static_cast<long>(status_.size()), kRowsPerSlice, [&](long begin, long end) {
            for (long r = begin; r < end; ++r) {
                if (!in_.included[r]) continue;
                double v = 0.0;
                if (!try_text_to_float(in_.value[r], v)) {
                    status_[r] = Status::error;
                    continue;
                }
                values[r] = v;
                if (v < 0) {
                    status_[r] = Status::negative;
                } else if (v == 0) {
                    status_[r] = Status::zero;
                }
            }
        });
    }

    // Groups by condition, each condition's groups in session order; `values` as classify
    // read them.
    void build_groups(const std::vector<double>& values) {
        int conditions = 0;
        for (size_t r = 0; r < in_.condition.size(); ++r) {
            if (in_.included[r]) conditions = std::max(conditions, in_.condition[r] + 1);
        }
        // Counting sort of the included rows by condition keeps session and row order.
        std::vector<int> start(static_cast<size_t>(conditions) + 1, 0);
        for (size_t r = 0; r < in_.condition.size(); ++r) {
            if (in_.included[r]) ++start[static_cast<size_t>(in_.condition[r]) + 1];
        }
        for (int c = 0; c < conditions; ++c) start[c + 1] += start[c];
        std::vector<int> rows(static_cast<size_t>(start[conditions]));
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (size_t r = 0; r < in_.condition.size(); ++r) {
            if (in_.included[r])
                rows[static_cast<size_t>(fill[in_.condition[r]]++)] = static_cast<int>(r);
        }
        // The conditions in slices of about equal numbers of rows (a slice from the first
        // condition that starts within it), each slice's groups built on a thread of its
        // own and then put one after the other.
        const Slices cut = slices_of(start[conditions], kRowsPerSlice);
        const int slices = cut.count;
        std::vector<int> first_condition(static_cast<size_t>(slices) + 1, conditions);
        first_condition[0] = 0;
        for (int t = 1, c = 0; t < slices; ++t) {
            while (c < conditions && start[c] < cut.begin(t)) ++c;
            first_condition[t] = c;
        }
        // A group starts at each row of a condition whose session differs from the row
        // before; counted first, so that every slice writes its groups in place.
        const auto opens_group = [&](int c, int k) {
            return k == start[c] || session_of_[rows[k]] != session_of_[rows[k - 1]];
        };
        std::vector<int> slice_begin(static_cast<size_t>(slices) + 1, 0);
        for_tasks(slices, [&](int t) {
            int count = 0;
            for (int c = first_condition[t]; c < first_condition[t + 1]; ++c) {
                for (int k = start[c]; k < start[c + 1]; ++k) count += opens_group(c, k);
            }
            slice_begin[t + 1] = count;
        });
        for (int t = 0; t < slices; ++t) slice_begin[t + 1] += slice_begin[t];
        groups_.assign(static_cast<size_t>(slice_begin[slices]), ConditionSum{});
        marks_.assign(groups_.size(), GroupMarks{});
        condition_groups_.assign(static_cast<size_t>(conditions) + 1, 0);
        for_tasks(slices, [&](int t) {
            int next = slice_begin[t];
            for (int c = first_condition[t]; c < first_condition[t + 1]; ++c) {
                condition_groups_[c] = next;
                for (int k = start[c]; k < start[c + 1]; ++k) {
                    const int r = rows[k];
                    if (opens_group(c, k)) {
                        groups_[static_cast<size_t>(next)].session = session_of_[r];
                        groups_[static_cast<size_t>(next)].condition = c;
                        marks_[static_cast<size_t>(next)].first_row = r;
                        ++next;
                    }
                    ConditionSum& g = groups_[static_cast<size_t>(next) - 1];
                    if (status_[r] == Status::positive) {
                        g.count += 1;
                        g.log_sum += std::log(values[r]);
                    } else {
                        GroupMarks& m = marks_[static_cast<size_t>(next) - 1];
                        if (m.first_bad < 0) m.first_bad = r;
                        if (m.first_stop < 0 && is_stop(status_[r])) m.first_stop = r;
                        if (m.first_zero < 0 && status_[r] == Status::zero) m.first_zero = r;
                    }
                }
            }
        });
        condition_groups_[conditions] = static_cast<int>(groups_.size());
    }

    // The groups with a value above 0, taken over when that is all of them; else many
    // groups in slices on several threads, each counted first so that every slice writes
    // its groups in place.
    std::vector<ConditionSum> usable_groups() {
        const Slices slices = slices_of(static_cast<long>(groups_.size()), kRowsPerSlice);
        std::vector<int> first(static_cast<size_t>(slices.count) + 1, 0);
        for_slices(slices, [&](int k, long begin, long end) {
            int count = 0;
            for (long g = begin; g < end; ++g) count += groups_[g].count > 0;
            first[k + 1] = count;
        });
        for (int k = 0; k < slices.count; ++k) first[k + 1] += first[k];
        if (first[slices.count] == static_cast<int>(groups_.size())) return std::move(groups_);
        std::vector<ConditionSum> usable(static_cast<size_t>(first[slices.count]));
        for_slices(slices, [&](int k, long begin, long end) {
            int next = first[k];
            for (long g = begin; g < end; ++g) {
                if (groups_[g].count > 0) usable[static_cast<size_t>(next++)] = groups_[g];
            }
        });
        return usable;
    }

    // The first pair of sessions that a bad row of a group enters: a row of session s
    // with condition c first meets, as row b, the lowest session that has condition c.
    SessionPair first_pair(int GroupMarks::*marker) const {
        SessionPair best = kNoPair;
        for (size_t c = 0; c + 1 < condition_groups_.size(); ++c) {
            const int lowest = groups_[condition_groups_[c]].session;
            for (int g = condition_groups_[c]; g < condition_groups_[c + 1]; ++g) {
                if (marks_[g].*marker >= 0)
                    best = std::min(best, SessionPair{lowest, groups_[g].session});
            }
        }
        return best;
    }

    // The first pair of rows (a of session i, b of session j) in walk order whose pair
    // is bad (any value not above 0) or, with `stops_only`, stops the walk.
    std::pair<int, int> first_event(SessionPair pair, bool stops_only) const {
        const auto [i, j] = pair;
        for (int a = in_.session_begin[i]; a < in_.session_begin[i + 1]; ++a) {
            if (!in_.included[a]) continue;
            const int g = group_of(j, in_.condition[a]);
            if (g < 0) continue;
            const bool a_marks = stops_only ? is_stop(status_[a]) : status_[a] != Status::positive;
            if (a_marks) return {a, marks_[g].first_row};
            const int b = stops_only ? marks_[g].first_stop : marks_[g].first_bad;
            if (b >= 0) return {a, b};
        }
        return {-1, -1};  // not reached: the pair was found through a bad row
    }

    // The group of a session and a condition; -1 when there is none.
    int group_of(int session, int condition) const {
        const int begin = condition_groups_[condition];
        const int end = condition_groups_[condition + 1];
        const auto it =
            std::lower_bound(groups_.begin() + begin, groups_.begin() + end, session,
                             [](const ConditionSum& g, int s) { return g.session < s; });
        if (it == groups_.begin() + end || it->session != session) return -1;
        return static_cast<int>(it - groups_.begin());
    }

    RatioStop describe_stop(int a, int b, SessionPair pair) const {
        RatioStop stop;
        if (status_[b] == Status::error || status_[a] == Status::error) {
            const int row = status_[b] == Status::error ? b : a;
            stop.kind = RatioStop::Kind::conversion;
            stop.text = "'" + std::string(in_.value[row]) + "' is not a valid floating point value";
            stop.row = row;
        } else {
            stop.kind = RatioStop::Kind::negative;
            stop.text =
                in_.session_names[status_[b] == Status::negative ? pair.second : pair.first];
        }
        return stop;
    }

    // The pairs of groups of one condition: every included group a with every later
    // group b, summed into cell (a.session, b.session). Rows of that sum matrix are split
    // into blocks small enough to stay in cache, each block passing over all conditions
    // in their order, so every cell adds its terms in the same order whichever thread
    // owns its row and however the rows are blocked.
    RatioMatrix ratios() const {
        const int n = static_cast<int>(in_.session_begin.size()) - 1;
        const int conditions = static_cast<int>(condition_groups_.size()) - 1;
        double pairs_of_groups = 0;
        for (int c = 0; c < conditions; ++c) {
            const double g = condition_groups_[c + 1] - condition_groups_[c];
            pairs_of_groups += g * (g + 1) / 2;
        }
        const int threads = pairs_of_groups >= kParallelPairs ? parallel_threads() : 1;
        // Many groups make the blocks no longer than about 256 KiB of sums. Several threads
        // get blocks of about equal work (row x pairs with the n - x sessions from x on), a
        // few per thread, so that a thread done early takes another.
        const int cache_rows = n > 0 && pairs_of_groups >= 8.0 * conditions * n
                                   ? std::clamp(16384 / n, 1, n)
                                   : std::max(n, 1);
        const double block_work = threads > 1 ? 0.5 * n * (n + 1.0) / (4.0 * threads)
                                              : std::numeric_limits<double>::max();
        std::vector<int> block_low{0};
        double work = 0;
        for (int x = 0; x < n; ++x) {
            work += n - x;
            if (x + 1 == n || x + 1 - block_low.back() >= cache_rows || work >= block_work) {
                block_low.push_back(x + 1);
                work = 0;
            }
        }
        PairSums sums(n);
        sum_pairs(block_low, threads, sums);
        RatioMatrix r(n, -1.0);
        for (int x = 0; x < n; ++x) {
            for (int y = 0; y <= x; ++y) {
                // Cell (y, x) holds the pairs with b in the later session x.
                const size_t cell = static_cast<size_t>(y) * n + x;
                const double count = sums.count[cell];
                if (count < 1) continue;
                r.at(x, y) = std::exp(sums.sum[cell] / count);
                r.at(y, x) = std::exp(-sums.sum[cell] / count);
            }
        }
        return r;
    }

    // Per cell (x, y) of the sessions: the sum of ln vb - ln va over the pairs of a case a
    // of session x and a case b of session y, and the number of pairs.
    struct PairSums {
        explicit PairSums(int n)
            : n(n), sum(static_cast<size_t>(n) * n), count(static_cast<size_t>(n) * n) {}
        int n;
        std::vector<double> sum;
        std::vector<double> count;
    };

    // The sums of every block of rows: per condition, its groups in the block's rows, each
    // with the later groups of the condition. The groups' counts and log sums are copied
    // side by side for add_row_pairs, beside each group's session and the end of its run
    // of consecutive sessions.
    void sum_pairs(const std::vector<int>& block_low, int threads, PairSums& sums) const {
        const int n = sums.n;
        const int conditions = static_cast<int>(condition_groups_.size()) - 1;
        const auto groups = static_cast<long>(groups_.size());
        std::vector<double> counts(groups_.size());
        std::vector<double> log_sums(groups_.size());
        std::vector<int> sessions(groups_.size());
        std::vector<int> run_end(groups_.size());
        for_slices(groups, kRowsPerSlice, [&](long begin, long end) {
            for (long g = begin; g < end; ++g) {
                counts[g] = groups_[g].count;
                log_sums[g] = groups_[g].log_sum;
                sessions[g] = groups_[g].session;
            }
        });
        for (int c = 0; c < conditions; ++c) {
            const int first = condition_groups_[c];
            for (int g = condition_groups_[c + 1] - 1; g >= first; --g) {
                const bool runs_on =
                    g + 1 < condition_groups_[c + 1] && sessions[g + 1] == sessions[g] + 1;
                run_end[g] = runs_on ? run_end[g + 1] : g + 1;
            }
        }
        const int blocks = static_cast<int>(block_low.size()) - 1;
        for_tasks(
            blocks,
            [&](int block) {
                const int low = block_low[block];
                const int high = block_low[block + 1];
                for (int c = 0; c < conditions; ++c) {
                    const int end = condition_groups_[c + 1];
                    int a =
                        static_cast<int>(std::lower_bound(sessions.begin() + condition_groups_[c],
                                                          sessions.begin() + end, low) -
                                         sessions.begin());
                    for (; a < end && sessions[a] < high; ++a) {
                        if (counts[a] == 0) continue;
                        double* const sum = &sums.sum[static_cast<size_t>(sessions[a]) * n];
                        double* const count = &sums.count[static_cast<size_t>(sessions[a]) * n];
                        add_row_pairs(counts[a], log_sums[a], counts.data(), log_sums.data(),
                                      sessions.data(), run_end.data(), a + 1, end, sum, count);
                        count[sessions[a]] += counts[a] * counts[a];
                    }
                }
            },
            threads);
    }

    const RatioInput& in_;
    std::vector<Status> status_;
    std::vector<int> session_of_;
    std::vector<ConditionSum> groups_;
    std::vector<GroupMarks> marks_;
    std::vector<int> condition_groups_;  // groups of condition c: [c], [c + 1])
};

// The estimate of a missing S[p, q] from the routes k != p, m != k through the cells
// a = M[p, m], b = M[k, m], c = M[k, q] that are all usable: exp of the mean of
// ln c + ln a - ln b. With U = [M > 0] and L = ln M where usable, the routes of row p sum
// to sum_k U[k,q] (L[k,q] C[k] + A[k] - B[k]) over k != p, with the per-row sums
// C[k] = sum_{m != k} U[p,m] U[k,m], A[k] = sum_{m != k} U[p,m] U[k,m] L[p,m] and
// B[k] = sum_{m != k} U[p,m] U[k,m] L[k,m]. Setting up a row costs O(n) per usable cell of
// the row, an estimate O(n), and a change of one cell of M updates the sums in O(n).
class RouteSums {
  public:
    explicit RouteSums(const RatioMatrix& m)
        : n_(m.size()),
          usable_(n_, 0.0),
          logs_(n_, 0.0),
          usable_t_(n_, 0.0),
          logs_t_(n_, 0.0),
          routes_(static_cast<size_t>(n_)),
          log_a_(static_cast<size_t>(n_)),
          log_b_(static_cast<size_t>(n_)) {
        for (int x = 0; x < n_; ++x) {
            for (int y = 0; y < n_; ++y) put(x, y, m.at(x, y));
        }
    }

    // Sets up the sums of row p.
    void start_row(int p) {
        p_ = p;
        std::fill(routes_.begin(), routes_.end(), 0.0);
        std::fill(log_a_.begin(), log_a_.end(), 0.0);
        std::fill(log_b_.begin(), log_b_.end(), 0.0);
        for (int m = 0; m < n_; ++m) {
            if (usable_.at(p, m) > 0) add_as_a(m, 1.0);
        }
    }

    // The estimate of the missing cell (p, q) of the current row; -1 without a route.
    double estimate(int q) const {
        const double* u = usable_t_.row(q);  // U[k, q] over k
        const double* l = logs_t_.row(q);    // L[k, q] over k
        double sum = 0.0;
        double count = 0.0;
        for (int k = 0; k < n_; ++k) {
            count += u[k] * routes_[k];
            sum += u[k] * (l[k] * routes_[k] + log_a_[k] - log_b_[k]);
        }
        const double up = u[p_];
        count -= up * routes_[p_];
        sum -= up * (l[p_] * routes_[p_] + log_a_[p_] - log_b_[p_]);
        return count >= 1 ? std::exp(sum / count) : -1.0;
    }

    // Replaces cell (x, y) of M by `value` and updates the sums of the current row.
    void change(int x, int y, double value) {
        account(x, y, -1.0);
        put(x, y, value);
        account(x, y, 1.0);
    }

  private:
    void put(int x, int y, double value) {
        const bool ok = value > 0;
        const double u = ok ? 1.0 : 0.0;
        const double l = ok ? std::log(value) : 0.0;
        usable_.at(x, y) = u;
        logs_.at(x, y) = l;
        usable_t_.at(y, x) = u;
        logs_t_.at(y, x) = l;
    }

    // The routes with a = M[p, m]: one for every k != m with M[k, m] usable.
    void add_as_a(int m, double sign) {
        const double* u = usable_t_.row(m);  // U[k, m] over k
        const double* l = logs_t_.row(m);    // L[k, m] over k
        const double la = logs_.at(p_, m);
        for (int k = 0; k < n_; ++k) {
            routes_[k] += sign * u[k];
            log_a_[k] += sign * u[k] * la;
            log_b_[k] += sign * u[k] * l[k];
        }
        const double um = sign * u[m];
        routes_[m] -= um;
        log_a_[m] -= um * la;
        log_b_[m] -= um * l[m];
    }

    // Adds (sign +1) or removes (-1) the routes in which cell (x, y) takes part.
    void account(int x, int y, double sign) {
        if (usable_.at(x, y) == 0) return;
        if (x == p_) {
            add_as_a(y, sign);
        } else if (y != x && usable_.at(p_, y) > 0) {
            // As b = M[k, m] with k = x, m = y, paired with a = M[p, y].
            routes_[x] += sign;
            log_a_[x] += sign * logs_.at(p_, y);
            log_b_[x] += sign * logs_.at(x, y);
        }
    }

    int n_;
    int p_ = 0;
    RatioMatrix usable_;    // U
    RatioMatrix logs_;      // L
    RatioMatrix usable_t_;  // U and L transposed, so that columns read as rows
    RatioMatrix logs_t_;
    std::vector<double> routes_;
    std::vector<double> log_a_;
    std::vector<double> log_b_;
};

bool row_has_missing(const RatioMatrix& m, int p) {
    for (int q = 0; q <= p; ++q) {
        if (ratio_missing(m.at(p, q))) return true;
    }
    return false;
}

// Round 1, from R into S: every missing cell of the lower triangle estimated from R.
void round_one(const RatioMatrix& r, RatioMatrix& s, bool& complete) {
    const int n = r.size();
    RouteSums sums(r);
    for (int p = 0; p < n; ++p) {
        if (!row_has_missing(r, p)) continue;
        sums.start_row(p);
        for (int q = 0; q <= p; ++q) {
            if (!ratio_missing(r.at(p, q))) continue;
            const double estimate = sums.estimate(q);
            if (estimate < 0) complete = false;
            s.at(p, q) = estimate;
            s.at(q, p) = 1.0 / estimate;
        }
    }
}

// Round 2 within S, in place: for p = 0..n-1 and q = 0..p a missing S[p, q] is estimated
// from the cells of S as they are at that moment, so estimates made earlier feed later
// ones.
void round_two(RatioMatrix& s) {
    const int n = s.size();
    RouteSums sums(s);
    for (int p = 0; p < n; ++p) {
        if (!row_has_missing(s, p)) continue;
        sums.start_row(p);
        for (int q = 0; q <= p; ++q) {
            if (!ratio_missing(s.at(p, q))) continue;
            const double estimate = sums.estimate(q);
            s.at(p, q) = estimate;
            s.at(q, p) = 1.0 / estimate;
            sums.change(p, q, estimate);
            sums.change(q, p, 1.0 / estimate);
        }
    }
}

}  // namespace

ObservedRatios observed_ratios(const RatioInput& input) {
    return Walk(input).run();
}

Substitution substitute(const RatioMatrix& r) {
    Substitution result;
    result.s = r;
    if (!r.any_missing()) return result;
    bool complete = true;
    round_one(r, result.s, complete);
    if (!complete) round_two(result.s);
    result.complete = !result.s.any_missing();
    return result;
}

std::vector<double> session_factors(const RatioMatrix& s) {
    const int n = s.size();
    std::vector<double> factors(static_cast<size_t>(n), 1.0);
    for (int p = 0; p < n; ++p) {
        double sum = 0.0;
        int count = 0;
        for (int q = 0; q < n; ++q) {
            if (s.at(p, q) > 0) {
                sum += std::log(s.at(p, q));
                ++count;
            }
        }
        factors[p] = count > 0 ? std::exp(sum / count) : 1.0;
    }
    return factors;
}

}  // namespace velmora
