#include "plots/report_html.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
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

// Writes tables row by row.
class Html {
  public:
    std::ostringstream out;

    void heading(const char* id, const std::string& title) {
        out << "<h2 id=\"" << id << "\">" << escape(title) << "</h2>\n";
    }
    void open_table(const char* id, const std::vector<std::string>& headers) {
        out << "<table id=\"" << id << "\"><thead><tr>";
        for (const auto& h : headers) out << "<th>" << escape(h) << "</th>";
        out << "</tr></thead><tbody>\n";
    }
    void row(const std::vector<std::string>& cells) {
        out << "<tr>";
        for (const auto& c : cells) out << "<td>" << escape(c) << "</td>";
        out << "</tr>\n";
    }
    void close_table() { out << "</tbody></table>\n"; }
    void paragraph(const std::string& text) { out << "<p>" << escape(text) << "</p>\n"; }
};

const char* kStyle =
    "body{font-family:sans-serif;margin:2em;color:#222}"
    "table{border-collapse:collapse;margin:0.5em 0 1.5em}"
    "th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;font-size:90%}"
    "th{background:#eee}"
    "td.observed{background:#dbe8f7}td.round1{background:#fde4bf}"
    "td.round2{background:#e8d6f0}td.failed{background:#f6c4c6}"
    "td.empty{background:#eee}td.diagonal{background:#ccc}"
    "div.picture{margin:1em 0 2em;max-width:100%;overflow-x:auto}"
    "div.picture svg{max-width:100%;height:auto}";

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
    return start == std::string::npos ? std::string() : text.substr(start);
}

std::string number_or_empty(bool valid, double v) {
    return valid ? float_to_text(v) : std::string();
}

}  // namespace

std::string file_sha256(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    return hash.result().toHex().toStdString();
}

