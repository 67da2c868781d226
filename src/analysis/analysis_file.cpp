/*
 * Turns a SavedAnalysis into JSON text and back, and tells whether the input files it names still
 * hold the contents they had when it was saved. Saving runs through analysis_json into
 * write_analysis_file; opening runs through read_analysis_file into parse_analysis, which walks
 * the document with nested Readers, one per JSON object. Problems found on the way surface as
 * AnalysisFileError with the file's name in the message. The member names are spelled out
 * separately on the writing and the reading side, so a name changed on one must be changed on the
 * other. For the inputs, input_of records a path and hash, check_inputs compares them later, and
 * input_warning words the outcome.
 */
#include "analysis/analysis_file.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "analysis/sha256.h"
#include "engine/csv_io.h"

namespace velmora {
namespace {

using Json = nlohmann::ordered_json;

// Shared by block_json and block_of, so the kinds written and the kinds accepted cannot drift
// apart.
constexpr const char* kKindWorkbook = "workbook";
constexpr const char* kKindRdml = "rdml";

// The members of one object of the file, read by name with their kinds checked: a missing
// member keeps the default, one of the wrong kind refuses the file with its name.
class Reader {
  public:
    Reader(const Json& object, std::string where, const std::string& file)
        : object_(object), where_(std::move(where)), file_(file) {
        // Checked here because the lookups in member() presume an object; a list entry such as 5
        // is refused with its position before any member is read.
        if (!object_.is_object()) fail("is not an object");
    }

    void text(const char* name, std::string& out) const {
        if (const Json* m = member(name)) {
            if (!m->is_string()) fail(std::string(name) + " is not a text");
            out = m->get<std::string>();
        }
    }
    void integer(const char* name, int& out) const {
        if (const Json* m = member(name)) {
            // A number written with a fraction, even 3.0, is parsed as floating point and refused
            // here.
            if (!m->is_number_integer()) fail(std::string(name) + " is not a whole number");
            out = m->get<int>();
        }
    }
    void flag(const char* name, bool& out) const {
        if (const Json* m = member(name)) {
            if (!m->is_boolean()) fail(std::string(name) + " is not true or false");
            out = m->get<bool>();
        }
    }
    void texts(const char* name, std::vector<std::string>& out) const {
        if (const Json* m = member(name)) {
            if (!m->is_array()) fail(std::string(name) + " is not a list");
            // Cleared only once the list is known to be present: an absent member keeps the
            // entries already in out, while an empty list empties it.
            out.clear();
            for (const Json& item : *m) {
                if (!item.is_string()) fail(std::string(name) + " holds an entry that is no text");
                out.push_back(item.get<std::string>());
            }
        }
    }
    // Calls `each` with a Reader of every object of the list `name`.
    template <typename Each>
    void objects(const char* name, Each each) const {
        if (const Json* m = member(name)) {
            if (!m->is_array()) fail(std::string(name) + " is not a list");
            for (size_t i = 0; i < m->size(); ++i) {
                // The position is counted from 1 and the trailing space separates it from what
                // follows, so a bad member of the second block reads "blocks[2] first_run is not a
                // whole number". Nested readers extend the prefix, as in "export criteria[1] op is
                // not a text".
                each(Reader((*m)[i], where_ + name + "[" + std::to_string(i + 1) + "] ", file_));
            }
        }
    }
    // A Reader of the object `name`, or nothing when it is absent.
    std::optional<Reader> object(const char* name) const {
        // A member that is present but null does not count as absent: the Reader's constructor
        // refuses it as no object.
        if (const Json* m = member(name)) return Reader(*m, where_ + name + " ", file_);
        return std::nullopt;
    }

    // Never returns, so the checks above can go on to use a member right after the test without an
    // else branch.
    [[noreturn]] void fail(const std::string& what) const {
        throw AnalysisFileError(file_ + " is not an analysis Velmora can open: " + where_ + what);
    }

