#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "engine/data_table.h"

namespace velmora {

// The five column roles of the efficiency calculation, in the order of their boxes.
enum EffRole { role_amplicon, role_mean_eff, role_indiv_eff, role_n0, role_corrected_n0 };
inline constexpr int kEffRoleCount = 5;

// The header each role finds by itself, and the label of its box.
inline constexpr std::array<const char*, kEffRoleCount> kEffRoleHeaders = {
    "Amplicon", "mean_PCR_eff", "indiv_PCR_eff", "N0", "r_N0"};
inline constexpr std::array<const char*, kEffRoleCount> kEffRoleLabels = {
    "Amplicon column", "Mean Efficiency column", "Individual Efficiency column", "N0 column",
    "N0 Corrected column"};

inline constexpr const char* kChooseColumnsMessage = "Please choose the correct column(s)";

// The texts of the five boxes, indexed by EffRole.
using EffColumnTexts = std::array<std::string, kEffRoleCount>;

// Fills every empty box with the first header, from column 2 on, that equals its role's
// header exactly (letter case included). A box that shows a text keeps it.
void detect_eff_columns(const DataTable& data_table, EffColumnTexts& texts);

enum class EffStatus {
    done,               // the amplicon table was rebuilt and the two columns appended
    column_not_chosen,  // a box shows no text
    unknown_column,     // a box shows a text that is no header of the data table
};

// What the efficiency calculation did. `message` is the text to show when it stopped.
struct AmpliconEffOutcome {
    EffStatus status = EffStatus::done;
    std::string message;
    // Rows with N0 above 0 that got CqCorr "-1": no corrected N0 above 0, or an
    // amplicon whose mean efficiency is 1 or less.
    int without_corrected_n0 = 0;
    int without_efficiency = 0;
    // The one warning about those rows; empty when there are none.
    std::string warning;
};

// The mean PCR efficiency per amplicon over all plates. A row counts when its N0 is
// above 0. `amplicon_table` is rebuilt: "", "Amplicon", "SumEff", "SumRes2", "N", "MeanEff",
// "SEM" in row 0 and one row per amplicon (names compared ignoring case, in order of
// first appearance) whose sums are kept as number texts and added to cell by cell.
// MeanEff = SumEff / N; SEM = "0.0" for one reaction, otherwise
// sqrt(SumRes2 / (N - 1)) / sqrt(N). Then "Overall_Eff" and "CqCorr" are appended to
// the data table: a counted row gets its amplicon's MeanEff and
// (log10(1) - log10(N0c)) / log10(MeanEff), every other row CqCorr "-1" and no
// Overall_Eff; a counted row whose corrected N0 is empty, zero or negative or whose
// MeanEff is 1 or less is treated like an uncounted one and reported in the warning.
// Numbers are read and written with the process-wide separator. A box's text names the
// newest column of that header (the last one). The "Overall_Eff" and "CqCorr" already in
// the table are renamed by `older_tag` first (retire_columns), so the new pair is the
// only one of its names. A cell that holds no number throws ConversionError and leaves
// both tables unchanged. `pump` runs once per data row in each pass.
AmpliconEffOutcome calculate_amplicon_efficiencies(DataTable& data_table, DataTable& amplicon_table,
                                                   const EffColumnTexts& texts,
                                                   std::string_view older_tag,
                                                   const std::function<void()>& pump = {});

}  // namespace velmora
