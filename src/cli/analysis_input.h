#pragma once

#include "cli/cli_options.h"

namespace velmora {

// Fills `options` from the saved analysis options.analysis names (correct --analysis): the
// input files with each block's sheet, range and missing-value code, the definition, the
// selection as --where criteria, " apply factors to: " and, unless given, the RDML output's
// experiment, chemistry and version. An input that changed since the analysis was saved is
// noted in options.analysis_warnings. Throws UsageError for a file that is no analysis, an
// input that is missing, a block read from a running office, and inputs or definition
// options given beside --analysis.
void apply_analysis(CliOptions& options);

}  // namespace velmora
