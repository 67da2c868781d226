#pragma once

// velmora-cli export: the case export of the window's page "export options" from the
// command line. It reads the inputs as 'table' does, codes the --code columns, marks the
// cases with the criteria file and writes the information, data and code sheets into a
// new workbook file.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "engine/correction_model.h"

namespace velmora {

// Reads the inputs named in the options into the model's tables, as the other commands
// do; throws with a one-line message.
using InputReader = std::function<void(const CliOptions& options, CorrectionModel& model)>;

// The parsed arguments of 'export'.
struct ExportOptions {
    std::vector<std::string> inputs;
    std::string criteria;                // --criteria FILE
    std::vector<std::string> variables;  // --variables COL...
    std::vector<std::string> code;       // --code COL...
    std::string output;                  // --output FILE.xlsx
    std::optional<std::string> sheet_base;
    bool help = false;
};

// Parses the arguments after "export"; throws UsageError.
ExportOptions parse_export_options(const std::vector<std::string>& args);

// The text of 'export --help'.
std::string export_help_text();

// Runs 'export' with the whole argument list ("export" first). Returns the exit code.
int run_export_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       const InputReader& read_inputs);

}  // namespace velmora
