#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/data_table.h"
#include "engine/factor_interval.h"
#include "engine/ratio_method.h"
#include "engine/ratio_table.h"
#include "engine/rdml_details.h"

namespace velmora {

// How a selection criterion compares a cell with its value: "=" or "<>".
enum class CriterionOp { equal, not_equal };
// Who set a criterion: the user, or the calculation, which replaces its own ("system")
// criteria each time it runs.
enum class CriterionOrigin { user, system };

// One selection criterion: the cell in `column` must equal or differ from `value`. All
// criteria of a selection must hold. `variable` is the column's header when the criterion
// was made: the name it is shown and recorded by.
struct Criterion {
    int column = 0;
    std::string variable;
    CriterionOp op = CriterionOp::equal;
    std::string value;
    CriterionOrigin origin = CriterionOrigin::user;
};

// The criterion as the user reads it: variable, operator and value with no blanks between
// them ("plate<>3"), the value as it is, whatever it holds.
std::string criterion_text(const Criterion& criterion);

// Which cases a correction gives corrected values.
enum class ApplyTo {
    all_valid_cases,      // every case whose value is not the missing-value code
    included_cases_only,  // the cases the selection included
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
    no_valid_cases,       // no session holds a valid case: nothing could be corrected
};

// Something a calculation noticed and went on with.
enum class CalcWarning {
    zero_values_ignored,  // values of zero gave no ratio
    empty_sessions,       // sessions without valid cases were left out of the factors
    // Found before a calculation by definition_warnings():
    targets_pooled,  // RDML data whose conditions put several targets into one condition
    cycle_numbers,   // the value column holds cycle numbers (Cq, Ct), not a linear scale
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
    // The sums per session and condition that the ratio walk met: what
    // condition_log_sums(model) gives right after the calculation. Set whenever the
    // calculation went past the selection (the state is not `not_started`).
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

// The text the window and the history show for a choice: kApplyAll or kApplyIncluded.
const char* apply_to_text(ApplyTo apply_to);

// Adds one part to a key of several texts as its length, a colon and its text. No text
// can stand for a length, so different lists of parts never give one key ("A B" + "C"
// differs from "A" + "B C").
void append_key_part(std::string& key, std::string_view part);

// The names that people read for combined conditions, one per condition. `parts` holds
// the conditions one after the other, `per_condition` parts each, and no condition twice.
// A name is the condition's parts joined by " / ". Where the joins of two or more
// conditions are alike (a part holding " / "), each of them shows its parts in double
// quotes instead, a quote inside a part doubled ("A / B" / "C" beside "A" / "B / C"). A
// name still alike an earlier condition's, or alike `reserved` (the missing-value code,
// which stands for a missing condition), gets " (2)", " (3)", ..., the first number that
// gives a name no other condition has. So two conditions never share a name, and
// grouping cases by name groups them by condition.
std::vector<std::string> combined_condition_names(const std::vector<std::string_view>& parts,
                                                  size_t per_condition, std::string_view reserved);

// `base`, or when a column is headed so (letter case ignored), "base 2", "base 3", ...
std::string free_header(const DataTable& table, const std::string& base);

// Renames every column headed `header` (letter case ignored) to "header (tag)", or, when
// that name is taken, to "header (tag) 2", "header (tag) 3", ..., so that a column of
// that name appended next is the only one. Returns the columns renamed with their new
// headers.
std::vector<std::pair<int, std::string>> retire_columns(DataTable& table, std::string_view header,
                                                        std::string_view tag);

// The tag of a column that was read with the data, not made by a correction.
inline constexpr const char* kReadTag = "read";

// The program's tables, the definition of a correction and the results of the last
// calculation, with every step of a factor correction by the ratio method. The main
// window owns one of these, and the command line builds one per run, so both share one
// implementation.
class CorrectionModel {
  public:
    CorrectionModel();

    // Called now and then during long loops so that a window can repaint; may be empty.
    std::function<void()> pump;

    // Tables.
    DataTable data_table;      // the data table: "case", "included", variables
    DataTable session_table;   // "session", "nr values", "nr valid"
    DataTable session_ranges;  // "session", "start", "stop"
    RatioTable ratio_table;    // ratio table, (n + 1) x (n + 1), texts made when read
    DataTable factor_table;    // factors, a pair of columns per correction
    DataTable history_table;   // one row per correction, 8 columns
    DataTable amplicon_table;  // amplicons with their pooled or mean PCR efficiency
    DataTable tissue_table;    // unique tissues of the annotation columns
    // Types, thresholds and baselines of RDML inputs; empty for other data.
    RdmlInputDetails rdml_details;

    // Definition of the correction (data-table columns; 0 = none).
    int sessioncolumn = 0;
    int conditioncolumn = 0;
    int valuecolumn = 0;
    std::vector<std::string> chosen_conditions;  // headers, in the order chosen
    bool combinedcondition = false;
    bool rebuildcombined = false;
    bool splitneeded = true;
    ApplyTo applytoall = ApplyTo::all_valid_cases;

    // Missing-value code as typed ("missing values:").
    std::string missing_code = "-999";
    // Whether a code that is no number is taken as it is (the command line's "--missing
    // NA"): a value cell holding its text is missing, and no number equals it. Otherwise,
    // as in the window, such a code stops the calculation as a conversion error.
    bool text_missing_code = false;

    // Selection criteria: the user's in the order added, the calculation's own ("system")
    // after them once it has run.
    std::vector<Criterion> selection_criteria;

