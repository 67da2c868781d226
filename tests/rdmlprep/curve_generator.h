#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "rdmlprep/curve_analysis.h"

namespace velmora {

// The truth a generated amplification curve is made from. The amplified signal is
// n0 * efficiency^cycle while it is small, levelling off at `plateau` through a
// generalised logistic whose `sharpness` sets how abruptly the growth stops (1 is the
// plain logistic, whose growth slows from the first cycle on; 6 keeps it exponential
// within 0.2 % to about a third of the plateau, the phase the analysis assumes). Added:
// a background line `background + drift * cycle`, a step of `jump` from cycle
// `jump_cycle` on, and Gaussian noise of deviation `noise * plateau`.
struct PlantedCurve {
    double efficiency = 1.9;
    double n0 = 1e-3;
    double plateau = 10'000.0;
    double sharpness = 6.0;
    double background = 2'000.0;
    double drift = 0.0;
    double noise = 0.005;
    int cycles = 40;
    double jump = 0.0;
    int jump_cycle = 0;
};

// The noiseless amplified signal of `truth` at `cycle`.
inline double planted_signal(const PlantedCurve& truth, double cycle) {
    const double x = truth.n0 * std::pow(truth.efficiency, cycle) / truth.plateau;
    return truth.plateau * x / std::pow(1.0 + std::pow(x, truth.sharpness), 1.0 / truth.sharpness);
}

// The cycle at which the noiseless signal of `truth` would reach `level` if it grew
// exponentially throughout: what a Cq at that threshold is before any saturation.
inline double planted_cq(const PlantedCurve& truth, double level) {
    return std::log(level / truth.n0) / std::log(truth.efficiency);
}

// The curve of cycles 1 ... truth.cycles, its noise drawn from `random`.
inline ReactionCurve generate_curve(const PlantedCurve& truth, std::mt19937_64& random,
                                    std::string id = {}) {
    std::normal_distribution<double> noise(0.0, truth.noise * truth.plateau);
    ReactionCurve curve{std::move(id), {}, {}};
    for (int c = 1; c <= truth.cycles; ++c) {
        double value = truth.background + truth.drift * c + planted_signal(truth, c);
        if (truth.jump != 0.0 && c >= truth.jump_cycle) value += truth.jump;
        curve.cycles.push_back(c);
        curve.fluorescence.push_back(value + noise(random));
    }
    return curve;
}

}  // namespace velmora
