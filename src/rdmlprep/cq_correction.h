#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/data_table.h"

namespace velmora {

// Headers of the columns the efficiency-corrected Cq reads and appends.
inline constexpr const char* kAmpliconIdHeader = "ampliconID";
inline constexpr const char* kN0Header = "N0";
inline constexpr const char* kCorrectedN0Header = "r_N0";
inline constexpr const char* kOverallEffHeader = "Overall_Eff";
inline constexpr const char* kCqCorrHeader = "CqCorr";

// What one pass of the efficiency-corrected Cq did.
struct CqCorrOutcome {
    std::string missing_column;    // the first of the columns read that is missing, if any
    bool appended = false;         // "Overall_Eff" and "CqCorr" were appended
    int without_corrected_n0 = 0;  // valid rows whose "r_N0" is empty, zero or negative
    int without_efficiency = 0;    // valid rows whose target has no efficiency above 1
};

// The efficiency-corrected Cq of data read from RDML files. The columns "ampliconID"
// and "N0" are found among the headers from column 2 on (case ignored, first match),
// "r_N0" likewise but the last match (the correction appended most recently); when one
// is missing nothing is appended and the outcome names it. Otherwise
// "Overall_Eff" and "CqCorr" are appended; a row with N0 above 0 gets its target's
// MeanEff (column 5 of the row in `amplicon_table` whose column 1 is the target, case
// ignored) and CqCorr = (log10(1) - log10(r_N0)) / log10(MeanEff), computed in long
// double and rounded to double; any other row gets CqCorr "-1" and no Overall_Eff.
// A row with N0 above 0 whose r_N0 is empty, zero or negative, or whose target is not
// in `amplicon_table` or has an efficiency of 1 or less, is treated like a row without N0;
// the outcome counts them by reason. The "Overall_Eff" and "CqCorr" already in the table
// are renamed by `older_tag` first (retire_columns), so the new pair is the only one of
// its names. A cell that holds no number throws ConversionError at its row; what was
// written before stays. `pump` (may be empty) runs before every data row so that a
// window can repaint.
CqCorrOutcome calculate_cq_after_rdml_input(DataTable& data_table, const DataTable& amplicon_table,
                                            std::string_view older_tag,
                                            const std::function<void()>& pump = {});

// The warning that a user is shown about `outcome`: which column is missing, or how many
// reactions got no corrected Cq and why; nothing when every reaction got one.
std::optional<std::string> cq_correction_warning(const CqCorrOutcome& outcome);

}  // namespace velmora
