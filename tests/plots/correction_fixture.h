#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/correction_model.h"
#include "engine/factor_interval.h"
#include "plots/picture_models.h"
#include "support/table_rows.h"

namespace velmora::testing {

// A correction of a small table with the columns plate, sample and N0, calculated as
// "Calculate" does, with its log sums and intervals.
struct Correction {
    CorrectionModel model;
    CalcOutcome outcome;
    ConditionSums sums;
    FactorIntervals intervals;

    // `rows`: plate, sample, N0 (and further columns); the headers are added.
    explicit Correction(std::vector<std::vector<std::string>> rows,
                        std::vector<std::string> headers = {"plate", "sample", "N0"}) {
        rows.insert(rows.begin(), headers);
        fill_table(model.data_table, rows);
        model.sessioncolumn = 2;
        model.conditioncolumn = 3;
        model.chosen_conditions = {headers[1]};
        model.valuecolumn = 4;
        outcome = model.calculate();
        if (outcome.state == CalcState::corrected) model.finish_factor_table();
        sums = condition_log_sums(model);
        IntervalOptions options;
        options.rounds = 200;
        intervals = factor_intervals(sums, options);
    }

    bool corrected() const { return outcome.state == CalcState::corrected; }
    plots::PictureSource source() const { return {&model, corrected(), &sums, &intervals}; }
};

// Two plates of one sample: 10, 20 and 20, 40; factors 1/sqrt 2 and sqrt 2.
inline std::vector<std::vector<std::string>> two_plates() {
    return {{"1", "a", "10"}, {"1", "a", "20"}, {"2", "a", "20"}, {"2", "a", "40"}};
}

// Plates 1 and 3 share nothing; plate 2 shares a with 1 and b with 3: R[2,1] = 2,
// R[3,2] = 4, and S[3,1] = 8 comes from round 1. Factors 2^(-4/3), 2^(-1/3), 2^(5/3).
inline std::vector<std::vector<std::string>> bridged_plates() {
    return {{"1", "a", "10"}, {"2", "a", "20"}, {"2", "b", "10"}, {"3", "b", "40"}};
}

// A chain of five plates, plate i and i + 1 sharing one sample: the ends need round 2.
inline std::vector<std::vector<std::string>> chained_plates() {
    std::vector<std::vector<std::string>> rows;
    for (int p = 1; p <= 5; ++p) {
        rows.push_back({std::to_string(p), "s" + std::to_string(p - 1), std::to_string(10 * p)});
        rows.push_back({std::to_string(p), "s" + std::to_string(p), std::to_string(20 * p)});
    }
    return rows;
}

// Plates {1, 2} and {3, 4} share no sample: the substitution fails.
inline std::vector<std::vector<std::string>> split_plates() {
    return {{"1", "a", "10"}, {"2", "a", "20"}, {"3", "b", "10"}, {"4", "b", "30"}};
}

}  // namespace velmora::testing
