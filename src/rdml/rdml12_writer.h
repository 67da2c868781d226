#pragma once

#include <string>

#include "rdml/rdml_output.h"

namespace velmora {

// Caption of the progress window of an RDML 1.2 save.
inline constexpr const char* kRdml12SaveCaption = "Preparing RDML 1.2";

// The text of the RDML 1.2 document of the corrected data: one sample per unique tissue (id = its
// tissue number, its annotations in column order, its type from rdml_tissue_types), one target per
// amplicon with its mean efficiency and standard error, and one run whose reactions
// refer to their tissue numbers. Throws RdmlError or ConversionError as the building
// blocks of rdml_output.h do.
std::string rdml12_document_text(const RdmlOutputInput& input);

// Makes the document with "." as the process-wide separator (restored on every path;
// the tables are read with the separator in effect before) and writes it to
// `rdml_file` (see write_rdml_file).
void save_rdml12(RdmlOutputInput input, const std::string& rdml_file, bool replace_confirmed);

}  // namespace velmora
