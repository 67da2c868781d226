/*
 * Turns the values read from one RDML file into rows of the data, amplicon and tissue tables.
 * complete_rdml_values runs first and fills gaps in RdmlFileData, by curve analysis where curves
 * are at hand and by assumptions otherwise; import_rdml_data then only reads that data. Reactions
 * are counted from 1, targets and runs from 0, and sample and target ids are matched by
 * lower-cased text. An absent value is a non-finite double, so std::isfinite is the test for it.
 * The sums in the amplicon table carry over from file to file, which lets an added file be pooled
 * with the earlier ones.
 */
#include "rdml/rdml_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/data_table.h"
#include "engine/number_text.h"
#include "engine/text_util.h"
#include "rdml/rdml_error.h"
#include "rdmlprep/curve_analysis.h"
#include "rdmlprep/unique_tissues.h"

namespace velmora {
namespace {

// Stands in the N0 column when no N0 can be computed: the target is unknown, Cq is absent or not
// positive, the efficiency is absent, or the result is not finite.
constexpr const char* kMissingN0 = "-999";

// Position of every text in `texts`, by lower-cased text; the first one wins.
template <typename Text>
std::unordered_map<std::string, size_t> first_positions(const std::vector<Text>& texts) {
    std::unordered_map<std::string, size_t> positions;
    // try_emplace leaves an existing key alone, which makes the first text win: "GAPDH", "gapdh",
    // "ACT" give gapdh 0 and act 2.
    for (size_t i = 0; i < texts.size(); ++i) positions.try_emplace(lower_ascii(texts[i]), i);
    return positions;
}

// Looks texts up in a map keyed by lower-cased text and remembers the answer for each
// spelling met: the reactions of a file name the same few samples and targets over and
// over, so each spelling is lower-cased and looked up once. The texts looked up must
// outlive the cache.
template <typename Value>
class SpellingCache {
  public:
    // Keeps a reference to the map and later hands out pointers to its values, so the map must
    // outlive the cache and lose no entry while the cache is in use.
    explicit SpellingCache(const std::unordered_map<std::string, Value>& by_lower)
        : by_lower_(by_lower) {}

    // The value of `text` ignoring case, or nullptr when the map has none.
    const Value* find(const std::string& text) {
        // The nullptr placed here is also the final answer for a text the map lacks, so a miss is
        // looked up once as well. The key is a view of the caller's string, not a copy.
        const auto [seen, added] = seen_.try_emplace(std::string_view(text), nullptr);
        if (added) {
            const auto found = by_lower_.find(lower_ascii(text));
            seen->second = found == by_lower_.end() ? nullptr : &found->second;
        }
        return seen->second;
    }

  private:
    const std::unordered_map<std::string, Value>& by_lower_;
    std::unordered_map<std::string_view, const Value*> seen_;
};

// A number of the amplicon table. The placeholders "0.0" and "0" read as zero; sums of an
// earlier file may have been written with the other decimal separator, so both are read.
double pooled_value(const DataTable& amplicons, int column, int row) {
    std::string text = trim(amplicons.cell(column, row));
    if (text == "0.0" || text == "0") return 0.0;
    // std::from_chars accepts only "." as decimal point, whatever separator is in force, so "12,5"
    // is rewritten to "12.5".
    std::replace(text.begin(), text.end(), ',', '.');
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "1,234.5" becomes "1.234.5", parsing stops at the second
    // point, and the cell is refused instead of being read as 1.234.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw RdmlError("The amplicon table holds \"" + std::string(amplicons.cell(column, row)) +
                        "\" as " + std::string(amplicons.header(column)) + " of amplicon \"" +
                        std::string(amplicons.cell(1, row)) + "\", which is no number");
    }
    return value;
}

// The number of annotation columns of a table built by earlier imports whose "name"
// column stands at `name_column`. Throws when the table no longer has that layout (the
// reader's "tissueID" column removed, for instance), since rows added to it would land in
// the wrong columns.
int annotation_columns_of(const DataTable& table, int name_column) {
    const int threshold = table.find_header("Nq threshold", name_column + 3);
    // The column count is tested first, so that the header comparisons after it do not reach past
    // the last column.
    const bool intact = name_column + 2 < table.col_count() &&
                        equals_ignore_case(table.header(name_column), "name") &&
                        equals_ignore_case(table.header(name_column + 1), "ampliconID") &&
                        equals_ignore_case(table.header(name_column + 2), "tissueID") &&
                        threshold >= 0 && threshold + 3 < table.col_count() &&
                        equals_ignore_case(table.header(threshold + 1), "Mean PCR E") &&
                        equals_ignore_case(table.header(threshold + 2), "Cq") &&
                        equals_ignore_case(table.header(threshold + 3), "N0");
    if (!intact) {
        throw RdmlError(
            "The data table no longer has the columns of an RDML import (\"name\", "
            "\"ampliconID\", \"tissueID\", the annotations, \"Nq threshold\", \"Mean PCR E\", "
            "\"Cq\", \"N0\"), so no RDML file can be added to it");
    }
    // The three columns from "name" to "tissueID" come before the annotations. With "name" at 3
    // and "Nq threshold" at 8, the annotations fill columns 6 and 7, and 8 - 3 - 3 gives 2.
    return threshold - name_column - 3;
}

