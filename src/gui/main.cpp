#include <signal.h>

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/temporary_files.h"
#include "gui/hints.h"
#include "gui/main_window.h"
#include "gui/platform.h"

namespace {

// Whether the window has no display to open on: the platform is the desktop's default
// (no QT_QPA_PLATFORM, no -platform argument, or one of the display servers) and neither
// DISPLAY nor WAYLAND_DISPLAY names a server. Qt would abort with a core dump there.
bool no_display(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0) return false;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool display_server = platform == nullptr || *platform == '\0' ||
                                std::strncmp(platform, "xcb", 3) == 0 ||
                                std::strncmp(platform, "wayland", 7) == 0;
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return display_server && !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
    if (no_display(argc, argv)) {
        std::fputs(
            "velmora: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
            "set); velmora-cli runs the same corrections without one\n",
            stderr);
        return 2;
    }
    // A write into a connection that the office dropped must fail, not end the program.
    ::signal(SIGPIPE, SIG_IGN);
    velmora::install_cleanup_handlers();
    QApplication app(argc, argv);
    // Numbers are converted by the program's own number texts, which expect the C
    // conventions; QApplication has just installed the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(velmora::kApplicationTitle);
    QApplication::setWindowIcon(
        velmora::installed_window_icon(QCoreApplication::applicationDirPath()));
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
    window.open_files(args);
    return QApplication::exec();
}
