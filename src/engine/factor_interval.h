#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ratio_method.h"

namespace velmora {

class CorrectionModel;

// Everything the observed ratios depend on, aggregated per session and condition:
// ln R[x, y] = sum_c (n_yc L_xc - n_xc L_yc) / sum_c n_xc n_yc, with n the counts and L
// the log sums. Groups are ordered by condition, then by session.
struct ConditionSums {
    int sessions = 0;
    std::vector<std::string> condition_names;  // by id
    std::vector<ConditionSum> groups;
};

// The sums of the walk's input. Values that are not a positive number are left out, as
// the walk leaves out zeros (negative and unreadable values stop a calculation before any
// result exists). Conditions are named by their id.
ConditionSums condition_log_sums(const RatioInput& input);
// The sums of the correction's last calculation from the model's tables: the sessions of
// the start/stop table, the "included" column, the condition and the value column.
ConditionSums condition_log_sums(const CorrectionModel& model);

// The observed ratio matrix of the sums (the walk's R without its stops): -1 for a pair
// that shares no condition, 0 in the row and column of an empty session.
RatioMatrix observed_ratio_matrix(const ConditionSums& sums);

// Settings of the bootstrap of the session factors.
struct IntervalOptions {
    int rounds = 500;  // at most; fewer where the work would take too long
    std::uint64_t seed = 20240611;
    double level = 0.95;
    // Upper limit of the work, in multiply-adds: the jackknife and the rounds are planned
    // within it (fewer rounds, or no intervals), so that they never take more than a few
    // seconds.
    double work = 3e9;
};

// How well one session's factor is known.
struct SessionInterval {
    bool empty = false;    // no usable case: no factor and no interval
    bool bounded = false;  // false: too many rounds left the session unconnected
    double low = 0;        // valid when bounded
    double high = 0;
    int unconnected = 0;  // rounds in which none of the session's shared conditions was drawn
};

struct FactorIntervals {
    int rounds = 0;                         // 0: no intervals (see note)
    int shared_conditions = 0;              // conditions measured in two sessions or more
    std::string note;                       // why there are no or fewer rounds; else empty
    std::vector<SessionInterval> sessions;  // by 0-based session number
};

// A bootstrap over the shared conditions in linear form. The jackknife leaves out each
// shared condition c once and runs the ratio method (observed ratios, both substitution
// rounds, geometric means) without it: T - T(-c) per session. Each round draws as many
// conditions as there are, with replacement, and moves ln F by sum_c (w_c - 1)
// (T - T(-c)), widened by sqrt((k - 1) / k) t(k - 1) / z for a session that holds k
// shared conditions: the central `level` of the rounds is then the Student t interval
// of the jackknife variance, not the narrower one of a plain bootstrap. A session is
// unconnected in a round that draws none of its shared conditions; an unconnected round
// may lie on either side, so it takes a place in both tails, and a session unconnected
// in more rounds than one tail holds gets no bounds. Round r draws from its own stream of
// the seed, so the result does not depend on the number of threads (parallel_threads()).
// Work: the pairs of sessions of each condition once (with missing ratios one
// substitution per condition), then per round the groups (with missing ratios
// conditions x sessions); within `options.work` on fewer rounds, and below 100 rounds
// there are no intervals; `note` says why.
FactorIntervals factor_intervals(const ConditionSums& sums, const IntervalOptions& options = {});

}  // namespace velmora