// The per-file sample table: "ID" and the first sample's properties in row 0, one row per
// sample with its id and its annotation values in the columns of their properties.
DataTable sample_table(const RdmlFileData& data, bool first,
                       const std::vector<std::string>& annotations) {
    const int a_count = static_cast<int>(data.annotationcount);
    // One extra column for the id and one extra row for the headers, so sample s stands in row s +
    // 1.
    DataTable table(a_count + 1, static_cast<int>(data.samples.size()) + 1);
    table.set_cell(0, 0, "ID");
    if (!data.samples.empty()) {
        const std::vector<RdmlAnnotation>& properties = data.samples[0].annotations;
        for (int a = 0; a < a_count && a < static_cast<int>(properties.size()); ++a) {
            table.set_cell(a + 1, 0, properties[static_cast<size_t>(a)].property);
        }
    }
    const auto listed = first_positions(annotations);
    for (size_t s = 0; s < data.samples.size(); ++s) {
        const int row = static_cast<int>(s) + 1;
        table.set_cell(0, row, data.samples[s].id);
        for (const RdmlAnnotation& annotation : data.samples[s].annotations) {
            int column = -1;
            if (first) {
                // For the first file the headers in row 0 decide the column. A property that the
                // first sample lacks gets a new column at the right end.
                column = table.find_header(annotation.property, 1);
                if (column < 0) {
                    table.append_column(annotation.property);
                    column = table.col_count() - 1;
                }
            } else {
                const auto found = listed.find(lower_ascii(annotation.property));
                if (found == listed.end()) continue;
                // Column 0 holds the id, so a property at position 2 of `annotations` goes to
                // column 3, and the table is widened to 4 columns when it is narrower.
                column = static_cast<int>(found->second) + 1;
                if (column >= table.col_count()) table.set_col_count(column + 1);
            }
            table.set_cell(column, row, annotation.value);
        }
    }
    return table;
}

// A new row of the amplicon table for target `t` of the file.
void add_amplicon_row(DataTable& amplicons, const RdmlFileData& data, size_t t, char separator) {
    // The row count before growing is the index of the new row. Since row 0 holds the headers, it
    // also serves as the amplicon's running number, starting at 1.
    const int row = amplicons.row_count();
    amplicons.set_row_count(row + 1);
    amplicons.set_cell(0, row, std::to_string(row));
    amplicons.set_cell(1, row, data.targetids[t]);
    // The columns SumEff, SumRes2 and N start at zero because the pooling in import_rdml_data adds
    // to what stands here. These texts do not depend on the separator; pooled_value knows them as
    // zero.
    amplicons.set_cell(2, row, "0.0");
    amplicons.set_cell(3, row, "0.0");
    amplicons.set_cell(4, row, "0");
    // MeanEff and SEM are set once the file's values are pooled; until then they show the
    // target's own values, or the placeholders when the file gives none.
    const double efficiency = data.targeteffs[t];
    const double error = data.targeteffses[t];
    amplicons.set_cell(5, row,
                       std::isfinite(efficiency) ? float_to_text(efficiency, separator) : "1.0");
    amplicons.set_cell(6, row, std::isfinite(error) ? float_to_text(error, separator) : "0.0");
}

// The efficiency (or its standard error, from `per_run`) of target `t` in run `run`: the
// value the curve analysis or the completion found for that run, else the target's own.
double run_target_value(const std::vector<std::vector<double>>& per_run,
                        const std::vector<double>& own, int run, size_t t) {
    const auto r = static_cast<size_t>(run);
    // The per-run tables may be shorter than the run and target lists, so both bounds are checked
    // before the value is read. The fallback can itself be absent, and callers test the result
    // again.
    if (r < per_run.size() && t < per_run[r].size() && std::isfinite(per_run[r][t])) {
        return per_run[r][t];
    }
    return own[t];
}

// The column of `header`, appended at the right end when the table lacks it.
int column_for(DataTable& table, const char* header) {
    // The search starts at column 2, past "case" and "included". A new column goes to the right of
    // "N0", so the fixed column offsets used in import_rdml_data stay valid.
    const int found = table.find_header(header, 2);
    if (found >= 0) return found;
    table.append_column(header);
    return table.col_count() - 1;
}

