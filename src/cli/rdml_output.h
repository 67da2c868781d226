#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "engine/correction_model.h"
#include "messages/user_interface.h"

namespace velmora {

// An RDML output that cannot be prepared or written; the one-line message says why.
class RdmlOutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Prepares the RDML output of a corrected model as the window's RDML pages do, and
// writes --output FILE.rdml. For workbook and CSV inputs it first computes the
// efficiencies per amplicon (the five columns of the options, else found by their
// automatic headers) and the unique tissues of the --tissue columns (default: the
// conditions other than "Amplicon"); RDML inputs bring both. The experiment id is
// --experiment, else the inputs' experiment ids joined by ";  ". The output checks must
// pass. Warnings go to `ui`, notes to `err`. An existing file that is no RDML archive is
// not replaced. Throws RdmlOutputError.
void write_rdml_output(const CliOptions& options, CorrectionModel& model,
                       const std::vector<std::string>& experiment_ids, UserInterface& ui,
                       std::ostream& err);

}  // namespace velmora
