#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A square matrix of doubles indexed from 0: at(x, y) is the ratio of session x to
// session y. -1 marks a missing ratio, 0 the row and column of an empty session.
class RatioMatrix {
  public:
    RatioMatrix() = default;
    explicit RatioMatrix(int n, double fill = 0.0)
        : n_(n), cells_(static_cast<size_t>(n) * n, fill) {}
    int size() const { return n_; }
    double& at(int x, int y) { return cells_[static_cast<size_t>(x) * n_ + y]; }
    double at(int x, int y) const { return cells_[static_cast<size_t>(x) * n_ + y]; }
    // The cells at(x, 0) ... at(x, n - 1), one after the other.
    const double* row(int x) const { return &cells_[static_cast<size_t>(x) * n_]; }
    bool any_missing() const;

  private:
    int n_ = 0;
    std::vector<double> cells_;
};

// A missing ratio is below -0.5; a usable one is above 0.
inline bool ratio_missing(double r) {
    return r < -0.5;
}

// The data of the observed-ratio walk, rows in session order (0-based, sorted rows).
struct RatioInput {
    // Session s (0-based) covers rows [session_begin[s], session_begin[s + 1]).
    std::vector<int> session_begin;
    std::vector<std::string> session_names;
    // Per row: condition id (equal ids = equal condition texts), included flag, value text.
    std::vector<int> condition;
    std::vector<char> included;
    std::vector<std::string_view> value;
};

// The included cases with a value above 0 of one session and one condition: how many,
// and the sum of ln v over them.
struct ConditionSum {
    int session = 0;    // 0-based session number
    int condition = 0;  // condition id
    double count = 0;
    double log_sum = 0;
};

// Why the walk stopped.
struct RatioStop {
    enum class Kind { conversion, negative } kind = Kind::conversion;
    std::string text;  // the conversion error, or the session text holding the negative value
    int row = -1;      // a conversion: the row (0-based) whose value is no number
};

// The result of the walk over all ordered pairs of cases of two sessions.
struct ObservedRatios {
    RatioMatrix r;           // valid only when there is no stop
    bool zero_seen = false;  // the "VALUE ZERO IGNORED" box was reached before any stop
    std::optional<RatioStop> stop;
    // Per row, the number read from the value text of an included case; NaN for the
    // rows left out and for texts that are no number.
    std::vector<double> value;
    // The groups of the included cases with a value above 0, by condition and then by
    // session; also when the walk stopped.
    std::vector<ConditionSum> groups;
};

// R[x, y]: the geometric mean of vb / va over all pairs of an included case a of session
// y and an included case b of session x with the same condition, both values above 0;
// -1 without such a pair. The stop and the zero box are those that the walk in the
// order (session i, session j, row of i, row of j) meets first. Computed from sums of
// logarithms per session and condition, in time about linear in the number of cases.
ObservedRatios observed_ratios(const RatioInput& input);

// The two substitution rounds: S from R, then in place within S where round 1 left
// cells missing. Each round runs in O(n^3).
struct Substitution {
    RatioMatrix s;
    bool complete = true;
};
Substitution substitute(const RatioMatrix& r);

// The factor of each session: exp(mean of ln S[p, q] over q with S[p, q] > 0).
std::vector<double> session_factors(const RatioMatrix& s);

}  // namespace velmora