// The headers of the curve analysis's calls, in the order of RdmlCurveCalls.
constexpr const char* kCallHeaders[] = {"amplification", "plateau", "baseline error",
                                        "efficiency outlier"};

}  // namespace

// The comparison is by exact text, so "1.10" or "1.2 " is refused. "not found" is the answer of
// the text scan when it met no version, and gets a message of its own.
std::optional<std::string> version_refusal(const std::string& version) {
    if (version == "1.0" || version == "1.1" || version == "1.2" || version == "1.3") {
        return std::nullopt;
    }
    if (version == "not found") {
        return std::string(
            "Velmora reads RDML versions 1.0, 1.1, 1.2 and 1.3. No RDML root element with a "
            "version was found at the start of your file.");
    }
    return "Velmora reads RDML versions 1.0, 1.1, 1.2 and 1.3. The version of your data reads \"" +
           version + "\", which Velmora cannot read.";
}

// Repeats the test on the parsed root element, whose attribute may differ from what the text scan
// found.
std::optional<std::string> root_version_refusal(const RdmlDocument& document) {
    return version_refusal(document.root().attribute("version"));
}

bool needs_curves(const RdmlFileData& data, CurveChoice choice) {
    switch (choice) {
        case CurveChoice::never:
            return false;
        case CurveChoice::always:
            // Without reactions there are no curves to fetch, so a second reading would gain
            // nothing.
            return data.reactioncount > 0;
        case CurveChoice::when_missing:
            break;
    }
    const auto missing = [](double value) { return !std::isfinite(value); };
    // One gap anywhere is enough to ask for the curves; complete_rdml_values decides later, run by
    // run and target by target, which ones to analyse. Entry 0 of reactnq belongs to no reaction
    // and is stepped over, so the vector must hold at least that entry.
    return std::any_of(data.targeteffs.begin(), data.targeteffs.end(), missing) ||
           std::any_of(data.reactnq.begin() + 1, data.reactnq.end(), missing);
}

void add_completion(RdmlCompletion& total, const RdmlCompletion& more) {
    if (more.windows > 0) {
        // Before the first window the range fields of `total` mean nothing, so the first values
        // replace them instead of being compared. This relies on the old count, hence
        // total.windows is raised at the very end. A threshold_low of 0.5 joined with 0.3 becomes
        // 0.3, and a threshold_high of 0.5 stays.
        const bool first = total.windows == 0;
        const auto low = [first](double& at, double v) { at = first ? v : std::min(at, v); };
        const auto high = [first](double& at, double v) { at = first ? v : std::max(at, v); };
        low(total.lower_low, more.lower_low);
        high(total.lower_high, more.lower_high);
        low(total.upper_low, more.upper_low);
        high(total.upper_high, more.upper_high);
        low(total.threshold_low, more.threshold_low);
        high(total.threshold_high, more.threshold_high);
    }
    // The choice is overwritten, not combined: the last completion added decides it.
    total.choice = more.choice;
    total.analysed_targets += more.analysed_targets;
    total.analysed_reactions += more.analysed_reactions;
    total.no_amplification += more.no_amplification;
    total.below_threshold += more.below_threshold;
    total.without_curve += more.without_curve;
    total.assumed_efficiency += more.assumed_efficiency;
    total.assumed_threshold += more.assumed_threshold;
    // An efficiency is taken over only if it was really used as an assumption, so a file that
    // needed none does not wipe out an earlier answer.
    if (more.asked_efficiency) {
        total.efficiency = more.efficiency;
        total.asked_efficiency = true;
    }
    total.plateaus += more.plateaus;
    total.baseline_errors += more.baseline_errors;
    total.efficiency_outliers += more.efficiency_outliers;
    total.counted_efficiencies += more.counted_efficiencies;
    total.windows += more.windows;
}

