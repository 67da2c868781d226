#pragma once

#include <string>

#include "engine/data_table.h"

namespace velmora {

// The monitoring chemistries offered in the chemistry box.
inline constexpr const char* kChemistries[] = {"Unknown",          "DNA binding Dye",
                                               "Hydrolysis Probe", "Hybridisation probe",
                                               "LUX primer",       "Scorpion probe"};

// The chemistry an RDML output takes from the dye its inputs name: the chemistry of
// that name (letter case ignored, spelled as listed), else the dye's own id; "Unknown"
// when the inputs name none.
std::string chemistry_of_dye(const std::string& dye);

// Items of the RDML version choice, by index.
inline constexpr const char* kRdmlVersionItems[] = {"RDML 1.1", "RDML 1.2"};
inline constexpr int kRdmlVersion11 = 0;
inline constexpr int kRdmlVersion12 = 1;

// The check of the RDML output preparation that failed first, or `ready`.
enum class RdmlOutputCheck {
    ready,
    no_correction,    // no header "r_N0"
    no_efficiencies,  // the amplicon table has no first amplicon
    no_tissues,       // the tissue table has no annotation column or no tissue row
    no_chemistry,
    no_version,
    no_experiment,
};

// The page that lets the user supply what a check found missing.
enum class RdmlOutputPage {
    none,               // stay where the user is
    efficiency,         // "PCR Efficiency per Amplicon"
    tissue_annotation,  // "Tissue Annotation", sub-page "Columns containing tissue annotation"
    rdml_export,        // "RDML Export"
};

struct RdmlCheckOutcome {
    RdmlOutputCheck check = RdmlOutputCheck::ready;
    std::string message;  // the warning to show; empty when ready
    RdmlOutputPage page = RdmlOutputPage::none;

    bool ready() const { return check == RdmlOutputCheck::ready; }
};

// What the checks look at.
struct RdmlOutputState {
    const DataTable& data_table;
    const DataTable& amplicon_table;
    const DataTable& tissue_table;
    std::string chemistry;   // text of the chemistry box; empty: none chosen
    int version_index = -1;  // item of the version choice; -1: none chosen
    std::string experiment;  // text of the experiment box; blanks alone count as none
};

// The checks in their fixed order; the first that fails gives its message and page.
RdmlCheckOutcome check_rdml_output(const RdmlOutputState& state);

}  // namespace velmora
