#include "rdmlprep/curve_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "engine/parallel.h"

namespace velmora {
namespace {

// A curve with fewer points than this is not analysed: its baseline fit alone has four
// parameters.
constexpr size_t kMinPoints = 8;
// A curve amplifies when it rises this many noise deviations above the straight line
// that fits it best, so that neither noise nor a drifting background counts.
constexpr double kAmplificationSigmas = 10.0;
// A step that holds this share of the whole rise while both neighbouring steps are below
// kJumpNeighbour of it is a jump of the reading, not growth: growth by a factor of at most
// about 2 per cycle makes neighbouring steps at least a third of the largest.
constexpr double kJumpShare = 0.6;
constexpr double kJumpNeighbour = 0.25;
// A plateau is reached when the last two steps together grow less than this share of
// the steepest step, and the steepest step lies before them.
constexpr double kPlateauGrowth = 0.35;
// The exponential phase of a reaction runs from this many noise deviations above the
// baseline up to kTopFraction of the level at its steepest step; above that the growth
// slows visibly even on sharply saturating curves.
constexpr double kFloorSigmas = 5.0;
constexpr double kTopFraction = 0.7;
// The baseline's drift is fitted only with at least this many cycles before the rise,
// and a baseline with fewer than kMinGroundPoints such cycles is flagged.
constexpr size_t kMinGroundForDrift = 5;
constexpr size_t kMinGroundPoints = 3;
// The first guess of the background runs through the first points that rise less than
// this share of the rise to the steepest step.
constexpr double kGuessShare = 0.05;
// The growth factors the exponential fit of the baseline searches.
constexpr double kMinFactor = 1.05;
constexpr double kMaxFactor = 3.0;
// The window spans at least this many cycles of the target's typical growth, so that a
// reaction has at least 3 points in it.
constexpr double kMinWindowCycles = 2.5;
constexpr int kMinWindowPoints = 3;
// Reactions whose efficiency lies more than this share from the median are left out of
// the mean and flagged.
constexpr double kOutlierShare = 0.05;
// Where the threshold sits between the window's lower (0) and upper (1) bound, in log
// scale: high, where the noise weighs least relative to the signal.
constexpr double kThresholdPosition = 0.9;
// The fewest reactions of a slice of their own on the engine's threads.
constexpr long kReactionsPerSlice = 32;

// One reaction's points in cycle order, its corrected fluorescence and what the later
// steps need of it.
struct Work {
    std::vector<double> cycles;
    std::vector<double> raw;
    std::vector<double> corrected;
    double sigma = 0.0;
    // Index of the steepest step, from point `steepest` to `steepest + 1`.
    size_t steepest = 0;
    // The exponential of the baseline fit, fit_amplitude * fit_factor^(cycle - fit_origin);
    // fit_factor 0 when the fit failed.
    double fit_factor = 0.0;
    double fit_amplitude = 0.0;
    double fit_origin = 0.0;
    // Bounds of the exponential phase in corrected fluorescence.
    double floor_level = 0.0;
    double top_level = 0.0;
};

double median_of(std::vector<double> values) {
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) return upper;
    return 0.5 *
           (upper + *std::max_element(values.begin(), values.begin() + static_cast<long>(middle)));
}

// The curve's finite points sorted by cycle.
void load_points(const ReactionCurve& curve, Work& work) {
    const size_t count = std::min(curve.cycles.size(), curve.fluorescence.size());
    std::vector<std::pair<double, double>> points;
    points.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (std::isfinite(curve.cycles[i]) && std::isfinite(curve.fluorescence[i])) {
            points.emplace_back(curve.cycles[i], curve.fluorescence[i]);
        }
    }
    if (!std::is_sorted(points.begin(), points.end())) {
        std::stable_sort(points.begin(), points.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    work.cycles.resize(points.size());
    work.raw.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        work.cycles[i] = points[i].first;
        work.raw[i] = points[i].second;
    }
}

// The noise deviation from the median absolute second difference, which a linear
// background does not change and the few cycles of steep growth hardly move; never 0, so
// that a noiseless curve still has a floor: a ten-thousandth of its range.
double noise_deviation(const std::vector<double>& raw) {
    std::vector<double> second(raw.size() - 2);
    for (size_t i = 0; i + 2 < raw.size(); ++i) {
        second[i] = std::fabs(raw[i + 2] - 2.0 * raw[i + 1] + raw[i]);
    }
    const auto [low, high] = std::minmax_element(raw.begin(), raw.end());
    // 1.4826 turns a median absolute deviation into a standard deviation; a second
    // difference of independent noise has sqrt(6) times the noise's deviation.
    const double sigma = 1.4826 * median_of(std::move(second)) / std::sqrt(6.0);
    return std::max(sigma, 1e-4 * (*high - *low) + 1e-300);
}

// A least-squares fit of raw = level + drift * u + amplitude * factor^u, with u the cycle
// less the fit's origin; `solved` is false when its normal equations are singular.
struct ExponentialFit {
    double level = 0.0;
    double drift = 0.0;
    double amplitude = 0.0;
    double squares = 0.0;
    bool solved = false;
};

// The sums of a fit over the first `count` points that do not depend on the factor;
// `with_drift` false holds the drift at 0.
struct FitSums {
    size_t count = 0;
    double origin = 0.0;
    bool with_drift = false;
    // Whether the cycles step by exactly 1, so that factor^u follows by multiplication.
    bool unit_steps = false;
    double n = 0.0, su = 0.0, suu = 0.0, sf = 0.0, suf = 0.0, sff = 0.0;
};

FitSums fit_sums(const Work& work, size_t count, double origin, bool with_drift) {
    FitSums sums{count, origin, with_drift, true};
    for (size_t i = 0; i < count; ++i) {
        const double u = work.cycles[i] - origin;
        const double f = work.raw[i];
        sums.n += 1.0;
        sums.su += u;
        sums.suu += u * u;
        sums.sf += f;
        sums.suf += u * f;
        sums.sff += f * f;
        if (i > 0 && work.cycles[i] - work.cycles[i - 1] != 1.0) sums.unit_steps = false;
    }
    if (!with_drift) {
        sums.su = 0.0;
        sums.suu = 1.0;
        sums.suf = 0.0;
    }
    return sums;
}

// The fit over the points of `sums` with the growth factor held at `factor`.
ExponentialFit fit_with_factor(const Work& work, const FitSums& sums, double factor) {
    // The sums that involve factor^u, from the last point (u = 0) backwards.
    double se = 0.0, sue = 0.0, see = 0.0, sef = 0.0;
    const double inverse = 1.0 / factor;
    const double log_factor = std::log(factor);
    double power = 1.0;
    for (size_t k = sums.count; k-- > 0;) {
        const double u = work.cycles[k] - sums.origin;
        if (!sums.unit_steps) power = std::exp(log_factor * u);
        se += power;
        sue += u * power;
        see += power * power;
        sef += power * work.raw[k];
        power *= inverse;
    }
    if (!sums.with_drift) sue = 0.0;
    // The symmetric normal equations over the basis (1, u, factor^u), solved by Cramer's
    // rule; without drift the u row and column are those of the identity.
    const double a = sums.n, b = sums.su, c = se, d = sums.suu, e = sue, f = see;
    const double cof_a = d * f - e * e;
    const double cof_b = c * e - b * f;
    const double cof_c = b * e - c * d;
    const double det = a * cof_a + b * cof_b + c * cof_c;
    if (!(std::fabs(det) > 1e-12 * std::fabs(a * d * f))) return {};
    const double r0 = sums.sf, r1 = sums.suf, r2 = sef;
    const std::array<double, 3> x = {
        (r0 * cof_a + r1 * cof_b + r2 * cof_c) / det,
        (r0 * cof_b + r1 * (a * f - c * c) + r2 * (b * c - a * e)) / det,
        (r0 * cof_c + r1 * (b * c - a * e) + r2 * (a * d - b * b)) / det,
    };
    const std::array<double, 3> right = {r0, r1, r2};
    // At the least-squares solution the residual sum of squares is sum f^2 - x . right.
    ExponentialFit fit{x[0], x[1], x[2], 0.0, true};
    fit.squares = sums.sff - x[0] * right[0] - x[1] * right[1] - x[2] * right[2];
    return fit;
}

// The factor whose fit leaves the least squares: a golden-section search around
// `previous` when a fit before found one, else around the best point of a grid over the
// searched factors. Returns 0 when the grid's best lies on the edge of the searched range,
// where the curve is no exponential rise over a background.
double best_factor(const Work& work, const FitSums& sums, double previous) {
    constexpr int kGrid = 12;
    const double low = std::log(kMinFactor);
    const double high = std::log(kMaxFactor);
    const double step = (high - low) / kGrid;
    auto squares_at = [&](double log_factor) {
        const ExponentialFit fit = fit_with_factor(work, sums, std::exp(log_factor));
        return fit.solved ? fit.squares : HUGE_VAL;
    };
    double centre = previous > 0.0 ? std::log(previous) : 0.0;
    if (previous <= 0.0) {
        int best = 0;
        double best_squares = HUGE_VAL;
        for (int g = 0; g <= kGrid; ++g) {
            const double squares = squares_at(low + step * g);
            if (squares < best_squares) {
                best_squares = squares;
                best = g;
            }
        }
        if (best == 0 || best == kGrid) return 0.0;
        centre = low + step * best;
    }
    const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
    double a = std::max(low, centre - step);
    double b = std::min(high, centre + step);
    double x1 = b - golden * (b - a);
    double x2 = a + golden * (b - a);
    double f1 = squares_at(x1);
    double f2 = squares_at(x2);
    for (int iteration = 0; iteration < 20; ++iteration) {
        if (f1 < f2) {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - golden * (b - a);
            f1 = squares_at(x1);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + golden * (b - a);
            f2 = squares_at(x2);
        }
    }
    return std::exp(0.5 * (a + b));
}

// The least-squares line level + drift * cycle through the first `count` points.
void fit_line(const Work& work, size_t count, double& level, double& drift) {
    double mean_c = 0.0, mean_f = 0.0;
    for (size_t i = 0; i < count; ++i) {
        mean_c += work.cycles[i];
        mean_f += work.raw[i];
    }
    mean_c /= static_cast<double>(count);
    mean_f /= static_cast<double>(count);
    double spread = 0.0, covariance = 0.0;
    for (size_t i = 0; i < count; ++i) {
        spread += (work.cycles[i] - mean_c) * (work.cycles[i] - mean_c);
        covariance += (work.cycles[i] - mean_c) * (work.raw[i] - mean_f);
    }
    drift = spread > 0.0 ? covariance / spread : 0.0;
    level = mean_f - drift * mean_c;
}

// The readings less the background line level + drift * cycle.
void correct(Work& work, double level, double drift) {
    work.corrected.resize(work.raw.size());
    for (size_t i = 0; i < work.raw.size(); ++i) {
        work.corrected[i] = work.raw[i] - level - drift * work.cycles[i];
    }
}

// The last point at or before the steepest step whose corrected value is at most
// kTopFraction of the level at that step: the end of the fitted exponential phase.
size_t top_index(const Work& work) {
    const double level = 0.5 * (work.corrected[work.steepest] + work.corrected[work.steepest + 1]);
    size_t top = work.steepest;
    while (top > 0 && work.corrected[top] > kTopFraction * level) --top;
    return top;
}

// The first point of the run of points up to `top` that all lie above the noise floor:
// how many cycles before the rise show the background alone.
size_t ground_count(const Work& work, size_t top) {
    size_t first = top + 1;
    while (first > 0 && work.corrected[first - 1] > kFloorSigmas * work.sigma) --first;
    return first;
}

// Baseline, calls and exponential phase of one reaction.
void analyse_reaction(const ReactionCurve& curve, ReactionAnalysis& result, Work& work) {
    result.id = curve.id;
    load_points(curve, work);
    if (work.raw.size() < kMinPoints) {
        result.baseline_error = true;
        work.corrected.clear();
        return;
    }
    const size_t n = work.raw.size();
    work.sigma = noise_deviation(work.raw);
    size_t steepest = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
        if (work.raw[i + 1] - work.raw[i] > work.raw[steepest + 1] - work.raw[steepest]) {
            steepest = i;
        }
    }
    work.steepest = steepest;

