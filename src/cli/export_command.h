#pragma once

// velmora-cli export: the case export of the window's page "export options" from the
// command line. It reads the inputs as 'table' does, codes the --code columns, marks the
// cases with the criteria file and writes the information, data and code sheets into a
// new workbook file.

#include <functional>
#include <ostream>
#include <string>

#include "cli/cli_options.h"
#include "engine/correction_model.h"

namespace velmora {

// Reads the inputs named in the options into the model's tables, as the other commands
// do; throws with a one-line message.
using InputReader = std::function<void(const CliOptions& options, CorrectionModel& model)>;

// Runs 'export' with its parsed options. Returns the exit code; throws UsageError and
// InputError.
int run_export_command(const CliOptions& options, std::ostream& err,
                       const InputReader& read_inputs);

}  // namespace velmora
