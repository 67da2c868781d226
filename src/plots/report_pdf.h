#pragma once

#include <QByteArray>
#include <string>

#include "plots/report_html.h"

namespace velmora::plots {

// The paper a PDF report is laid out for.
enum class Paper { a4, letter };

// Letter where the system's locale measures in US units, else A4.
Paper default_paper();

// The report as a PDF, made without a browser: the text of the page (summary, methods,
// design, definition, factors, tables) laid out over the pages, then every picture on a
// page of its own as vectors, then an appendix with the inputs' checksums; every page
// numbered "page i of n".
QByteArray report_pdf(const PictureSource& source, const ReportContext& context,
                      const std::string& condition = {}, Paper paper = Paper::a4);

}  // namespace velmora::plots
