/*
 * Adds an overall efficiency and an efficiency-corrected Cq to a data table, with the efficiencies
 * taken from an amplicon table, and words the warning about rows that got none. The columns to
 * read are located first, and a missing one ends the pass before the table is touched. After that
 * the table is changed in place, row by row. The outcome carries the missing header or the counts
 * from the pass to the warning.
 */
#include "rdmlprep/cq_correction.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "engine/cell_number.h"
#include "engine/correction_model.h"
#include "engine/data_table.h"
#include "engine/number_text.h"
#include "engine/text_util.h"

namespace velmora {
namespace {

// The amplicon table's efficiency by lower-cased target, from the first row of each
// target. The literal "1.0" that an amplicon without valid reactions shows reads as 1
// whatever the decimal separator.
std::unordered_map<std::string, std::string> efficiencies_of(const DataTable& amplicons) {
    std::unordered_map<std::string, std::string> efficiencies;
    // The efficiency is in column 5, so a narrower table has none. The empty map then makes every
    // target look unknown.
    if (amplicons.col_count() < 6) return efficiencies;
    for (int row = 1; row < amplicons.row_count(); ++row) {
        efficiencies.try_emplace(lower_ascii(amplicons.cell(1, row)),
                                 std::string(amplicons.cell(5, row)));
    }
    return efficiencies;
}

double efficiency_value(const std::string& text) {
    // Only this exact text takes the shortcut; any other goes through text_to_float and its
    // separator.
    return text == "1.0" ? 1.0 : text_to_float(text);
}

std::string rows_text(int count) {
    return std::to_string(count) + (count == 1 ? " reaction" : " reactions");
}

}  // namespace

CqCorrOutcome calculate_cq_after_rdml_input(DataTable& data_table, const DataTable& amplicon_table,
                                            std::string_view older_tag,
                                            const std::function<void()>& pump) {
    CqCorrOutcome outcome;
    const int amplicon_column = data_table.find_header(kAmpliconIdHeader, 2);
    const int n0_column = data_table.find_header(kN0Header, 2);
    // After several corrections the newest "r_N0" is the one just appended.
    const int corrected_column = data_table.find_last_header(kCorrectedN0Header, 2);
    // The order of the list decides which header is reported: with both "N0" and "r_N0" missing,
    // "N0" is named.
    for (const auto& [column, header] :
         {std::pair{amplicon_column, kAmpliconIdHeader}, std::pair{n0_column, kN0Header},
          std::pair{corrected_column, kCorrectedN0Header}}) {
        if (column < 0) {
            outcome.missing_column = header;
            return outcome;
        }
    }

    // The efficiencies are kept as text and converted only when a row with N0 above 0 names the
    // target, so an unreadable one on an unused target does no harm.
    const std::unordered_map<std::string, std::string> efficiencies =
        efficiencies_of(amplicon_table);
    // The three column indices found above are still used below, so the retired columns must be
    // renamed where they stand and not moved.
    retire_columns(data_table, kOverallEffHeader, older_tag);
    retire_columns(data_table, kCqCorrHeader, older_tag);
    data_table.append_column(kOverallEffHeader);
    data_table.append_column(kCqCorrHeader);
    outcome.appended = true;
    const int eff_column = data_table.col_count() - 2;
    const int cq_column = data_table.col_count() - 1;
    for (int r = 1; r < data_table.row_count(); ++r) {
        if (pump) pump();
        if (cell_number(data_table, n0_column, r) <= 0) {
            data_table.set_cell(cq_column, r, "-1");
            continue;
        }
        const auto found = efficiencies.find(lower_ascii(data_table.cell(amplicon_column, r)));
        // An unknown target gets 0, which the check for an efficiency above 1 then rejects.
        const double efficiency =
            found == efficiencies.end() ? 0.0 : efficiency_value(found->second);
        const std::string_view corrected_text = data_table.cell(corrected_column, r);
        // A blank cell is taken as 0 before cell_number sees it, so it is counted as a missing
        // correction.
        const double corrected =
            trim(corrected_text).empty() ? 0.0 : cell_number(data_table, corrected_column, r);
        if (corrected <= 0 || efficiency <= 1) {
            // A row that lacks both values is counted under the first reason only. The two
            // counters never overlap, and their sum is a number of rows.
            if (corrected <= 0) {
                ++outcome.without_corrected_n0;
            } else {
                ++outcome.without_efficiency;
            }
            data_table.set_cell(cq_column, r, "-1");
            continue;
        }
        // An r_N0 of 0.000001 with efficiency 1.9 gives 6 / 0.27875, about 21.52. The check above
        // keeps both logarithms defined and the divisor above 0.
        const long double cq =
            (std::log10(1.0L) - std::log10(static_cast<long double>(corrected))) /
            std::log10(static_cast<long double>(efficiency));
        // The only place that writes an efficiency, so rejected rows show none.
        data_table.set_cell(eff_column, r, float_to_text(efficiency));
        data_table.set_cell(cq_column, r, float_to_text(static_cast<double>(cq)));
    }

    return outcome;
}

std::optional<std::string> cq_correction_warning(const CqCorrOutcome& outcome) {
    // A missing column ended the pass before the first row, so there are no counts to report
    // beside it.
    if (!outcome.missing_column.empty()) {
        return "The data table has no column \"" + outcome.missing_column +
               "\", so no efficiency-corrected Cq values were calculated. They need a "
               "correction of the value column \"N0\".";
    }
    const int faulty = outcome.without_corrected_n0 + outcome.without_efficiency;
    if (faulty > 0) {
        std::string text = rows_text(faulty) +
                           " with N0 above 0 got CqCorr -1 and no Overall_Eff, so the RDML "
                           "output will mark them excluded:";
        if (outcome.without_corrected_n0 > 0) {
            text += " " + rows_text(outcome.without_corrected_n0) +
                    " without a corrected N0 (\"r_N0\") above 0";
        }
        if (outcome.without_efficiency > 0) {
            // The semicolon is needed only when both reasons appear. Counts of 2 and 1 read "3
            // reactions with N0 above 0 ...: 2 reactions without ...; 1 reaction whose ...".
            if (outcome.without_corrected_n0 > 0) text += ";";
            text += " " + rows_text(outcome.without_efficiency) +
                    " whose amplicon has no efficiency above 1 in the amplicon table";
        }
        return text + ".";
    }
    // Rows whose N0 is not above 0 are not counted, so a table with only such rows gives no
    // warning either.
    return std::nullopt;
}

}  // namespace velmora
