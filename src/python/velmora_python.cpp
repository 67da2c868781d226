// The Python module velmora: the command line's reading, correction and outputs over
// pandas DataFrames. Tables cross the border column by column; the calculation runs with
// the interpreter's lock released.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

#include "cli/batch_correction.h"
#include "cli/rdml_input.h"
#include "engine/block_import.h"
#include "engine/correction_model.h"
#include "engine/csv_io.h"
#include "engine/number_text.h"
#include "engine/parallel.h"
#include "engine/text_util.h"
#include "python/report_module.h"

namespace py = pybind11;

namespace velmora {
namespace {

// The key of a DataFrame's attrs under which the module keeps the texts of its numeric
// columns, so that a frame it made is written back with the very texts it was read from.
constexpr const char* kTextsKey = "velmora_texts";
// The key under which a frame made by read() names the files it was read from, for the
// report's list of inputs.
constexpr const char* kInputsKey = "velmora_inputs";
// The key under which a frame made by read() keeps what the RDML import analysed or
// assumed, the command line's first lines on standard error.
constexpr const char* kNotesKey = "velmora_notes";

// The key under which a frame read from RDML files keeps the efficiency per amplicon that
// the import pooled, the table the efficiency-corrected Cq after a correction needs.
constexpr const char* kAmpliconsKey = "velmora_amplicons";

// The data cells (rows 1..) of a numeric column as they were read: the frame holds their
// numbers, this their texts and the numbers they read as. A text is used again only where
// the frame still holds its number.
struct ColumnTexts {
    TextColumn cells;             // row 0 unused
    std::vector<double> numbers;  // per data row from 0; NaN for the missing-value code
};

py::object exception_type(const char* name) {
    return py::module_::import("velmora").attr(name);
}

[[noreturn]] void raise_input_error(const std::string& message) {
    PyErr_SetString(exception_type("InputError").ptr(), message.c_str());
    throw py::error_already_set();
}

std::string path_text(const py::handle& path) {
    return py::str(py::module_::import("os").attr("fspath")(path));
}

std::vector<std::string> path_list(const py::object& paths) {
    std::vector<std::string> list;
    if (py::isinstance<py::str>(paths) || py::hasattr(paths, "__fspath__")) {
        list.push_back(path_text(paths));
    } else {
        for (const py::handle item : paths) list.push_back(path_text(item));
    }
    return list;
}

char separator_of(const std::string& decimal) {
    if (decimal != "." && decimal != ",") raise_input_error("decimal must be '.' or ','");
    return decimal[0];
}

// Whether a cell reads as a number: the characters of a number text only, and a value.
bool number_cell(std::string_view text, double& value) {
    if (text.empty()) return false;
    for (char c : text) {
        if (std::strchr("0123456789+-.,Ee", c) == nullptr) return false;
    }
    return try_text_to_float(text, value);
}

// Per data row of a column the number it reads as, NaN for the missing-value code; false
// when some other cell is no number.
bool numbers_of(const TextColumn& column, const std::string& missing, std::vector<double>& out) {
    const int rows = column.size() - 1;
    out.assign(static_cast<size_t>(rows), 0.0);
    std::atomic<bool> failed{false};
    for_slices(rows, kRowsPerSlice, [&](long begin, long end) {
        for (long r = begin + 1; r < end + 1 && !failed.load(std::memory_order_relaxed); ++r) {
            const std::string_view text = column[static_cast<int>(r)];
            double& value = out[static_cast<size_t>(r) - 1];
            // An empty cell is a case the correction gave no value.
            if (text == missing || text.empty()) {
                value = std::nan("");
            } else if (!number_cell(text, value)) {
                failed = true;
            }
        }
    });
    return !failed;
}

py::object text_object(std::string_view text) {
    const std::string utf8 = as_utf8(text);
    return py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace"));
}

// A float column of a table as a numpy array, the missing-value code as NaN.
py::array_t<double> float_array(const std::vector<double>& numbers) {
    py::array_t<double> array(static_cast<py::ssize_t>(numbers.size()));
    std::memcpy(array.mutable_data(), numbers.data(), numbers.size() * sizeof(double));
    return array;
}

// Column `col` of the table's data rows as a frame column: numbers where every cell is
// one (their texts kept in `texts`), else texts.
py::object frame_column(const DataTable& table, int col, const std::string& missing,
                        py::dict& texts) {
    const TextColumn& column = table.column(col);
    std::vector<double> numbers;
    bool numeric = false;
    {
        py::gil_scoped_release release;
        numeric = numbers_of(column, missing, numbers);
    }
    if (numeric) {
        auto kept = std::make_shared<ColumnTexts>();
        kept->cells = column;
        kept->numbers = numbers;
        texts[text_object(column[0])] = py::cast(kept);
        return float_array(numbers);
    }
    py::array result(py::dtype("O"), std::vector<py::ssize_t>{column.size() - 1});
    auto** cells = static_cast<PyObject**>(result.mutable_data());
    for (int r = 1; r < column.size(); ++r) {
        cells[r - 1] = text_object(column[r]).release().ptr();
    }
    return result;
}

py::object pandas() {
    return py::module_::import("pandas");
}

// The table's columns from `first` on as a DataFrame.
py::object table_frame(const DataTable& table, int first, const std::string& missing) {
    py::dict data;
    py::dict texts;
    py::list names;
    for (int c = first; c < table.col_count(); ++c) {
        py::object name = text_object(table.header(c));
        data[name] = frame_column(table, c, missing, texts);
        names.append(name);
    }
    py::object frame = pandas().attr("DataFrame")(data, py::arg("columns") = names);
    frame.attr("attrs")[kTextsKey] = texts;
    return frame;
}

// Room for every text of number_text.
constexpr int kNumberTextSize = 40;

// A number of a frame as the table takes it: a whole number below 1E15 as an integer
// ("1000000", not "1e+06"), any other in the shortest form that reads back as the same
// double, with the given decimal separator.
std::string_view number_text(double value, char separator, char* buffer) {
    char* end = nullptr;
    if (value == std::trunc(value) && std::abs(value) < 1e15) {
        end = std::to_chars(buffer, buffer + kNumberTextSize, static_cast<long long>(value)).ptr;
    } else {
        end = std::to_chars(buffer, buffer + kNumberTextSize, value).ptr;
        if (separator != '.') std::replace(buffer, end, '.', separator);
    }
    return {buffer, static_cast<size_t>(end - buffer)};
}

// The texts of one frame column, header first, as the table takes them: NaN and None as
// the missing-value code, numbers in their shortest exact form, or the texts the frame
// was read from where they still read as its numbers.
TextColumn column_texts(const py::object& frame, const py::object& name, const py::dict& texts,
                        const std::string& missing, char separator) {
    const py::object series = frame.attr("__getitem__")(name);
    const py::object dtype = series.attr("dtype");
    const std::string kind = py::str(dtype.attr("kind"));
    const int rows = py::len(series);
    const std::string header = py::str(name);
    if (kind == "i" || kind == "u") {
        const auto numbers = py::array_t<long long, py::array::c_style | py::array::forcecast>(
            series.attr("to_numpy")());
        const long long* values = numbers.data();
        py::gil_scoped_release release;
        return column_of_cells(header, rows, 8, [&](int r, TextColumn& part) {
            char buffer[24];
            const char* end = std::to_chars(buffer, buffer + sizeof buffer, values[r - 1]).ptr;
            part.push_back(std::string_view(buffer, static_cast<size_t>(end - buffer)));
        });
    }
    if (kind == "f") {
        const auto numbers = py::array_t<double, py::array::c_style | py::array::forcecast>(
            series.attr("to_numpy")());
        const double* values = numbers.data();
        const ColumnTexts* kept = nullptr;
        if (texts.contains(name)) {
            kept = texts[name].cast<const ColumnTexts*>();
            if (kept->numbers.size() != static_cast<size_t>(rows)) kept = nullptr;
        }
        py::gil_scoped_release release;
        return column_of_cells(header, rows, 12, [&](int r, TextColumn& part) {
            const double value = values[r - 1];
            if (kept != nullptr) {
                const double read = kept->numbers[static_cast<size_t>(r) - 1];
                if (read == value || (std::isnan(read) && std::isnan(value))) {
                    return part.push_back(kept->cells[r]);
                }
            }
            if (std::isnan(value)) return part.push_back(missing);
            char buffer[kNumberTextSize];
            part.push_back(number_text(value, separator, buffer));
        });
    }
    // Texts, categories, flags, dates: each cell's str(), the missing ones as the code.
    TextColumn cells;
    cells.push_back(header);
    const py::object values = series.attr("astype")("object").attr("to_numpy")();
    const py::object isna = pandas().attr("isna");
    const auto objects = values.cast<py::array>();
    auto* const* items = static_cast<PyObject* const*>(objects.data());
    for (int r = 0; r < rows; ++r) {
        // None and NaN at once; what else pandas takes as missing (pd.NA, NaT) by asking it.
        PyObject* const cell = items[r];
        const bool gap =
            !PyUnicode_Check(cell) &&
            (cell == Py_None || (PyFloat_Check(cell) && std::isnan(PyFloat_AS_DOUBLE(cell))) ||
             isna(py::handle(cell)).cast<bool>());
        if (gap) {
            cells.push_back(missing);
            continue;
        }
        py::handle item(items[r]);
        Py_ssize_t size = 0;
        const char* utf8 = nullptr;
        py::object text;
        if (PyUnicode_Check(item.ptr())) {
            utf8 = PyUnicode_AsUTF8AndSize(item.ptr(), &size);
        } else {
            text = py::str(item);
            utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
        }
        if (utf8 == nullptr) throw py::error_already_set();
        cells.push_back(std::string_view(utf8, static_cast<size_t>(size)));
    }
    return cells;
}

// A frame as a block of columns, header first.
ColumnBlock frame_block(const py::object& frame, const std::string& missing, char separator) {
    py::dict texts;
    const py::object attrs = frame.attr("attrs");
    if (attrs.contains(kTextsKey)) texts = attrs[kTextsKey];
    ColumnBlock block;
    for (const py::handle name : frame.attr("columns")) {
        block.push_back(column_texts(frame, py::reinterpret_borrow<py::object>(name), texts,
                                     missing, separator));
    }
    return block;
}

// The missing-value code as the table holds it: a whole number without a fraction.
std::string missing_text(const py::object& missing) {
    if (py::isinstance<py::str>(missing)) return trim(missing.cast<std::string>());
    char buffer[kNumberTextSize];
    return std::string(number_text(missing.cast<double>(), '.', buffer));
}

// The engine's threads for one call: `threads`, or 0 for its default; the default again
// afterwards, on every path.
class ThreadSetting {
  public:
    explicit ThreadSetting(int threads) { set_parallel_threads(threads); }
    ~ThreadSetting() { set_parallel_threads(0); }
    ThreadSetting(const ThreadSetting&) = delete;
    ThreadSetting& operator=(const ThreadSetting&) = delete;
};

// Everything a correction left: the model with its tables, what the command line would
// have printed, and the intervals.
struct Correction {
    std::unique_ptr<CorrectionModel> model = std::make_unique<CorrectionModel>();
    CliOptions options;
    CorrectionRun run;
    std::vector<ShownMessage> messages;
    std::vector<std::string> warnings;
    FactorIntervals intervals;
    ConditionSums sums;
    bool explained = false;
};

// The lines the command line prints on standard error, in order.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> name_list(const py::object& names) {
    std::vector<std::string> list;
    if (names.is_none()) return list;
    if (py::isinstance<py::str>(names)) return {names.cast<std::string>()};
    for (const py::handle name : names) list.push_back(py::str(name));
    return list;
}

// A --where criterion as "COL=TEXT" / "COL<>TEXT" or a tuple (column, "=" or "<>", text).
WhereOption where_of(const py::handle& item) {
    try {
        if (py::isinstance<py::str>(item)) return parse_where(item.cast<std::string>());
        const auto parts = item.cast<std::vector<std::string>>();
        if (parts.size() != 3 || (parts[1] != "=" && parts[1] != "<>")) {
            throw UsageError(
                "a criterion is 'COL=TEXT', 'COL<>TEXT' or (column, '=' or '<>', text)");
        }
        return {trim(parts[0]), parts[1] == "=" ? CriterionOp::equal : CriterionOp::not_equal,
                trim(parts[2])};
    } catch (const UsageError& e) {
        raise_input_error(e.what());
    }
}

// A frame of the table's rows below its header row, headed by row 0.
py::object grid_frame(const DataTable& table, int rows_dropped_at_end = 0) {
    py::list rows;
    for (int r = 1; r + rows_dropped_at_end < table.row_count(); ++r) {
        py::list row;
        for (int c = 0; c < table.col_count(); ++c) row.append(text_object(table.cell(c, r)));
        rows.append(row);
    }
    py::list names;
    for (int c = 0; c < table.col_count(); ++c) names.append(text_object(table.header(c)));
    return pandas().attr("DataFrame")(rows, py::arg("columns") = names);
}

class Result {
  public:
    Result(std::shared_ptr<Correction> correction, py::object corrected)
        : correction_(std::move(correction)), corrected_(std::move(corrected)) {}

