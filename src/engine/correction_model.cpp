/*
 * Computes a correction factor per session and writes the corrected values into a new column.
 * calculate() drives the work: rows are sorted into sessions, the selection marks the included
 * cases, the ratios between sessions are observed and completed, and the factors are written and
 * applied. The steps share the tables and chosen columns of the model, and each relies on what the
 * earlier ones left there. The factor and history tables end in an open column pair and an open
 * row that the next correction fills.
 */
#include "engine/correction_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/cell_number.h"
#include "engine/number_text.h"
#include "engine/parallel.h"
#include "engine/session_sort.h"
#include "engine/text_util.h"

namespace velmora {
namespace {

// The order is that of the history table's columns; updatehistorygrid fills cells 0 to 7 to match,
// and correction_that_made and rename_column rely on positions 4 and 5.
const char* const kHistoryHeaders[8] = {"correction",         "method used",    "factors based on",
                                        "condition",          "applied to",     "resulting in",
                                        "selection criteria", "corrected cases"};

// The parts joined by " / "; when `quoted`, each in double quotes with its quotes doubled.
std::string joined_parts(const std::string_view* parts, size_t count, bool quoted) {
    // Quoted, the parts a"b and c become "a""b" / "c". Doubling the inner quotes keeps the end of
    // a part recognisable, so different lists of parts give different quoted names.
    std::string name;
    for (size_t p = 0; p < count; ++p) {
        if (p > 0) name += " / ";
        if (!quoted) {
            name += parts[p];
            continue;
        }
        name += '"';
        for (char c : parts[p]) {
            if (c == '"') name += '"';
            name += c;
        }
        name += '"';
    }
    return name;
}

}  // namespace

std::string criterion_text(const Criterion& criterion) {
    return criterion.variable + (criterion.op == CriterionOp::equal ? "=" : "<>") + criterion.value;
}

const char* apply_to_text(ApplyTo apply_to) {
    return apply_to == ApplyTo::all_valid_cases ? kApplyAll : kApplyIncluded;
}

void append_key_part(std::string& key, std::string_view part) {
    // The length in front makes the key unambiguous: "ab" and "c" give "2:ab1:c", while "a" and
    // "bc" give "1:a2:bc".
    key += std::to_string(part.size());
    key += ':';
    key += part;
}

// `parts` holds the conditions one behind the other, per_condition texts each. The returned names
// follow that order, differ from each other and from `reserved`. Plain joining is tried first,
// then quoting, and a number is added only where both leave a clash.
std::vector<std::string> combined_condition_names(const std::vector<std::string_view>& parts,
                                                  size_t per_condition, std::string_view reserved) {
    const size_t count = per_condition > 0 ? parts.size() / per_condition : 0;
    std::vector<std::string> names(count);
    for (size_t c = 0; c < count; ++c)
        names[c] = joined_parts(parts.data() + c * per_condition, per_condition, false);
    std::vector<char> alike(count);
    {
        // The map's keys are views into `names`, so the names may not change until it is gone.
        // That is why the clashes are marked here and the names rewritten in a second pass.
        std::unordered_map<std::string_view, int> conditions_named;
        for (const std::string& name : names) ++conditions_named[name];
        for (size_t c = 0; c < count; ++c) alike[c] = conditions_named[names[c]] > 1;
    }
    for (size_t c = 0; c < count; ++c) {
        // The pairs "a / b", "c" and "a", "b / c" both join to a / b / c; quoted they read "a / b"
        // / "c" and "a" / "b / c".
        if (alike[c])
            names[c] = joined_parts(parts.data() + c * per_condition, per_condition, true);
    }
    // The first condition of a name keeps it; a later one, or one named as `reserved`,
    // takes the first number whose name no condition has.
    std::unordered_set<std::string> taken(names.begin(), names.end());
    // All names are in the set before the first number is given out, so a numbered name cannot
    // take one that a later condition already has.
    taken.emplace(reserved);
    std::unordered_set<std::string> kept;
    for (std::string& name : names) {
        // A name equal to `reserved` is not entered in `kept` and is numbered from its first use
        // on.
        if (name != reserved && kept.insert(name).second) continue;
        for (int k = 2;; ++k) {
            std::string numbered = name + " (" + std::to_string(k) + ")";
            if (taken.insert(numbered).second) {
                name = std::move(numbered);
                break;
            }
        }
    }
    return names;
}

std::string free_header(const DataTable& table, const std::string& base) {
    std::string name = base;
    // Tries base, "base 2", "base 3" and so on until the table has no such header.
    for (int k = 2; table.find_header(name) >= 0; ++k) name = base + " " + std::to_string(k);
    return name;
}

// Renames each column called `header`, ignoring case, to its own header with the tag in brackets,
// and returns position and new name of each. Only the header cells change here; texts in the
// history and factor tables are the work of rename_column.
std::vector<std::pair<int, std::string>> retire_columns(DataTable& table, std::string_view header,
                                                        std::string_view tag) {
    std::vector<std::pair<int, std::string>> renamed;
    for (int c = 0; c < table.col_count(); ++c) {
        if (!equals_ignore_case(table.header(c), header)) continue;
        std::string name =
            free_header(table, std::string(table.header(c)) + " (" + std::string(tag) + ")");
        table.set_cell(c, 0, name);
        renamed.emplace_back(c, std::move(name));
    }
    return renamed;
}

CorrectionModel::CorrectionModel() {
    reset_tables();
}

void CorrectionModel::reset_tables() {
    // The data table keeps its size if it is larger, but has at least the two fixed columns and
    // the header row that are written next.
    data_table.resize(std::max(data_table.col_count(), 2), std::max(data_table.row_count(), 1));
    clear_table(data_table);
    data_table.set_cell(0, 0, "case");
    data_table.set_cell(1, 0, "included");
    clear_table(session_table);
    ratio_table.clear();
    clear_table(factor_table);
    factor_table.resize(2, 3);
    clear_table(history_table);
    // The second row is the open one: updatehistorygrid writes a correction into the last row and
    // then adds the next.
    history_table.resize(8, 2);
    for (int c = 0; c < 8; ++c) history_table.set_cell(c, 0, kHistoryHeaders[c]);
    applytoall = ApplyTo::all_valid_cases;
    rebuildcombined = false;
    derived_correction = 0;
    rdml_details = RdmlInputDetails();
}

// Labels the open column pair and adds a new one. It belongs after write_factors, which also
// addresses the last two columns; called earlier, it would make the factors land beside the
// labels. With 4 sessions, row 0 holds the headers, row 1 the method, rows 2 to 5 the factors and
// row 6 the product, 7 rows in all.
void CorrectionModel::finish_factor_table() {
    const int n = session_count();
    if (factor_table.row_count() < n + 3) factor_table.set_row_count(n + 3);
    const int left = factor_table.col_count() - 2;
    factor_table.set_cell(left, 0, sessioncolumn > 0 ? data_table.header(sessioncolumn) : "");
    factor_table.set_cell(left + 1, 0, valuecolumn > 0 ? data_table.header(valuecolumn) : "");
    factor_table.set_cell(left, 1, "method: ");
    factor_table.set_cell(left + 1, 1, "ratio");
    factor_table.set_cell(left, n + 2, "product");
    factor_table.set_col_count(factor_table.col_count() + 2);
}

// Returns the column of a condition, 1 for the choice that puts all cases into one condition, or 0
// when no column has that name. Column 1 is "included" and cannot be found by name here, as the
// search starts at 2.
int CorrectionModel::condition_column_of(const std::string& header) const {
    if (equals_ignore_case(header, kAllOneCondition)) return 1;
    const int found = data_table.find_header(header, 2);
    return found >= 2 ? found : 0;
}

void CorrectionModel::build_combined_condition() {
    // Cleared before the early return too, so applyselection does not come back here until a new
    // combination is asked for.
    rebuildcombined = false;
    // One chosen condition is used as it is; its texts need no copy.
    if (!combinedcondition) return;
    const int rows = data_table.data_rows();
    std::vector<int> columns;
    for (const auto& condition : chosen_conditions)
        columns.push_back(condition_column_of(condition));
    // Per case the number of its condition in the order first met, -1 when missing: the
    // texts of each chosen column numbered, and the numbers joined column by column, so two
    // cases share a condition exactly when each of their chosen cells holds the same text.
    std::vector<int> condition_of(static_cast<size_t>(rows), 0);
    std::vector<int> first_row;  // per condition its first data row (from 0)
    for (int column : columns) {
        const ColumnTexts texts = number_texts(data_table, column);
        const auto code = std::find(texts.texts.begin(), texts.texts.end(), missing_code);
        // The number of the missing code among this column's texts, or -1 when no cell holds it;
        // text numbers start at 0, so -1 matches none.
        const int missing =
            code == texts.texts.end() ? -1 : static_cast<int>(code - texts.texts.begin());
        std::unordered_map<std::uint64_t, int> joined;
        // Each column numbers the conditions afresh, so only the rows noted during the last column
        // are left to name them. With texts a, a, b in the first column and x, y, x in the second,
        // the cases are numbered 0, 0, 1 and then 0, 1, 2.
        first_row.clear();
        for (int r = 0; r < rows; ++r) {
            int& condition = condition_of[static_cast<size_t>(r)];
            const int text = texts.ids[static_cast<size_t>(r)];
            // A case missing in one column stays missing, whatever the later columns hold.
            if (condition < 0 || text == missing) {
                condition = -1;
                continue;
            }
            // Packs both numbers into one key, the condition in the upper 32 bits: condition 2 and
            // text 5 give 2 * 4294967296 + 5 = 8589934597. Neither is negative at this point, so
            // no two pairs share a key.
            const std::uint64_t pair = (std::uint64_t(condition) << 32) | std::uint32_t(text);
            const auto [found, fresh] =
                joined.try_emplace(pair, static_cast<int>(first_row.size()));
            if (fresh) first_row.push_back(r);
            condition = found->second;
        }
    }
    // The parts of each condition, views of cells that stay valid until the table changes.
    std::vector<std::string_view> parts;
    parts.reserve(first_row.size() * columns.size());
    for (int r : first_row) {
        for (int column : columns) parts.push_back(data_table.cell(column, r + 1));
    }
    // The names are made before the table is touched, because the parts are views into it. The
    // missing code is reserved so that no real condition reads as a missing one.
    const std::vector<std::string> names =
        combined_condition_names(parts, columns.size(), missing_code);
    const int last = data_table.col_count() - 1;
    // A combined column is written over only while it is the last one. Once another column stands
    // behind it, a new one is appended and the earlier one keeps its texts.
    if (data_table.header(last) != "comb_cond") data_table.append_column("comb_cond");
    const int column = data_table.col_count() - 1;
    for (int r = 1; r <= rows; ++r) {
        const int condition = condition_of[static_cast<size_t>(r) - 1];
        data_table.set_cell(column, r,
                            condition < 0 ? missing_code : names[static_cast<size_t>(condition)]);
    }
    conditioncolumn = column;
}

int CorrectionModel::correction_that_made(std::string_view header) const {
    // The last row is still open, so the search starts one above it and runs upwards to find the
    // newest correction first. With two corrections the table has 4 rows and the search starts at
    // row 2.
    for (int r = history_table.row_count() - 2; r >= 1; --r) {
        if (history_table.cell(5, r) == header) return r;
    }
    return 0;
}

std::string CorrectionModel::derived_tag() const {
    return derived_correction > 0 ? std::to_string(derived_correction) : kReadTag;
}

// Changes a header together with the texts elsewhere that refer to it. History, factor table and
// chosen conditions know a column by its header text, so changing the cell alone would cut them
// off from it; criteria are matched by column number.
void CorrectionModel::rename_column(int column, const std::string& header) {
    // A copy, because the header cell is overwritten next while the old text is still needed for
    // the comparisons.
    const std::string old(data_table.header(column));
    data_table.set_cell(column, 0, header);
    for (int r = 1; r + 1 < history_table.row_count(); ++r) {
        for (int c : {4, 5}) {
            if (history_table.cell(c, r) == old) history_table.set_cell(c, r, header);
        }
    }
    // Only the second column of each pair is visited, the one headed by the value column.
    for (int c = 1; c < factor_table.col_count(); c += 2) {
        if (factor_table.cell(c, 0) == old) factor_table.set_cell(c, 0, header);
    }
    for (Criterion& criterion : selection_criteria) {
        if (criterion.column == column) criterion.variable = header;
    }
    for (std::string& condition : chosen_conditions) {
        if (condition == old) condition = header;
    }
}

// Looks for signs of a wrong choice of columns before a calculation and changes nothing. It gives
// at most two warnings, and none while the session column, the value column or the cases are
// missing.
std::vector<CalcWarning> CorrectionModel::definition_warnings(bool rdml_data) const {
    std::vector<CalcWarning> warnings;
    if (sessioncolumn <= 0 || valuecolumn <= 0 || data_table.data_rows() == 0) return warnings;
    std::vector<int> conditions;
    for (const std::string& condition : chosen_conditions) {
        const int column = condition_column_of(condition);
        // Column 1, the single condition for all cases, has no texts to test and is left out.
        if (column >= 2) conditions.push_back(column);
    }
    // The cases the calculation would include, as far as the criteria tell before it runs.
    const auto counts = [&](int r) {
        if (data_table.cell(sessioncolumn, r) == missing_code ||
            data_table.cell(valuecolumn, r) == missing_code)
            return false;
        for (int column : conditions) {
            if (data_table.cell(column, r) == missing_code) return false;
        }
        for (const Criterion& criterion : selection_criteria) {
            // System criteria stem from an earlier run and may name columns that are no longer
            // chosen; the missing-code tests above take their place.
            if (criterion.origin != CriterionOrigin::user) continue;
            const bool equal = data_table.cell(criterion.column, r) == criterion.value;
            // A case fails when the comparison and the operator disagree: with <> and equal texts,
            // `equal` is true and the operator test false.
            if (equal != (criterion.op == CriterionOp::equal)) return false;
        }
        return true;
    };
    const int rows = data_table.data_rows();
    const int target = data_table.find_header("ampliconID", 2);
    if (rdml_data && target >= 2) {
        // The first target met under each condition; another target under it pools them.
        std::unordered_map<std::string, std::string_view> targets;
        std::string key;
        for (int r = 1; r <= rows; ++r) {
            if (!counts(r)) continue;
            // Without conditions the key stays empty, so all counting cases form one group and a
            // second target anywhere brings the warning.
            key.clear();
            for (int column : conditions) append_key_part(key, data_table.cell(column, r));
            const auto [found, fresh] = targets.try_emplace(key, data_table.cell(target, r));
            if (!fresh && found->second != data_table.cell(target, r)) {
                warnings.push_back(CalcWarning::targets_pooled);
                break;
            }
        }
    }
    const std::string value_header = trim(data_table.header(valuecolumn));
    bool cycles = equals_ignore_case(value_header, "Cq") || equals_ignore_case(value_header, "Ct");
    if (!cycles) {
        // Every number between 5 and 50, as Cq values are and N0 values hardly ever.
        bool any = false;
        bool all_in_range = true;
        for (int r = 1; r <= rows && all_in_range; ++r) {
            double value = 0.0;
            if (!counts(r) || !try_text_to_float(trim(data_table.cell(valuecolumn, r)), value))
                continue;
            any = true;
            // One number outside the range ends the loop: 18.2 and 31 alone bring the warning,
            // while 18.2 and 0.004 do not.
            all_in_range = value >= 5.0 && value <= 50.0;
        }
        cycles = any && all_in_range;
    }
    if (cycles) warnings.push_back(CalcWarning::cycle_numbers);
    return warnings;
}

// Sorts the data rows so that each session is one unbroken run, and notes the first and last row
// of each run in session_ranges. Later steps address sessions by these rows, so any change of row
// order or session column calls for a new split.
SplitOutcome CorrectionModel::splitsessions() {
    if (sessioncolumn <= 0 || valuecolumn <= 0) {
        // Kept set, so the next calculation tries the split again.
        splitneeded = true;
        return SplitOutcome::no_session_or_value;
    }
    splitneeded = false;

    // Ranks of the session texts in byte order (std::string compares bytes unsigned): only
    // the distinct texts are sorted.
    ColumnTexts sessions = number_texts(data_table, sessioncolumn);
    const std::vector<std::string_view>& texts = sessions.texts;
    std::vector<int> by_text(texts.size());
    std::iota(by_text.begin(), by_text.end(), 0);
    // Texts are compared as bytes, not as numbers: session "10" comes before session "2".
    std::sort(by_text.begin(), by_text.end(), [&](int a, int b) { return texts[a] < texts[b]; });
    std::vector<int> rank_of(texts.size());
    // Turns the sorted list round, from text number to rank. If "2" is met first and "10" second,
    // by_text is 1, 0, and so rank_of[0] = 1 and rank_of[1] = 0.
    for (size_t k = 0; k < by_text.size(); ++k) rank_of[by_text[k]] = static_cast<int>(k);
    std::vector<int> ranks = std::move(sessions.ids);
    for (int& rank : ranks) rank = rank_of[rank];

    std::vector<int> order = exchange_sort_order(ranks, [this] {
        if (pump) pump();
    });
    // The sort counts cases from 0, the table counts rows from 1 below its header.
    for (auto& k : order) ++k;
    data_table.permute_rows(order);

    // Sessions in row order, which after the sort is the order of the ranks: one per
    // distinct text (an empty text forms a session of its own), its rows counted from the
    // ranks.
    const int n = static_cast<int>(texts.size());
    std::vector<int> counts(static_cast<size_t>(n), 0);
    for (const int rank : ranks) ++counts[static_cast<size_t>(rank)];
    session_table.resize(3, n + 1);
    clear_table(session_table);
    session_table.set_cell(0, 0, "session");
    session_table.set_cell(1, 0, "nr values");
    session_table.set_cell(2, 0, "nr valid");
    session_ranges.resize(3, n + 1);
    clear_table(session_ranges);
    session_ranges.set_cell(0, 0, "session");
    session_ranges.set_cell(1, 0, "start");
    session_ranges.set_cell(2, 0, "stop");
    int start = 1;
    for (int s = 1; s <= n; ++s) {
        // `start` is the first row of session s, so its cell gives the session's text. With counts
        // 3 and 2 the sessions cover rows 1 to 3 and 4 to 5. The column "nr valid" stays blank
        // until count_valid_cases.
        session_table.set_cell(0, s, data_table.cell(sessioncolumn, start));
        session_table.set_cell(1, s, std::to_string(counts[s - 1]));
        session_ranges.set_cell(0, s, session_table.cell(0, s));
        session_ranges.set_cell(1, s, std::to_string(start));
        session_ranges.set_cell(2, s, std::to_string(start + counts[s - 1] - 1));
        start += counts[s - 1];
    }
    return SplitOutcome::split;
}

void CorrectionModel::add_criterion(int column, CriterionOp op, const std::string& value,
                                    CriterionOrigin origin) {
    selection_criteria.push_back(
        {column, std::string(data_table.header(column)), op, value, origin});
}

void CorrectionModel::remove_criterion(int index) {
    // An index outside the list is ignored.
    if (index < 0 || index >= static_cast<int>(selection_criteria.size())) return;
    selection_criteria.erase(selection_criteria.begin() + index);
}

void CorrectionModel::clear_criteria() {
    selection_criteria.clear();
}

void CorrectionModel::applyselection() {
    // Comes first because it can set conditioncolumn, which the criteria below refer to.
    if (!chosen_conditions.empty() && rebuildcombined) build_combined_condition();
    // Runs backwards, since removing an entry moves the later ones down. Dropping the old system
    // criteria first keeps them from piling up and from pointing at columns chosen before.
    for (int k = static_cast<int>(selection_criteria.size()) - 1; k >= 0; --k) {
        if (selection_criteria[k].origin == CriterionOrigin::system) remove_criterion(k);
    }
    add_criterion(sessioncolumn, CriterionOp::not_equal, missing_code, CriterionOrigin::system);
    if (conditioncolumn > 1) {
        add_criterion(conditioncolumn, CriterionOp::not_equal, missing_code,
                      CriterionOrigin::system);
    }
    add_criterion(valuecolumn, CriterionOp::not_equal, missing_code, CriterionOrigin::system);

    // The "included" column is built anew, long tables in slices on several threads.
    const int rows = data_table.data_rows();
    if (rows == 0) return;
    data_table.set_column(
        1, column_of_cells(data_table.header(1), rows, 1, [&](int r, TextColumn& part) {
            bool holds = true;
            for (const auto& criterion : selection_criteria) {
                // All criteria must hold, and they compare cell texts, not numbers: a criterion
                // "=1" does not match a cell "1.0".
                const bool equal = data_table.cell(criterion.column, r) == criterion.value;
                if (equal != (criterion.op == CriterionOp::equal)) {
                    holds = false;
                    break;
                }
            }
            part.push_back(holds ? "1" : "0");
        }));
}

// Appends the column of corrected values, each value divided by the factor of its session. `read`
// holds the numbers the ratio walk has already converted, with NaN where it converted none. It
// needs the session rows, factor_values and session_is_empty of the current split.
void CorrectionModel::applyfactor(int column, std::vector<double> read) {
    // A code that is text matches by its text, no value by its number.
    double missing_value = std::numeric_limits<double>::quiet_NaN();
    // The code is compared as text only if that is allowed and it is no number. Otherwise it is
    // compared by value, so a code "-1" also covers a cell "-1.0".
    const bool text_code = text_missing_code && !try_text_to_float(missing_code, missing_value);
    if (!text_code) missing_value = text_to_float(missing_code);
    const int n = session_count();
    std::vector<int> start(static_cast<size_t>(n) + 1);
    std::vector<int> stop(static_cast<size_t>(n) + 1);
    for (int s = 1; s <= n; ++s) {
        start[s] = text_to_int(session_ranges.cell(1, s));
        stop[s] = text_to_int(session_ranges.cell(2, s));
    }
    // Convert first: a value that is not a number stops here, before any column exists.
    // values[r - 1] is the value of row r.
    std::vector<double> values = std::move(read);
    values.resize(static_cast<size_t>(data_table.data_rows()),
                  std::numeric_limits<double>::quiet_NaN());
    for (int s = 1; s <= n; ++s) {
        if (session_is_empty[s]) continue;
        for (int r = start[s]; r <= stop[s]; ++r) {
            double& value = values[static_cast<size_t>(r) - 1];
            // Such a cell would fail the conversion; its NaN stays and is passed over by the text
            // test below.
            if (text_code && data_table.cell(column, r) == missing_code) continue;
            if (std::isnan(value)) value = cell_number(data_table, column, r);
        }
    }
    const std::string header = std::string("r_").append(data_table.header(column));
    for (int c = 2; c < data_table.col_count(); ++c) {
        if (!equals_ignore_case(data_table.header(c), header)) continue;
        // An earlier result of the same name is kept under a new one: r_N0 made by correction 1
        // becomes "r_N0 (1)", and one that no correction in the history made gets the read tag.
        // Going through rename_column keeps the history pointing at it.
        const int made_by = correction_that_made(data_table.header(c));
        rename_column(c, free_header(data_table, std::string(data_table.header(c)) + " (" +
                                                     (made_by > 0 ? std::to_string(made_by)
                                                                  : std::string(kReadTag)) +
                                                     ")"));
    }
    data_table.append_column(header);
    const int corrected = data_table.col_count() - 1;
    // The corrected texts are made in slices of rows on several threads, each slice a
    // column of its own whose cells are its rows in order, empty where a row is not
    // corrected; the slices are then joined behind the header. A row is corrected when it
    // lies in a session with a factor and its value is not the missing-value code (or,
    // for the included cases only, when it is included). The sessions of the start/stop
    // table follow each other in row order, as the session split makes them.
    const char separator = decimal_separator();
    const int rows = data_table.data_rows();
    const Slices slices = slices_of(rows, kRowsPerSlice);
    // Part 0 holds the header, part k + 1 the rows 1 + [begin, end) of slice k.
    std::vector<TextColumn> parts(static_cast<size_t>(slices.count) + 1);
    parts[0].push_back(data_table.header(corrected));
    for_slices(slices, [&](int k, long begin, long end) {
        const int first = static_cast<int>(begin) + 1;
        const int last = static_cast<int>(end) + 1;  // one past the slice's last row
        // Room for the longest texts (22 chars), so that appending allocates nothing.
        constexpr size_t kLongestText = 22;
        const auto cells = static_cast<size_t>(last - first);
        TextColumn& texts = parts[static_cast<size_t>(k) + 1];
        texts.reserve(cells, cells * kLongestText);
        char buffer[kFloatTextSize];
        int row = first;
        // Every slice goes through the sessions from the first and skips those that end before its
        // rows. A session cut by a slice border is thus handled in both slices, each taking its
        // own part.
        for (int s = 1; s <= n && row < last; ++s) {
            if (session_is_empty[s] || stop[s] < row) continue;
            const double factor = factor_values[s];
            // For a slice at row 3 with last = 7 and a session of rows 5 to 8, end is min(9, 7) =
            // 7: rows 3 and 4 stay blank, rows 5 and 6 are corrected.
            const int end = std::min(stop[s] + 1, last);
            for (; row < std::min(start[s], end); ++row) texts.push_back({});
            for (; row < end; ++row) {
                double value = values[static_cast<size_t>(row) - 1];
                // With included cases only, the missing code needs no test here, since
                // applyselection has already excluded those cases through its system criteria.
                const bool apply = applytoall == ApplyTo::all_valid_cases
                                       ? (text_code ? data_table.cell(column, row) != missing_code
                                                    : value != missing_value)
                                       : data_table.cell(1, row) == "1";
                if (!apply) {
                    texts.push_back({});
                    continue;
                }
                value /= factor;
                const char* text_end = float_to_chars(value, separator, buffer);
                texts.push_back({buffer, static_cast<size_t>(text_end - buffer)});
            }
        }
        // Fills up the rows after the last session with a factor. Each part must hold exactly its
        // slice's number of cells, or the join would shift all texts below it.
        for (; row < last; ++row) texts.push_back({});
    });
    // The parts are joined in slice order, which is row order, however the threads finished.
    TextColumn cells = TextColumn::join(std::move(parts));
    data_table.set_column(corrected, std::move(cells));
}

void CorrectionModel::updatehistorygrid(int source, int result) {
    // The open row's index is also the correction's number, as row 0 holds the headers.
    const int r = history_table.row_count() - 1;
    history_table.set_cell(0, r, std::to_string(r));
    history_table.set_cell(1, r, "ratio");
    history_table.set_cell(2, r, data_table.header(sessioncolumn));
    std::string conditions;
    // Each condition is preceded by a blank, so the text starts with one: " gene tissue".
    for (const auto& condition : chosen_conditions) conditions += " " + condition;
    history_table.set_cell(3, r, conditions);
    history_table.set_cell(4, r, data_table.header(source));
    history_table.set_cell(5, r, data_table.header(result));
    // The user criteria, each followed by the three blanks that part it from the next.
    std::string criteria;
    for (const Criterion& criterion : selection_criteria) {
        if (criterion.origin == CriterionOrigin::user)
            criteria += criterion_text(criterion) + "   ";
    }
    history_table.set_cell(6, r, criteria);
    history_table.set_cell(7, r, apply_to_text(applytoall));
    history_table.set_row_count(history_table.row_count() + 1);
}

CalcOutcome CorrectionModel::calculate() {
    CalcOutcome outcome;
    // Set once the selection has run. It separates a calculation that could not start from one
    // that failed on the way.
    bool selected = false;
    const auto steps = [&] {
        // Each step that can refuse sets outcome.failure and returns false, which ends the
        // sequence. The order is binding: the selection marks the rows that are counted and
        // walked, and the factors must stand before they are applied.
        if (!check_cases(outcome) || !split(outcome)) return;
        applyselection();
        selected = true;
        SessionRows rows = count_valid_cases();
        start_results();
        ConditionSums sums;
        const RatioInput input = walk_input(std::move(rows), sums);
        ObservedRatios observed = observed_ratios(input);
        if (!record_walk(observed, std::move(sums), outcome)) return;
        // Empty sessions are settled before the substitution, so that it does not meet their marks
        // as gaps to fill.
        if (!set_empty_sessions(observed.r, outcome)) return;
        if (!substitute_missing(observed.r, outcome)) return;
        write_factors();
        applyfactor(valuecolumn, std::move(observed.value));
        // The result is the last column because applyfactor has just appended it.
        updatehistorygrid(valuecolumn, data_table.col_count() - 1);
        outcome.state = CalcState::corrected;
    };
    try {
        steps();
    } catch (const ConversionError& error) {
        outcome.failure = CalcFailure::not_a_number;
        outcome.detail = error.what();
    }
    if (outcome.failure != CalcFailure::none)
        outcome.state = selected ? CalcState::failed : CalcState::not_started;
    return outcome;
}

bool CorrectionModel::check_cases(CalcOutcome& outcome) {
    // Cells are compared with this text exactly, so blanks around a typed code would keep it from
    // matching.
    missing_code = trim(missing_code);
    // A code that is no number stops here, before the table changes, unless it is taken
    // as text.
    if (!text_missing_code) text_to_float(missing_code);
    if (data_table.data_rows() > 0) return true;
    outcome.failure = CalcFailure::no_cases;
    return false;
}

bool CorrectionModel::split(CalcOutcome& outcome) {
    // The split is skipped while the last one still holds; splitsessions runs only when
    // splitneeded is set.
    if (!splitneeded || splitsessions() == SplitOutcome::split) return true;
    outcome.failure = CalcFailure::no_session_or_value;
    return false;
}

CorrectionModel::SessionRows CorrectionModel::count_valid_cases() {
    const int n = session_count();
    const int rows = data_table.data_rows();
    SessionRows sessions;
    // One char per case and not vector<bool>, whose packed bits could not be written by several
    // threads at once.
    std::vector<char>& included = sessions.included;
    included.resize(static_cast<size_t>(rows));
    for_slices(rows, kRowsPerSlice, [&](long begin, long end) {
        for (long r = begin; r < end; ++r) included[r] = data_table.cell(1, r + 1) == "1";
    });
    sessions.start.resize(static_cast<size_t>(n) + 1);
    sessions.stop.resize(static_cast<size_t>(n) + 1);
    for (int s = 1; s <= n; ++s) {
        const int start = sessions.start[s] = text_to_int(session_ranges.cell(1, s));
        const int stop = sessions.stop[s] = text_to_int(session_ranges.cell(2, s));
        // Table rows count from 1 and the vector from 0, with an end that is not included: rows 4
        // to 6 are the elements 3, 4 and 5.
        const long valid =
            std::count(included.begin() + start - 1, included.begin() + stop, char{1});
        session_table.set_cell(2, s, std::to_string(valid));
    }
    return sessions;
}

void CorrectionModel::start_results() {
    const int n = session_count();
    // Index 0 is unused, so that sessions are addressed by their table row from 1. The factor 1
    // leaves values unchanged until write_factors sets the real one.
    factor_values.assign(static_cast<size_t>(n) + 1, 1.0);
    session_is_empty.assign(static_cast<size_t>(n) + 1, false);
    std::vector<std::string> sessions;
    sessions.reserve(static_cast<size_t>(n));
    for (int s = 1; s <= n; ++s) sessions.emplace_back(session_table.cell(0, s));
    ratio_table.start(std::move(sessions));
    // Grows only: with fewer sessions than an earlier correction had, the earlier rows remain.
    if (factor_table.row_count() < n + 3) factor_table.set_row_count(n + 3);
}

RatioInput CorrectionModel::walk_input(SessionRows sessions, ConditionSums& sums) const {
    const int n = session_count();
    const int rows = data_table.data_rows();
    RatioInput input;
    input.value.resize(static_cast<size_t>(rows));
    for_slices(rows, kRowsPerSlice, [&](long begin, long end) {
        for (long r = begin; r < end; ++r) input.value[r] = data_table.cell(valuecolumn, r + 1);
    });
    input.session_begin.resize(static_cast<size_t>(n) + 1);
    for (int s = 1; s <= n; ++s) {
        // Start offsets from 0 with one closing entry: sessions in rows 1 to 3 and 4 to 5 give 0,
        // 3, 5, so session s ends where the next begins.
        input.session_begin[s - 1] = sessions.start[s] - 1;
        input.session_names.emplace_back(session_table.cell(0, s));
    }
    input.session_begin[n] = n > 0 ? sessions.stop[n] : 0;
    // Moved before the conditions are numbered, because the numbering reads the flags from
    // `input`.
    input.included = std::move(sessions.included);
    sums.sessions = n;
    // Condition ids in the order the texts first appear among the included rows.
    if (conditioncolumn > 0) {
        ColumnTexts conditions = number_texts(data_table.column(conditioncolumn), input.included);
        input.condition = std::move(conditions.ids);
        sums.condition_names.assign(conditions.texts.begin(), conditions.texts.end());
    } else {
        // All cases get condition 0. Its name is added only if at least one case is included, so
        // that no condition is listed without cases.
        input.condition.resize(static_cast<size_t>(rows));
        if (std::find(input.included.begin(), input.included.end(), char{1}) !=
            input.included.end())
            sums.condition_names.push_back(kAllOneCondition);
    }
    return input;
}

bool CorrectionModel::record_walk(ObservedRatios& observed, ConditionSums sums,
                                  CalcOutcome& outcome) {
    sums.groups = std::move(observed.groups);
    // Stored before the stop is looked at, so the outcome carries the sums of a walk that broke
    // off as well.
    outcome.sums = std::move(sums);
    if (observed.zero_seen) outcome.warnings.push_back(CalcWarning::zero_values_ignored);
    if (!observed.stop) return true;
    // Thrown again here because the walk knows just the row, counted from 0; the cell's place is
    // added and calculate() reports it like any other conversion error.
    if (observed.stop->kind == RatioStop::Kind::conversion)
        throw ConversionError(observed.stop->text +
                              cell_place(data_table, valuecolumn, observed.stop->row + 1));
    outcome.failure = CalcFailure::invalid_values;
    outcome.detail = observed.stop->text;
    return false;
}

bool CorrectionModel::set_empty_sessions(RatioMatrix& r, CalcOutcome& outcome) {
    const int n = session_count();
    int empty = 0;
    for (int s = 0; s < n; ++s) {
        // A diagonal of -1 marks a session without usable values. Its row and column become 0 and
        // its diagonal 1, in that order, because the inner loop also passes over the diagonal. The
        // matrix counts sessions from 0, session_is_empty from 1.
        if (r.at(s, s) != -1.0) continue;
        session_is_empty[s + 1] = true;
        ++empty;
        for (int t = 0; t < n; ++t) {
            r.at(s, t) = 0.0;
            r.at(t, s) = 0.0;
        }
        r.at(s, s) = 1.0;
    }
    // With no session left there is no factor to give: a criterion that excludes every
    // case would otherwise pass as a correction that changed nothing.
    if (empty == n) {
        outcome.failure = CalcFailure::no_valid_cases;
        return false;
    }
    if (empty > 0) outcome.warnings.push_back(CalcWarning::empty_sessions);
    return true;
}

bool CorrectionModel::substitute_missing(const RatioMatrix& r, CalcOutcome& outcome) {
    Substitution substitution = substitute(r);
    // Kept even when gaps remain, since the marks shown for a failed substitution are taken from
    // it.
    ratios = std::move(substitution.s);
    if (substitution.complete) return true;
    ratio_table.show_marks(ratios);
    // Makes the next calculation split the sessions anew.
    splitneeded = true;
    outcome.failure = CalcFailure::substitution_failed;
    return false;
}

void CorrectionModel::write_factors() {
    const int n = session_count();
    ratio_table.show_ratios(ratios);
    const std::vector<double> factors = session_factors(ratios);
    product = 1.0;
    // The open pair at the right end, which finish_factor_table labels afterwards.
    const int left = factor_table.col_count() - 2;
    for (int p = 1; p <= n; ++p) {
        factor_values[p] = factors[p - 1];
        product *= factors[p - 1];
        factor_table.set_cell(left, p + 1, session_table.cell(0, p));
        // An empty session is listed by name but shows no factor. Its factor still enters
        // factor_values and the product, while applyfactor passes over its rows.
        if (!session_is_empty[p])
            factor_table.set_cell(left + 1, p + 1, float_to_text(factors[p - 1]));
    }
    factor_table.set_cell(left + 1, n + 2, float_to_text(product));
}

}  // namespace velmora