RdmlCompletion complete_rdml_values(RdmlFileData& data, CurveChoice choice,
                                    const std::function<double()>& efficiency,
                                    const CurveKeeping& keep) {
    RdmlCompletion done;
    done.choice = choice;
    // Asks at most once per call of complete_rdml_values and reuses the answer for later gaps.
    // Without a callback the default of RdmlCompletion stands, and it still counts as asked.
    const auto given_efficiency = [&] {
        if (!done.asked_efficiency) {
            done.efficiency = efficiency ? efficiency() : done.efficiency;
            done.asked_efficiency = true;
        }
        return done.efficiency;
    };
    const size_t target_count = data.targetids.size();
    // A file without run entries is treated as one run, so the loops and tables below have a row
    // to work on.
    const size_t run_count = std::max<size_t>(1, data.runs.size());
    data.runtargeteffs.resize(run_count, std::vector<double>(target_count, absent_value));
    data.runtargetses.resize(run_count, std::vector<double>(target_count, absent_value));

    // The rows of each run and target, in file order.
    const auto target_positions = first_positions(data.targetids);
    std::vector<std::vector<std::vector<size_t>>> groups(
        run_count, std::vector<std::vector<size_t>>(target_count));
    for (int i = 1; i <= data.reactioncount; ++i) {
        const auto at = static_cast<size_t>(i);
        const auto found = target_positions.find(lower_ascii(data.reacttargets[at]));
        if (found == target_positions.end()) continue;
        // A run index past the end is put into the last run: with two runs, index 5 lands in group
        // 1. Rows whose target is not listed were skipped above and keep their values.
        const auto run = std::min(static_cast<size_t>(data.reactruns[at]), run_count - 1);
        groups[run][found->second].push_back(at);
    }

    for (size_t run = 0; run < run_count; ++run) {
        for (size_t t = 0; t < target_count; ++t) {
            const std::vector<size_t>& rows = groups[run][t];
            if (rows.empty()) continue;
            // Gaps are judged per run and target. One row without a threshold, or a target without
            // an efficiency, marks the whole group, because the analysis sets one common threshold
            // for its curves and cannot mend a single row.
            bool missing = !std::isfinite(data.targeteffs[t]);
            bool any_curve = false;
            for (const size_t at : rows) {
                missing = missing || !std::isfinite(data.reactnq[at]);
                any_curve = any_curve || !data.reactcurves[at].cycles.empty();
            }
            // With CurveChoice::never this is false even if curves are present, and the group goes
            // on to the assumptions below.
            const bool analyse = any_curve && (choice == CurveChoice::always ||
                                               (choice == CurveChoice::when_missing && missing));
            double& run_efficiency = data.runtargeteffs[run][t];
            double& run_error = data.runtargetses[run][t];
            if (analyse) {
                std::vector<ReactionCurve> curves;
                std::vector<size_t> analysed_rows;
                for (const size_t at : rows) {
                    if (data.reactcurves[at].cycles.empty()) {
                        // Its Cq belongs to another threshold than the analysis sets.
                        data.reactcq[at] = absent_value;
                        data.reactnq[at] = absent_value;
                        ++done.without_curve;
                        continue;
                    }
                    curves.push_back(data.reactcurves[at]);
                    // Grows in step with `curves`, so that analysis.reactions[k] belongs to row
                    // analysed_rows[k]. Rows without a curve must therefore be left out of both.
                    analysed_rows.push_back(at);
                }
                TargetAnalysis analysis = analyse_target(curves);
                ++done.analysed_targets;
                for (size_t k = 0; k < analysed_rows.size(); ++k) {
                    const size_t at = analysed_rows[k];
                    const ReactionAnalysis& reaction = analysis.reactions[k];
                    data.reactcalls[at] = {true,
                                           reaction.amplification,
                                           reaction.plateau,
                                           reaction.baseline_error,
                                           reaction.efficiency_outlier,
                                           reaction.baseline_level,
                                           reaction.baseline_drift};
                    // Replaces values the file gave, since a Cq has meaning only together with the
                    // threshold it was read at. Without a window the threshold becomes absent and
                    // is not filled in later.
                    data.reactnq[at] = analysis.has_window ? analysis.threshold : absent_value;
                    data.reactcq[at] = reaction.cq.value_or(absent_value);
                    ++done.analysed_reactions;
                    // The two counts exclude each other: a reaction that amplified but has no Cq
                    // is counted as below the threshold, one without amplification is not.
                    if (!reaction.amplification) {
                        ++done.no_amplification;
                    } else if (!reaction.cq) {
                        ++done.below_threshold;
                    }
                    // A bool adds as 0 or 1. Plateau and baseline calls count only for reactions
                    // that amplified, while efficiency outliers count in either case.
                    done.plateaus += reaction.amplification && reaction.plateau;
                    done.baseline_errors += reaction.amplification && reaction.baseline_error;
                    done.efficiency_outliers += reaction.efficiency_outlier;
                }
                done.counted_efficiencies += analysis.efficiency_count;
                if (analysis.has_window) {
                    // A single window is passed through add_completion as both ends of its own
                    // range, which spares a second copy of the minimum and maximum rules.
                    RdmlCompletion one;
                    one.windows = 1;
                    // The window limits are base-10 logarithms and are recorded as fluorescence:
                    // -1 becomes 0.1. The threshold is already on the linear scale.
                    one.lower_low = one.lower_high = std::pow(10.0, analysis.window_lower);
                    one.upper_low = one.upper_high = std::pow(10.0, analysis.window_upper);
                    one.threshold_low = one.threshold_high = analysis.threshold;
                    add_completion(done, one);
                    // add_completion has just overwritten the choice with the default held by
                    // `one`, so it is set again.
                    done.choice = choice;
                }
                // When the analysis finds no mean efficiency, the run's value is left as it was
                // and the fallbacks below take over.
                if (analysis.mean_efficiency) {
                    run_efficiency = *analysis.mean_efficiency;
                    run_error = analysis.efficiency_se;
                }
                if (keep.curves != nullptr) {
                    AnalysedCurves& kept = keep.curves->emplace_back();
                    kept.target = data.targetids[t];
                    if (keep.run_name) kept.run = keep.run_name(static_cast<int>(run));
                    // The names follow analysed_rows and so stay in step with the curves.
                    for (const size_t at : analysed_rows) kept.names.push_back(data.reactnames[at]);
                    // Moved out last: neither `curves` nor `analysis` is used after this block.
                    kept.curves = std::move(curves);
                    kept.analysis = std::move(analysis);
                }
            }
            // The order of preference is the run's own efficiency, then the target's, then the
            // assumed one. The error is replaced along with the efficiency, so the two come from
            // the same source.
            if (!std::isfinite(run_efficiency)) {
                run_efficiency = data.targeteffs[t];
                run_error = data.targeteffses[t];
            }
            if (!std::isfinite(run_efficiency)) {
                run_efficiency = given_efficiency();
                run_error = 0.0;
                // Counts pairs of run and target, not targets: one target without efficiency in
                // three runs adds 3, although the efficiency is asked for once.
                ++done.assumed_efficiency;
            }
            if (!std::isfinite(run_error)) run_error = 0.0;
            // In an analysed group an absent threshold is a finding and stays absent; assuming 1.0
            // there would invent a result.
            if (analyse) continue;
            for (const size_t at : rows) {
                if (!std::isfinite(data.reactnq[at])) {
                    // With a threshold of 1.0 the later N0 becomes 1 / E^Cq: an efficiency of 2
                    // and a Cq of 20 give about 9.5e-7.
                    data.reactnq[at] = 1.0;
                    ++done.assumed_threshold;
                }
            }
        }
    }
    return done;
}

