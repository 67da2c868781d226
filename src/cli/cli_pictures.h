#pragma once

#include <string>

#include "plots/picture_models.h"
#include "plots/report_html.h"

namespace velmora {

// The Qt application the pictures need, without a display: created on first use with
// the offscreen platform (unless QT_QPA_PLATFORM names another), kept for the process.
void ensure_headless_qt();

// Writes every picture of the source as DIR/<stem>.svg and DIR/<stem>.png (the Cq
// picture only when the table holds CqCorr); creates DIR. Throws std::runtime_error with
// the path when a file cannot be written.
void write_plots(const std::string& dir, const plots::PictureSource& source);

// Writes the HTML report; throws std::runtime_error with the path when it cannot.
void write_report_html(const std::string& path, const plots::PictureSource& source,
                       const plots::ReportContext& context);

}  // namespace velmora
