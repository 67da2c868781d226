#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

// What an RDML input tells of one reaction beyond the data table, for the RDML output.
struct RdmlReactionDetail {
    std::string sample_type;  // the type of the reaction's sample; empty when not known
    // Set when the curve analysis gave the reaction's threshold and baseline: the
    // threshold (quantFluor) and the background line bg_fluor + bg_slope * cycle.
    bool analysed = false;
    double threshold = 0.0;
    double bg_fluor = 0.0;
    double bg_slope = 0.0;
};

// What RDML inputs tell beyond the data table, so that an RDML output keeps it.
struct RdmlInputDetails {
    // Per target id, lower-cased: the type ("ref", "toi") that every input with
    // reactions of the target gives it; the empty text when they differ or one gives none.
    std::unordered_map<std::string, std::string> target_types;
    // Per case number (the "case" cell, which travels with its row); index 0 unused.
    std::vector<RdmlReactionDetail> reactions;
    // The dye the last input that names one gives (its first dye element's id).
    std::string dye;

    // The detail of the reaction with case number `case_number`; nullptr when none is kept.
    const RdmlReactionDetail* reaction(int case_number) const {
        return case_number > 0 && static_cast<size_t>(case_number) < reactions.size()
                   ? &reactions[static_cast<size_t>(case_number)]
                   : nullptr;
    }
};

}  // namespace velmora