  private:
    const Json* member(const char* name) const {
        // Uses find rather than operator[], which on a const object must not be given a missing
        // key. The pointer leads into the parsed document and is valid as long as that document
        // is.
        auto found = object_.find(name);
        return found == object_.end() ? nullptr : &*found;
    }

    // The object and the file name are held by reference, so both must outlive the Reader;
    // parse_analysis keeps them for its whole run. The prefix is owned, since each level builds
    // its own.
    const Json& object_;
    std::string where_;
    const std::string& file_;
};

Json block_json(const AnalysisBlock& block) {
    Json j;
    j["kind"] = block.kind == AnalysisBlock::Kind::rdml ? kKindRdml : kKindWorkbook;
    j["file"] = block.file;
    // An RDML block is written without these four members; block_of then leaves them at their
    // defaults when it reads the block back.
    if (block.kind == AnalysisBlock::Kind::workbook) {
        j["book"] = block.book;
        j["sheet"] = block.sheet;
        j["range"] = block.range;
        j["missing_code"] = block.missing_code;
    }
    j["first_run"] = block.first_run;
    j["runs"] = block.runs;
    return j;
}

AnalysisBlock block_of(const Reader& r) {
    AnalysisBlock block;
    // A block without a kind is read as a workbook. That branch does not assign block.kind, so it
    // relies on workbook being the default in AnalysisBlock.
    std::string kind = kKindWorkbook;
    r.text("kind", kind);
    if (kind == kKindRdml) {
        block.kind = AnalysisBlock::Kind::rdml;
    } else if (kind != kKindWorkbook) {
        r.fail("kind is \"" + kind + "\", not \"workbook\" or \"rdml\"");
    }
    r.text("file", block.file);
    r.text("book", block.book);
    r.text("sheet", block.sheet);
    r.text("range", block.range);
    r.text("missing_code", block.missing_code);
    r.integer("first_run", block.first_run);
    r.integer("runs", block.runs);
    return block;
}

// Reads a cell reference such as "AB12" from `at`; false for another text.
bool read_cell(const std::string& text, size_t& at, int& col, int& row) {
    long long c = 0;
    size_t start = at;
    while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]))) {
        // Letters count in base 26 with A as 1, in either case: "AB" gives 1 * 26 + 2 = 28.
        c = c * 26 + (std::toupper(static_cast<unsigned char>(text[at])) - 'A' + 1);
        // Tested at every letter, so a long run of letters stops well before the sum could
        // overflow and the result fits an int. The row's digits are bounded in the same way below.
        if (c > (1 << 24)) return false;
        ++at;
    }
    if (at == start) return false;
    long long r = 0;
    start = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        r = r * 10 + (text[at] - '0');
        if (r > (1LL << 30)) return false;
        ++at;
    }
    // Needs at least one digit and a row from 1 up, so "A" and "A0" are refused. The outputs are
    // set only on success, but at may have moved on failure.
    if (at == start || r < 1) return false;
    col = static_cast<int>(c);
    row = static_cast<int>(r);
    return true;
}

}  // namespace

// Reads a range of two corners, both included: "B2:J101" gives columns 2 to 10 and rows 2 to 101.
// A single cell must be written as "B2:B2", and corners in reverse order are refused rather than
// swapped.
std::optional<BlockCells> parse_block_range(const std::string& text) {
    BlockCells cells;
    size_t at = 0;
    if (!read_cell(text, at, cells.first_col, cells.first_row)) return std::nullopt;
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    ++at;
    // The second cell must end the text, so trailing characters or spaces refuse the range.
    if (!read_cell(text, at, cells.last_col, cells.last_row) || at != text.size())
        return std::nullopt;
    if (cells.last_col < cells.first_col || cells.last_row < cells.first_row) return std::nullopt;
    return cells;
}