    py::object corrected() const { return corrected_; }
    std::vector<std::string> warnings() const { return correction_->warnings; }

    // Per session: its text, factor, interval, valid cases and the sessions it shares a
    // condition with.
    py::object factors() const {
        const CorrectionModel& model = *correction_->model;
        const FactorIntervals& intervals = correction_->intervals;
        const RatioMatrix observed = observed_ratio_matrix(correction_->sums);
        const int n = model.session_count();
        py::list sessions, factors, lows, highs, used, shared;
        const double nan = std::nan("");
        for (int s = 1; s <= n; ++s) {
            const bool empty =
                s < static_cast<int>(model.session_is_empty.size()) && model.session_is_empty[s];
            sessions.append(text_object(model.session_table.cell(0, s)));
            factors.append(empty ? nan : model.factor_values[s]);
            const bool bounded = !empty && s <= static_cast<int>(intervals.sessions.size()) &&
                                 intervals.sessions[s - 1].bounded;
            lows.append(bounded ? intervals.sessions[s - 1].low : nan);
            highs.append(bounded ? intervals.sessions[s - 1].high : nan);
            int valid = 0;
            const std::string_view count = model.session_table.cell(2, s);
            std::from_chars(count.data(), count.data() + count.size(), valid);
            used.append(valid);
            int partners = 0;
            if (observed.size() >= s) {
                for (int y = 0; y < observed.size(); ++y) {
                    if (y != s - 1 && observed.at(s - 1, y) > 0) ++partners;
                }
            }
            shared.append(partners);
        }
        py::dict data;
        data["session"] = sessions;
        data["factor"] = factors;
        data["low"] = lows;
        data["high"] = highs;
        data["cases used"] = used;
        data["shared sessions"] = shared;
        return pandas().attr("DataFrame")(data);
    }

