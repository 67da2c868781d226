/*
 * Turns the results of a correction and the analysed amplification curves into plain data structs
 * that a chart can be drawn from; nothing is drawn here. The functions that build pictures read
 * their inputs without changing them and keep no state between calls, so they can run in any
 * order. Most of them share the same small helpers for session names, for case totals and for
 * deciding whether a session is empty. The model's session tables and factors count sessions from
 * 1, while the sums, matrices and pictures count from 0, so watch the index shift at each access.
 */
#include "plots/picture_models.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <unordered_map>

#include "engine/correction_model.h"
#include "engine/number_text.h"

namespace velmora::plots {
namespace {

// `s` counts from 1 here, so callers looping from 0 pass s + 1.
std::string session_name(const CorrectionModel& model, int s) {
    return std::string(model.session_table.cell(0, s));
}

// `s` counts from 0 while the model's flags count from 1, hence the s + 1. When the flags don't
// reach this session, it counts as empty if it has no cases.
bool is_empty_session(const PictureSource& source, const std::vector<double>& cases, int s) {
    const auto& empty = source.model->session_is_empty;
    if (s + 1 < static_cast<int>(empty.size())) return empty[s + 1];
    return cases[s] == 0;
}

// Adds up the group counts over all conditions, giving one total per session, indexed from 0. A
// session without groups keeps 0.
std::vector<double> cases_per_session(const ConditionSums& sums) {
    std::vector<double> cases(static_cast<size_t>(sums.sessions), 0.0);
    for (const auto& g : sums.groups) cases[g.session] += g.count;
    return cases;
}

// A set of sessions as bits, for the routes of round 1.
using Bits = std::vector<std::uint64_t>;

// Tests bit i: the word is i / 64 and the place within it i % 64, so i = 70 reads bit 6 of word 1.
bool has(const Bits& b, int i) {
    return (b[i / 64] >> (i % 64)) & 1u;
}

}  // namespace

// Fills the half of the table on and below the diagonal and mirrors it, as the origin of a pair
// doesn't depend on its direction. Only `observed` decides between observed and empty; `s` is
// consulted just for pairs that were missing, to tell estimated ones from failed ones.
std::vector<RatioOrigin> ratio_origins(const RatioMatrix& observed, const RatioMatrix& s) {
    const int n = observed.size();
    const int words = (n + 63) / 64;
    // usable[x]: the sessions y with R[x, y] > 0 (R is reciprocal, so symmetric).
    std::vector<Bits> usable(static_cast<size_t>(n), Bits(static_cast<size_t>(words), 0));
    // Only values above 0 set a bit, so neither an empty session's 0 nor a missing ratio can serve
    // as a step in a route.
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            if (observed.at(x, y) > 0) usable[x][y / 64] |= std::uint64_t{1} << (y % 64);
        }
    }
    // Round 1 estimates the missing R[p, q] when some k != p has R[k, q] > 0 and some
    // m != k has R[p, m] > 0 and R[k, m] > 0.
    auto round_one = [&](int p, int q) {
        // usable[q] stands in for column q, which the symmetry allows. The candidates for m are
        // the sessions usable from both p and k, counted by intersecting their two rows a word at
        // a time; one is enough.
        for (int k = 0; k < n; ++k) {
            if (k == p || !has(usable[q], k)) continue;
            int common = 0;
            for (int w = 0; w < words; ++w) common += std::popcount(usable[p][w] & usable[k][w]);
            // The intersection contains k itself when R[p, k] and R[k, k] are both usable, so it
            // is taken off again. With p = 0, k = 2 and only session 2 in common, the count drops
            // from 1 to 0 and this k gives no route.
            if (has(usable[p], k) && has(usable[k], k)) --common;  // m = k is not a route
            if (common > 0) return true;
        }
        return false;
    };
    std::vector<RatioOrigin> origins(static_cast<size_t>(n) * n, RatioOrigin::observed);
    auto set = [&](int x, int y, RatioOrigin o) { origins[static_cast<size_t>(x) * n + y] = o; };
    for (int p = 0; p < n; ++p) {
        for (int q = 0; q <= p; ++q) {
            RatioOrigin o = RatioOrigin::observed;
            if (p == q) {
                o = RatioOrigin::diagonal;
            } else if (observed.at(p, q) == 0) {
                // An exact 0 marks a pair with an empty session and is tested before the missing
                // ratios.
                o = RatioOrigin::empty;
            } else if (ratio_missing(observed.at(p, q))) {
                o = ratio_missing(s.at(p, q)) ? RatioOrigin::failed
                    : round_one(p, q)         ? RatioOrigin::round1
                                              : RatioOrigin::round2;
            }
            set(p, q, o);
            set(q, p, o);
        }
    }
    return origins;
}