    // The straight line through all points: a curve that does not rise clearly above it is
    // no amplification, and the line is its baseline.
    double level = 0.0;
    double drift = 0.0;
    fit_line(work, n, level, drift);
    correct(work, level, drift);
    result.baseline_level = level;
    result.baseline_drift = drift;
    if (*std::max_element(work.corrected.begin(), work.corrected.end()) <=
        kAmplificationSigmas * work.sigma) {
        return;
    }

    // First guess of the background: the straight line through the first points, those
    // that rise less than kGuessShare of the rise to the steepest step, when there are
    // enough of them to show a drift; else flat at the lowest reading before that step.
    const double guess_top = work.raw[0] + kGuessShare * (work.raw[steepest + 1] - work.raw[0]);
    size_t prefix = 0;
    while (prefix <= steepest && work.raw[prefix] <= guess_top) ++prefix;
    if (prefix >= kMinGroundForDrift) {
        fit_line(work, prefix, level, drift);
    } else {
        level = *std::min_element(work.raw.begin(), work.raw.begin() + steepest + 1);
        drift = 0.0;
    }
    correct(work, level, drift);
    // The background line that makes the rise up to the top of the exponential phase an
    // exact exponential in the least-squares sense, fitted twice: the first fit moves the
    // top of the phase, whose points the second fit then uses.
    bool fitted = false;
    size_t ground = 0;
    for (int round = 0; round < 2; ++round) {
        const size_t top = top_index(work);
        ground = ground_count(work, top);
        const size_t count = top + 1;
        const bool with_drift = ground >= kMinGroundForDrift;
        if (count < (with_drift ? 6u : 5u)) {
            fitted = false;
            break;
        }
        const double origin = work.cycles[top];
        const FitSums sums = fit_sums(work, count, origin, with_drift);
        const double factor = best_factor(work, sums, work.fit_factor);
        if (factor == 0.0) {
            fitted = false;
            break;
        }
        const ExponentialFit fit = fit_with_factor(work, sums, factor);
        if (!fit.solved || fit.amplitude <= 0.0) {
            fitted = false;
            break;
        }
        fitted = true;
        work.fit_factor = factor;
        work.fit_amplitude = fit.amplitude;
        work.fit_origin = origin;
        level = fit.level - fit.drift * origin;
        drift = fit.drift;
        correct(work, level, drift);
    }
    result.baseline_level = level;
    result.baseline_drift = drift;

