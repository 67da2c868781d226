#pragma once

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

// Shows the warning of a pass of the efficiency-corrected Cq, when it has one.
void show_cq_correction_outcome(UserInterface& ui, const CqCorrOutcome& outcome);

}  // namespace velmora
