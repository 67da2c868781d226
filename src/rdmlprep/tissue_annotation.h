#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/data_table.h"

namespace velmora {

// Header of the data-table column that holds every case's tissue number.
inline constexpr const char* kTissueIdHeader = "tissueID";

// The label above the annotation list for `count` names in it.
std::string annotation_label(size_t count);

// The question asked before a column whose values hold points joins the annotation.
std::string points_question(const std::string& header);

// The ordered list of data-table headers whose values describe a sample; a name may
// stand more than once.
class AnnotationList {
  public:
    const std::vector<std::string>& names() const { return names_; }
    std::string label() const { return annotation_label(names_.size()); }

    // Appends a name.
    void add(const std::string& name) { names_.push_back(name); }
    // Appends the condition columns of a correction other than "Amplicon" (case ignored).
    void add_conditions(const std::vector<std::string>& conditions);
    // Removes the names at the given positions; positions beyond the list are ignored.
    void remove(const std::vector<int>& positions);
    // Replaces the whole list (an RDML read fills it from the samples' properties).
    void assign(std::vector<std::string> names) { names_ = std::move(names); }
    // What the column box shows after a change of the list: the last name, or
    // `first_item` (the box's first entry) when the list is empty.
    std::string box_text(const std::string& first_item) const;

  private:
    std::vector<std::string> names_;
};

// Whether choosing the column asks the points question first: one of its data cells
// holds a point.
bool annotation_needs_question(const DataTable& data_table, int column);

// Numbers the unique tissues of the list into `tissue_table` and a new "tissueID"
// column (see determine_unique_tissues).
void determine_tissues(DataTable& data_table, DataTable& tissue_table,
                       const AnnotationList& annotations, const std::function<void()>& pump = {});

// Deletes the first column headed "tissueID" (case ignored), so that the tissues can be
// determined again; false when there is none.
bool remove_tissue_column(DataTable& data_table);

}  // namespace velmora
