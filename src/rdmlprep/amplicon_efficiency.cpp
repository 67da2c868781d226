/*
 * Averages PCR efficiencies per amplicon and derives from each average an efficiency-corrected Cq
 * for the rows of a data table. A first pass over the rows gathers sums in a new table, a loop
 * over that table turns them into mean and SEM, and a second pass looks each counted row's
 * amplicon up again. The results stay in local buffers until the numbers have been read, and only
 * then are the caller's tables changed.
 */
#include "rdmlprep/amplicon_efficiency.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/correction_model.h"
#include "engine/number_text.h"
#include "engine/text_util.h"
#include "rdmlprep/cq_correction.h"

namespace velmora {
namespace {

// The column a box's text names: the last header from column 2 on that equals it
// exactly, else the last that equals it ignoring case; -1 when there is none. The last is
// the newest: a repeated step appends its columns at the right.
int column_of(const DataTable& data_table, const std::string& text) {
    for (int c = data_table.col_count() - 1; c >= 2; --c) {
        if (data_table.header(c) == text) return c;
    }
    return data_table.find_last_header(text, 2);
}

// The running sum in `cell` with `value` added, as number text.
std::string added(std::string_view cell, double value) {
    // The sum passes through text at each addition, so it keeps only the digits that float_to_text
    // writes.
    return float_to_text(text_to_float(cell) + value);
}

}  // namespace

void detect_eff_columns(const DataTable& data_table, EffColumnTexts& texts) {
    // Without a row 0 there are no headers to compare.
    if (data_table.row_count() == 0) return;
    for (int c = 2; c < data_table.col_count(); ++c) {
        for (int role = 0; role < kEffRoleCount; ++role) {
            auto& text = texts[static_cast<size_t>(role)];
            // Once filled, a text is no longer empty, which is what makes the first matching
            // column win over later ones.
            if (text.empty() && data_table.header(c) == kEffRoleHeaders[static_cast<size_t>(role)])
                text = data_table.header(c);
        }
    }
}

AmpliconEffOutcome calculate_amplicon_efficiencies(DataTable& data_table, DataTable& amplicon_table,
                                                   const EffColumnTexts& texts,
                                                   std::string_view older_tag,
                                                   const std::function<void()>& pump) {
    AmpliconEffOutcome outcome;
    std::array<int, kEffRoleCount> columns{};
    // All boxes are checked for a text before the first lookup, so an empty box is reported even
    // when an earlier one names an unknown column.
    for (size_t role = 0; role < texts.size(); ++role) {
        if (texts[role].empty()) {
            outcome.status = EffStatus::column_not_chosen;
            outcome.message = kChooseColumnsMessage;
            return outcome;
        }
    }
    for (size_t role = 0; role < texts.size(); ++role) {
        // A table without rows has no header row either, so the first box is then reported as
        // unknown.
        columns[role] = data_table.row_count() > 0 ? column_of(data_table, texts[role]) : -1;
        if (columns[role] < 0) {
            outcome.status = EffStatus::unknown_column;
            outcome.message = std::string("The ") + kEffRoleLabels[role] + " \"" + texts[role] +
                              "\" is not a column of the data table. " + kChooseColumnsMessage;
            return outcome;
        }
    }
    const int amplicon = columns[role_amplicon];
    const int mean_eff = columns[role_mean_eff];
    const int indiv_eff = columns[role_indiv_eff];
    const int n0 = columns[role_n0];
    const int corrected = columns[role_corrected_n0];

    // The table starts with its header row alone. Amplicon rows therefore begin at 1, and
    // row_count() is the index of the next new one.
    DataTable amplicons(7, 1);
    const char* headers[] = {"", "Amplicon", "SumEff", "SumRes2", "N", "MeanEff", "SEM"};
    for (int c = 0; c < 7; ++c) amplicons.set_cell(c, 0, headers[c]);
    std::unordered_map<std::string, int> rows;  // amplicon row by lower-cased name
    const int last = data_table.row_count() - 1;
    // Remembers the first pass's choice of rows for the second. Index 0 is the header row, which
    // keeps the indices equal to table rows.
    std::vector<char> counted(static_cast<size_t>(last + 1), 0);
    for (int r = 1; r <= last; ++r) {
        if (pump) pump();
        // Written as a negated comparison so that a NaN is skipped too.
        if (!(text_to_float(data_table.cell(n0, r)) > 0)) continue;
        counted[static_cast<size_t>(r)] = 1;
        const std::string_view name = data_table.cell(amplicon, r);
        const std::string_view me_text = data_table.cell(mean_eff, r);
        const double me = text_to_float(me_text);
        const double ie = text_to_float(data_table.cell(indiv_eff, r));
        const double residual = (me - ie) * (me - ie);
        // The row number offered is used only for a new name; a known name keeps its own. With two
        // amplicons stored row_count() is 3, so a third name gets row 3.
        const auto [found, is_new] = rows.try_emplace(lower_ascii(name), amplicons.row_count());
        const int row = found->second;
        if (is_new) {
            amplicons.set_row_count(row + 1);
            amplicons.set_cell(0, row, std::to_string(row));
            amplicons.set_cell(1, row, name);
            // The first efficiency is stored as the cell shows it; it is converted and rewritten
            // only when a second reaction is added.
            amplicons.set_cell(2, row, me_text);
            amplicons.set_cell(3, row, float_to_text(residual));
            amplicons.set_cell(4, row, "1");
        } else {
            amplicons.set_cell(4, row, std::to_string(text_to_int(amplicons.cell(4, row)) + 1));
            amplicons.set_cell(2, row, added(amplicons.cell(2, row), me));
            amplicons.set_cell(3, row, added(amplicons.cell(3, row), residual));
        }
    }
    std::vector<double> mean_effs(static_cast<size_t>(amplicons.row_count()), 0.0);
    for (int row = 1; row < amplicons.row_count(); ++row) {
        const int count = text_to_int(amplicons.cell(4, row));
        // The count is at least 1, because a row is created together with its first reaction.
        const double mean = text_to_float(amplicons.cell(2, row)) / count;
        mean_effs[static_cast<size_t>(row)] = mean;
        amplicons.set_cell(5, row, float_to_text(mean));
        // One reaction would make the divisor count - 1 zero.
        if (count == 1) {
            amplicons.set_cell(6, row, "0.0");
        } else {
            // Two reactions with mean efficiency 1.9 and individual ones 1.8 and 2.0 give SumRes2
            // 0.02, variance 0.02 / 1 and SEM 0.1414 / 1.4142 = 0.1.
            const double variance = text_to_float(amplicons.cell(3, row)) / (count - 1);
            amplicons.set_cell(6, row, float_to_text(std::sqrt(variance) / std::sqrt(count)));
        }
    }

    // The second pass computes into these columns, so a conversion error leaves the
    // data table as it was.
    std::vector<std::string> overall(static_cast<size_t>(last + 1));
    std::vector<std::string> cq(static_cast<size_t>(last + 1));
    overall[0] = "Overall_Eff";
    cq[0] = "CqCorr";
    for (int r = 1; r <= last; ++r) {
        if (pump) pump();
        auto& cq_cell = cq[static_cast<size_t>(r)];
        // The default for each row; only a row that passes all the checks below replaces it.
        cq_cell = "-1";
        if (!counted[static_cast<size_t>(r)]) continue;
        // at() finds every counted row, since the first pass entered its name under the same
        // lower-cased key.
        const double efficiency =
            mean_effs[static_cast<size_t>(rows.at(lower_ascii(data_table.cell(amplicon, r))))];
        const std::string_view corrected_text = data_table.cell(corrected, r);
        // A blank cell is taken as 0 here, so it leads to "-1" and the warning instead of a
        // conversion error.
        const double corrected_n0 =
            trim(corrected_text).empty() ? 0.0 : text_to_float(corrected_text);
        if (!(corrected_n0 > 0)) {
            ++outcome.without_corrected_n0;
            continue;
        }
        // An efficiency of exactly 1 has logarithm 0 and would divide by zero; a smaller one would
        // turn the sign of the Cq. A row that fails both checks was already counted above, so it
        // is reported once.
        if (!(efficiency > 1)) {
            ++outcome.without_efficiency;
            continue;
        }
        overall[static_cast<size_t>(r)] = float_to_text(efficiency);
        // A corrected N0 of 0.001 with efficiency 2 gives (0 + 3) / 0.30103, about 9.97 cycles.
        cq_cell =
            float_to_text((std::log10(1.0) - std::log10(corrected_n0)) / std::log10(efficiency));
    }

    // The cells have all been converted by now, so the caller's tables may be changed from here
    // on.
    amplicon_table = std::move(amplicons);
    retire_columns(data_table, kOverallEffHeader, older_tag);
    retire_columns(data_table, kCqCorrHeader, older_tag);
    // The old column count is also the index of the first new column.
    const int columns_before = data_table.col_count();
    data_table.set_col_count(columns_before + 2);
    data_table.set_column(columns_before, TextColumn(overall));
    data_table.set_column(columns_before + 1, TextColumn(cq));
    // The same warning as the Cq pass of RDML data gives for such rows.
    CqCorrOutcome counted_rows;
    // Only the counters are handed over; missing_column stays empty, so the warning can speak of
    // nothing but rows.
    counted_rows.without_corrected_n0 = outcome.without_corrected_n0;
    counted_rows.without_efficiency = outcome.without_efficiency;
    outcome.warning = cq_correction_warning(counted_rows).value_or("");
    return outcome;
}

}  // namespace velmora