std::string add_experiment_names(const std::string& current, const std::vector<std::string>& ids) {
    constexpr std::string_view separator = ";  ";
    // The names are views into `current`, which does not change; `result` is a separate copy, so
    // appending to it leaves them intact.
    std::vector<std::string_view> names;
    for (size_t start = 0; !current.empty();) {
        const size_t end = current.find(separator, start);
        // For the last name `end` is npos, and substr cuts the oversized length to what remains.
        names.push_back(std::string_view(current).substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + separator.size();
    }
    std::string result = current;
    std::vector<std::string> added;
    for (const std::string& id : ids) {
        // Compares whole names, case included. "A;  B" with the ids B, C, C gives "A;  B;  C";
        // `added` is what stops the second C.
        const bool known = id.empty() || std::find(names.begin(), names.end(), id) != names.end() ||
                           std::find(added.begin(), added.end(), id) != added.end();
        if (known) continue;
        if (!result.empty()) result += separator;
        result += id;
        added.push_back(id);
    }
    return result;
}

std::vector<std::string> experiment_ids(const RdmlFileData& data) {
    std::vector<std::string> ids;
    for (const RdmlRun& run : data.runs) {
        if (std::find(ids.begin(), ids.end(), run.experimentid) == ids.end())
            ids.push_back(run.experimentid);
    }
    // Makes sure the list has at least one entry, even for a file without runs.
    if (ids.empty()) ids.push_back(data.experimentid);
    return ids;
}

std::string import_failure_text(const std::string& detail) {
    return std::string(kImportFailedMessage) + "\n" + detail;
}

bool annotation_structure_matches(const RdmlFileData& data,
                                  const std::vector<std::string>& annotations) {
    // A file without samples has nothing that could differ and passes.
    if (data.samples.empty()) return true;
    // Only the first sample is looked at, and only in one direction: its properties must be in
    // `annotations`, but names there that the file lacks do not count against it. Order and case
    // do not matter.
    for (const RdmlAnnotation& annotation : data.samples[0].annotations) {
        const bool listed = std::any_of(
            annotations.begin(), annotations.end(),
            [&](const std::string& name) { return equals_ignore_case(name, annotation.property); });
        if (!listed) return false;
    }
    return true;
}

void import_rdml_data(const RdmlFileData& data, bool first, int runcounter, char separator,
                      CorrectionModel& model, std::vector<std::string>& annotations) {
    // Everything is built on copies and put in place at the end, so a failure leaves the
    // tables as they were.
    // The runs are sessions: a file of several runs numbers them from the start, an added
    // file inserts the column "Run" into a table of one run.
    const bool several_runs = data.runs.size() > 1;
    const bool run_column = !first || several_runs;
    // A table built from one run has no column "Run" yet, so its "name" column stands at 2;
    // otherwise it stands at 3. annotation_columns_of is given the position before the insertion,
    // because it looks at the model's table as it is now.
    const bool insert_run = !first && runcounter <= 1;
    // Shifts the columns right of "included" by one when "Run" is present. With q = 1 and two
    // annotations: Run 2, name 3, ampliconID 4, tissueID 5, annotations 6 and 7, Nq threshold 8,
    // Mean PCR E 9, Cq 10, N0 11.
    const int q = run_column ? 1 : 0;
    const int a_table = first ? static_cast<int>(data.annotationcount)
                              : annotation_columns_of(model.data_table, insert_run ? 2 : 3);
    std::vector<std::string> names = first ? std::vector<std::string>() : annotations;
    if (first) {
        if (data.samples.empty()) throw RdmlError("The file has no sample element");
        for (const RdmlAnnotation& annotation : data.samples[0].annotations) {
            names.push_back(annotation.property);
        }
    }

    const DataTable samples = sample_table(data, first, annotations);
    std::unordered_map<std::string, int> sample_rows;
    for (int row = 1; row < samples.row_count(); ++row) {
        // Stores the row in `samples`, which is one more than the position in data.samples. Of
        // several samples with the same id the first one is used.
        sample_rows.try_emplace(lower_ascii(samples.cell(0, row)), row);
    }

    DataTable amplicons;
    if (first) {
        amplicons.resize(7, 1);
        const char* headers[] = {"", "Amplicon", "SumEff", "SumRes2", "N", "MeanEff", "SEM"};
        for (int c = 0; c < 7; ++c) amplicons.set_cell(c, 0, headers[c]);
        for (size_t t = 0; t < data.targetids.size(); ++t) {
            add_amplicon_row(amplicons, data, t, separator);
        }
    } else {
        amplicons = model.amplicon_table;
        if (amplicons.col_count() < 7) amplicons.set_col_count(7);
        std::unordered_map<std::string, int> known;
        for (int row = 1; row < amplicons.row_count(); ++row) {
            known.try_emplace(lower_ascii(amplicons.cell(1, row)), row);
        }
        for (size_t t = 0; t < data.targetids.size(); ++t) {
            // Inserting and testing in one step: `second` is true for an unknown target, whose row
            // will be the present row count. Ids within the file that differ only in case share
            // one row.
            if (known.try_emplace(lower_ascii(data.targetids[t]), amplicons.row_count()).second) {
                add_amplicon_row(amplicons, data, t, separator);
            }
        }
    }

    DataTable table;
    const int n = data.reactioncount;
    if (first) {
        table.resize(a_table + 9 + q, 1);
        int column = 0;
        for (const char* header : {"case", "included"}) table.set_cell(column++, 0, header);
        if (run_column) table.set_cell(column++, 0, "Run");
        for (const char* header : {"name", "ampliconID", "tissueID"}) {
            table.set_cell(column++, 0, header);
        }
        for (const std::string& name : names) table.set_cell(column++, 0, name);
        for (const char* header : {"Nq threshold", "Mean PCR E", "Cq", "N0"}) {
            table.set_cell(column++, 0, header);
        }
    } else {
        table = model.data_table;
        if (insert_run) {
            insert_column(table, 2, "Run");
            // The rows already in the table came from a single run, which becomes run 1.
            for (int r = 1; r < table.row_count(); ++r) table.set_cell(2, r, "1");
        }
    }
    const int existing = table.data_rows();
    table.set_row_count(existing + n + 1);

    const auto target_positions = first_positions(data.targetids);
    SpellingCache<size_t> targets_seen(target_positions);
    SpellingCache<int> samples_seen(sample_rows);
    // "Mean PCR E" is the same text for every reaction of a target in a run.
    const size_t target_count = data.targetids.size();
    const int run_count = std::max<int>(1, static_cast<int>(data.runs.size()));
    std::vector<std::vector<double>> efficiencies(static_cast<size_t>(run_count));
    std::vector<std::vector<std::string>> efficiency_texts(static_cast<size_t>(run_count));
    for (int run = 0; run < run_count; ++run) {
        for (size_t t = 0; t < target_count; ++t) {
            const double value = run_target_value(data.runtargeteffs, data.targeteffs, run, t);
            // An absent efficiency is kept here and shown as an empty text, so the reaction loop
            // needs no further case for it.
            efficiencies[static_cast<size_t>(run)].push_back(value);
            efficiency_texts[static_cast<size_t>(run)].push_back(
                std::isfinite(value) ? float_to_text(value, separator) : std::string());
        }
    }
    std::vector<std::vector<int>> valid_counts(static_cast<size_t>(run_count),
                                               std::vector<int>(target_count, 0));
    // "Run ID" names each run of a file of several runs, and of every file after one.
    const int run_id_column =
        several_runs || table.find_header("Run ID", 2) >= 0 ? column_for(table, "Run ID") : -1;
    const bool analysed = std::any_of(data.reactcalls.begin(), data.reactcalls.end(),
                                      [](const RdmlCurveCalls& calls) { return calls.analysed; });
    int call_columns[4] = {-1, -1, -1, -1};
    for (int k = 0; k < 4; ++k) {
        // If any reaction was analysed, all four columns exist after this loop, and the reaction
        // loop can write to them without testing for -1.
        if (analysed || table.find_header(kCallHeaders[k], 2) >= 0) {
            call_columns[k] = column_for(table, kCallHeaders[k]);
        }
    }
    const int copied = std::min(a_table, static_cast<int>(data.annotationcount));
    RdmlInputDetails details = first ? RdmlInputDetails() : model.rdml_details;
    if (!data.dyeid.empty()) details.dye = data.dyeid;
    // Indexed by table row like the data table, so entry 0 stands for the header row and the
    // entries of earlier files keep their places.
    details.reactions.resize(static_cast<size_t>(existing + n + 1));
    std::vector<char> target_has_rows(target_count, 0);
    for (int i = 1; i <= n; ++i) {
        const auto at = static_cast<size_t>(i);
        const int r = existing + i;
        const int run = at < data.reactruns.size() ? data.reactruns[at] : 0;
        const auto run_place = static_cast<size_t>(std::min(run, run_count - 1));
        table.set_cell(0, r, std::to_string(r));
        table.set_cell(1, r, "");
        // Runs are numbered across files: with runcounter 3, the second run of this file (index 1)
        // is shown as 5.
        if (run_column) table.set_cell(2, r, std::to_string(runcounter + run + 1));
        // The bound is needed for a file without run entries, where run_count is 1 but data.runs
        // is empty.
        if (run_id_column >= 0 && run_place < data.runs.size()) {
            const RdmlRun& named = data.runs[run_place];
            std::string id = data.source.empty() ? std::string() : data.source + ": ";
            table.set_cell(run_id_column, r, id + named.experimentid + "/" + named.runid);
        }
        if (analysed && at < data.reactcalls.size() && data.reactcalls[at].analysed) {
            const RdmlCurveCalls& calls = data.reactcalls[at];
            const bool values[] = {calls.amplification, calls.plateau, calls.baseline_error,
                                   calls.efficiency_outlier};
            for (int k = 0; k < 4; ++k) table.set_cell(call_columns[k], r, values[k] ? "1" : "0");
        }
        table.set_cell(q + 2, r, data.reactnames[at]);
        table.set_cell(q + 3, r, data.reacttargets[at]);
        table.set_cell(q + 4, r, data.reactsamples[at]);
        RdmlReactionDetail& detail = details.reactions[static_cast<size_t>(r)];
        detail = RdmlReactionDetail();
        // For a sample the file does not describe, the annotation cells and the sample type are
        // left empty.
        if (const int* sample = samples_seen.find(data.reactsamples[at])) {
            for (int a = 1; a <= copied; ++a) {
                table.set_cell(q + 4 + a, r, samples.cell(a, *sample));
            }
            // The stored value is a table row counted from 1, hence the step back to the position
            // in data.samples.
            detail.sample_type = data.samples[static_cast<size_t>(*sample) - 1].type;
        }
        const double nq = data.reactnq[at];
        const double cq = data.reactcq[at];
        // A value the file does not give, and no analysis found, stays an empty cell.
        if (std::isfinite(nq)) table.set_cell(q + a_table + 5, r, float_to_text(nq, separator));
        if (std::isfinite(cq)) table.set_cell(q + a_table + 7, r, float_to_text(cq, separator));
        if (at < data.reactcalls.size() && data.reactcalls[at].analysed && std::isfinite(nq)) {
            const RdmlCurveCalls& calls = data.reactcalls[at];
            detail.analysed = true;
            detail.threshold = nq;
            detail.bg_fluor = calls.baseline_level;
            detail.bg_slope = calls.baseline_drift;
        }
        std::string n0 = kMissingN0;
        if (const size_t* target = targets_seen.find(data.reacttargets[at])) {
            target_has_rows[*target] = 1;
            const double efficiency = efficiencies[run_place][*target];
            table.set_cell(q + a_table + 6, r, efficiency_texts[run_place][*target]);
            // An absent Cq fails this comparison too, because a comparison with NaN is false. The
            // reactions counted here are the weights for pooling the efficiencies below.
            if (cq > 0 && std::isfinite(efficiency)) {
                ++valid_counts[run_place][*target];
                // N0 is the threshold divided by efficiency to the power Cq. An absent threshold
                // makes the result non-finite, and the placeholder stays.
                const double value = nq / std::pow(efficiency, cq);
                if (std::isfinite(value)) n0 = float_to_text(value, separator);
            }
        }
        table.set_cell(q + a_table + 8, r, std::move(n0));
    }

    // The unique tissues of all rows replace the sample ids in the reader's "tissueID".
    DataTable tissues;
    determine_unique_tissues(table, tissues, names);
    // Relies on determine_unique_tissues leaving its result in the last column of `table`. That
    // column is copied into "tissueID" and then cut off, so the fixed layout is restored.
    const int last = table.col_count() - 1;
    for (int r = 1; r < table.row_count(); ++r) table.set_cell(q + 4, r, table.cell(last, r));
    table.set_col_count(last);

    std::unordered_map<std::string, int> amplicon_rows;
    for (int row = 1; row < amplicons.row_count(); ++row) {
        amplicon_rows.try_emplace(lower_ascii(amplicons.cell(1, row)), row);
    }
    // Each run of a file counts as a plate of its own, with the efficiency and standard
    // error of the target in that run.
    for (size_t t = 0; t < target_count; ++t) {
        // `at` finds its row because a row was made above for each target that had none.
        const int row = amplicon_rows.at(lower_ascii(data.targetids[t]));
        for (int run = 0; run < run_count; ++run) {
            const double count = valid_counts[static_cast<size_t>(run)][t];
            double sum_res2 = pooled_value(amplicons, 3, row);
            double sum_eff = pooled_value(amplicons, 2, row);
            if (count > 0) {
                const double error = run_target_value(data.runtargetses, data.targeteffses, run, t);
                // Turns the standard error back into a standard deviation, SD = SE * sqrt(n). Four
                // reactions with E 1.9 and SE 0.05 give 0.1, so SumRes2 grows by 3 * 0.01 = 0.03
                // and SumEff by 7.6.
                const double deviation = std::sqrt(count) * (std::isfinite(error) ? error : 0.0);
                sum_res2 += (count - 1) * deviation * deviation;
                sum_eff += count * efficiencies[static_cast<size_t>(run)][t];
            }
            const double total = pooled_value(amplicons, 4, row) + count;
            amplicons.set_cell(2, row, float_to_text(sum_eff, separator));
            amplicons.set_cell(3, row, float_to_text(sum_res2, separator));
            amplicons.set_cell(4, row, float_to_text(total, separator));
        }
    }
    // Goes over the rows of earlier files as well, because their sums may have grown.
    for (int row = 1; row < amplicons.row_count(); ++row) {
        const double total = pooled_value(amplicons, 4, row);
        // Without a counted reaction the mean would be a division by zero. The placeholders also
        // replace the target's own values that add_amplicon_row had put here.
        if (total < 1) {
            amplicons.set_cell(5, row, "1.0");
            amplicons.set_cell(6, row, "0.0");
            continue;
        }
        amplicons.set_cell(5, row,
                           float_to_text(pooled_value(amplicons, 2, row) / total, separator));
        // One reaction has no spread, and total - 1 would be zero below.
        if (total < 2) {
            amplicons.set_cell(6, row, "0.0");
        } else {
            // With SumEff 11.2, SumRes2 0.035 and N 6, the mean is 1.867, the spread sqrt(0.035 /
            // 5) = 0.084 and the SEM 0.084 / sqrt(6) = 0.034.
            const double spread = std::sqrt(pooled_value(amplicons, 3, row) / (total - 1));
            amplicons.set_cell(6, row, float_to_text(spread / std::sqrt(total), separator));
        }
    }

    // A target keeps its type where every file with reactions of it gives the same.
    for (size_t t = 0; t < target_count; ++t) {
        if (!target_has_rows[t]) continue;
        const std::string type = t < data.targettypes.size() ? data.targettypes[t] : "";
        const auto [known, added] =
            details.target_types.try_emplace(lower_ascii(data.targetids[t]), type);
        // An empty type is final: a later file that names a type differs from it and clears it
        // again, so a contradiction is not forgotten.
        if (!added && known->second != type) known->second.clear();
    }

    // Neither the model nor `annotations` is written before this point, so the steps that can
    // throw an RdmlError must stay above it.
    model.data_table = std::move(table);
    model.rdml_details = std::move(details);
    model.amplicon_table = std::move(amplicons);
    model.tissue_table = std::move(tissues);
    annotations = std::move(names);
}

}  // namespace velmora