    // The ratio table, sessions by sessions.
    py::object ratios() const {
        const CorrectionModel& model = *correction_->model;
        const int n = model.ratios.size();
        py::array_t<double> cells({n, n});
        for (int x = 0; x < n; ++x) {
            std::memcpy(cells.mutable_data(x, 0), model.ratios.row(x),
                        static_cast<size_t>(n) * sizeof(double));
        }
        py::list names;
        for (int s = 1; s <= n; ++s) names.append(text_object(model.session_table.cell(0, s)));
        return pandas().attr("DataFrame")(cells, py::arg("index") = names,
                                          py::arg("columns") = names);
    }

    // One row per correction; the table's last row is the empty one for the next.
    py::object history() const { return grid_frame(correction_->model->history_table, 1); }

    void to_json(const py::object& path) const {
        const std::string target = path_text(path);
        const Correction& c = *correction_;
        try {
            write_output(target, build_report(*c.model, c.run.outcome, c.run.ok, c.messages,
                                              c.options.report_ratios, c.intervals));
        } catch (const InputError& e) {
            raise_input_error(e.what());
        }
    }

    // The command line's HTML report, pictures included, through its picture module.
    void to_report_html(const py::object& path) const {
        const std::string target = path_text(path);
        const Correction& c = *correction_;
        std::string page;
        try {
            const PictureModule& pictures = report_picture_module();
            const plots::PictureSource source{c.model.get(), c.run.ok, &c.sums, &c.intervals};
            page = pictures.report_html(source, report_context(c.options, c.messages));
            write_output(target, page);
        } catch (const std::runtime_error& e) {
            raise_input_error(e.what());
        }
    }

