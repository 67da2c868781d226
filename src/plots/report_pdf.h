#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

#include "plots/report_html.h"

namespace velmora::plots {

// The paper a PDF report is laid out for.
enum class Paper { a4, letter };

// A page of pictures of the PDF: its caption and the picture as SVG.
struct PicturePage {
    QString caption;
    QByteArray svg;
};

// The picture pages of the PDF, in order: every picture of the source, those with a place
// per session (factors, before and after) in parts of 50 sessions on the whole picture's
// axis above 50 sessions, the others drawn at a size whose labels print at about 6
// points, then the pictures "Curves" (at most kReportCurves) with their panels one above
// the other.
std::vector<PicturePage> report_picture_pages(const PictureSource& source,
                                              const std::string& condition = {});

// Letter where the system's locale measures in US units, else A4.
Paper default_paper();

// The report as a PDF, made without a browser: the text of the page (summary, methods,
// design, definition, factors, tables) laid out over the pages, then every picture on a
// page of its own as vectors, then an appendix with the inputs' checksums; every page
// numbered "page i of n".
QByteArray report_pdf(const PictureSource& source, const ReportContext& context,
                      const std::string& condition = {}, Paper paper = Paper::a4);

}  // namespace velmora::plots
