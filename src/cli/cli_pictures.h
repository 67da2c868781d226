#pragma once

#include <string>
#include <vector>

#include "plots/picture_models.h"
#include "plots/report_html.h"

namespace velmora {

// The Qt application the pictures need, without a display: created on first use with
// the offscreen platform (unless QT_QPA_PLATFORM names another), kept for the process.
void ensure_headless_qt();

// One file of --plots: its name in the folder and its bytes.
struct PictureFile {
    std::string name;
    std::string bytes;
};

// Every picture of the source as <stem>.svg and <stem>.png (the ratio picture when the
// calculation reached the ratios, the Cq picture when the table holds CqCorr).
std::vector<PictureFile> render_plots(const plots::PictureSource& source);

// Writes the files into `dir`, which is created when missing. Throws std::runtime_error
// naming the path that cannot be written.
void write_plots(const std::string& dir, const std::vector<PictureFile>& files);

}  // namespace velmora
