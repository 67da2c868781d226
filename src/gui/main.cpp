#include <QApplication>
#include <clocale>
#include <string>
#include <vector>

#include "gui/hints.h"
#include "gui/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Numbers are converted by the program's own number texts, which expect the C
    // conventions; QApplication has just installed the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(velmora::kApplicationTitle);
    velmora::install_hint_timing(app);

    // The picture windows exist from start, hidden, with their timers running.
    velmora::PictureWindows pictures;
    velmora::QtSettingsStore settings;
    velmora::DesktopBrowser browser;
    velmora::MainWindow window(pictures, settings, browser);

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    window.create(args);
    window.show();
    return QApplication::exec();
}
