#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../rdmlprep/curve_generator.h"
#include "rdmlprep/curve_analysis.h"

namespace velmora::testing {

// Planted reactions of one target: four that amplify fully (N0 a decade apart in halves,
// two over a rising background), one water control that never rises and one whose rise
// starts so late that it reaches no plateau by cycle 40.
struct PlantedTarget {
    std::vector<PlantedCurve> truths;
    AnalysedCurves curves;

    PlantedTarget() {
        std::mt19937_64 random(11);
        for (int k = 0; k < 4; ++k) {
            PlantedCurve truth;
            truth.n0 = 1e-3 * std::pow(0.5, k);
            truth.noise = 0.001;
            truth.drift = k % 2 == 0 ? 0.0 : 6.0;
            truths.push_back(truth);
        }
        PlantedCurve water;
        water.n0 = 1e-15;
        water.noise = 0.001;
        truths.push_back(water);
        PlantedCurve late;
        late.n0 = 1e-8;
        late.noise = 0.001;
        truths.push_back(late);
        curves.target = "A";
        curves.run = "run 2";
        for (size_t i = 0; i < truths.size(); ++i) {
            curves.names.push_back("R" + std::to_string(i + 1));
            curves.curves.push_back(generate_curve(truths[i], random, curves.names.back()));
        }
        // The points of the first reaction in reverse order with a reading that is not a
        // number: the picture puts them in cycle order and leaves that one out.
        ReactionCurve& first = curves.curves[0];
        std::reverse(first.cycles.begin(), first.cycles.end());
        std::reverse(first.fluorescence.begin(), first.fluorescence.end());
        first.cycles.push_back(41);
        first.fluorescence.push_back(std::numeric_limits<double>::quiet_NaN());
        curves.analysis = analyse_target(curves.curves);
    }
};

}  // namespace velmora::testing
