/*
 * Decides whether an RDML output can be prepared and, if not, which warning and page the user
 * gets. The checks form a chain of early returns, so an outcome reports one problem and a later
 * condition is looked at only once the earlier ones hold. Nothing is kept between calls, and the
 * state refers to the caller's tables, which must outlive the check.
 */
#include "rdmlprep/rdml_output_checks.h"

#include "engine/text_util.h"

namespace velmora {

std::string chemistry_of_dye(const std::string& dye) {
    const std::string id = trim(dye);
    if (id.empty()) return kChemistries[0];
    for (const char* chemistry : kChemistries) {
        // Returns the listed spelling, not the input's: "lux PRIMER" gives "LUX primer".
        if (equals_ignore_case(chemistry, id)) return chemistry;
    }
    return id;
}
namespace {

// Cell (1, 1) of a table, or the empty text when the table is smaller.
std::string_view first_value(const DataTable& table) {
    // Indexes start at 0, so cell (1, 1) exists only when both counts are at least 2.
    return table.col_count() > 1 && table.row_count() > 1 ? table.cell(1, 1) : std::string_view();
}

RdmlCheckOutcome failed(RdmlOutputCheck check, const char* message, RdmlOutputPage page) {
    return {check, message, page};
}

}  // namespace

RdmlCheckOutcome check_rdml_output(const RdmlOutputState& state) {
    if (state.data_table.find_header("r_N0") < 0) {
        return failed(RdmlOutputCheck::no_correction, "First calculate the correction.",
                      RdmlOutputPage::none);
    }
    if (first_value(state.amplicon_table).empty()) {
        return failed(RdmlOutputCheck::no_efficiencies,
                      "Please calculate efficiency corrected Cq values.",
                      RdmlOutputPage::efficiency);
    }
    // A tissue table with annotation columns and tissue rows has tissues, even when the
    // first tissue's first value is empty (cases without that annotation).
    const DataTable& tissues = state.tissue_table;
    if (tissues.col_count() < 2 || tissues.row_count() < 2) {
        return failed(RdmlOutputCheck::no_tissues,
                      "At least one tissue identifier has to be selected.",
                      RdmlOutputPage::tissue_annotation);
    }
    if (state.chemistry.empty()) {
        return failed(RdmlOutputCheck::no_chemistry, "Please choose monitoring chemistry.",
                      RdmlOutputPage::rdml_export);
    }
    // Comparing with both known indexes stops -1 and any other index here.
    if (state.version_index != kRdmlVersion11 && state.version_index != kRdmlVersion12) {
        return failed(RdmlOutputCheck::no_version,
                      "Please choose RDML version (1.2 is recommended).",
                      RdmlOutputPage::rdml_export);
    }
    if (trim(state.experiment).empty()) {
        return failed(RdmlOutputCheck::no_experiment, "Please give experiment name.",
                      RdmlOutputPage::rdml_export);
    }
    // The default member values make this outcome ready, with no message and no page.
    return {};
}

}  // namespace velmora
