#include "rdml/rdml12_writer.h"

#include <algorithm>
#include <vector>

#include "engine/number_text.h"

namespace velmora {

RdmlDocument build_rdml12_document(const RdmlOutputInput& input) {
    RdmlDocument document = start_rdml_document("1.2", input);
    RdmlElement root = document.root();
    const DataTable& tissues = input.tissue_table;
    // Samples are named by their tissue numbers, the row numbers of the tissue table,
    // which the reactions' "tissueID" cells hold; column 0 may show the composed names
    // of an RDML 1.1 save instead.
    std::vector<std::string> numbers(static_cast<size_t>(std::max(tissues.row_count(), 1)));
    const std::vector<std::string> types =
        rdml_tissue_types(input, static_cast<int>(numbers.size()) - 1);
    for (int r = 1; r < tissues.row_count(); ++r) {
        numbers[static_cast<size_t>(r)] = std::to_string(r);
        RdmlElement sample = root.add("sample");
        sample.set_attribute("id", numbers[static_cast<size_t>(r)]);
        for (int c = 1; c < tissues.col_count(); ++c) {
            RdmlElement annotation = sample.add("annotation");
            annotation.set_text("property", tissues.cell(c, 0));
            annotation.set_text("value", tissues.cell(c, r));
        }
        sample.set_text("type", types[static_cast<size_t>(r)]);
    }
    add_rdml_targets(root, input, true);
    const int count = static_cast<int>(numbers.size()) - 1;
    add_rdml_run(
        root, input,
        [&](int row, const std::string& tissue) -> const std::string& {
            return numbers[static_cast<size_t>(rdml_tissue_number(tissue, count, row))];
        },
        true);
    return document;
}

void save_rdml12(RdmlOutputInput input, const std::string& rdml_file, bool replace_confirmed) {
    save_rdml_document(std::move(input), build_rdml12_document, rdml_file, replace_confirmed);
}

}  // namespace velmora