// Members appear in the file in the order they are assigned here, because Json is the
// insertion-ordered variant.
std::string analysis_json(const SavedAnalysis& a) {
    Json j;
    j["format"] = "velmora analysis";
    j["format_version"] = a.format_version;
    j["spreadsheet"] = a.spreadsheet;
    // Starting from an explicit array makes an empty list come out as []; a bare Json would be
    // written as null, which Reader::objects refuses as no list.
    j["inputs"] = Json::array();
    for (const AnalysisInput& input : a.inputs)
        j["inputs"].push_back({{"path", input.path}, {"sha256", input.sha256}});
    j["blocks"] = Json::array();
    for (const AnalysisBlock& block : a.blocks) j["blocks"].push_back(block_json(block));
    const AnalysisDefinition& d = a.definition;
    j["definition"] = {{"session", d.session},
                       {"value", d.value},
                       {"conditions", d.conditions},
                       {"missing_code", d.missing_code},
                       {"apply_to", d.included_only ? "included" : "all"}};
    j["selection"] = Json::array();
    for (const AnalysisCriterion& c : a.selection)
        j["selection"].push_back({{"variable", c.variable}, {"op", c.op}, {"value", c.value}});
    const AnalysisExport& e = a.export_settings;
    Json lines = Json::array();
    for (const AnalysisExportLine& line : e.lines) {
        lines.push_back({{"combination", line.combination},
                         {"variable", line.variable},
                         {"op", line.op},
                         {"values", line.values}});
    }
    j["export"] = {{"export_all", e.export_all}, {"criteria", lines},
                   {"variables", e.variables},   {"coded", e.coded},
                   {"sheet_base", e.sheet_base}, {"overwrite", e.overwrite}};
    const AnalysisRdmlSettings& r = a.rdml;
    j["rdml"] = {{"experiment", r.experiment},
                 {"chemistry", r.chemistry},
                 {"version", r.version},
                 {"amplicon_column", r.amplicon},
                 {"indiv_eff_column", r.indiv_eff},
                 {"mean_eff_column", r.mean_eff},
                 {"n0_column", r.n0},
                 {"n0_corrected_column", r.n0_corrected},
                 {"annotations", r.annotations}};
    return j.dump(2) + "\n";
}

SavedAnalysis parse_analysis(const std::string& text, const std::string& name) {
    Json j;
    try {
        j = Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw AnalysisFileError(name + " is not an analysis Velmora can open: " + e.what());
    }
    // Refers to j and name, and the Readers made from it refer into j as well, so j must not be
    // changed from here on.
    const Reader top(j, "", name);
    std::string format;
    top.text("format", format);
    if (format != "velmora analysis") top.fail("format is not \"velmora analysis\"");
    SavedAnalysis a;
    // Zeroed so that a file without the member is caught by the check below instead of passing
    // with the struct's own default.
    a.format_version = 0;
    top.integer("format_version", a.format_version);
    if (a.format_version < 1) top.fail("format_version is missing");
    // Tested before the remaining members are read, so a newer file gets this message rather than
    // a complaint about a member whose form has changed.
    if (a.format_version > kAnalysisFormatVersion) {
        throw AnalysisFileError(name + " was saved by a newer Velmora (format version " +
                                std::to_string(a.format_version) + "; this one reads up to " +
                                std::to_string(kAnalysisFormatVersion) + ")");
    }
    top.text("spreadsheet", a.spreadsheet);
    top.objects("inputs", [&](const Reader& r) {
        AnalysisInput input;
        r.text("path", input.path);
        r.text("sha256", input.sha256);
        a.inputs.push_back(std::move(input));
    });
    top.objects("blocks", [&](const Reader& r) { a.blocks.push_back(block_of(r)); });
    if (std::optional<Reader> r = top.object("definition")) {
        AnalysisDefinition& d = a.definition;
        r->text("session", d.session);
        r->text("value", d.value);
        r->texts("conditions", d.conditions);
        r->text("missing_code", d.missing_code);
        // An absent apply_to means all cases, whatever included_only held before.
        std::string apply = "all";
        r->text("apply_to", apply);
        if (apply != "all" && apply != "included")
            r->fail("apply_to is \"" + apply + "\", not \"all\" or \"included\"");
        d.included_only = apply == "included";
    }
    top.objects("selection", [&](const Reader& r) {
        AnalysisCriterion c;
        r.text("variable", c.variable);
        r.text("op", c.op);
        r.text("value", c.value);
        if (c.op != "=" && c.op != "<>") r.fail("op is \"" + c.op + "\", not \"=\" or \"<>\"");
        a.selection.push_back(std::move(c));
    });
    if (std::optional<Reader> r = top.object("export")) {
        AnalysisExport& e = a.export_settings;
        r->flag("export_all", e.export_all);
        r->objects("criteria", [&](const Reader& l) {
            AnalysisExportLine line;
            l.text("combination", line.combination);
            l.text("variable", line.variable);
            l.text("op", line.op);
            l.texts("values", line.values);
            e.lines.push_back(std::move(line));
        });
        r->texts("variables", e.variables);
        r->texts("coded", e.coded);
        r->text("sheet_base", e.sheet_base);
        r->flag("overwrite", e.overwrite);
    }
    if (std::optional<Reader> r = top.object("rdml")) {
        AnalysisRdmlSettings& s = a.rdml;
        r->text("experiment", s.experiment);
        r->text("chemistry", s.chemistry);
        r->text("version", s.version);
        r->text("amplicon_column", s.amplicon);
        r->text("indiv_eff_column", s.indiv_eff);
        r->text("mean_eff_column", s.mean_eff);
        r->text("n0_column", s.n0);
        r->text("n0_corrected_column", s.n0_corrected);
        r->texts("annotations", s.annotations);
    }
    return a;
}