    const auto [low, high] = std::minmax_element(work.corrected.begin(), work.corrected.end());
    const double rise = *high - *low;
    const double step = work.corrected[steepest + 1] - work.corrected[steepest];
    const double before =
        steepest > 0 ? work.corrected[steepest] - work.corrected[steepest - 1] : 0.0;
    const double after =
        steepest + 2 < n ? work.corrected[steepest + 2] - work.corrected[steepest + 1] : 0.0;
    const bool jump = step > kJumpShare * rise && std::max(before, after) < kJumpNeighbour * step;
    work.floor_level = kFloorSigmas * work.sigma;
    work.top_level = kTopFraction * 0.5 * (work.corrected[steepest] + work.corrected[steepest + 1]);
    // Growth needs an exponential phase between the noise floor and the top.
    result.amplification = !jump && work.top_level > work.floor_level;
    if (!result.amplification) return;
    result.baseline_error = !fitted || ground < kMinGroundPoints;
    const double last_growth = work.corrected[n - 1] - work.corrected[n - 3];
    result.plateau = steepest + 3 < n && last_growth < kPlateauGrowth * step;
}

// The slope of log10 corrected fluorescence on cycle over the points up to the steepest
// step that lie inside [lower, upper] (log10). A point lies inside when the reaction's
// fitted exponential does at its cycle: choosing by the noisy reading itself would leave
// out the readings that noise pushed across a bound and so flatten the slope. Each point
// is weighted by the inverse of its variance in log scale, its squared fitted level, since
// the noise of the readings does not depend on their level.
void window_efficiency(const Work& work, double lower, double upper, ReactionAnalysis& result) {
    const bool fitted = work.fit_factor > 0.0;
    double sum_w = 0.0, sum_c = 0.0, sum_y = 0.0, sum_cc = 0.0, sum_cy = 0.0;
    int points = 0;
    for (size_t k = 0; k <= work.steepest; ++k) {
        const double level =
            fitted
                ? work.fit_amplitude * std::pow(work.fit_factor, work.cycles[k] - work.fit_origin)
                : work.corrected[k];
        if (!(level > 0.0) || !(work.corrected[k] > 0.0)) continue;
        const double position = std::log10(level);
        if (position < lower || position > upper) continue;
        const double w = level * level;
        const double c = work.cycles[k];
        const double y = std::log10(work.corrected[k]);
        sum_w += w;
        sum_c += w * c;
        sum_y += w * y;
        sum_cc += w * c * c;
        sum_cy += w * c * y;
        ++points;
    }
    result.window_points = points;
    if (points < kMinWindowPoints) return;
    const double spread = sum_cc - sum_c * sum_c / sum_w;
    if (!(spread > 0.0)) return;
    const double slope = (sum_cy - sum_c * sum_y / sum_w) / spread;
    result.efficiency = std::pow(10.0, slope);
}

