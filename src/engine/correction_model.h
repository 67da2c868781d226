#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/data_table.h"
#include "engine/factor_interval.h"
#include "engine/ratio_method.h"
#include "engine/ratio_table.h"

namespace velmora {

// How a selection criterion compares a cell with its value: "=" or "<>".
enum class CriterionOp { equal, not_equal };
// Who set a criterion: the user, or the calculation, which replaces its own ("system")
// criteria each time it runs.
enum class CriterionOrigin { user, system };

// One selection criterion: the cell in `column` must equal or differ from `value`.
struct Criterion {
    int column = 0;
    CriterionOp op = CriterionOp::equal;
    std::string value;
    CriterionOrigin origin = CriterionOrigin::user;
};

// How a calculation ended.
enum class CalcState {
    not_started,  // it ended before the selection (see CalcFailure)
    corrected,    // factors, corrected column and history row were written
    failed,       // it stopped after the selection (see CalcFailure)
};

// Why a calculation did not correct.
enum class CalcFailure {
    none,
    no_cases,             // the data table holds no data rows
    no_session_or_value,  // no session or no value column chosen
    invalid_values,       // a negative value; CalcOutcome::detail names its session
    substitution_failed,  // some pair of sessions has no ratio, even through others
    not_a_number,         // a text that had to be a number; detail is the conversion message
};

// Something a calculation noticed and went on with.
enum class CalcWarning {
    zero_values_ignored,  // values of zero gave no ratio
    empty_sessions,       // sessions without valid cases were left out of the factors
};

// What a calculation did, for the caller to show. A failure `not_a_number` leaves the
// state `not_started` when the missing-value code is no number, else `failed`.
struct CalcOutcome {
    CalcState state = CalcState::not_started;
    CalcFailure failure = CalcFailure::none;
    // The warnings in the order they arose; each at most once.
    std::vector<CalcWarning> warnings;
    // invalid_values: the session text of the first negative value; not_a_number: the
    // conversion message.
    std::string detail;
    // The sums per session and condition that the ratio walk met, once it ran: what
    // condition_log_sums(model) gives right after the calculation.
    std::optional<ConditionSums> sums;

    bool has(CalcWarning warning) const {
        for (CalcWarning met : warnings) {
            if (met == warning) return true;
        }
        return false;
    }
};

// How the session split ended.
enum class SplitOutcome { split, no_session_or_value };

// Texts shared by the engine and the window.
inline constexpr const char* kAllOneCondition = "all one condition";
inline constexpr const char* kApplyAll = "ALL valid cases";
inline constexpr const char* kApplyIncluded = "included cases ONLY";

// The program's tables and the definition of a correction, with every step of a
// factor correction by the ratio method. The main window owns one of these, and the
// command line builds one per run, so both share one implementation.
class CorrectionModel {
  public:
    CorrectionModel();

    // Called now and then during long loops so that a window can repaint; may be empty.
    std::function<void()> pump;

    // Tables.
    DataTable inputgrid;        // the data table: "case", "included", variables
    DataTable sessiongrid;      // "session", "nr values", "nr valid"
    DataTable ststgrid;         // "session", "start", "stop"
    RatioTable imputatgrid;     // ratio table, (n + 1) x (n + 1), texts made when read
    DataTable factorgrid;       // factors, a pair of columns per correction
    DataTable historygrid;      // one row per correction, 8 columns
    DataTable AmpliconsSG;      // amplicons with their pooled or mean PCR efficiency
    DataTable UniqueTissuesSG;  // unique tissues of the annotation columns

    // Definition of the correction (data-table columns; 0 = none).
    int sessioncolumn = 0;
    int conditioncolumn = 0;
    int valuecolumn = 0;
    std::vector<std::string> chosen_conditions;  // headers, in the order chosen
    bool combinedcondition = false;
    bool rebuildcombined = false;
    bool splitneeded = true;
    int applytoall = 0;  // 0 "ALL valid cases", 1 "included cases ONLY"

    // Missing-value code as typed ("missing values:") and as a number.
    std::string misval = "-999";
    double missingnumber = -999;

    // Selection criteria and the lines of the selection window, always in step.
    std::vector<Criterion> selcriteria;
    std::vector<std::string> selstrings;

    // Results of the last calculation, indexed by session number 1..n (index 0 unused).
    std::vector<double> sessionfactors;
    std::vector<bool> emptysession;
    bool factorsallocated = false;
    // The empty-session warning was shown for this data table (set by the presenter).
    bool emptywarned = false;
    RatioMatrix ratios;    // S of the last calculation that reached the substitution
    double product = 1.0;  // product of the factors of the last successful calculation

    // Where the data table came from.
    bool datafromrdml = false;
    bool datafromexcel = false;

    // Number of sessions of the session table.
    int session_count() const {
        return sessiongrid.row_count() > 0 ? sessiongrid.row_count() - 1 : 0;
    }

    // The table resets of a new data table: data table cleared with the headers "case"
    // and "included", session and ratio tables cleared, factor table 2 x 3, history
    // table with its headers and one empty row; "ALL valid cases".
    void reset_tables();
    // Writes the factor table's labels for the correction just done (session and value
    // headers, "method: " and "ratio", "product") and adds two columns for the next one.
    void finish_factor_table();

    // Column of a chosen condition: its position among the condition entries (first
    // match ignoring case) + 1; 0 when not found.
    int condition_column_of(const std::string& header) const;
    // Builds the combined condition of the chosen conditions (the "comb_cond" column).
    void build_combined_condition();

    // Sorts the data rows by session text in byte order (the same permutation as the
    // exchange sort of the original loop) and builds the session and start/stop tables.
    // Without a session or value column nothing changes but `splitneeded`.
    SplitOutcome splitsessions();

    // Criteria: the line texts follow the criteria.
    void add_criterion(int column, CriterionOp op, const std::string& value,
                       CriterionOrigin origin);
    void remove_criterion(int index);  // 0-based
    void clear_criteria();
    // Brings the combined condition up to date, replaces the system criteria and writes
    // "1" or "0" into the "included" column.
    void applyselection();

    // Appends the corrected column ("r_" + header) for `column` with the last factors.
    // Every value that will be converted is checked first, so a value that is not a
    // number leaves no partial column behind. `read` holds per data row (from 0) the
    // number already read from the cell, NaN where none was read (or is empty); those
    // cells are not read again.
    void applyfactor(int column, std::vector<double> read);
    // Appends the history row of a correction of `source` that produced `result`.
    void updatehistorygrid(int source, int result);

    // The whole calculation of "Calculate", without the interface update: checks,
    // session split, selection, ratios, substitution, factors, corrected column and
    // history row. Shows nothing: the outcome says how it ended and what it met. What
    // was done before a failure stays (the sort, the selection, the session counts).
    CalcOutcome calculate();

  private:
    // The steps of calculate(); `selected` is set once the selection is applied.
    // Conversion errors propagate as ConversionError.
    void calculate_steps(CalcOutcome& outcome, bool& selected);
};

}  // namespace velmora