void write_analysis_file(const std::string& path, const SavedAnalysis& analysis) {
    try {
        // A failed write is rethrown under this file's own error type with its message kept, so
        // callers need to catch only AnalysisFileError for it.
        write_text_file(path, analysis_json(analysis));
    } catch (const CsvError& e) {
        throw AnalysisFileError(e.what());
    }
}

SavedAnalysis read_analysis_file(const std::string& path) {
    std::error_code error;
    // The overload with an error code reports failure as false instead of throwing, and a
    // directory is refused here too.
    if (!std::filesystem::is_regular_file(path, error))
        throw AnalysisFileError(path + " cannot be opened: no such file");
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file && !file.eof()) throw AnalysisFileError(path + " cannot be read");
    return parse_analysis(text.str(), path);
}

// Gives one result per input, in the order of the analysis. An input counts as missing when no
// hash can be had for it now, and as changed when the hash differs as text from the saved one.
std::vector<InputCheck> check_inputs(const SavedAnalysis& analysis) {
    std::vector<InputCheck> checks;
    for (const AnalysisInput& input : analysis.inputs) {
        const std::optional<std::string> now = file_sha256_hex(input.path);
        InputState state = InputState::same;
        if (!now) {
            state = InputState::missing;
        } else if (*now != input.sha256) {
            state = InputState::changed;
        }
        checks.push_back({input.path, state});
    }
    return checks;
}

std::string input_warning(const InputCheck& check) {
    switch (check.state) {
        case InputState::same:
            // An empty text means there is nothing to warn about.
            return {};
        case InputState::changed:
            return check.path +
                   " has changed since the analysis was saved: the results may differ.";
        case InputState::missing:
            return check.path + " is missing: its data cannot be read.";
    }
    return {};
}

// Stores an absolute path so that a later check does not depend on the working directory. The path
// is tidied as text only: "/data/x/../a.csv" becomes "/data/a.csv", without following symbolic
// links. If it cannot be made absolute it is kept as given, and a file that yields no hash is
// recorded with an empty one.
AnalysisInput input_of(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::string name = error ? path : absolute.lexically_normal().string();
    return {name, file_sha256_hex(name).value_or(std::string())};
}

}  // namespace velmora
