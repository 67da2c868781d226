/*
 * Keeps the list of headers that describe a sample and passes it on to number the unique tissues.
 * The list alone holds state; the tissue functions work directly on the tables they are given. To
 * number again after a change of the list, remove the old tissue column first.
 */
#include "rdmlprep/tissue_annotation.h"

#include "engine/text_util.h"
#include "rdmlprep/unique_tissues.h"

namespace velmora {

std::string annotation_label(size_t count) {
    return count < 2 ? "annotation:" : "combined annotation:";
}

std::string points_question(const std::string& header) {
    return header + " contains (decimal) points. Do you still want to use this variable ?";
}

void AnnotationList::add_conditions(const std::vector<std::string>& conditions) {
    for (const std::string& name : conditions) {
        if (!equals_ignore_case(name, "Amplicon")) names_.push_back(name);
    }
}

void AnnotationList::remove(const std::vector<int>& positions) {
    // Marking before removing keeps every position tied to the list as it was passed in, so order
    // and repeats don't matter: {2, 0, 2} on A, B, C leaves B.
    std::vector<char> drop(names_.size(), 0);
    for (int position : positions) {
        if (position >= 0 && static_cast<size_t>(position) < names_.size())
            drop[static_cast<size_t>(position)] = 1;
    }
    std::vector<std::string> kept;
    for (size_t i = 0; i < names_.size(); ++i) {
        if (!drop[i]) kept.push_back(std::move(names_[i]));
    }
    names_ = std::move(kept);
}

std::string AnnotationList::box_text(const std::string& first_item) const {
    return names_.empty() ? first_item : names_.back();
}

bool annotation_needs_question(const DataTable& data_table, int column) {
    // The range tests come first, so a column outside the table gives false without being read.
    return column >= 0 && column < data_table.col_count() && !is_discrete(data_table, column);
}

void determine_tissues(DataTable& data_table, DataTable& tissue_table,
                       const AnnotationList& annotations, const std::function<void()>& pump) {
    determine_unique_tissues(data_table, tissue_table, annotations.names(), pump);
}

bool remove_tissue_column(DataTable& data_table) {
    const int column = data_table.find_header(kTissueIdHeader);
    if (column < 0) return false;
    delete_column(data_table, column);
    return true;
}

}  // namespace velmora
