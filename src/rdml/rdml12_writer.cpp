#include "rdml/rdml12_writer.h"

#include <algorithm>
#include <vector>

#include "rdml/xml_stream.h"

namespace velmora {

std::string rdml12_document_text(const RdmlOutputInput& input) {
    std::string text;
    XmlStream xml(text);
    write_rdml_start(xml, "1.2", input);
    const DataTable& tissues = input.tissue_table;
    // Samples are named by their tissue numbers, the row numbers of the tissue table,
    // which the reactions' "tissueID" cells hold; column 0 may show the composed names
    // of an RDML 1.1 save instead.
    std::vector<XmlValue> numbers(static_cast<size_t>(std::max(tissues.row_count(), 1)));
    const std::vector<std::string> types =
        rdml_tissue_types(input, static_cast<int>(numbers.size()) - 1);
    for (int r = 1; r < tissues.row_count(); ++r) {
        numbers[static_cast<size_t>(r)] = attribute_value(std::to_string(r));
        xml.open("sample");
        xml.escaped_attribute("id", numbers[static_cast<size_t>(r)].escaped);
        for (int c = 1; c < tissues.col_count(); ++c) {
            xml.open("annotation");
            xml.text_element("property", tissues.cell(c, 0));
            xml.text_element("value", tissues.cell(c, r));
            xml.close();
        }
        xml.text_element("type", types[static_cast<size_t>(r)]);
        xml.close();
    }
    const RdmlTargetIds targets = write_rdml_targets(xml, input, true);
    write_rdml_run(xml, input, numbers, targets, true);
    return text;
}

void save_rdml12(RdmlOutputInput input, const std::string& rdml_file, bool replace_confirmed) {
    save_rdml_document(std::move(input), rdml12_document_text, rdml_file, replace_confirmed);
}

}  // namespace velmora
