#pragma once

#include <string>
#include <vector>

#include "rdml/rdml_output.h"

namespace velmora {

// Caption of the progress window of an RDML 1.1 save.
inline constexpr const char* kRdml11SaveCaption = "Preparing RDML 1.1";

// The RDML 1.1 sample names of the tissues, and how many had to be made unique.
struct TissueSampleNames {
    std::vector<std::string> names;  // place 0: the header row, unused
    int renamed = 0;
};

// The composed name of every tissue row of `tissue_table`: its annotation values from
// column 1 on joined by "_". Tissues that differ can compose alike ("a_b" + "c" and
// "a" + "b_c"); every such tissue after the first gets a number suffix (" (2)", " (3)",
// ...) that no other tissue's name holds, so each tissue keeps a sample of its own.
TissueSampleNames composed_tissue_names(const DataTable& tissue_table);

// The text of the RDML 1.1 document of the corrected data: one sample per tissue, named by the
// composed names, with the type of rdml_tissue_types (no annotations), targets
// without standard error, and reactions that refer to the composed name of their
// tissue. Throws RdmlError when a "tissueID" cell names no tissue or a composed name is
// empty, and otherwise as the building blocks of rdml_output.h do.
std::string rdml11_document_text(const RdmlOutputInput& input);

// Makes and writes the document as save_rdml12 does; after a successful save column 0 of
// `tissue_table` (the table `input` reads) shows the composed names. Returns how many
// sample names got a number suffix.
int save_rdml11(RdmlOutputInput input, DataTable& tissue_table, const std::string& rdml_file,
                bool replace_confirmed);

// What the user is told after a save that renamed `renamed` samples; empty for none.
std::string renamed_samples_message(int renamed);

}  // namespace velmora
