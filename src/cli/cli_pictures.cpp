/*
 * Draws the pictures and the HTML report of a calculation and writes them to disk. Both writing
 * functions first make sure that a Qt application exists, then render each file in memory and hand
 * its bytes to write_file. A failed write ends in a std::runtime_error that names the path.
 */
#include "cli/cli_pictures.h"

#include <QApplication>
#include <QDir>
#include <QSaveFile>
#include <clocale>
#include <stdexcept>

#include "engine/correction_model.h"
#include "plots/picture_charts.h"

namespace velmora {
namespace {

void write_file(const QString& path, const QByteArray& bytes) {
    // Written under a temporary name and renamed, so a failed write leaves no half file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(path.toStdString() + ": " + file.errorString().toStdString());
}

}  // namespace

void ensure_headless_qt() {
    if (QCoreApplication::instance() != nullptr) return;
    // Has to precede the construction of QApplication, which chooses its platform then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "velmora-cli";
    // Static like argc, because QApplication refers to both for as long as it lives.
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    // The number texts expect the C conventions; QApplication has installed the user's.
    std::setlocale(LC_NUMERIC, "C");
}

void write_plots(const std::string& dir, const plots::PictureSource& source) {
    ensure_headless_qt();
    const QDir target(QString::fromStdString(dir));
    // Creates missing parent folders too, and succeeds when the folder already exists.
    if (!target.mkpath(".")) throw std::runtime_error(dir + ": the folder cannot be created");
    for (plots::PictureKind kind : plots::kAllPictures) {
        if (kind == plots::PictureKind::cq && !plots::cq_picture(*source.model).available) continue;
        if (kind == plots::PictureKind::ratios && source.model->ratios.size() == 0) continue;
        const QString stem = target.filePath(plots::picture_file_stem(kind));
        // Each file is committed on its own, so an exception here leaves the pictures written
        // before it in the folder.
        write_file(stem + ".svg", plots::picture_svg(kind, source));
        write_file(stem + ".png", plots::png_bytes(plots::picture_image(kind, source)));
    }
}

void write_report_html(const std::string& path, const plots::PictureSource& source,
                       const plots::ReportContext& context) {
    ensure_headless_qt();
    write_file(QString::fromStdString(path),
               QByteArray::fromStdString(plots::report_html(source, context)));
}

}  // namespace velmora