std::string report_html(const PictureSource& source, const ReportContext& context,
                        const std::string& condition) {
    const CorrectionModel& model = *source.model;
    const DataTable& t = model.inputgrid;
    Html h;
    h.out << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>"
          << "<meta charset=\"utf-8\"/><title>Velmora correction report</title><style>" << kStyle
          << "</style></head>\n<body>\n<h1>Velmora correction report</h1>\n";
    h.out << "<p id=\"program\">Velmora " << escape(context.program_version) << ", written "
          << escape(context.date) << "</p>\n";
    h.paragraph(source.corrected ? "The correction was done."
                                 : "The calculation failed: no factors were applied.");

    h.heading("inputs-heading", "Inputs");
    h.open_table("inputs", {"file", "bytes", "SHA-256"});
    for (const auto& path : context.input_files) {
        const QFileInfo info(QString::fromStdString(path));
        const std::string sum = file_sha256(path);
        h.row({path, info.exists() ? std::to_string(info.size()) : "",
               sum.empty() ? "not readable" : sum});
    }
    h.close_table();

    h.heading("definition-heading", "Definition");
    std::string conditions;
    for (const auto& c : model.chosen_conditions)
        conditions += (conditions.empty() ? "" : ", ") + c;
    std::string criteria;
    for (const Criterion& criterion : model.selcriteria) {
        if (criterion.origin != CriterionOrigin::user) continue;
        criteria += (criteria.empty() ? "" : "; ") + trim(criterion_text(criterion));
    }
    h.open_table("definition", {"item", "value"});
    h.row({"session", model.sessioncolumn > 0 ? std::string(t.header(model.sessioncolumn)) : ""});
    h.row({"conditions", conditions.empty() ? kAllOneCondition : conditions});
    h.row({"value", model.valuecolumn > 0 ? std::string(t.header(model.valuecolumn)) : ""});
    h.row({"selection criteria", criteria.empty() ? "none" : criteria});
    h.row({"applied to", apply_to_text(model.applytoall)});
    h.row({"missing values", model.misval});
    h.row({"decimal separator", std::string(1, context.decimal_separator)});
    h.close_table();

    h.heading("warnings-heading", "Warnings met");
    if (context.warnings.empty()) {
        h.paragraph("none");
    } else {
        h.out << "<ul id=\"warnings\">\n";
        for (const auto& [title, text] : context.warnings)
            h.out << "<li><b>" << escape(title) << "</b> " << escape(text) << "</li>\n";
        h.out << "</ul>\n";
    }

    const FactorsPicture factors = factors_picture(source);
    h.heading("factors-heading", "Factors of this correction");
    if (factors.rounds > 0) {
        h.paragraph("Intervals: 95 % of " + std::to_string(factors.rounds) +
                    " bootstrap rounds over the " +
                    std::to_string(source.intervals ? source.intervals->shared_conditions : 0) +
                    " shared conditions (seed " + std::to_string(context.seed) +
                    "); a session left unconnected in more rounds than one tail holds has no "
                    "bounds.");
    }
    h.open_table("factors", {"session", "cases used", "sessions shared with", "factor",
                             "interval low", "interval high", "unconnected rounds"});
    for (const auto& bar : factors.bars) {
        const bool has = bar.mark == SessionMark::factor;
        std::string factor = has                              ? float_to_text(bar.factor)
                             : bar.mark == SessionMark::empty ? "empty"
                                                              : "failed";
        const bool bounds = bar.has_interval && bar.bounded;
        h.row({bar.session, std::to_string(bar.cases), std::to_string(bar.shared_with), factor,
               number_or_empty(bounds, bar.low), number_or_empty(bounds, bar.high),
               bar.has_interval ? std::to_string(bar.unconnected) : ""});
    }
    h.close_table();
    if (source.corrected) h.paragraph("product of the factors: " + float_to_text(model.product));

    auto grid = [&](const char* id, const DataTable& table, int first_row) {
        h.out << "<table id=\"" << id << "\"><tbody>\n";
        for (int r = first_row; r < table.row_count(); ++r) {
            h.out << "<tr>";
            for (int c = 0; c < table.col_count(); ++c)
                h.out << (r == 0 ? "<th>" : "<td>") << escape(table.cell(c, r))
                      << (r == 0 ? "</th>" : "</td>");
            h.out << "</tr>\n";
        }
        h.out << "</tbody></table>\n";
    };
    h.heading("factor-table-heading", "Factor table (every correction of this table)");
    grid("factor-table", model.factorgrid, 0);
    h.heading("history-heading", "History");
    grid("history", model.historygrid, 0);

    const RatiosPicture ratios = ratios_picture(source);
    h.heading("ratios-heading", "Ratios (column session / row session)");
    h.paragraph(
        "Colours: blue observed, orange substituted in round 1, purple substituted in round 2, "
        "red failed (-1), grey empty session.");
    const int n = ratios.size();
    if (n > context.ratio_table_limit) {
        h.paragraph("The table of " + std::to_string(n) + " x " + std::to_string(n) +
                    " ratios is left out of this page (more than " +
                    std::to_string(context.ratio_table_limit) +
                    " sessions); the picture \"Ratios\" shows the origin of every ratio.");
    } else {
        h.out << "<table id=\"ratios\"><thead><tr><th></th>";
        for (int x = 0; x < n; ++x) h.out << "<th>" << escape(ratios.sessions[x]) << "</th>";
        h.out << "</tr></thead><tbody>\n";
        for (int y = 0; y < n; ++y) {
            h.out << "<tr><th>" << escape(ratios.sessions[y]) << "</th>";
            for (int x = 0; x < n; ++x) {
                const RatioOrigin o = ratios.origin(x, y);
                h.out << "<td class=\"" << origin_class(o) << "\">"
                      << escape(o == RatioOrigin::failed ? "-1" : float_to_text(ratios.value(x, y)))
                      << "</td>";
            }
            h.out << "</tr>\n";
        }
        h.out << "</tbody></table>\n";
    }

    h.heading("pictures-heading", "Pictures");
    for (PictureKind kind : kAllPictures) {
        if (kind == PictureKind::cq && !cq_picture(model).available) continue;
        if (kind == PictureKind::ratios && n == 0) continue;
        h.out << "<div class=\"picture\" id=\"picture-" << picture_file_stem(kind).toStdString()
              << "\"><h3>" << escape(picture_caption(kind).toStdString()) << "</h3>\n"
              << inline_svg(picture_svg(kind, source, condition)) << "\n</div>\n";
    }
    h.out << "</body>\n</html>\n";
    return h.out.str();
}

}  // namespace velmora::plots
