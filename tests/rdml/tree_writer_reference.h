#pragma once

#include "rdml/rdml_document.h"
#include "rdml/rdml_output.h"

namespace velmora::reference {

// The RDML 1.2 and 1.1 documents of the corrected data built as element trees, the slow
// literal reference of rdml12_document_text and rdml11_document_text: the same
// elements, texts and faults, one element at a time through the document model.
RdmlDocument tree_rdml12_document(const RdmlOutputInput& input);
RdmlDocument tree_rdml11_document(const RdmlOutputInput& input);

}  // namespace velmora::reference