// The cycle where the corrected curve last rises through `threshold` before its steepest
// step, by log-linear interpolation between the two points around the crossing; a point
// below it that is not above 0 has no logarithm, and the crossing is then extrapolated
// from the point above with the growth `factor`, and without a growth above 1 there is no
// crossing.
std::optional<double> crossing_cycle(const Work& work, double threshold, double factor) {
    size_t above = work.steepest + 1;
    if (work.corrected[above] < threshold) {
        return std::nullopt;
    }
    while (above > 0 && work.corrected[above - 1] >= threshold) --above;
    if (above == 0) return std::nullopt;
    const double y_above = std::log10(work.corrected[above]);
    const double y_threshold = std::log10(threshold);
    const double below = work.corrected[above - 1];
    if (below <= 0.0) {
        if (!(factor > 1.0)) return std::nullopt;
        return work.cycles[above] - (y_above - y_threshold) / std::log10(factor);
    }
    const double y_below = std::log10(below);
    const double share = (y_threshold - y_below) / (y_above - y_below);
    return work.cycles[above - 1] + share * (work.cycles[above] - work.cycles[above - 1]);
}

// Runs body(i) for every reaction, on several threads for many reactions.
template <class Body>
void for_each_reaction(size_t count, const Body& body) {
    for_slices(static_cast<long>(count), kReactionsPerSlice, [&](long begin, long end) {
        for (long i = begin; i < end; ++i) body(static_cast<size_t>(i));
    });
}

}  // namespace