    // Results of the last calculation, indexed by session number 1..n (index 0 unused).
    std::vector<double> factor_values;
    std::vector<bool> session_is_empty;
    RatioMatrix ratios;    // S of the last calculation that reached the substitution
    double product = 1.0;  // product of the factors of the last successful calculation

    // Number of sessions of the session table.
    int session_count() const {
        return session_table.row_count() > 0 ? session_table.row_count() - 1 : 0;
    }

    // The table resets of a new data table: data table cleared with the headers "case"
    // and "included", session and ratio tables cleared, factor table 2 x 3, history
    // table with its headers and one empty row; "ALL valid cases"; no RDML details.
    void reset_tables();
    // Writes the factor table's labels for the correction just done (session and value
    // headers, "method: " and "ratio", "product") and adds two columns for the next one.
    void finish_factor_table();

    // Column of a chosen condition: its position among the condition entries (first
    // match ignoring case) + 1; 0 when not found.
    int condition_column_of(const std::string& header) const;
    // Builds the combined condition of the chosen conditions (the "comb_cond" column):
    // the cases are grouped by the texts of their chosen cells (two cases share a
    // condition when every chosen cell holds the same text), and each group's cells hold
    // its name of combined_condition_names; a case with the missing-value code in one of
    // the chosen columns gets the code.
    void build_combined_condition();

    // Number of corrections done on this table (the history's rows).
    int correction_count() const { return history_table.row_count() - 2; }
    // The correction that made the column headed `header`: the last history row whose
    // "resulting in" names it; 0 when none did (the column was read with the data).
    int correction_that_made(std::string_view header) const;
    // The tag that retire_columns gives the current "Overall_Eff" and "CqCorr": the
    // correction after which they were made, or kReadTag.
    std::string derived_tag() const;
    // The correction after which the newest "Overall_Eff" and "CqCorr" were made; 0 when
    // none was made on this table.
    int derived_correction = 0;

    // What a calculation with the current definition would do that cannot give the
    // true factors, found before it runs: targets_pooled (only for `rdml_data`, whose
    // targets are in "ampliconID") and cycle_numbers, in that order. Looks at the cases
    // whose session, value and conditions are not the missing-value code and that meet
    // the user's criteria.
    std::vector<CalcWarning> definition_warnings(bool rdml_data) const;

    // Sorts the data rows by session text in byte order (the same permutation as the
    // exchange sort of the original loop) and builds the session and start/stop tables.
    // Without a session or value column nothing changes but `splitneeded`.
    SplitOutcome splitsessions();

    // Criteria; a new one is named by the header of its column.
    void add_criterion(int column, CriterionOp op, const std::string& value,
                       CriterionOrigin origin);
    void remove_criterion(int index);  // 0-based
    void clear_criteria();
    // Brings the combined condition up to date, replaces the system criteria and writes
    // "1" or "0" into the "included" column.
    void applyselection();

    // Appends the corrected column ("r_" + header) for `column` with the last factors.
    // Columns of that name made by earlier corrections are renamed first by the number
    // of the correction that made them ("r_N0 (1)"), in the data table, the history and
    // the factor table, so the new column is the only one of its name.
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
    // The rows of every session and which of them the selection included.
    struct SessionRows {
        std::vector<int> start;      // first data row of session s, at index s (1..n)
        std::vector<int> stop;       // its last data row
        std::vector<char> included;  // per data row (from 0): 1 where "included" is "1"
    };

    // The steps of calculate(), in their order. A step that stops the calculation sets
    // the outcome's failure and returns false; a text that is no number throws
    // ConversionError.
    //
    // Trims the missing-value code, which must be a number, and wants cases to correct.
    bool check_cases(CalcOutcome& outcome);
    // Splits the sessions when the definition changed since the last split.
    bool split(CalcOutcome& outcome);
    // Reads the rows of every session and the "included" column, and writes each
    // session's "nr valid".
    SessionRows count_valid_cases();
    // Starts the results for the sessions of the split: factors 1, no session empty, the
    // ratio table over the session texts, rows for them in the factor table.
    void start_results();
    // The walk's input: per row the value text, and the condition id of each included
    // row. Names the conditions in `sums` by id, in the order they first appear.
    RatioInput walk_input(SessionRows sessions, ConditionSums& sums) const;
    // Keeps the sums and the zero warning of the walk over the pairs of cases in the
    // outcome; false when a negative value stopped the walk.
    bool record_walk(ObservedRatios& observed, ConditionSums sums, CalcOutcome& outcome);
    // Marks the sessions without an observed ratio to themselves as empty and gives
    // their row and column of `r` 0 and their diagonal 1; false, with the failure
    // no_valid_cases, when every session is empty.
    bool set_empty_sessions(RatioMatrix& r, CalcOutcome& outcome);
    // Renames the column `column` to `header` wherever the model records its name: the
    // data table, the history's "applied to" and "resulting in", the factor table's
    // headers, the criteria and the chosen conditions.
    void rename_column(int column, const std::string& header);
    // Substitutes the missing ratios of `r` into `ratios`; false, with the ratio table
    // marking the pairs, when some pair has no ratio even through other sessions.
    bool substitute_missing(const RatioMatrix& r, CalcOutcome& outcome);
    // The factor of every session from `ratios`, their product, and the factor table's
    // current pair of columns.
    void write_factors();
};

}  // namespace velmora