FactorsPicture factors_picture(const PictureSource& source) {
    const CorrectionModel& model = *source.model;
    FactorsPicture picture;
    const int n = model.session_count();
    if (model.sessioncolumn > 0)
        picture.session_header = model.data_table.header(model.sessioncolumn);
    if (model.valuecolumn > 0) picture.value_header = model.data_table.header(model.valuecolumn);
    // The intervals are used only when there is one for each session, because they are read by
    // session index below.
    const bool with_intervals = source.corrected && source.intervals != nullptr &&
                                static_cast<int>(source.intervals->sessions.size()) == n;
    if (with_intervals) picture.rounds = source.intervals->rounds;
    const std::vector<double> cases = cases_per_session(*source.sums);
    const RatioMatrix observed = observed_ratio_matrix(*source.sums);
    for (int s = 0; s < n; ++s) {
        FactorBar bar;
        bar.session = session_name(model, s + 1);
        bar.cases = static_cast<int>(cases[s]);
        // The session itself is skipped, since its own diagonal cell would otherwise count as a
        // shared session.
        for (int q = 0; q < observed.size(); ++q)
            bar.shared_with += q != s && observed.at(s, q) > 0;
        // Emptiness is tested first, so a session without data is marked empty even when the whole
        // calculation failed. In both cases the factor keeps its default of 1 and no interval is
        // set.
        if (is_empty_session(source, cases, s)) {
            bar.mark = SessionMark::empty;
        } else if (!source.corrected) {
            bar.mark = SessionMark::failed;
        } else {
            bar.factor = model.factor_values[s + 1];
            if (with_intervals) {
                const SessionInterval& iv = source.intervals->sessions[s];
                bar.has_interval = true;
                bar.bounded = iv.bounded;
                bar.low = iv.low;
                bar.high = iv.high;
                bar.unconnected = iv.unconnected;
            }
        }
        picture.bars.push_back(std::move(bar));
    }
    return picture;
}

RatiosPicture ratios_picture(const PictureSource& source) {
    const CorrectionModel& model = *source.model;
    RatiosPicture picture;
    const int n = model.session_count();
    // Without a ratio table matching the sessions the picture stays empty, with size 0, so callers
    // can test for that before reading cells.
    if (model.ratios.size() != n || n == 0) return picture;
    for (int s = 1; s <= n; ++s) picture.sessions.push_back(session_name(model, s));
    picture.values.reserve(static_cast<size_t>(n) * n);
    // x runs in the outer loop because RatiosPicture::value() looks up x * n + y; swapping the
    // loops would transpose the table.
    for (int x = 0; x < n; ++x) {
        for (int y = 0; y < n; ++y) picture.values.push_back(model.ratios.at(x, y));
    }
    picture.origins = ratio_origins(observed_ratio_matrix(*source.sums), model.ratios);
    return picture;
}