TargetAnalysis analyse_target(std::span<const ReactionCurve> curves) {
    TargetAnalysis target;
    target.reactions.resize(curves.size());
    std::vector<Work> work(curves.size());
    for_each_reaction(curves.size(),
                      [&](size_t i) { analyse_reaction(curves[i], target.reactions[i], work[i]); });

    // The window from the reactions that show the whole exponential phase over a sound
    // baseline (plateau, no baseline error), or from all that amplified when none does.
    std::vector<double> tops, floors, factors;
    for (bool need_plateau : {true, false}) {
        for (size_t i = 0; i < curves.size(); ++i) {
            const ReactionAnalysis& reaction = target.reactions[i];
            if (!reaction.amplification || (need_plateau && !reaction.plateau)) continue;
            if (need_plateau && reaction.baseline_error) continue;
            tops.push_back(work[i].top_level);
            floors.push_back(work[i].floor_level);
            if (work[i].fit_factor > 0.0) factors.push_back(work[i].fit_factor);
        }
        if (!tops.empty()) break;
    }
    if (tops.empty()) return target;
    target.has_window = true;
    target.window_upper = std::log10(median_of(tops));
    // Without any fitted growth a doubling per cycle stands in.
    const double typical_factor = factors.empty() ? 2.0 : median_of(factors);
    target.window_lower =
        std::min(std::log10(median_of(floors)),
                 target.window_upper - kMinWindowCycles * std::log10(typical_factor));
    target.threshold =
        std::pow(10.0, target.window_lower +
                           kThresholdPosition * (target.window_upper - target.window_lower));

    for_each_reaction(curves.size(), [&](size_t i) {
        if (target.reactions[i].amplification) {
            window_efficiency(work[i], target.window_lower, target.window_upper,
                              target.reactions[i]);
        }
    });

    // The median, and so the outliers, from the reactions the mean may count, or from
    // all with an efficiency when none qualifies.
    auto qualifies = [](const ReactionAnalysis& reaction) {
        return reaction.efficiency && reaction.plateau && !reaction.baseline_error;
    };
    std::vector<double> efficiencies;
    for (bool need_qualified : {true, false}) {
        for (const ReactionAnalysis& reaction : target.reactions) {
            if (reaction.efficiency && (!need_qualified || qualifies(reaction))) {
                efficiencies.push_back(*reaction.efficiency);
            }
        }
        if (!efficiencies.empty()) break;
    }
    std::vector<double> counted;
    if (!efficiencies.empty()) {
        const double median = median_of(efficiencies);
        for (ReactionAnalysis& reaction : target.reactions) {
            if (!reaction.efficiency) continue;
            reaction.efficiency_outlier =
                std::fabs(*reaction.efficiency - median) > kOutlierShare * median;
            if (counts_for_mean(reaction)) {
                counted.push_back(*reaction.efficiency);
            }
        }
    }
    if (!counted.empty()) {
        const double n = static_cast<double>(counted.size());
        const double mean = std::accumulate(counted.begin(), counted.end(), 0.0) / n;
        double squares = 0.0;
        for (double e : counted) squares += (e - mean) * (e - mean);
        target.mean_efficiency = mean;
        target.efficiency_count = static_cast<int>(counted.size());
        target.efficiency_se = counted.size() > 1 ? std::sqrt(squares / (n - 1.0) / n) : 0.0;
    }

    const double factor = target.mean_efficiency.value_or(typical_factor);
    for (size_t i = 0; i < curves.size(); ++i) {
        if (target.reactions[i].amplification) {
            target.reactions[i].cq = crossing_cycle(work[i], target.threshold, factor);
        }
    }
    return target;
}

}  // namespace velmora