  private:
    std::shared_ptr<Correction> correction_;
    py::object corrected_;
};

py::object read(const py::object& path, const std::optional<std::string>& sheet,
                const std::optional<std::string>& range, const std::string& missing,
                const std::string& decimal) {
    CliOptions options;
    options.inputs = path_list(path);
    if (options.inputs.empty()) raise_input_error("no input is given");
    options.sheet = sheet;
    options.missing = trim(missing);
    options.decimal_separator = separator_of(decimal);
    const auto rdml = std::count_if(options.inputs.begin(), options.inputs.end(),
                                    [](const std::string& p) { return is_rdml_input(p); });
    if (rdml > 0 && rdml < static_cast<long>(options.inputs.size())) {
        raise_input_error("RDML inputs cannot be mixed with other inputs");
    }
    options.rdml = rdml > 0;
    CorrectionModel model;
    std::ostringstream notes;
    ScopedDecimalSeparator scoped(options.decimal_separator);
    try {
        if (range) options.range = parse_range(*range);
        py::gil_scoped_release release;
        read_input_files(options, model, &notes);
    } catch (const InputError& e) {
        raise_input_error(e.what());
    } catch (const UsageError& e) {
        raise_input_error(e.what());
    }
    py::object frame = table_frame(model.data_table, 2, options.missing);
    frame.attr("attrs")[kInputsKey] = options.inputs;
    if (options.rdml) {
        std::vector<std::vector<std::string>> amplicons;
        const DataTable& table = model.amplicon_table;
        for (int r = 0; r < table.row_count(); ++r) {
            std::vector<std::string>& row = amplicons.emplace_back();
            for (int c = 0; c < table.col_count(); ++c) row.emplace_back(table.cell(c, r));
        }
        frame.attr("attrs")[kAmpliconsKey] = amplicons;
    }
    frame.attr("attrs")[kNotesKey] = lines_of(notes.str());
    return frame;
}

Result correct(const py::object& frame, const std::string& session, const py::object& conditions,
               const std::string& value, const py::object& where, const std::string& apply_to,
               const py::object& missing, bool intervals, const std::optional<int>& threads,
               const std::string& decimal, int max_sessions) {
    auto correction = std::make_shared<Correction>();
    CliOptions& options = correction->options;
    options.session = session;
    options.value = value;
    options.conditions = name_list(conditions);
    if (options.conditions.empty()) raise_input_error("at least one condition is needed");
    if (!where.is_none()) {
        if (py::isinstance<py::str>(where)) {
            options.where.push_back(where_of(where));
        } else {
            for (const py::handle item : where) options.where.push_back(where_of(item));
        }
    }
    if (apply_to == "all") {
        options.applytoall = ApplyTo::all_valid_cases;
    } else if (apply_to == "included") {
        options.applytoall = ApplyTo::included_cases_only;
    } else {
        raise_input_error("apply_to must be 'all' or 'included'");
    }
    options.missing = missing_text(missing);
    options.decimal_separator = separator_of(decimal);
    options.max_sessions = max_sessions;
    try {
        check_correction_columns(options);
    } catch (const UsageError& e) {
        raise_input_error(e.what());
    }
    if (threads && *threads < 1) raise_input_error("threads must be 1 or more");
    const ThreadSetting thread_setting(threads.value_or(0));
    if (frame.attr("attrs").contains(kInputsKey)) {
        options.inputs = frame.attr("attrs")[kInputsKey].cast<std::vector<std::string>>();
    }
    // A frame read from RDML files is corrected as the command line corrects them: with
    // the efficiency-corrected Cq ("Overall_Eff", "CqCorr") after the correction and the
    // warning about conditions that pool the targets.
    DataTable amplicons;
    if (frame.attr("attrs").contains(kAmpliconsKey)) {
        const auto rows =
            frame.attr("attrs")[kAmpliconsKey].cast<std::vector<std::vector<std::string>>>();
        amplicons.resize(rows.empty() ? 0 : static_cast<int>(rows[0].size()),
                         static_cast<int>(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size() && static_cast<int>(c) < amplicons.col_count();
                 ++c) {
                amplicons.set_cell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
            }
        }
        options.rdml = true;
    }
    std::vector<std::string> read_notes;
    if (frame.attr("attrs").contains(kNotesKey)) {
        read_notes = frame.attr("attrs")[kNotesKey].cast<std::vector<std::string>>();
    }
    ScopedDecimalSeparator scoped(options.decimal_separator);
    ColumnBlock block = frame_block(frame, options.missing, options.decimal_separator);

    CorrectionModel& model = *correction->model;
    model.missing_code = options.missing;
    model.amplicon_table = std::move(amplicons);
    model.text_missing_code = true;
    std::ostringstream err;
    RecordingUserInterface ui(err);
    std::vector<int> order;
    {
        py::gil_scoped_release release;
        try {
            // A frame read from several files holds their run numbers in RunFC, which a
            // block may not name; it is taken in under another name and named back.
            int run_column = -1;
            for (size_t c = 0; c < block.size(); ++c) {
                if (equals_ignore_case(trim(block[c][0]), kRunColumn)) {
                    run_column = static_cast<int>(c);
                    block[c].set(0, "RunFC (runs)");
                }
            }
            BlockReadState state;
            add_block(model.data_table, state, std::move(block), options.missing);
            if (run_column >= 0) model.data_table.set_cell(run_column + 2, 0, kRunColumn);
            define_correction(options, model, err);
            check_session_count(options, model);
            warn_about_definition(options, model, err);
            correction->run = run_correction(model, ui, options.rdml);
        } catch (const BlockImportError& e) {
            py::gil_scoped_acquire acquire;
            raise_input_error(e.what());
        } catch (const InputError& e) {
            py::gil_scoped_acquire acquire;
            raise_input_error(e.what());
        }
        correction->messages = ui.messages();
        correction->warnings = read_notes;
        for (std::string& line : lines_of(err.str())) correction->warnings.push_back(line);
        if (!correction->run.ok) {
            py::gil_scoped_acquire acquire;
            std::string message;
            for (const std::string& line : correction->warnings) {
                message += (message.empty() ? "" : "\n") + line;
            }
            PyErr_SetString(exception_type("CalculationStopped").ptr(), message.c_str());
            throw py::error_already_set();
        }
        CalcOutcome& outcome = correction->run.outcome;
        correction->sums = outcome.sums ? *outcome.sums : condition_log_sums(model);
        if (intervals) correction->intervals = factor_intervals(correction->sums);
        const DataTable& table = model.data_table;
        order.resize(static_cast<size_t>(table.data_rows()));
        for (int r = 1; r < table.row_count(); ++r) {
            const std::string_view text = table.cell(0, r);
            std::from_chars(text.data(), text.data() + text.size(), order[r - 1]);
            --order[r - 1];
        }
    }

    // The frame's rows in the table's order, "case" and "included" in front and the
    // corrected column at the end, as the command line writes the table.
    const DataTable& table = model.data_table;
    py::array_t<long long> positions(static_cast<py::ssize_t>(order.size()));
    std::copy(order.begin(), order.end(), positions.mutable_data());
    // iloc with positions gives a frame of its own.
    py::object corrected = frame.attr("iloc")[positions];
    py::dict texts;
    const int frame_columns = static_cast<int>(py::len(frame.attr("columns")));
    if (frame.attr("attrs").contains(kTextsKey)) {
        // The texts of the numeric columns as the table now holds them, in its order,
        // with the numbers of the frame's rows in that order.
        const py::dict read_texts = frame.attr("attrs")[kTextsKey];
        for (int c = 2; c < 2 + frame_columns; ++c) {
            py::object name = text_object(table.header(c));
            if (!read_texts.contains(name)) continue;
            const auto numbers = py::array_t<double, py::array::c_style | py::array::forcecast>(
                corrected.attr("__getitem__")(name).attr("to_numpy")());
            auto kept = std::make_shared<ColumnTexts>();
            kept->cells = table.column(c);
            kept->numbers.assign(numbers.data(), numbers.data() + numbers.size());
            texts[name] = py::cast(kept);
        }
    }
    const auto add_front = [&](int col, int at) {
        py::dict ignored;
        corrected.attr("insert")(at, text_object(table.header(col)),
                                 frame_column(table, col, options.missing, ignored));
    };
    add_front(0, 0);
    add_front(1, 1);
    // The columns the correction added: the combined condition of several conditions,
    // the corrected values.
    for (int c = 2 + frame_columns; c < table.col_count(); ++c) {
        corrected.attr("insert")(c, text_object(table.header(c)),
                                 frame_column(table, c, options.missing, texts),
                                 py::arg("allow_duplicates") = true);
    }
    corrected.attr("attrs")[kTextsKey] = texts;
    return Result(correction, corrected);
}

void write_csv(const py::object& frame, const py::object& path, const py::object& missing,
               const std::string& decimal) {
    const std::string target = path_text(path);
    const char separator = separator_of(decimal);
    const std::string code = missing_text(missing);
    ScopedDecimalSeparator scoped(separator);
    ColumnBlock block = frame_block(frame, code, separator);
    py::gil_scoped_release release;
    try {
        write_csv_output(target, DataTable(std::move(block)), output_delimiter(separator));
    } catch (const InputError& e) {
        py::gil_scoped_acquire acquire;
        raise_input_error(e.what());
    }
}

void define_module(py::module_& m) {
    m.doc() = "Between-run correction of multi-plate qPCR data by the ratio method";
    py::class_<ColumnTexts, std::shared_ptr<ColumnTexts>>(m, "_ColumnTexts");
    py::class_<Result>(m, "Result")
        .def_property_readonly("factors", &Result::factors)
        .def_property_readonly("corrected", &Result::corrected)
        .def_property_readonly("ratios", &Result::ratios)
        .def_property_readonly("history", &Result::history)
        .def_property_readonly("warnings", &Result::warnings)
        .def("to_json", &Result::to_json, py::arg("path"))
        .def("to_report_html", &Result::to_report_html, py::arg("path"));
    m.def("read", &velmora::read, py::arg("path"), py::arg("sheet") = py::none(),
          py::arg("range") = py::none(), py::arg("missing") = "-999", py::arg("decimal") = ".");
    m.def("correct", &correct, py::arg("df"), py::arg("session"), py::arg("conditions"),
          py::arg("value"), py::arg("where") = py::none(), py::arg("apply_to") = "all",
          py::arg("missing") = -999, py::arg("intervals") = true, py::arg("threads") = py::none(),
          py::arg("decimal") = ".", py::arg("max_sessions") = kManySessions);
    m.def("write_csv", &write_csv, py::arg("df"), py::arg("path"), py::arg("missing") = -999,
          py::arg("decimal") = ".");
}

}  // namespace
}  // namespace velmora

PYBIND11_MODULE(_velmora, m) {
    velmora::define_module(m);
}
