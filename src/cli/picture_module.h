#pragma once

// The pictures and the HTML report of velmora-cli draw with Qt, so they live in a module
// of their own (velmora_pictures.so) that the program loads only when --plots or
// --report-html or --report-pdf asks for it: a correction to CSV or JSON loads no Qt library.

#include <string>
#include <vector>

#include "plots/picture_models.h"
#include "plots/report_html.h"

namespace velmora {

// One file of --plots: its name in the folder and its bytes.
struct PictureFile {
    std::string name;
    std::string bytes;
};

// What the picture module offers. Its functions create the Qt application they need on
// first use, without a display (the offscreen platform unless QT_QPA_PLATFORM names
// another), and throw std::runtime_error with a one-line message.
struct PictureModule {
    // The layout of this structure; a module of another build is refused.
    int interface = 0;
    const char* version = nullptr;  // VELMORA_VERSION of the module's build
    // Every picture of the source as <stem>.svg and <stem>.png (the ratio picture when the
    // calculation reached the ratios, the Cq picture when the table holds CqCorr, a
    // picture "Curves" per analysed run and target).
    std::vector<PictureFile> (*render_plots)(const plots::PictureSource& source) = nullptr;
    // Writes the files into `dir`, which is created when missing, each under a temporary
    // name that is then renamed; the message names the path that cannot be written.
    void (*write_plots)(const std::string& dir, const std::vector<PictureFile>& files) = nullptr;
    // The self-contained HTML report (plots::report_html).
    std::string (*report_html)(const plots::PictureSource& source,
                               const plots::ReportContext& context) = nullptr;
    // The report as a PDF on the locale's paper (plots::report_pdf).
    std::string (*report_pdf)(const plots::PictureSource& source,
                              const plots::ReportContext& context) = nullptr;
};

// The module's entry point, looked up by this name, and the layout it returns.
inline constexpr const char* kPictureModuleEntry = "velmora_picture_module";
inline constexpr int kPictureModuleInterface = 3;

}  // namespace velmora

extern "C" const velmora::PictureModule* velmora_picture_module();
