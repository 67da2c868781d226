#pragma once

#include <string>
#include <vector>

#include "rdml/rdml_document.h"
#include "rdml/rdml_output.h"

namespace velmora {

// Caption of the progress window of an RDML 1.1 save.
inline constexpr const char* kRdml11SaveCaption = "Preparing RDML 1.1";

// The composed name of every tissue row of `UniqueTissuesSG` (place 0: the header row,
// unused): its annotation values from column 1 on joined by "_".
std::vector<std::string> composed_tissue_names(const DataTable& UniqueTissuesSG);

// The RDML 1.1 document of the corrected data: samples named by the composed names
// (tissues whose names compose alike share one sample) with type "unkn" only, targets
// without standard error, and reactions that refer to the composed name of their
// tissue. Throws RdmlError when a "tissueID" cell names no tissue or a composed name is
// empty, and otherwise as the building blocks of rdml_output.h do.
RdmlDocument build_rdml11_document(const RdmlOutputInput& input);

// Builds and writes as save_rdml12 does; after a successful save column 0 of
// `UniqueTissuesSG` (the table `input` reads) shows the composed names.
void save_rdml11(RdmlOutputInput input, DataTable& UniqueTissuesSG, const std::string& rdml_file,
                 bool replace_confirmed);

}  // namespace velmora
