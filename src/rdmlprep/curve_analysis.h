#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// One reaction's raw amplification curve as an instrument records it: the fluorescence
// read at each cycle. The points may come in any order; points whose cycle or
// fluorescence is not finite are left out.
struct ReactionCurve {
    std::string id;
    std::vector<double> cycles;
    std::vector<double> fluorescence;
};

// What the analysis found for one reaction. The baseline is the background line
// `baseline_level + baseline_drift * cycle` that is subtracted from the raw fluorescence;
// every other value refers to the baseline-corrected curve.
struct ReactionAnalysis {
    std::string id;
    double baseline_level = 0.0;
    double baseline_drift = 0.0;
    // The curve rises clearly above its noise, in a way exponential growth can.
    bool amplification = false;
    // The rise has levelled off before the last cycles.
    bool plateau = false;
    // The background could not be told apart from the rise: too few points to analyse,
    // too few cycles before the rise to see the background, or no background line that
    // makes the rise straight in log scale within the growth factors searched.
    bool baseline_error = false;
    // The individual efficiency lies more than 5 % from the median of its target.
    bool efficiency_outlier = false;
    // Amplification factor per cycle (2 is a doubling) from the slope of log fluorescence
    // on cycle over the points inside the target's window; absent when fewer than 3 of
    // the reaction's points lie inside it.
    std::optional<double> efficiency;
    int window_points = 0;
    // The fractional cycle where the corrected curve crosses the target's threshold;
    // absent without amplification or when the curve does not reach the threshold.
    std::optional<double> cq;
};

// The analysis of one target of one run: the reactions in the order given, and the
// target's window of linearity, mean efficiency and threshold.
struct TargetAnalysis {
    std::vector<ReactionAnalysis> reactions;
    // Whether any reaction amplified; without that there is no window and no threshold.
    bool has_window = false;
    // The window of linearity as base-10 logarithms of corrected fluorescence.
    double window_lower = 0.0;
    double window_upper = 0.0;
    // The quantification threshold, in corrected fluorescence, inside the window.
    double threshold = 0.0;
    // The mean of the individual efficiencies of the reactions with amplification and
    // plateau and without baseline error, those more than 5 % from their median left
    // out; absent when no reaction qualifies.
    std::optional<double> mean_efficiency;
    // Standard error of that mean (0 for a single reaction), and how many it averages.
    double efficiency_se = 0.0;
    int efficiency_count = 0;
};

// Window-of-linearity analysis of the amplification curves of one target in one run:
// per reaction the baseline, the calls and the exponential phase; the common window of
// linearity; per reaction the efficiency inside the window and per target their mean;
// the threshold inside the window and each reaction's Cq. docs/CURVES.md states the
// method and its limits.
TargetAnalysis analyse_target(std::span<const ReactionCurve> curves);

// Whether a reaction counts for its target's mean efficiency: it has an efficiency and a
// plateau, no baseline error, and lies within 5 % of the median.
inline bool counts_for_mean(const ReactionAnalysis& reaction) {
    return reaction.efficiency && reaction.plateau && !reaction.baseline_error &&
           !reaction.efficiency_outlier;
}

// The curves of one target in one run with what their analysis found, kept for the
// picture "Curves": `names[i]` and `curves[i]` belong to `analysis.reactions[i]`.
struct AnalysedCurves {
    std::string target;
    // The run as the data table names it: its number in "Run" and, for a file of several
    // runs, its "Run ID"; empty for the one run of a single file.
    std::string run;
    std::vector<std::string> names;
    std::vector<ReactionCurve> curves;
    TargetAnalysis analysis;
};

}  // namespace velmora
