#include "rdml/rdml_output.h"

#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/number_text.h"
#include "engine/parallel.h"
#include "engine/text_util.h"
#include "rdml/rdml_archive.h"
#include "rdml/rdml_document.h"
#include "rdml/rdml_error.h"

namespace velmora {

RdmlTimestamp rdml_timestamp(const std::tm& local) {
    char date_time[32];
    char date[16];
    // The texts need 19 and 10 characters plus the terminator for a four-digit year, so both fit
    // their buffers.
    std::strftime(date_time, sizeof date_time, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return {date_time, date};
}

RdmlTimestamp current_rdml_timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct, whereas localtime would return a shared static one.
    localtime_r(&now, &local);
    return rdml_timestamp(local);
}

double rdml_cell_number(std::string_view text, char separator) {
    double value = 0.0;
    // The stated separator goes first, so it decides for a text that reads under both. Each pass
    // sets the process-wide separator through its own scoped object, which ends with the pass,
    // also on return.
    for (char candidate : {separator, separator == '.' ? ',' : '.'}) {
        const ScopedDecimalSeparator scoped(candidate);
        if (try_text_to_float(text, value)) return value;
    }
    throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

bool exists_as_non_archive(const std::string& path) {
    std::error_code error;
    // The error_code overload reports a missing or unreachable path as false instead of throwing;
    // a directory gives false as well.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    int code = ZIP_ER_OK;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive) {
        zip_discard(archive);
        return false;
    }
    // Other open failures, such as a denied permission, do not count as "no archive"; the caller
    // then takes its ordinary path of adding to the file.
    return code == ZIP_ER_NOZIP;
}

void write_rdml_file(std::string_view document, const std::string& rdml_file,
                     bool replace_confirmed) {
    if (!exists_as_non_archive(rdml_file)) {
        add_rdml_document(rdml_file, document);
        return;
    }
    if (!replace_confirmed) {
        throw RdmlError("'" + rdml_file +
                        "' exists and is not an RDML archive; it was not replaced");
    }
    add_rdml_document(rdml_file, document, ExistingFile::replaced);
}

void save_rdml_document(RdmlOutputInput input,
                        const std::function<std::string(const RdmlOutputInput&)>& build,
                        const std::string& rdml_file, bool replace_confirmed) {
    input.separator = decimal_separator() == '.' ? '.' : ',';
    const ScopedDecimalSeparator dot('.');
    write_rdml_file(build(input), rdml_file, replace_confirmed);
}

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

void check_id(const std::string& id, const std::string& what) {
    if (id.empty()) throw RdmlError(what + " has an empty name; no RDML file was written");
}

// Whether RDML 1.1 and 1.2 know the sample type.
bool known_sample_type(const std::string& type) {
    for (const char* known : {"unkn", "ntc", "nac", "std", "ntp", "nrt", "pos", "opt"}) {
        if (type == known) return true;
    }
    return false;
}

// The type of a target: the inputs' agreed "ref" or "toi", else "toi".
std::string target_type(const RdmlOutputInput& input, std::string_view id) {
    if (!input.details) return "toi";
    const auto found = input.details->target_types.find(lower_ascii(id));
    if (found == input.details->target_types.end()) return "toi";
    return found->second == "ref" ? "ref" : "toi";
}

// A number as the writers write floats: the program's general text of the double (15
// significant digits), so a value read from a file is written with the file's digits.
std::string float_text(double value) {
    return float_to_text(value, '.');
}

// The case number of a data row; 0 when its "case" cell holds no number.
int case_number(const DataTable& table, int row) {
    const std::string_view text = table.cell(0, row);
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

}  // namespace

int rdml_tissue_number(const std::string& text, int tissues, int row) {
    const int number = text_to_int(text);
    // With 3 tissues, 1 to 3 pass, while 0 and 4 throw.
    if (number < 1 || number > tissues) {
        throw RdmlError("Reaction " + std::to_string(row) + " has the tissueID " + text +
                        ", which is no tissue of the tissue table; determine the unique "
                        "tissues again");
    }
    return number;
}

std::vector<std::string> rdml_tissue_types(const RdmlOutputInput& input, int tissues) {
    std::vector<std::string> types(static_cast<size_t>(std::max(tissues, 0)) + 1);
    const DataTable& table = input.data_table;
    const int tissue_column = input.details ? table.find_last_header("tissueID") : -1;
    // Per tissue: no reaction seen yet, a type agreed so far, or none.
    std::vector<char> open(types.size(), 1);
    for (int r = 1; tissue_column >= 0 && r < table.row_count(); ++r) {
        const std::string_view text = table.cell(tissue_column, r);
        int tissue = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), tissue);
        if (error != std::errc() || end != text.data() + text.size() || tissue < 1 ||
            tissue > tissues) {
            continue;
        }
        const auto at = static_cast<size_t>(tissue);
        const RdmlReactionDetail* detail = input.details->reaction(case_number(table, r));
        const std::string type = detail ? detail->sample_type : std::string();
        if (open[at]) {
            types[at] = type;
            open[at] = 0;
        } else if (types[at] != type) {
            types[at].clear();
        }
    }
    for (std::string& type : types) {
        if (!known_sample_type(type)) type = "unkn";
    }
    return types;
}

