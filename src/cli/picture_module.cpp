#include "cli/picture_module.h"

#include <QApplication>
#include <QDir>
#include <clocale>
#include <cstdio>
#include <stdexcept>

#include "engine/correction_model.h"
#include "engine/replaced_file.h"
#include "plots/picture_charts.h"
#include "plots/report_pdf.h"
#include "version.h"

namespace velmora {
namespace {

// Qt's own notes (a missing runtime folder, an offscreen plugin's limits) are no news
// for the user of a batch run; its critical and fatal messages still go to standard error.
void quiet_qt_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "velmora-cli: %s\n", message.toLocal8Bit().constData());
}

// The Qt application the pictures need, without a display: created on first use, kept
// for the process.
void ensure_headless_qt() {
    if (QCoreApplication::instance() != nullptr) return;
    qInstallMessageHandler(quiet_qt_messages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "velmora-cli";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    // The number texts expect the C conventions; QApplication has installed the user's.
    std::setlocale(LC_NUMERIC, "C");
}

std::vector<PictureFile> render_plots(const plots::PictureSource& source) {
    ensure_headless_qt();
    std::vector<PictureFile> files;
    for (plots::PictureKind kind : plots::available_pictures(source)) {
        const std::string stem = plots::picture_file_stem(kind).toStdString();
        files.push_back({stem + ".svg", plots::picture_svg(kind, source).toStdString()});
        files.push_back(
            {stem + ".png", plots::png_bytes(plots::picture_image(kind, source)).toStdString()});
    }
    if (source.curves != nullptr) {
        const std::vector<QString> stems = plots::curves_file_stems(*source.curves);
        for (size_t i = 0; i < stems.size(); ++i) {
            const plots::CurvesPicture picture = plots::curves_picture((*source.curves)[i]);
            const std::string stem = stems[i].toStdString();
            files.push_back({stem + ".svg", plots::curves_svg(picture).toStdString()});
            files.push_back(
                {stem + ".png", plots::png_bytes(plots::curves_image(picture)).toStdString()});
        }
    }
    return files;
}

void write_plots(const std::string& dir, const std::vector<PictureFile>& files) {
    const QDir target(QString::fromStdString(dir));
    if (!target.mkpath(".")) throw std::runtime_error(dir + ": the folder cannot be created");
    for (const auto& f : files) {
        // Written as every output is, so a failed write leaves no half file.
        const std::string path = target.filePath(QString::fromStdString(f.name)).toStdString();
        try {
            replace_file_contents(path, f.bytes);
        } catch (const FileWriteError& error) {
            throw std::runtime_error(path + ": " + error.reason());
        }
    }
}

std::string report_html(const plots::PictureSource& source, const plots::ReportContext& context) {
    ensure_headless_qt();
    return plots::report_html(source, context);
}

std::string report_pdf(const plots::PictureSource& source, const plots::ReportContext& context) {
    ensure_headless_qt();
    return plots::report_pdf(source, context, {}, plots::default_paper()).toStdString();
}

}  // namespace
}  // namespace velmora

const velmora::PictureModule* velmora_picture_module() {
    static const velmora::PictureModule module{velmora::kPictureModuleInterface,
                                               VELMORA_VERSION,
                                               velmora::render_plots,
                                               velmora::write_plots,
                                               velmora::report_html,
                                               velmora::report_pdf};
    return &module;
}
