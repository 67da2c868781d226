#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/factor_interval.h"
#include "rdmlprep/curve_analysis.h"

namespace velmora {

class CorrectionModel;

namespace plots {

// What a session's bar shows.
enum class SessionMark { factor, empty, failed };

// One bar of the factor picture.
struct FactorBar {
    std::string session;
    int cases = 0;        // included cases with a value above 0
    int shared_with = 0;  // other sessions it shares a condition with
    SessionMark mark = SessionMark::factor;
    double factor = 1.0;  // when marked `factor`
    // The bootstrap interval, when the calculation gave one.
    bool has_interval = false;
    bool bounded = false;
    double low = 0;
    double high = 0;
    int unconnected = 0;
};

struct FactorsPicture {
    std::string session_header;
    std::string value_header;
    int rounds = 0;  // rounds of the bootstrap; 0 without intervals
    std::vector<FactorBar> bars;
    // Half the span of the y axis in log10 of the factor, around 1; 0: fitted to the
    // bars. A picture split over pages keeps the whole one's axis.
    double axis_range = 0.0;
};

// How a cell of the ratio table was obtained.
enum class RatioOrigin { diagonal, observed, round1, round2, failed, empty };

// The ratio table S: cell (column x, row y) holds S[x, y], the ratio of session x to
// session y.
struct RatiosPicture {
    std::vector<std::string> sessions;
    std::vector<double> values;  // x-major: values[x * n + y]
    std::vector<RatioOrigin> origins;
    int size() const { return static_cast<int>(sessions.size()); }
    double value(int x, int y) const { return values[static_cast<size_t>(x) * size() + y]; }
    RatioOrigin origin(int x, int y) const { return origins[static_cast<size_t>(x) * size() + y]; }
};

// The values of one condition in one session, before and after the correction.
struct SessionValues {
    std::string session;
    std::vector<double> before;
    std::vector<double> after;  // empty when the session got no factor
};

struct BeforeAfterPicture {
    std::string value_header;
    std::string condition;  // the condition shown
    // Every condition with the number of sessions that measured it, most sessions first
    // (equal counts in byte order of the condition text).
    std::vector<std::pair<std::string, int>> choices;
    std::vector<SessionValues> sessions;
    // The values the y axis spans; 0: fitted to the values. A picture split over pages
    // keeps the whole one's axis.
    double axis_low = 0.0;
    double axis_high = 0.0;
};

// CqCorr against Cq of the reactions of one amplicon.
struct CqSeries {
    std::string amplicon;
    std::vector<std::pair<double, double>> points;  // (Cq, CqCorr)
};

struct CqPicture {
    bool available = false;  // the table holds "ampliconID", "Cq" and "CqCorr"
    std::vector<CqSeries> amplicons;
};

// How a session is tied to the others by the conditions it shares with them.
enum class TieMark {
    tied,      // in the largest connected group, sharing more than kWeakTie conditions
    weak,      // in the largest group, but sharing at most kWeakTie conditions in all
    separate,  // in a smaller group: no chain of shared conditions reaches the largest
    isolated,  // shares no condition with any other session
    empty,     // no usable case
};

// A session sharing this many conditions or fewer with all others hangs on so few that
// its factor rests on them alone (its interval then has no bounds).
inline constexpr int kWeakTie = 2;
// Above this many sessions the design is drawn as a matrix instead of a graph.
inline constexpr int kDesignGraphLimit = 100;

// Two sessions that share conditions; a < b, 0-based.
struct DesignLink {
    int a = 0;
    int b = 0;
    int shared = 0;  // conditions measured in both
};

// The design of the data: sessions as nodes, shared conditions as links.
struct DesignPicture {
    std::vector<std::string> sessions;
    std::vector<int> ties;  // per session: conditions it shares with at least one other
    std::vector<TieMark> marks;
    std::vector<int> group;     // per session: its connected group, 0 the largest
    int groups = 0;             // connected groups of sessions with cases
    int shared_conditions = 0;  // conditions measured in two sessions or more
    int max_shared = 0;         // the most conditions a pair shares
    std::vector<DesignLink> links;
    int size() const { return static_cast<int>(sessions.size()); }
    int count(TieMark mark) const;
};

// One reaction of the picture "Curves".
struct CurveLine {
    std::string name;
    // (cycle, fluorescence) in cycle order, points that are not finite left out; on the
    // log axes a value below the panel's floor is drawn at the floor.
    std::vector<std::pair<double, double>> raw;
    std::vector<std::pair<double, double>> corrected;  // raw minus the baseline
    double baseline_level = 0.0;
    double baseline_drift = 0.0;
    // Left out of the target's mean efficiency (drawn dashed), and why ("no amplification",
    // "no plateau", "baseline error", "efficiency outlier", "too few points in the window").
    bool excluded = false;
    std::string why;
    bool chosen = false;  // highlighted
};

// The curves of one target in one run: the raw ones and the baseline-corrected ones, each
// on a log axis, with the window of linearity and the threshold on the corrected.
struct CurvesPicture {
    std::string target;
    std::string run;  // empty for the one run of a single file
    std::vector<CurveLine> lines;
    int chosen = -1;  // the highlighted line, -1 for none
    bool has_window = false;
    double window_lower = 0.0;  // corrected fluorescence (not logarithms)
    double window_upper = 0.0;
    double threshold = 0.0;
    bool has_efficiency = false;
    double mean_efficiency = 0.0;
    int counted = 0;  // reactions its mean averages
    // The lowest value drawn on each log axis: values at or below it sit on it.
    double raw_floor = 1.0;
    double corrected_floor = 1.0;
    double raw_top = 10.0;
    double corrected_top = 10.0;
};

// The picture of one analysed run and target; `chosen` the index of the reaction to
// highlight (outside the range: none). The corrected panel reaches a decade below the
// window, the raw panel down to its lowest positive reading.
CurvesPicture curves_picture(const AnalysedCurves& curves, int chosen = -1);

// The inputs of every picture: the model after a calculation, whether that calculation
// corrected the data (its factors are valid), and its log sums and intervals; and the
// amplification curves analysed when the data were read (may be null or empty).
struct PictureSource {
    const CorrectionModel* model = nullptr;
    bool corrected = false;
    const ConditionSums* sums = nullptr;
    const FactorIntervals* intervals = nullptr;  // may be null
    const std::vector<AnalysedCurves>* curves = nullptr;
};

FactorsPicture factors_picture(const PictureSource& source);
RatiosPicture ratios_picture(const PictureSource& source);
// `condition` empty: the condition measured in the most sessions.
BeforeAfterPicture before_after_picture(const PictureSource& source,
                                        const std::string& condition = {});
CqPicture cq_picture(const CorrectionModel& model);
DesignPicture design_picture(const PictureSource& source);

// The origin of every cell of S given the observed ratios R: observed where R holds a
// ratio, round 1 where a route of round 1 exists in R, round 2 where S holds a ratio that
// round 1 could not give, failed where S still misses it, empty in the row and column of
// an empty session.
std::vector<RatioOrigin> ratio_origins(const RatioMatrix& observed, const RatioMatrix& s);

}  // namespace plots
}  // namespace velmora