void write_rdml_start(XmlStream& xml, const char* version, const RdmlOutputInput& input) {
    xml.append_raw("<?xml version=\"1.0\"?>\n");
    xml.open("rdml");
    xml.attribute("xmlns", rdml_namespace);
    xml.attribute("version", version);
    xml.text_element("dateMade", input.timestamp.date_time);
    xml.open("documentation");
    xml.attribute("id", kRdmlDocumentationId);
    xml.text_element("text", kRdmlDocumentationPrefix + input.timestamp.date);
    xml.close();
    xml.open("dye");
    xml.attribute("id", input.chemistry);
    xml.close();
}

RdmlTargetIds write_rdml_targets(XmlStream& xml, const RdmlOutputInput& input, bool with_se) {
    const DataTable& amplicons = input.amplicon_table;
    RdmlTargetIds ids;
    // Starts a target: the first of its lower-cased name keeps its spelling for the
    // reactions.
    const auto start_target = [&](std::string_view id) {
        check_id(std::string(id), "An amplicon");
        XmlValue value = attribute_value(id);
        xml.open("target");
        xml.escaped_attribute("id", value.escaped);
        xml.text_element("type", target_type(input, id));
        ids.try_emplace(lower_ascii(id), std::move(value));
    };
    const auto end_target = [&] {
        xml.open("dyeId");
        xml.attribute("id", input.chemistry);
        xml.close();
        xml.close();
    };
    const auto float_element = [&](std::string_view name, std::string_view cell) {
        xml.escaped_text_element(name, float_text(rdml_cell_number(cell, input.separator)));
    };
    for (int r = 1; r < amplicons.row_count(); ++r) {
        start_target(amplicons.col_count() > 1 ? amplicons.cell(1, r) : "");
        if (amplicons.col_count() < 7)
            throw RdmlError("The amplicon table has no efficiencies; no RDML file was written");
        float_element("amplificationEfficiency", amplicons.cell(5, r));
        if (with_se) float_element("amplificationEfficiencySE", amplicons.cell(6, r));
        end_target();
    }
    const int amplicon = required_column(input.data_table, input.amplicon_header);
    for (int r = 1; r < input.data_table.row_count(); ++r) {
        const std::string_view name = input.data_table.cell(amplicon, r);
        if (ids.count(lower_ascii(name))) continue;
        start_target(name);
        end_target();
    }
    return ids;
}

namespace {

// A number cell of every data row read as rdml_cell_number does (the table's separator,
// else the other one), the rows on the threads; `read[row]` tells whether it held one.
// The process-wide separator is switched only here, between the passes, never while
// the threads read.
struct ColumnNumbers {
    std::vector<double> values;
    std::vector<char> read;
};

ColumnNumbers column_numbers(const DataTable& table, int column, char separator) {
    const auto rows = static_cast<long>(table.row_count());
    ColumnNumbers numbers{std::vector<double>(static_cast<size_t>(rows)),
                          std::vector<char>(static_cast<size_t>(rows), 0)};
    for (char candidate : {separator, separator == '.' ? ',' : '.'}) {
        const ScopedDecimalSeparator scoped(candidate);
        for_slices(rows - 1, kRowsPerSlice, [&](long begin, long end) {
            for (long i = begin; i < end; ++i) {
                const auto row = static_cast<size_t>(i + 1);
                if (numbers.read[row]) continue;
                numbers.read[row] = try_text_to_float(table.cell(column, static_cast<int>(row)),
                                                      numbers.values[row]);
            }
        });
    }
    return numbers;
}

// A number as the writers write floats into `out`.
void append_float(std::string& out, double value) {
    char digits[kFloatTextSize];
    out.append(digits, float_to_chars(value, '.', digits));
}

// Reactions per slice of text: small enough that the slices of a round keep every thread
// busy and the progress moves, large enough that a slice costs little to hand out.
constexpr int kReactionsPerSlice = 2048;

}  // namespace

