#pragma once

#include <string>

#include "engine/correction_model.h"
#include "messages/user_interface.h"
#include "rdmlprep/cq_correction.h"

namespace velmora {

// Shows the boxes of a calculation's outcome in the order the calculation met them: the
// warnings first ("VALUE ZERO IGNORED"; the empty-session warning only while
// `emptywarned` is false, which it then sets), then the failure. A failure
// `not_a_number` is left to the caller, which reports it as an error of its own kind.
void show_calculation_outcome(UserInterface& ui, const CorrectionModel& model,
                              const CalcOutcome& outcome, bool& emptywarned);

// The text of a warning that definition_warnings() found: targets_pooled or
// cycle_numbers (the value column's header named); empty for the others.
std::string definition_warning_text(const CorrectionModel& model, CalcWarning warning);

// The window's question before a calculation with a definition warning: its text and
// whether to calculate anyway. No, the default, goes back to the definition.
std::string definition_question(const std::string& warning_text);

// The title and text of the failure no_valid_cases.
inline constexpr const char* kNoValidCasesTitle = "nothing corrected";
inline constexpr const char* kNoValidCasesText =
    "No session holds a valid case, so no factor could be calculated and nothing was "
    "corrected. Please check the selection criteria, the missing-value code and the value "
    "column.";

// Shows the warning of a pass of the efficiency-corrected Cq, when it has one.
void show_cq_correction_outcome(UserInterface& ui, const CqCorrOutcome& outcome);

}  // namespace velmora
