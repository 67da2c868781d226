/*
 * Turns tissue annotations into unique sample names and writes the RDML 1.1 text around them. The
 * composing function serves twice: for the document, and after the save for the names shown in the
 * tissue table. Both passes agree because composing reads from column 1 on, while the save changes
 * column 0 alone. Row 0 is the header throughout, so names, types and samples share the table's
 * row numbers.
 */
#include "rdml/rdml11_writer.h"

#include <algorithm>
#include <unordered_set>

#include "rdml/rdml_error.h"

namespace velmora {

TissueSampleNames composed_tissue_names(const DataTable& tissue_table) {
    TissueSampleNames result;
    std::vector<std::string>& names = result.names;
    // At least one place even for a table without rows, because names.begin() + 1 below must not
    // pass the end.
    names.resize(static_cast<size_t>(std::max(tissue_table.row_count(), 1)));
    for (int r = 1; r < tissue_table.row_count(); ++r) {
        std::string& name = names[static_cast<size_t>(r)];
        for (int c = 1; c < tissue_table.col_count(); ++c) {
            if (c > 1) name += '_';
            name += tissue_table.cell(c, r);
        }
    }
    // Every composed name first, so that a suffix never takes a name a later tissue has.
    std::unordered_set<std::string> taken(names.begin() + 1, names.end());
    std::unordered_set<std::string> used;
    for (size_t r = 1; r < names.size(); ++r) {
        // An empty name stays empty, even when repeated, so that rdml11_document_text can refuse
        // it instead of writing " (2)".
        if (names[r].empty() || used.insert(names[r]).second) continue;
        std::string unique;
        // With "a_b", "a_b", "a_b (2)" the second tissue skips suffix 2, which the third holds,
        // and becomes "a_b (3)".
        for (int suffix = 2;; ++suffix) {
            unique = names[r] + " (" + std::to_string(suffix) + ")";
            if (!taken.count(unique) && !used.count(unique)) break;
        }
        names[r] = unique;
        used.insert(unique);
        ++result.renamed;
    }
    return result;
}

std::string rdml11_document_text(const RdmlOutputInput& input) {
    std::string text;
    XmlStream xml(text);
    write_rdml_start(xml, "1.1", input);
    const std::vector<std::string> names = composed_tissue_names(input.tissue_table).names;
    const std::vector<std::string> types =
        rdml_tissue_types(input, static_cast<int>(names.size()) - 1);
    std::vector<XmlValue> samples(names.size());
    for (size_t r = 1; r < names.size(); ++r) {
        if (names[r].empty()) {
            throw RdmlError("Tissue " + std::to_string(r) +
                            " has no annotation values to name its RDML 1.1 sample; no RDML "
                            "file was written");
        }
        // The same value goes to write_rdml_run below, so reactions and sample elements share one
        // spelling of the id.
        samples[r] = attribute_value(names[r]);
        xml.open("sample");
        xml.escaped_attribute("id", samples[r].escaped);
        xml.text_element("type", types[r]);
        xml.close();
    }
    const RdmlTargetIds targets = write_rdml_targets(xml, input, false);
    write_rdml_run(xml, input, samples, targets, false);
    return text;
}

int save_rdml11(RdmlOutputInput input, DataTable& tissue_table, const std::string& rdml_file,
                bool replace_confirmed) {
    // Saving comes first: if it throws, the table keeps its old column 0.
    save_rdml_document(std::move(input), rdml11_document_text, rdml_file, replace_confirmed);
    const TissueSampleNames composed = composed_tissue_names(tissue_table);
    for (int r = 1; r < tissue_table.row_count(); ++r)
        tissue_table.set_cell(0, r, composed.names[static_cast<size_t>(r)]);
    return composed.renamed;
}

std::string renamed_samples_message(int renamed) {
    if (renamed == 0) return "";
    return std::to_string(renamed) +
           (renamed == 1 ? " tissue composes the same sample name as another one"
                         : " tissues compose the same sample name as others") +
           "; each got its own sample, named with a number suffix such as \" (2)\"";
}

}  // namespace velmora
