#pragma once

#include <string>
#include <vector>

#include "messages/user_interface.h"
#include "rdml/rdml_file_import.h"

namespace velmora {

// A message about an RDML import as the window shows it.
struct RdmlImportMessage {
    MessageKind kind = MessageKind::information;
    std::string title;
    std::string text;
    bool under_busy = false;     // shown before the busy cursor is restored
    bool over_progress = false;  // shown before the progress window is released
};

// The messages of a refused import, in the order they are shown; none for an import.
std::vector<RdmlImportMessage> rdml_import_messages(const RdmlImportOutcome& outcome);

// What an import read and what it analysed or assumed, in one text: the version, runs,
// reactions and targets, the curve analysis, the efficiency and threshold assumed, and
// annotations made from sample ids. Empty for a file that needed none of it (one run of
// RDML 1.2 carrying every value), whose import says nothing, as it always did.
std::string rdml_import_summary(const RdmlImportOutcome& outcome);

// How the curve analysis of the imports summed up in `totals` obtained the values, for
// the report's methods paragraph: one sentence without its full stop, beginning in lower
// case, naming the method, when it ran, the window of linearity, the threshold, how the
// efficiencies were found and averaged, and the counts of the calls. Empty when no curves
// were analysed.
std::string curve_analysis_methods(const RdmlCompletion& totals);

}  // namespace velmora
