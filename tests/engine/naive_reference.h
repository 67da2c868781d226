#pragma once

// The correction's loops written out as literally as possible, over all pairs of rows.
// The tests compare the engine's fast algorithms with these on random tables.

#include <string>
#include <string_view>
#include <vector>

#include "engine/ratio_method.h"

namespace velmora::naive {

// Number text to double, building the normalised text in a string for std::from_chars.
bool try_text_to_float(std::string_view text, char separator, double& value);

// The 15-digit general form, assembled from strings.
std::string float_to_text(double value, char separator);

// The exchange sort over the keys; returns the permutation (new k holds old order[k]).
std::vector<int> exchange_sort(const std::vector<std::string>& keys);

// The walk over every ordered pair of rows of two sessions.
ObservedRatios observed_ratios(const RatioInput& input);

// Both substitution rounds, every estimate through the double loop over k and m.
Substitution substitute(const RatioMatrix& r);

}  // namespace velmora::naive