void write_rdml_run(XmlStream& xml, const RdmlOutputInput& input,
                    const std::vector<XmlValue>& sample_ids, const RdmlTargetIds& targets,
                    bool with_slope) {
    const DataTable& table = input.data_table;
    const int amplicon = required_column(table, input.amplicon_header);
    const int cq_column = required_column(table, "CqCorr");
    const int tissue_column = required_column(table, "tissueID");
    // The efficiency that made each CqCorr, for the reactions of analysed curves.
    const int efficiency_column = input.details ? table.find_last_header("Overall_Eff") : -1;

    xml.open("experiment");
    xml.attribute("id", input.experiment);
    xml.open("run");
    xml.attribute("id", kRdmlCombinedRunId);
    const int reactions = table.data_rows();
    xml.open("pcrFormat");
    xml.text_element("rows", std::to_string(reactions));
    xml.text_element("columns", "1");
    xml.text_element("rowLabel", "123");
    xml.text_element("columnLabel", "123");
    xml.close();
    xml.text_element("runDate", input.timestamp.date_time);

    const ColumnNumbers cqs = column_numbers(table, cq_column, input.separator);
    ColumnNumbers efficiencies;
    if (efficiency_column >= 0)
        efficiencies = column_numbers(table, efficiency_column, input.separator);
    const int tissues = static_cast<int>(sample_ids.size()) - 1;

    // Formats reactions [first, last] into `out`, in the elements' order, with `r` the
    // reaction at hand; throws as the first faulty reaction of the range does.
    const auto format = [&](int first, int last, std::string& out, int& r) {
        for (r = first; r <= last; ++r) {
            const auto row = static_cast<size_t>(r);
            out += "<react id=\"";
            out += std::to_string(r);
            out += "\"><sample id=\"";
            const XmlValue& sample = sample_ids[static_cast<size_t>(
                rdml_tissue_number(std::string(table.cell(tissue_column, r)), tissues, r))];
            repeat_replacements(sample);
            out += sample.escaped;
            out += "\"/><data><tar id=\"";
            const XmlValue& target = targets.at(lower_ascii(table.cell(amplicon, r)));
            repeat_replacements(target);
            out += target.escaped;
            out += "\"/><cq>";
            if (!cqs.read[row]) {
                throw ConversionError("'" + std::string(table.cell(cq_column, r)) +
                                      "' is not a valid floating point value");
            }
            double cq = cqs.values[row];
            const RdmlReactionDetail* detail =
                efficiency_column >= 0 ? input.details->reaction(case_number(table, r)) : nullptr;
            const bool analysed = detail && detail->analysed && detail->threshold > 0;
            // Whether the analysis's threshold and background are written: always for an
            // excluded reaction, whose cq says nothing; otherwise with a cq read at that
            // threshold, which needs the efficiency that made CqCorr.
            bool kept = analysed;
            if (cq < 0) {
                out += "-1</cq><excl>excluded</excl>";
            } else {
                const double efficiency =
                    analysed && efficiencies.read[row] ? efficiencies.values[row] : 0.0;
                kept = analysed && efficiency > 1;
                if (kept) cq += std::log10(detail->threshold) / std::log10(efficiency);
                append_float(out, cq);
                out += "</cq>";
            }
            if (kept) {
                out += "<bgFluor>";
                append_float(out, detail->bg_fluor);
                out += "</bgFluor>";
                if (with_slope && detail->bg_slope != 0) {
                    out += "<bgFluorSlp>";
                    append_float(out, detail->bg_slope);
                    out += "</bgFluorSlp>";
                }
                out += "<quantFluor>";
                append_float(out, detail->threshold);
                out += "</quantFluor></data></react>";
            } else {
                out += "<quantFluor>1</quantFluor></data></react>";
            }
        }
    };

    // Rounds of slices on the threads; each slice keeps its own text and its first
    // fault, and the texts are joined in order, so a fault is the first of the table and
    // the document never depends on the thread count. Progress is told between rounds,
    // on this thread.
    const int slices = (reactions + kReactionsPerSlice - 1) / kReactionsPerSlice;
    const int per_round = input.on_progress ? 4 * parallel_threads() : std::max(slices, 1);
    std::vector<std::string> texts(static_cast<size_t>(per_round));
    std::vector<std::exception_ptr> faults(static_cast<size_t>(per_round));
    std::vector<int> reached(static_cast<size_t>(per_round));
    for (int round = 0; round < slices; round += per_round) {
        const int count = std::min(per_round, slices - round);
        for_tasks(count, [&](int k) {
            const int first = (round + k) * kReactionsPerSlice + 1;
            const int last = std::min(reactions, first + kReactionsPerSlice - 1);
            std::string& text = texts[static_cast<size_t>(k)];
            text.clear();
            // About 130 bytes a reaction, more with analysed values and long ids.
            text.reserve(static_cast<size_t>(last - first + 1) * 160);
            faults[static_cast<size_t>(k)] = nullptr;
            try {
                format(first, last, text, reached[static_cast<size_t>(k)]);
            } catch (...) {
                faults[static_cast<size_t>(k)] = std::current_exception();
            }
        });
        std::size_t round_size = 0;
        for (int k = 0; k < count; ++k) round_size += texts[static_cast<size_t>(k)].size();
        xml.reserve(round_size);
        for (int k = 0; k < count; ++k) {
            const int first = (round + k) * kReactionsPerSlice + 1;
            const int last = std::min(reactions, first + kReactionsPerSlice - 1);
            const auto at = static_cast<size_t>(k);
            // The reactions before a fault count as written, as they did one by one.
            const int written = faults[at] ? reached[at] - 1 : last;
            for (int r = first; input.on_progress && r <= written; ++r)
                input.on_progress(r, reactions);
            if (faults[at]) std::rethrow_exception(faults[at]);
            xml.append_raw(texts[at]);
        }
    }
    xml.close();  // run
    xml.close();  // experiment
    xml.close();  // rdml
    xml.append_raw("\n");
}

}  // namespace velmora