BeforeAfterPicture before_after_picture(const PictureSource& source, const std::string& condition) {
    const CorrectionModel& model = *source.model;
    const ConditionSums& sums = *source.sums;
    BeforeAfterPicture picture;
    if (model.valuecolumn > 0) picture.value_header = model.data_table.header(model.valuecolumn);
    std::vector<int> sessions(sums.condition_names.size(), 0);
    // Adds 1 for each group holding cases, so a condition's number grows by its groups and not by
    // its cases.
    for (const auto& g : sums.groups) sessions[g.condition] += g.count > 0;
    for (size_t c = 0; c < sessions.size(); ++c) {
        if (sessions[c] > 0) picture.choices.emplace_back(sums.condition_names[c], sessions[c]);
    }
    // The name breaks ties, which makes the order, and with it the default condition, the same on
    // every call.
    std::sort(picture.choices.begin(), picture.choices.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (picture.choices.empty()) return picture;
    picture.condition = condition;
    // A condition that is empty, unknown or without cases falls back to the first choice, the one
    // with the highest count.
    const bool known = std::any_of(picture.choices.begin(), picture.choices.end(),
                                   [&](const auto& c) { return c.first == condition; });
    if (!known) picture.condition = picture.choices.front().first;

    const DataTable& t = model.data_table;
    const auto& included = t.column(1);
    const int n = model.session_count();
    const std::vector<double> cases = cases_per_session(sums);
    for (int s = 1; s <= n; ++s) {
        SessionValues values;
        values.session = session_name(model, s);
        // Decided once per session: without a valid factor `after` stays empty while `before` is
        // still filled.
        const bool corrected = source.corrected && !is_empty_session(source, cases, s - 1);
        // The model stores each session's first and last table row as text. The last row is
        // included, and the loop also stops at the table's end.
        const int start = text_to_int(model.session_ranges.cell(1, s));
        const int stop = text_to_int(model.session_ranges.cell(2, s));
        for (int r = start; r <= stop && r < t.row_count(); ++r) {
            if (included[r] != "1") continue;
            if (model.conditioncolumn > 0 && t.cell(model.conditioncolumn, r) != picture.condition)
                continue;
            double v = 0;
            // Written as !(v > 0) rather than v <= 0 so that a NaN is dropped as well.
            if (!try_text_to_float(t.cell(model.valuecolumn, r), v) || !(v > 0)) continue;
            values.before.push_back(v);
            // A factor of 2 turns a value of 20 into 10. `s` already counts from 1 here, so it
            // indexes the factors directly.
            if (corrected) values.after.push_back(v / model.factor_values[s]);
        }
        // Added even when no row matched, so the sessions keep the model's order and numbering.
        picture.sessions.push_back(std::move(values));
    }
    return picture;
}

// Groups the rows by amplicon in order of first appearance. A table lacking one of the three
// columns gives a picture with `available` false; one with the columns but no readable rows is
// available with no amplicons.
CqPicture cq_picture(const CorrectionModel& model) {
    CqPicture picture;
    const DataTable& t = model.data_table;
    const int amplicon = t.find_header("ampliconID", 2);
    const int cq = t.find_header("Cq", 2);
    const int cqcorr = t.find_header("CqCorr", 2);
    if (amplicon < 2 || cq < 2 || cqcorr < 2) return picture;
    picture.available = true;
    // Maps an amplicon to its position in picture.amplicons. A position stays valid when that
    // vector grows, which a pointer or reference into it would not.
    std::unordered_map<std::string, size_t> index;
    for (int r = 1; r < t.row_count(); ++r) {
        double x = 0;
        double y = 0;
        if (!try_text_to_float(t.cell(cq, r), x) || !try_text_to_float(t.cell(cqcorr, r), y))
            continue;
        if (y == -1) continue;  // a reaction without a corrected Cq
        const std::string_view name = t.cell(amplicon, r);
        // The vector's size before the push is the position a new amplicon will get, so the lookup
        // and the insert need only one step.
        const auto [it, fresh] = index.try_emplace(std::string(name), picture.amplicons.size());
        if (fresh) picture.amplicons.push_back({std::string(name), {}});
        picture.amplicons[it->second].points.emplace_back(x, y);
    }
    return picture;
}

int DesignPicture::count(TieMark mark) const {
    return static_cast<int>(std::count(marks.begin(), marks.end(), mark));
}

// Works in stages that build on each other: the sessions of each condition, then the ties and bit
// rows, the links and connected groups, and last the marks, which need both ties and groups.
DesignPicture design_picture(const PictureSource& source) {
    const CorrectionModel& model = *source.model;
    const ConditionSums& sums = *source.sums;
    DesignPicture picture;
    const int n = model.session_count();
    for (int s = 1; s <= n; ++s) picture.sessions.push_back(session_name(model, s));
    // The sessions of every condition.
    std::vector<std::vector<int>> measured(sums.condition_names.size());
    for (const auto& g : sums.groups) {
        if (g.count > 0 && g.session < n) measured[g.condition].push_back(g.session);
    }
    // Per session a bit for every condition it shares with another session; a pair's
    // shared conditions are the bits its two rows have in common. Counting them a word at
    // a time keeps a design of hundreds of sessions and thousands of conditions in
    // milliseconds, where counting per condition and pair took a second.
    const size_t words = (measured.size() + 63) / 64;
    std::vector<std::uint64_t> bits(static_cast<size_t>(n) * words, 0);
    picture.ties.assign(static_cast<size_t>(n), 0);
    for (size_t c = 0; c < measured.size(); ++c) {
        std::vector<int>& sessions = measured[c];
        std::sort(sessions.begin(), sessions.end());
        // Sorting first brings repeats together for unique(). Without this a session listed twice
        // for one condition would count as two and seem to share it with itself.
        sessions.erase(std::unique(sessions.begin(), sessions.end()), sessions.end());
        // A condition measured in a single session ties nothing together, so it sets no bit and
        // adds to no count.
        if (sessions.size() < 2) continue;
        ++picture.shared_conditions;
        for (int session : sessions) {
            ++picture.ties[session];
            bits[static_cast<size_t>(session) * words + c / 64] |= std::uint64_t{1} << (c % 64);
        }
    }
    auto shared = [&](int a, int b) {
        // data() and an offset, not operator[]: without conditions the rows are empty.
        const std::uint64_t* x = bits.data() + static_cast<size_t>(a) * words;
        const std::uint64_t* y = bits.data() + static_cast<size_t>(b) * words;
        int count = 0;
        for (size_t w = 0; w < words; ++w) count += std::popcount(x[w] & y[w]);
        return count;
    };
    // Connected groups by the links, through a union-find over the sessions.
    std::vector<int> parent(static_cast<size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    // Finds the representative of a session's group and shortens the path on the way by pointing
    // each visited node at its grandparent, which keeps later lookups fast.
    auto root = [&](int s) {
        while (parent[s] != s) s = parent[s] = parent[parent[s]];
        return s;
    };
    for (int a = 0; a < n; ++a) {
        for (int b = a + 1; b < n; ++b) {
            const int k = shared(a, b);
            if (k == 0) continue;
            picture.links.push_back({a, b, k});
            picture.max_shared = std::max(picture.max_shared, k);
            // Joins the groups of both sessions. Chains merge too: links 0-1 and 1-2 put 0, 1 and
            // 2 in one group although 0 and 2 share nothing.
            parent[root(a)] = root(b);
        }
    }
    const std::vector<double> cases = cases_per_session(sums);
    // The sums may cover fewer sessions than the model, so the index is checked before `cases` is
    // read.
    auto has_cases = [&](int s) { return s < sums.sessions && cases[s] > 0; };
    // Groups numbered by size, largest first (equal sizes by their first session).
    std::map<int, std::pair<int, int>> size_of;  // root -> (sessions, first session)
    // Sessions are visited in ascending order, so the one stored when a root is first met is the
    // group's lowest. An isolated session with cases forms a group of its own and is counted in
    // `groups`.
    for (int s = 0; s < n; ++s) {
        if (!has_cases(s)) continue;
        auto [it, fresh] = size_of.try_emplace(root(s), 0, s);
        ++it->second.first;
    }
    std::vector<std::pair<int, int>> order;  // (root, sessions)
    for (const auto& [r, sf] : size_of) order.emplace_back(r, sf.first);
    std::sort(order.begin(), order.end(), [&](const auto& x, const auto& y) {
        return x.second != y.second ? x.second > y.second
                                    : size_of[x.first].second < size_of[y.first].second;
    });
    std::map<int, int> number;
    for (size_t i = 0; i < order.size(); ++i) number[order[i].first] = static_cast<int>(i);
    picture.groups = static_cast<int>(order.size());
    picture.group.assign(static_cast<size_t>(n), -1);
    picture.marks.assign(static_cast<size_t>(n), TieMark::empty);
    // The first matching test wins. Isolated comes before separate, so a lone session is isolated
    // whatever its group number, even 0 when no sessions are linked at all. Sessions without cases
    // keep group -1 and the mark empty.
    for (int s = 0; s < n; ++s) {
        if (!has_cases(s)) continue;
        picture.group[s] = number[root(s)];
        picture.marks[s] = picture.ties[s] == 0          ? TieMark::isolated
                           : picture.group[s] > 0        ? TieMark::separate
                           : picture.ties[s] <= kWeakTie ? TieMark::weak
                                                         : TieMark::tied;
    }
    return picture;
}

}  // namespace velmora::plots

namespace velmora::plots {

CurvesPicture curves_picture(const AnalysedCurves& curves, int chosen) {
    CurvesPicture picture;
    picture.target = curves.target;
    picture.run = curves.run;
    const TargetAnalysis& analysis = curves.analysis;
    picture.has_window = analysis.has_window;
    // The analysis holds the window limits as log10 values, so a lower limit of -1 becomes 0.1;
    // the threshold is taken over as it is.
    if (analysis.has_window) {
        picture.window_lower = std::pow(10.0, analysis.window_lower);
        picture.window_upper = std::pow(10.0, analysis.window_upper);
        picture.threshold = analysis.threshold;
    }
    picture.has_efficiency = analysis.mean_efficiency.has_value();
    picture.mean_efficiency = analysis.mean_efficiency.value_or(0.0);
    picture.counted = analysis.efficiency_count;

    // Curves and reactions are paired by index, so only the length both have is used.
    const size_t n = std::min(curves.curves.size(), analysis.reactions.size());
    // A raw_low of 0 means no positive reading yet; the two maxima start at 0, so readings at or
    // below 0 never raise them.
    double raw_low = 0.0, raw_high = 0.0, corrected_high = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const ReactionCurve& curve = curves.curves[i];
        const ReactionAnalysis& reaction = analysis.reactions[i];
        CurveLine& line = picture.lines.emplace_back();
        line.name = i < curves.names.size() ? curves.names[i] : reaction.id;
        line.baseline_level = reaction.baseline_level;
        line.baseline_drift = reaction.baseline_drift;
        line.excluded = !counts_for_mean(reaction);
        // Only the first reason that applies is given, in this order: a reaction with neither
        // amplification nor plateau reads "no amplification".
        line.why = !reaction.amplification       ? "no amplification"
                   : !reaction.plateau           ? "no plateau"
                   : reaction.baseline_error     ? "baseline error"
                   : reaction.efficiency_outlier ? "efficiency outlier"
                   : !reaction.efficiency        ? "too few points in the window"
                                                 : "";
        line.chosen = static_cast<int>(i) == chosen;
        const size_t points = std::min(curve.cycles.size(), curve.fluorescence.size());
        for (size_t k = 0; k < points; ++k) {
            const double c = curve.cycles[k];
            const double f = curve.fluorescence[k];
            // Dropped from both lists, which keeps NaN out of the sorts and the axis limits; a NaN
            // cycle would break the ordering the sort relies on.
            if (!std::isfinite(c) || !std::isfinite(f)) continue;
            line.raw.emplace_back(c, f);
            // The baseline is a straight line over the cycles. With level 2, drift 0.1 and cycle
            // 10, a reading of 5 becomes 5 - 2 - 1 = 2.
            line.corrected.emplace_back(c, f - line.baseline_level - line.baseline_drift * c);
            if (f > 0.0) raw_low = raw_low > 0.0 ? std::min(raw_low, f) : f;
            raw_high = std::max(raw_high, f);
            corrected_high = std::max(corrected_high, line.corrected.back().second);
        }
        const auto by_cycle = [](const auto& a, const auto& b) { return a.first < b.first; };
        // A stable sort keeps points of equal cycle in their input order, so both lists still
        // match point by point.
        std::stable_sort(line.raw.begin(), line.raw.end(), by_cycle);
        std::stable_sort(line.corrected.begin(), line.corrected.end(), by_cycle);
    }
    // An index outside the lines leaves `chosen` at -1.
    if (chosen >= 0 && static_cast<size_t>(chosen) < n) picture.chosen = chosen;

    // The corrected panel shows a decade below the window, where the readings turn into
    // noise; the raw one from its lowest positive reading (the log axis has no room for
    // values at or below 0).
    picture.raw_top = raw_high > 0.0 ? raw_high : 10.0;
    // The raw axis spans at most four decades: with a top of 1000 and a lowest positive reading of
    // 0.01 the floor is 0.1.
    picture.raw_floor =
        raw_low > 0.0 ? std::max(raw_low, picture.raw_top * 1e-4) : picture.raw_top * 1e-4;
    picture.corrected_top = corrected_high > 0.0 ? corrected_high : 10.0;
    picture.corrected_floor =
        picture.has_window ? picture.window_lower / 10.0 : picture.corrected_top * 1e-3;
    // Raises the top where needed so that the whole window fits on the axis even if no curve
    // reaches its upper limit.
    if (picture.has_window) {
        picture.corrected_top = std::max(picture.corrected_top, picture.window_upper);
    }
    // Has to come last, since the floors depend on the readings of all reactions. It also lifts
    // zero and negative values, common once the baseline is subtracted, to something a log axis
    // can show.
    for (CurveLine& line : picture.lines) {
        for (auto& point : line.raw) point.second = std::max(point.second, picture.raw_floor);
        for (auto& point : line.corrected) {
            point.second = std::max(point.second, picture.corrected_floor);
        }
    }
    return picture;
}

}  // namespace velmora::plots
