/*
 * Builds the report of a correction run as HTML text: a full page with inline SVG pictures, a
 * simpler form for a print layout, and a separate document that lists the input files. The figures
 * are first condensed: the pictures' data structures are computed from the source, run_facts
 * reduces them to counts, and verdict and methods_text turn those counts into sentences.
 * report_document then writes the sections in reading order through one Html writer, whose stream
 * the sections share, so the order of calls is the order of the page. The print flag of that
 * writer decides which form a table takes and which sections are left out or replaced by a note.
 */
#include "plots/report_html.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/correction_model.h"
#include "engine/number_text.h"
#include "engine/text_util.h"
#include "engine/xml_text.h"
#include "plots/picture_charts.h"

namespace velmora::plots {
namespace {

// A text of the tables as character data of the page, which is declared UTF-8.
std::string escape(std::string_view raw) {
    // The text is replaced character by character into a second string, so the ampersand of an
    // inserted entity is not escaped again. The double quote is covered because Html::cell also
    // puts the result inside a title attribute, where a bare quote would end the value.
    const std::string text = xml_text(raw);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A number with 4 significant digits, for reading; the full number goes to the title.
std::string short_number(double v) {
    // The longest results, such as -1.235e-308, fit easily into 32 characters. The format switches
    // to an exponent from five integer digits on: 1234.56 becomes 1235, while 12345.6 becomes
    // 1.235e+04.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// A table cell: its text, the full text behind it (a title, shown on hovering) and a
// class.
struct Cell {
    std::string text;
    std::string title;
    // Html::cell writes this into the class attribute without escaping, so it has to be a fixed
    // name or several names separated by spaces, not text taken from the data.
    std::string cls;
    // The one-argument constructors are implicit on purpose: a row can be given as a braced list
    // that mixes strings, literals and full cells.
    Cell(std::string t) : text(std::move(t)) {}  // NOLINT: cells are written as texts
    Cell(const char* t) : text(t) {}             // NOLINT
    Cell(std::string t, std::string full, std::string c = {})
        : text(std::move(t)), title(std::move(full)), cls(std::move(c)) {}
};

// A number cell: 4 digits shown, every digit in the title.
Cell number_cell(double v) {
    // The class stays empty here; a caller that wants the number aligned to the right sets it to
    // "num" afterwards.
    return {short_number(v), float_to_text(v)};
}

// Writes headings, paragraphs and tables; for print, tables carry their borders as
// attributes (the text layout of a PDF reads no border from a style) and scroll in no box.
class Html {
  public:
    // Sections also write to this stream directly for markup the methods do not cover, so each of
    // them has to close the elements it opens.
    std::ostringstream out;
    // Set this before the first table and leave it alone afterwards: table_start opens a scrolling
    // box only when it is false, and table_end closes that box by the same test, so a change in
    // between would unbalance the markup.
    bool print = false;

    void table_start(const char* id) {
        // The opening tag is left unfinished here so that the id can still be added to it; the
        // closing bracket follows below in both forms.
        out << (print ? "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\""
                      : "<div class=\"scroll\"><table");
        // An empty id writes no attribute. The later blocks of a split ratio table use this,
        // because an id may occur only once in a document.
        if (*id != 0) out << " id=\"" << id << '"';
        out << '>';
    }
    // This closes a table body as well, so whoever calls table_start must open one before adding
    // rows. open_table does so itself; the grid and ratio tables write theirs by hand.
    void table_end() { out << (print ? "</tbody></table>\n" : "</tbody></table></div>\n"); }

    void heading(const char* id, const std::string& title) {
        out << "<h2 id=\"" << id << "\">" << escape(title) << "</h2>\n";
    }
    // A table in a box that scrolls sideways when the table is wider than the page.
    void open_table(const char* id, const std::vector<std::string>& headers) {
        table_start(id);
        out << "<thead><tr>";
        for (const auto& h : headers) out << "<th>" << escape(h) << "</th>";
        out << "</tr></thead><tbody>\n";
    }
    // The tag is written as given and closes the element too, so one method serves both header and
    // data cells.
    void cell(const char* tag, const Cell& c) {
        out << '<' << tag;
        if (!c.cls.empty()) out << " class=\"" << c.cls << '"';
        // A title that only repeats the visible text is dropped, so hovering shows something only
        // where digits were cut off.
        if (!c.title.empty() && c.title != c.text) out << " title=\"" << escape(c.title) << '"';
        out << '>' << escape(c.text) << "</" << tag << '>';
    }
    void row(const std::vector<Cell>& cells) {
        out << "<tr>";
        for (const auto& c : cells) cell("td", c);
        out << "</tr>\n";
    }
    // The counterpart of open_table; a table begun with table_start is ended with table_end
    // directly.
    void close_table() { table_end(); }
    void paragraph(const std::string& text, const char* id = nullptr) {
        out << "<p";
        if (id != nullptr) out << " id=\"" << id << '"';
        out << '>' << escape(text) << "</p>\n";
    }
};

// The class names here must agree with those the code writes: origin_class gives the ratio cell
// classes, verdict the paragraph classes, and the cells themselves use "num" and "sum". The name
// "failed" serves both a cell and a paragraph, hence its two selectors. The cell colours are also
// described in words above the ratio table, so both have to change together.
const char* kStyle =
    "body{font-family:sans-serif;margin:2em auto;max-width:60em;padding:0 1em;color:#222;"
    "line-height:1.4}"
    "table{border-collapse:collapse;margin:0.5em 0}"
    "div.scroll{max-width:100%;overflow-x:auto;margin-bottom:1.5em}"
    "th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;font-size:90%}"
    "th{background:#eee}td.num{text-align:right;font-variant-numeric:tabular-nums}"
    "td.sum{font-family:monospace;word-break:break-all}"
    "td.observed{background:#dbe8f7}td.round1{background:#fde4bf}"
    "td.round2{background:#e8d6f0}td.failed{background:#f6c4c6}"
    "td.empty{background:#eee}td.diagonal{background:#ccc}"
    "p.verdict{font-size:120%;font-weight:bold;padding:0.4em 0.6em;border-left:6px solid}"
    "p.corrected{border-color:#2a7;background:#eaf6ef}"
    "p.warned{border-color:#e90;background:#fdf3e1}p.failed{border-color:#d22;background:#fbe6e6}"
    "p.methods{background:#f6f6f6;padding:0.6em 0.8em}"
    "div.picture{margin:1em 0 2em;max-width:100%;overflow-x:auto}"
    "div.picture svg{max-width:100%;height:auto}";

// The style of the PDF's text layout, which knows fewer properties than a browser.
const char* kPrintStyle =
    "body{font-family:sans-serif;color:#222}h1{font-size:16pt}h2{font-size:13pt}"
    "th,td{font-size:8pt}th{background-color:#eeeeee}td.num{text-align:right}"
    "td.sum{font-family:monospace}"
    "td.observed{background-color:#dbe8f7}td.round1{background-color:#fde4bf}"
    "td.round2{background-color:#e8d6f0}td.failed{background-color:#f6c4c6}"
    "td.empty{background-color:#eeeeee}td.diagonal{background-color:#cccccc}"
    "p.verdict{font-size:12pt;font-weight:bold}p.corrected{background-color:#eaf6ef}"
    "p.warned{background-color:#fdf3e1}p.failed{background-color:#fbe6e6}"
    "p.methods{background-color:#f6f6f6}";

// Columns of a block of the printed ratio table, and the most sessions whose ratio
// table is printed (above, the picture shows it).
constexpr int kPrintRatioColumns = 10;
// Applied together with the limit of the context, whichever is smaller. At the full 40 sessions
// the table prints as 4 blocks of 10 columns, each with 40 rows.
constexpr int kPrintRatioLimit = 40;
// The most conditions whose values before and after the page shows.
constexpr size_t kReportConditions = 24;

// The switch has no default, so that a compiler can warn when an origin is added without a class.
// The return behind it only serves a value outside the enumeration.
const char* origin_class(RatioOrigin o) {
    switch (o) {
        case RatioOrigin::diagonal:
            return "diagonal";
        case RatioOrigin::observed:
            return "observed";
        case RatioOrigin::round1:
            return "round1";
        case RatioOrigin::round2:
            return "round2";
        case RatioOrigin::failed:
            return "failed";
        case RatioOrigin::empty:
            return "empty";
    }
    return "";
}

// The SVG document without its XML declaration and document type, for inlining.
std::string inline_svg(const QByteArray& svg) {
    std::string text = svg.toStdString();
    const size_t start = text.find("<svg");
    // Without an svg element the result is empty; the test is needed because substr throws when it
    // is given npos as its start.
    return start == std::string::npos ? std::string() : text.substr(start);
}

// "1 session", "2 sessions".
std::string count_of(long long n, const std::string& one, const std::string& many) {
    // Only exactly 1 takes the singular, so zero reads "0 sessions". The two forms may carry a
    // verb as well, as in "session is" and "sessions are".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        // The separator is chosen before each item but the first: the last item gets "and", the
        // ones in between a comma. No items give an empty text, which callers avoid or test for.
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

// The text with its first letter in upper case (ASCII).
std::string upper_first(std::string text) {
    // The test by range leaves digits, capitals and the bytes of multi-byte UTF-8 characters
    // untouched, so a text that starts with an accented letter is not damaged.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// What the report reads from a run beyond the model's tables: the counts of the summary
// and the methods paragraph.
struct RunFacts {
    // Equals the number of bars in the factors picture, so sessions that are empty or failed are
    // included.
    int sessions = 0;
    int empty_sessions = 0;
    long long cases = 0;         // data rows
    long long used = 0;          // included with a value above 0
    long long not_selected = 0;  // left out by the selection criteria
    int conditions = 0;          // with at least one used case
    int shared = 0;              // measured in two sessions or more
    int observed_pairs = 0;      // pairs of sessions with an observed ratio
    int round1_pairs = 0;        // pairs substituted in round 1
    int round2_pairs = 0;
    int failed_pairs = 0;
    int unbounded = 0;  // factors whose interval has no bounds
    // True once the ratios picture holds at least one session; methods_text ends early when it is
    // false.
    bool reached_ratios = false;
    // Both ends of the range stay 0 when no session has a factor, so they may be printed only
    // after checking that there is one.
    double low = 0;  // the factors' range, when corrected
    double high = 0;
};

RunFacts run_facts(const PictureSource& source, const FactorsPicture& factors,
                   const RatiosPicture& ratios, const DesignPicture& design) {
    const CorrectionModel& model = *source.model;
    RunFacts f;
    f.sessions = static_cast<int>(factors.bars.size());
    const DataTable& t = model.data_table;
    // Row 0 of the data table is its header and is not a case. The test keeps a table without any
    // rows at 0 instead of -1.
    f.cases = t.row_count() > 0 ? t.row_count() - 1 : 0;
    // Column 1 holds the selection mark, and a text other than exactly "1" counts as not selected.
    // The test on the column count keeps a narrower table from being read beyond its last column.
    for (int r = 1; r < t.row_count() && t.col_count() > 1; ++r)
        f.not_selected += t.cell(1, r) != "1";
    bool first = true;
    for (const FactorBar& bar : factors.bars) {
        f.used += bar.cases;
        // The counters come before the check of the mark below, so that sessions without a factor
        // still add to the totals.
        f.empty_sessions += bar.mark == SessionMark::empty;
        f.unbounded += bar.has_interval && !bar.bounded;
        // From here on only real factors count. The first one seeds both ends, since starting from
        // 0 would pin the minimum there: factors 1.2, 0.8 and 1.5 move low from 1.2 to 0.8 and
        // high from 1.2 to 1.5.
        if (bar.mark != SessionMark::factor) continue;
        f.low = first ? bar.factor : std::min(f.low, bar.factor);
        f.high = first ? bar.factor : std::max(f.high, bar.factor);
        first = false;
    }
    // One flag per condition, because several groups may belong to the same condition and it
    // should count once. The condition of a group is used as an index into the names and must lie
    // within them.
    std::vector<bool> used_condition(source.sums->condition_names.size(), false);
    for (const auto& g : source.sums->groups) {
        if (g.count > 0) used_condition[g.condition] = true;
    }
    f.conditions = static_cast<int>(std::count(used_condition.begin(), used_condition.end(), true));
    f.shared = design.shared_conditions;
    const int n = ratios.size();
    f.reached_ratios = n > 0;
    for (int x = 0; x < n; ++x) {
        // Starting at x + 1 visits each unordered pair once and skips the diagonal; 4 sessions
        // give 6 pairs. The counts therefore speak of pairs, while the printed table shows both
        // directions.
        for (int y = x + 1; y < n; ++y) {
            switch (ratios.origin(x, y)) {
                case RatioOrigin::observed:
                    ++f.observed_pairs;
                    break;
                case RatioOrigin::round1:
                    ++f.round1_pairs;
                    break;
                case RatioOrigin::round2:
                    ++f.round2_pairs;
                    break;
                case RatioOrigin::failed:
                    ++f.failed_pairs;
                    break;
                // Pairs with an empty session belong to none of the four counts, so these need not
                // add up to the number of all pairs.
                default:
                    break;
            }
        }
    }
    return f;
}

// The sessions of the design with one of the marks, by name.
std::vector<std::string> sessions_marked(const DesignPicture& design, TieMark mark) {
    std::vector<std::string> out;
    for (int s = 0; s < design.size(); ++s) {
        // Marks and sessions are parallel lists with one index per session, and the names keep the
        // order of the design.
        if (design.marks[s] == mark) out.push_back(design.sessions[s]);
    }
    return out;
}

// The verdict in plain words, and its class for the page.
std::pair<std::string, const char*> verdict(const PictureSource& source, const RunFacts& f,
                                            const DesignPicture& design,
                                            const ReportContext& context) {
    // The reason is picked from the most specific to the least: pairs without a ratio, then the
    // last warning, then a general sentence. With failed pairs the warnings are not quoted here,
    // though the list under the summary still shows them.
    if (!source.corrected) {
        std::string why;
        if (f.failed_pairs > 0) {
            why = "the sessions fall into " + count_of(design.groups, "group", "groups") +
                  " that share no condition, so " +
                  count_of(f.failed_pairs, "pair of sessions has", "pairs of sessions have") +
                  " no ratio, even through other sessions";
        } else if (!context.warnings.empty()) {
            // The last warning is taken as the one that ended the calculation. Its first part is
            // the title, and its second part, when there is one, follows in brackets.
            why = "the calculation stopped: " + context.warnings.back().first;
            if (!context.warnings.back().second.empty())
                why += " (" + context.warnings.back().second + ")";
        } else {
            why = "the calculation stopped before the factors";
        }
        return {"Failed: " + why + ". No factors were applied.", "failed"};
    }
    // Each finding adds one note, and a single note is enough to turn the verdict from corrected
    // to warned. Two warnings and one weak session give "Corrected with warnings: 2 warnings and 1
    // session is weakly tied."
    std::vector<std::string> notes;
    if (!context.warnings.empty())
        notes.push_back(
            count_of(static_cast<long long>(context.warnings.size()), "warning", "warnings"));
    const int weak = design.count(TieMark::weak);
    if (weak > 0) notes.push_back(count_of(weak, "session is", "sessions are") + " weakly tied");
    if (f.empty_sessions > 0)
        notes.push_back(count_of(f.empty_sessions, "session", "sessions") +
                        " without usable cases");
    if (f.unbounded > 0)
        notes.push_back(count_of(f.unbounded, "factor has", "factors have") +
                        " no interval bounds");
    // The second value is a class name that the styles know. It points to a literal, so it stays
    // valid after the return.
    if (notes.empty()) return {"Corrected.", "corrected"};
    return {"Corrected with warnings: " + listed(notes) + ".", "warned"};
}

// The methods paragraph: what was done, as it can go into a paper.
std::string methods_text(const PictureSource& source, const ReportContext& context,
                         const RunFacts& f, const FactorsPicture& factors,
                         const std::string& criteria) {
    const CorrectionModel& model = *source.model;
    const DataTable& t = model.data_table;
    // A column number of 0 or below means that none is set; the header is not asked for then.
    const std::string value = model.valuecolumn > 0 ? std::string(t.header(model.valuecolumn)) : "";
    const std::string session =
        model.sessioncolumn > 0 ? std::string(t.header(model.sessioncolumn)) : "";
    // The paragraph grows sentence by sentence, each ending in a space so that the next can follow
    // directly. The early returns below end with a sentence that has no such space, and the loop
    // before the last return removes one left at the end.
    std::string m =
        "Between-session variation was corrected with Velmora " + context.program_version + ". ";
    // The text of the curve analysis arrives as a phrase without its full stop; it gets a capital
    // and a stop here to stand as a sentence.
    if (!context.curve_analysis.empty()) m += upper_first(context.curve_analysis) + ". ";
    m += "The data (" +
         count_of(static_cast<long long>(context.input_files.size()), "input file", "input files") +
         ", " + count_of(f.cases, "case", "cases") + ") fell into " +
         count_of(f.sessions, "session", "sessions") + " by the column " + quoted(session) +
         "; the values of the column " + quoted(value) +
         " were taken as quantities on a linear scale, so that each session's factor "
         "multiplies them. ";
    std::vector<std::string> chosen;
    for (const auto& c : model.chosen_conditions) chosen.push_back(quoted(c));
    m += chosen.empty() ? "All cases formed one condition"
                        : "A condition was defined by " + listed(chosen);
    m += "; " + count_of(f.conditions, "condition was", "conditions were") + " measured, " +
         std::to_string(f.shared) + " of them in two sessions or more. ";
    m += criteria.empty() ? "No selection criteria were set"
                          : "Cases were selected by the criteria " + criteria;
    m += "; " + count_of(f.used, "case", "cases") + " with a value above 0 were used";
    // Cases left out are split into those not selected and the rest. With 100 cases, 90 used and 6
    // not selected, 10 are left out: 6 by the criteria and 4 for a missing value or a value of 0.
    // This relies on a case that is not selected never being among the used ones.
    const long long left = f.cases - f.used;
    if (left == 0) {
        m += " and none left out. ";
    } else {
        m += " and " + std::to_string(left) + " left out (" + std::to_string(f.not_selected) +
             " by the selection criteria, " + std::to_string(left - f.not_selected) +
             " for a missing value, coded " + model.missing_code + ", or a value of 0). ";
    }
    // The text stops at the step the run reached, so the paragraph does not describe ratios that
    // were never formed. The two returns further down do the same for the factors.
    if (!f.reached_ratios) return m + "The calculation stopped before the ratios were formed.";
    m += "The ratio of each pair of sessions was the geometric mean of the ratios of all "
         "pairs of their cases that share a condition (" +
         count_of(f.observed_pairs, "pair of sessions", "pairs of sessions") + " observed). ";
    // Failed pairs are part of this sum, because a pair that no substitution could fill also
    // lacked a shared condition.
    if (f.round1_pairs + f.round2_pairs + f.failed_pairs == 0) {
        m += "Every pair shared a condition, so no ratio was substituted. ";
    } else {
        m += "Missing ratios were substituted through third sessions: " +
             std::to_string(f.round1_pairs) + " in a first round from the ratios observed, " +
             std::to_string(f.round2_pairs) + " in a second round from those of the first. ";
    }
    // Has to come before the sentences on factors: they print the range, which means nothing when
    // no factors exist.
    if (f.failed_pairs > 0) {
        m += std::to_string(f.failed_pairs) +
             " pairs stayed without a ratio, so no factors could be calculated and the data "
             "were left uncorrected.";
        return m;
    }
    // Covers a run that has all its ratios but stopped for another reason.
    if (!source.corrected) return m + "The calculation stopped before the factors.";
    m += "Each session's factor was the geometric mean of its ratios to all sessions";
    if (f.empty_sessions > 0)
        m += " (" + count_of(f.empty_sessions, "session", "sessions") +
             " without usable cases got none)";
    m += ", and the values of " +
         std::string(model.applytoall == ApplyTo::all_valid_cases ? "all valid cases"
                                                                  : "the selected cases") +
         " were divided by the factor of their session (factors from " + short_number(f.low) +
         " to " + short_number(f.high) + "). ";
    // Zero rounds means that no intervals were estimated, and the sentence is then left out.
    if (factors.rounds > 0) {
        m += "The uncertainty of each factor was estimated as the central " +
             short_number(100 * context.interval_level) + " % of a bootstrap of " +
             std::to_string(factors.rounds) + " rounds, each drawing the " +
             std::to_string(f.shared) +
             " shared conditions with replacement, of the change that leaving out each "
             "condition makes to the ratio method, widened to the Student t interval of "
             "that jackknife (seed " +
             std::to_string(context.seed) + ").";
    }
    while (!m.empty() && m.back() == ' ') m.pop_back();
    return m;
}

}  // namespace

// Returns 64 lower-case hexadecimal digits, or an empty string when the file cannot be opened or
// read to its end. A file of zero bytes still has a digest, so the empty result marks a failure
// without doubt. It stands between two unnamed namespaces to be callable from other sources.
std::string file_sha256(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash reads from the open file in pieces, so a large input need not fit into memory. A
    // read error on the way returns empty too, rather than the digest of a part.
    if (!hash.addData(&file)) return {};
    return hash.result().toHex().toStdString();
}

namespace {

// The inputs with their sizes and checksums.
std::string inputs_section(const ReportContext& context, bool print) {
    // Uses a writer of its own and returns text, so that the page can insert the section and
    // report_inputs_html can wrap the same table into a document.
    Html h;
    h.print = print;
    h.heading("inputs-heading", print ? "Appendix: inputs" : "Inputs");
    h.open_table("inputs", {"file", "bytes", "SHA-256"});
    for (const auto& path : context.input_files) {
        const QFileInfo info(QString::fromStdString(path));
        const std::string sum = file_sha256(path);
        // Size and checksum are found independently: a missing file shows an empty size and "not
        // readable", while a file that exists but cannot be opened still shows its size.
        h.row({path, Cell(info.exists() ? std::to_string(info.size()) : "", "", "num"),
               Cell(sum.empty() ? "not readable" : sum, "", "sum")});
    }
    h.close_table();
    return h.out.str();
}

// Every condition's values before and after, as small multiples, the conditions measured
// in the most sessions first; beyond kReportConditions only their number.
void before_after_section(Html& h, const PictureSource& source) {
    // The order of the choices is taken over as it comes; nothing is sorted here, so the cut below
    // keeps the first ones of that list.
    const std::vector<std::pair<std::string, int>> choices = before_after_picture(source).choices;
    std::vector<std::string> shown;
    for (size_t i = 0; i < choices.size() && i < kReportConditions; ++i)
        shown.push_back(choices[i].first);
    std::string text =
        "The values of " +
        (choices.size() == 1 ? std::string("the one condition") : "every condition") +
        " per session on a log scale: grey before the correction, blue after, "
        "the lines join the geometric means.";
    // With 30 conditions the note speaks of 24 of 30. Comparing the two lists, rather than the
    // limit, keeps the sentence true to what is drawn.
    if (choices.size() > shown.size()) {
        text = "The values of the " + std::to_string(shown.size()) +
               " conditions measured in "
               "the most sessions (of " +
               std::to_string(choices.size()) +
               ") per session on a log scale: grey before the correction, blue after, the "
               "lines join the geometric means. The window's page Pictures shows any "
               "condition.";
    }
    h.paragraph(text, "before-after-note");
    // Without any condition the note stands alone and no picture is requested.
    if (!shown.empty()) h.out << inline_svg(before_after_multiples_svg(source, shown));
}

// The picture "Curves" of every analysed run and target, up to kReportCurves.
void curves_section(Html& h, const PictureSource& source) {
    // A run that did not start from amplification curves has none here, and the section is then
    // omitted together with its heading.
    if (source.curves == nullptr || source.curves->empty()) return;
    const std::vector<AnalysedCurves>& curves = *source.curves;
    h.heading("curves-heading", "Curves");
    std::string text =
        "The amplification curves of " +
        count_of(static_cast<long long>(curves.size()), "target", "targets") +
        (curves.size() == 1 ? "" : " in their runs") +
        ": raw on the left, baseline-corrected on the right with the window of linearity "
        "(green band) and the threshold (red), both on log axes; dashed curves were left out "
        "of the mean efficiency.";
    if (curves.size() > kReportCurves) {
        text += " The first " + std::to_string(kReportCurves) +
                " are shown; the window's page Pictures and the command line's --plots draw "
                "every one.";
    }
    if (h.print) text += " The pictures follow the text with the others.";
    h.paragraph(text, "curves-note");
    // The print form writes the text above but no pictures, which is why the flag is tested in the
    // loop condition. The page stops after kReportCurves, matching the sentence added before.
    for (size_t i = 0; !h.print && i < curves.size() && i < kReportCurves; ++i) {
        const CurvesPicture picture = curves_picture(curves[i]);
        h.out << "<div class=\"picture curves\"><h3>"
              << escape(curves_caption(picture).toStdString()) << "</h3>\n"
              << inline_svg(curves_svg(picture)) << "\n</div>\n";
    }
}

// The page, or for print its text without the pictures and the inputs.
std::string report_document(const PictureSource& source, const ReportContext& context,
                            const std::string& condition, bool print) {
    const CorrectionModel& model = *source.model;
    const DataTable& t = model.data_table;
    // The three structures are computed once and shared by the summary, the methods, the design
    // and the tables below, so all of them show the same numbers.
    const FactorsPicture factors = factors_picture(source);
    const RatiosPicture ratios = ratios_picture(source);
    const DesignPicture design = design_picture(source);
    const RunFacts facts = run_facts(source, factors, ratios, design);
    std::string criteria;
    for (const Criterion& criterion : model.selection_criteria) {
        // Only criteria set by the user are listed; those of another origin are left out of both
        // the methods and the definition table. The texts are joined with semicolons.
        if (criterion.origin != CriterionOrigin::user) continue;
        criteria += (criteria.empty() ? "" : "; ") + trim(criterion_text(criterion));
    }

    Html h;
    h.print = print;
    h.out << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>"
          << "<meta charset=\"utf-8\"/><meta name=\"viewport\" content=\"width=device-width\"/>"
          << "<title>Velmora correction report</title><style>" << (print ? kPrintStyle : kStyle)
          << "</style></head>\n<body>\n<h1>Velmora correction report</h1>\n";
    h.out << "<p id=\"program\">Velmora " << escape(context.program_version) << ", written "
          << escape(context.date) << "</p>\n";

    // The summary, before any table.
    const auto [verdict_text, verdict_class] = verdict(source, facts, design, context);
    h.heading("summary-heading", "Summary");
    h.out << "<p id=\"verdict\" class=\"verdict " << verdict_class << "\">" << escape(verdict_text)
          << "</p>\n";
    h.open_table("summary", {"item", "value"});
    h.row({"sessions",
           std::to_string(facts.sessions) +
               (facts.empty_sessions > 0 ? " (" + std::to_string(facts.empty_sessions) + " empty)"
                                         : "")});
    h.row({"cases used", std::to_string(facts.used) + " of " + std::to_string(facts.cases)});
    h.row({"cases left out",
           std::to_string(facts.cases - facts.used) +
               (facts.not_selected > 0
                    ? " (" + std::to_string(facts.not_selected) + " by the selection criteria)"
                    : "")});
    h.row({"conditions", std::to_string(facts.conditions) + ", " + std::to_string(facts.shared) +
                             " shared by two sessions or more"});
    h.row({"connected groups", std::to_string(design.groups)});
    // The range exists only when at least one session is not empty; otherwise low and high would
    // still be 0 and read like real factors.
    if (source.corrected && facts.sessions > facts.empty_sessions) {
        h.row({"factors", Cell(short_number(facts.low) + " to " + short_number(facts.high),
                               float_to_text(facts.low) + " to " + float_to_text(facts.high))});
    }
    h.row({"warnings", context.warnings.empty() ? std::string("none")
                                                : std::to_string(context.warnings.size())});
    h.close_table();
    // The table above gives only the number of warnings; this list adds the title and text of
    // each, in the order they were raised.
    if (!context.warnings.empty()) {
        h.out << "<ul id=\"warnings\">\n";
        for (const auto& [title, text] : context.warnings)
            h.out << "<li><b>" << escape(title) << "</b> " << escape(text) << "</li>\n";
        h.out << "</ul>\n";
    }

    h.heading("methods-heading", "Methods");
    h.out << "<p id=\"methods\" class=\"methods\">"
          << escape(methods_text(source, context, facts, factors, criteria)) << "</p>\n";

    // How the sessions are tied together decides whether their ratios can be trusted.
    h.heading("design-heading", "Design at a glance");
    {
        // The limit itself counts as weak: a link that shares exactly kWeakTie conditions is
        // included, which matches the words "or fewer" in the paragraph.
        const auto weak_links =
            std::count_if(design.links.begin(), design.links.end(),
                          [](const DesignLink& link) { return link.shared <= kWeakTie; });
        h.paragraph(count_of(design.count(TieMark::tied), "session shares", "sessions share") +
                        " more than " + std::to_string(kWeakTie) + " conditions with the others; " +
                        count_of(static_cast<long long>(design.links.size()), "pair", "pairs") +
                        " of sessions share conditions, " + std::to_string(weak_links) +
                        " of them " + std::to_string(kWeakTie) +
                        " or fewer (drawn in orange). Links of few conditions carry the ratios "
                        "of every session that reaches the others only through them.",
                    "design-summary");
        h.out << "<ul id=\"design-marks\">\n";
        // Only the marks that need attention are listed by name, since the paragraph above already
        // gives the number of well tied sessions. A mark without sessions adds no entry.
        for (TieMark mark : {TieMark::weak, TieMark::separate, TieMark::isolated, TieMark::empty}) {
            const auto names = sessions_marked(design, mark);
            if (names.empty()) continue;
            h.out << "<li class=\"" << (mark == TieMark::weak ? "weak" : "unconnected") << "\"><b>"
                  << escape(tie_text(mark).toStdString()) << ":</b> " << escape(listed(names))
                  << "</li>\n";
        }
        h.out << "</ul>\n";
        if (print) {
            h.paragraph("The picture \"Design\" follows the text with the other pictures.");
        } else {
            h.out << "<div class=\"picture\" id=\"picture-design\">"
                  << inline_svg(picture_svg(PictureKind::design, source)) << "\n</div>\n";
        }
    }

    // The printed text only refers to the table, which report_inputs_html delivers as a document
    // of its own. Both use the same heading id, which is fine only as long as they stay apart.
    if (print) {
        h.heading("inputs-heading", "Inputs");
        h.paragraph(count_of(static_cast<long long>(context.input_files.size()), "input file",
                             "input files") +
                    "; their sizes and SHA-256 checksums are in the appendix.");
    } else {
        h.out << inputs_section(context, false);
    }

    h.heading("definition-heading", "Definition");
    std::string conditions;
    for (const auto& c : model.chosen_conditions)
        conditions += (conditions.empty() ? "" : ", ") + c;
    h.open_table("definition", {"item", "value"});
    h.row({"session", model.sessioncolumn > 0 ? std::string(t.header(model.sessioncolumn)) : ""});
    h.row({"conditions", conditions.empty() ? kAllOneCondition : conditions});
    h.row({"value", model.valuecolumn > 0 ? std::string(t.header(model.valuecolumn)) : ""});
    h.row({"selection criteria", criteria.empty() ? "none" : criteria});
    h.row({"applied to", apply_to_text(model.applytoall)});
    h.row({"missing values", model.missing_code});
    // The separator is a single character and needs this constructor to become a text of length
    // one.
    h.row({"decimal separator", std::string(1, context.decimal_separator)});
    h.close_table();

    h.heading("factors-heading", "Factors of this correction");
    // The same test on the rounds guards this paragraph, the three extra headers and the three
    // extra cells of each row. They must stay in step, or the cells would no longer stand under
    // their headers.
    if (factors.rounds > 0) {
        h.paragraph("Intervals: " + short_number(100 * context.interval_level) + " % of " +
                    std::to_string(factors.rounds) + " bootstrap rounds over the " +
                    std::to_string(source.intervals ? source.intervals->shared_conditions : 0) +
                    " shared conditions (seed " + std::to_string(context.seed) +
                    "), the Student t interval of the jackknife; a session left unconnected "
                    "in more rounds than one tail holds has no bounds.");
    }
    // Independent of the number of rounds, so a note still appears when no interval was estimated.
    if (source.intervals && !source.intervals->note.empty())
        h.paragraph("Intervals: " + source.intervals->note + ".");
    std::vector<std::string> factor_headers = {"session", "cases used", "sessions shared with",
                                               "factor"};
    if (factors.rounds > 0) {
        for (const char* header : {"interval low", "interval high", "unconnected rounds"})
            factor_headers.emplace_back(header);
    }
    h.open_table("factors", factor_headers);
    for (const auto& bar : factors.bars) {
        const bool has = bar.mark == SessionMark::factor;
        std::vector<Cell> cells = {bar.session, Cell(std::to_string(bar.cases), "", "num"),
                                   Cell(std::to_string(bar.shared_with), "", "num")};
        // A session without a factor shows a word in its place: "empty" for an empty session and
        // "failed" for the remaining marks.
        if (has) {
            Cell f = number_cell(bar.factor);
            f.cls = "num";
            cells.push_back(f);
        } else {
            cells.emplace_back(bar.mark == SessionMark::empty ? "empty" : "failed");
        }
        if (factors.rounds > 0) {
            const bool bounds = bar.has_interval && bar.bounded;
            // Low comes before high, as in the headers. Each cell has three states: a number when
            // the interval has bounds, "no bounds" when it exists without them, and nothing when
            // the session has no interval.
            for (double v : {bar.low, bar.high}) {
                Cell c = bounds ? number_cell(v) : Cell(bar.has_interval ? "no bounds" : "");
                c.cls = "num";
                cells.push_back(c);
            }
            cells.push_back(
                Cell(bar.has_interval ? std::to_string(bar.unconnected) : "", "", "num"));
        }
        h.row(cells);
    }
    h.close_table();
    if (source.corrected) {
        // Reads the product kept in the model rather than multiplying the factors shown above; the
        // title carries its full digits.
        h.out << "<p>product of the factors: <span title=\"" << escape(float_to_text(model.product))
              << "\">" << escape(short_number(model.product)) << "</span></p>\n";
    }

    // A table of texts whose first row is its header; columns empty in every row are left
    // out, numbers show 4 digits.
    auto grid = [&](const char* id, const DataTable& table) {
        std::vector<int> columns;
        for (int c = 0; c < table.col_count(); ++c) {
            for (int r = 0; r < table.row_count(); ++r) {
                // The scan starts at the header row, so a column with a header but no values is
                // kept. The break ensures that a column is listed once.
                if (!trim(table.cell(c, r)).empty()) {
                    columns.push_back(c);
                    break;
                }
            }
        }
        h.table_start(id);
        h.out << "<tbody>\n";
        for (int r = 0; r < table.row_count(); ++r) {
            // Blankness is judged on the kept columns only. If none are kept, the condition holds
            // for every row and the table has an empty body.
            const bool blank = std::all_of(columns.begin(), columns.end(),
                                           [&](int c) { return trim(table.cell(c, r)).empty(); });
            if (blank) continue;
            h.out << "<tr>";
            for (int c : columns) {
                const std::string text(table.cell(c, r));
                double v = 0;
                // The header row is excluded, so a heading that looks like a number, such as a
                // year, keeps its text.
                const bool number = r > 0 && try_text_to_float(text, v);
                // Whole numbers stay as they are; others show 4 digits.
                const bool whole = text.find_first_of("eE.,") == std::string::npos;
                // Whole numbers keep their digits because four of them would hide part of a count:
                // "123456" would turn into 1.235e+05. A text such as "0.123456" shows 0.1235 with
                // the original in its title, and a text that is no number goes in unchanged and
                // without a class.
                h.cell(r == 0 ? "th" : "td", !number ? Cell(text)
                                             : whole ? Cell(text, "", "num")
                                                     : Cell(short_number(v), text, "num"));
            }
            h.out << "</tr>\n";
        }
        h.table_end();
    };
    h.heading("factor-table-heading", "Factor table (every correction of this table)");
    grid("factor-table", model.factor_table);
    h.heading("history-heading", "History");
    grid("history", model.history_table);

    h.heading("ratios-heading", "Ratios (row session / column session)");
    h.paragraph(
        "Each cell holds the ratio of the row's session to the column's session: the row of "
        "session x and the column of session y hold ratios[x][y] of the JSON report. "
        "Colours: blue observed, orange substituted in round 1, purple substituted in round 2, "
        "red failed (-1), grey empty session.");
    const int n = ratios.size();
    // Paper can only tighten the limit of the context, not widen it: a limit of 100 prints at most
    // 40 sessions, while a limit of 20 holds for both forms.
    const int limit =
        print ? std::min(kPrintRatioLimit, context.ratio_table_limit) : context.ratio_table_limit;
    if (n > limit) {
        h.paragraph("The table of " + std::to_string(n) + " x " + std::to_string(n) +
                    " ratios is left out of this " + (print ? "document" : "page") +
                    " (more than " + std::to_string(limit) +
                    " sessions); the picture \"Ratios\" shows the origin of every ratio.");
    }
    // On paper the columns come in blocks that fit the page's width.
    const int block = print ? kPrintRatioColumns : std::max(n, 1);
    // The page uses a block as wide as the table and so runs once; in print, 25 sessions give the
    // column ranges 0 to 9, 10 to 19 and 20 to 24. The test on the limit keeps the table out when
    // the note above has replaced it.
    for (int first = 0; n <= limit && first < n; first += block) {
        const int last = std::min(n, first + block);
        // The caption names the first and last column session of the block and is needed only when
        // the table is really split.
        if (print && n > block) {
            h.paragraph("Column sessions " + ratios.sessions[first] + " to " +
                        ratios.sessions[last - 1]);
        }
        // Only the first block carries the id, so a link to the table leads to its beginning.
        h.table_start(first == 0 ? "ratios" : "");
        h.out << "<thead><tr><th></th>";
        for (int y = first; y < last; ++y) h.out << "<th>" << escape(ratios.sessions[y]) << "</th>";
        h.out << "</tr></thead><tbody>\n";
        // Every block repeats all sessions as rows with their names, so each printed part can be
        // read without the others.
        for (int x = 0; x < n; ++x) {
            h.out << "<tr><th>" << escape(ratios.sessions[x]) << "</th>";
            for (int y = first; y < last; ++y) {
                const RatioOrigin o = ratios.origin(x, y);
                const std::string cls = std::string(origin_class(o)) + " num";
                // The class joins the colour of the origin with the alignment of a number. A
                // failed ratio is written as the fixed text -1 instead of its stored value and
                // gets no title.
                h.cell("td", o == RatioOrigin::failed
                                 ? Cell("-1", "", cls)
                                 : Cell(short_number(ratios.value(x, y)),
                                        float_to_text(ratios.value(x, y)), cls));
            }
            h.out << "</tr>\n";
        }
        h.table_end();
    }

    // The print form has no pictures at all; its text refers to them as following it.
    if (!print) {
        h.heading("pictures-heading", "Pictures");
        for (PictureKind kind : available_pictures(source)) {
            if (kind == PictureKind::design) continue;  // shown with the design above
            h.out << "<div class=\"picture\" id=\"picture-" << picture_file_stem(kind).toStdString()
                  << "\"><h3>" << escape(picture_caption(kind).toStdString()) << "</h3>\n";
            // With no condition chosen, the page draws many conditions as small multiples. A
            // chosen condition takes the other branch, where picture_svg receives its name.
            if (kind == PictureKind::before_after && condition.empty()) {
                before_after_section(h, source);
            } else {
                h.out << inline_svg(picture_svg(kind, source, condition));
            }
            h.out << "\n</div>\n";
        }
    }
    // Called for both forms, since the section itself decides whether to draw or only to mention
    // the pictures.
    curves_section(h, source);
    h.out << "</body>\n</html>\n";
    return h.out.str();
}

}  // namespace

std::string report_html(const PictureSource& source, const ReportContext& context,
                        const std::string& condition) {
    return report_document(source, context, condition, false);
}

std::string report_print_html(const PictureSource& source, const ReportContext& context) {
    // The condition is left empty because it only affects a picture, and the print form draws
    // none.
    return report_document(source, context, {}, true);
}

// Forms a document of its own with the print style, since it is laid out apart from the text of
// report_print_html.
std::string report_inputs_html(const ReportContext& context) {
    return "<html><head><style>" + std::string(kPrintStyle) + "</style></head><body>" +
           inputs_section(context, true) + "</body></html>";
}

}  // namespace velmora::plots
