// The RDML writers as they were first made: the document built as a pugixml tree through
// the document model and serialised, element by element. Slow, and kept only here, as the
// literal reference that the streamed writers must match byte for byte.

#include "tree_writer_reference.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/number_text.h"
#include "engine/text_util.h"
#include "rdml/rdml11_writer.h"
#include "rdml/rdml_error.h"

namespace velmora::reference {
namespace {

// A column the reactions need: the newest of that header (the last, as every later step
// appends at the right); RdmlError when the data table lacks it.
int required_column(const DataTable& data_table, const std::string& header) {
    const int column = data_table.find_last_header(header);
    if (column < 0) {
        throw RdmlError("The data table has no column \"" + header +
                        "\"; no RDML file was written");
    }
    return column;
}

// The target id of each amplicon, by lower-cased name: the amplicon table's spelling.
std::unordered_map<std::string, std::string> target_ids(const DataTable& amplicons) {
    std::unordered_map<std::string, std::string> ids;
    for (int r = 1; r < amplicons.row_count() && amplicons.col_count() > 1; ++r)
        ids.try_emplace(lower_ascii(amplicons.cell(1, r)), amplicons.cell(1, r));
    return ids;
}

void check_id(const std::string& id, const std::string& what) {
    if (id.empty()) throw RdmlError(what + " has an empty name; no RDML file was written");
}

// The type of a target: the inputs' agreed "ref" or "toi", else "toi".
std::string target_type(const RdmlOutputInput& input, std::string_view id) {
    if (!input.details) return "toi";
    const auto found = input.details->target_types.find(lower_ascii(id));
    if (found == input.details->target_types.end()) return "toi";
    return found->second == "ref" ? "ref" : "toi";
}

// A number as the writers write floats: the general text of the double.
std::string float_text(double value) {
    return float_to_text(value, '.');
}

// A number cell as rdml_cell_number reads it; 0 when it holds none.
double optional_cell_number(std::string_view text, char separator) {
    double value = 0.0;
    for (char candidate : {separator, separator == '.' ? ',' : '.'}) {
        const ScopedDecimalSeparator scoped(candidate);
        if (try_text_to_float(text, value)) return value;
    }
    return 0.0;
}

// The case number of a data row; 0 when its "case" cell holds no number.
int case_number(const DataTable& table, int row) {
    const std::string_view text = table.cell(0, row);
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

RdmlDocument start_document(const char* version, const RdmlOutputInput& input) {
    RdmlDocument document = RdmlDocument::create(version);
    RdmlElement root = document.root();
    root.set_text("dateMade", input.timestamp.date_time);
    RdmlElement documentation = root.add("documentation");
    documentation.set_attribute("id", kRdmlDocumentationId);
    documentation.set_text("text", kRdmlDocumentationPrefix + input.timestamp.date);
    root.add("dye").set_attribute("id", input.chemistry);
    return document;
}

void add_targets(RdmlElement root, const RdmlOutputInput& input, bool with_se) {
    const DataTable& amplicons = input.amplicon_table;
    const auto add_target = [&](const std::string& id) {
        check_id(id, "An amplicon");
        RdmlElement target = root.add("target");
        target.set_attribute("id", id);
        target.set_text("type", target_type(input, id));
        return target;
    };
    for (int r = 1; r < amplicons.row_count(); ++r) {
        RdmlElement target =
            add_target(std::string(amplicons.col_count() > 1 ? amplicons.cell(1, r) : ""));
        if (amplicons.col_count() < 7)
            throw RdmlError("The amplicon table has no efficiencies; no RDML file was written");
        target.set_float("amplificationEfficiency",
                         rdml_cell_number(amplicons.cell(5, r), input.separator));
        if (with_se) {
            target.set_float("amplificationEfficiencySE",
                             rdml_cell_number(amplicons.cell(6, r), input.separator));
        }
        target.child("dyeId").set_attribute("id", input.chemistry);
    }
    const int amplicon = required_column(input.data_table, input.amplicon_header);
    auto ids = target_ids(amplicons);
    for (int r = 1; r < input.data_table.row_count(); ++r) {
        const std::string_view name = input.data_table.cell(amplicon, r);
        if (ids.try_emplace(lower_ascii(name), name).second)
            add_target(std::string(name)).child("dyeId").set_attribute("id", input.chemistry);
    }
}

void add_run(RdmlElement root, const RdmlOutputInput& input,
             const std::function<const std::string&(int row, const std::string& tissue)>& sample_of,
             bool with_slope) {
    const DataTable& table = input.data_table;
    const int amplicon = required_column(table, input.amplicon_header);
    const int cq_column = required_column(table, "CqCorr");
    const int tissue_column = required_column(table, "tissueID");
    // The efficiency that made each CqCorr, for the reactions of analysed curves.
    const int efficiency_column = input.details ? table.find_last_header("Overall_Eff") : -1;
    // Amplicons the table lacks take the spelling first seen, as add_rdml_targets does.
    auto ids = target_ids(input.amplicon_table);

    RdmlElement experiment = root.add("experiment");
    experiment.set_attribute("id", input.experiment);
    RdmlElement run = experiment.add("run");
    run.set_attribute("id", kRdmlCombinedRunId);
    const int reactions = table.data_rows();
    RdmlElement format = run.add("pcrFormat");
    format.set_int("rows", reactions);
    format.set_int("columns", 1);
    format.set_text("rowLabel", "123");
    format.set_text("columnLabel", "123");
    run.set_text("runDate", input.timestamp.date_time);

    // The texts every reaction repeats, formatted once.
    const std::string excluded_cq = float_to_text(-1.0, '.');
    const std::string quant_fluor = float_to_text(1.0, '.');
    for (int r = 1; r <= reactions; ++r) {
        RdmlElement react = run.add("react");
        react.set_attribute("id", std::to_string(r));
        react.add("sample").set_attribute("id",
                                          sample_of(r, std::string(table.cell(tissue_column, r))));
        RdmlElement data = react.add("data");
        const std::string_view name = table.cell(amplicon, r);
        data.add("tar").set_attribute("id", ids.try_emplace(lower_ascii(name), name).first->second);
        double cq = rdml_cell_number(table.cell(cq_column, r), input.separator);
        const RdmlReactionDetail* detail =
            efficiency_column >= 0 ? input.details->reaction(case_number(table, r)) : nullptr;
        const bool analysed = detail && detail->analysed && detail->threshold > 0;
        // Whether the analysis's threshold and background are written: always for an
        // excluded reaction, whose cq says nothing; otherwise with a cq read at that
        // threshold, which needs the efficiency that made CqCorr.
        bool kept = analysed;
        if (cq < 0) {
            data.add_text("cq", excluded_cq);
            data.add_text("excl", "excluded");
        } else {
            const double efficiency =
                analysed ? optional_cell_number(table.cell(efficiency_column, r), input.separator)
                         : 0.0;
            kept = analysed && efficiency > 1;
            if (kept) cq += std::log10(detail->threshold) / std::log10(efficiency);
            data.add_text("cq", float_text(cq));
        }
        if (kept) {
            data.add_text("bgFluor", float_text(detail->bg_fluor));
            if (with_slope && detail->bg_slope != 0)
                data.add_text("bgFluorSlp", float_text(detail->bg_slope));
            data.add_text("quantFluor", float_text(detail->threshold));
        } else {
            data.add_text("quantFluor", quant_fluor);
        }
        if (input.on_progress) input.on_progress(r, reactions);
    }
}

}  // namespace

RdmlDocument tree_rdml12_document(const RdmlOutputInput& input) {
    RdmlDocument document = start_document("1.2", input);
    RdmlElement root = document.root();
    const DataTable& tissues = input.tissue_table;
    // Samples are named by their tissue numbers, the row numbers of the tissue table,
    // which the reactions' "tissueID" cells hold; column 0 may show the composed names
    // of an RDML 1.1 save instead.
    std::vector<std::string> numbers(static_cast<size_t>(std::max(tissues.row_count(), 1)));
    const std::vector<std::string> types =
        rdml_tissue_types(input, static_cast<int>(numbers.size()) - 1);
    for (int r = 1; r < tissues.row_count(); ++r) {
        numbers[static_cast<size_t>(r)] = std::to_string(r);
        RdmlElement sample = root.add("sample");
        sample.set_attribute("id", numbers[static_cast<size_t>(r)]);
        for (int c = 1; c < tissues.col_count(); ++c) {
            RdmlElement annotation = sample.add("annotation");
            annotation.set_text("property", tissues.cell(c, 0));
            annotation.set_text("value", tissues.cell(c, r));
        }
        sample.set_text("type", types[static_cast<size_t>(r)]);
    }
    add_targets(root, input, true);
    const int count = static_cast<int>(numbers.size()) - 1;
    add_run(
        root, input,
        [&](int row, const std::string& tissue) -> const std::string& {
            return numbers[static_cast<size_t>(rdml_tissue_number(tissue, count, row))];
        },
        true);
    return document;
}

RdmlDocument tree_rdml11_document(const RdmlOutputInput& input) {
    RdmlDocument document = start_document("1.1", input);
    RdmlElement root = document.root();
    const std::vector<std::string> names = composed_tissue_names(input.tissue_table).names;
    const std::vector<std::string> types =
        rdml_tissue_types(input, static_cast<int>(names.size()) - 1);
    for (size_t r = 1; r < names.size(); ++r) {
        if (names[r].empty()) {
            throw RdmlError("Tissue " + std::to_string(r) +
                            " has no annotation values to name its RDML 1.1 sample; no RDML "
                            "file was written");
        }
        RdmlElement sample = root.add("sample");
        sample.set_attribute("id", names[r]);
        sample.set_text("type", types[r]);
    }
    add_targets(root, input, false);
    const int count = static_cast<int>(names.size()) - 1;
    add_run(
        root, input,
        [&](int row, const std::string& tissue) -> const std::string& {
            return names[static_cast<size_t>(rdml_tissue_number(tissue, count, row))];
        },
        false);
    return document;
}

}  // namespace velmora::reference
