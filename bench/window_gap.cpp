// The window's longest wait between two turns of its event loop (the longest time it
// could not repaint) while it opens a large CSV file, reads it as a block and calculates
// the correction, as a user does through the menus and buttons.
//
//   window_gap [ROWS]      (default 1,000,000 cases; run under Xvfb or offscreen)
//
// Prints one line per step: its wall time and its longest gap, in milliseconds.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "gui/excel_dialog_views.h"
#include "gui/main_window.h"
#include "gui/picture_windows.h"
#include "shell/new_version.h"
#include "shell/settings_store.h"

namespace {

using velmora::MainWindow;

// Opens nothing: the measurement must not start a browser.
class NoBrowser : public velmora::WebBrowser {
  public:
    bool open_url(const std::string&) override { return true; }
};

// 400 plates, each a planted factor of its own, over 2,500 samples of three targets.
void write_table(const std::string& path, long rows) {
    std::ofstream out(path);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(0.9, 1.1);
    out << "plate,sample,target,N0\n";
    for (long i = 0; i < rows; ++i) {
        const long plate = i % 400 + 1;
        const double factor = 0.5 + static_cast<double>(plate % 7) / 4.0;
        out << plate << ",s" << (i / 400) % 2500 << ",t" << i % 3 << ','
            << factor * (1.0 + static_cast<double>(i % 11)) * noise(random) << '\n';
    }
}

// The longest gap between two ticks of a 5 ms timer: the event loop's longest absence.
class GapMeter {
  public:
    GapMeter() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            if (now - last_ > longest_) {
                longest_ = now - last_;
                if (std::getenv("WINDOW_GAP_TRACE")) {
                    timespec t;
                    clock_gettime(CLOCK_MONOTONIC, &t);
                    std::fprintf(stderr, "gap %lld ms ending at %ld.%09ld\n",
                                 static_cast<long long>(longest_), static_cast<long>(t.tv_sec),
                                 t.tv_nsec);
                }
            }
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    void reset() {
        last_ = clock_.elapsed();
        longest_ = 0;
    }
    // The longest gap since reset, counting the time since the last tick.
    qint64 longest() const { return std::max(longest_, clock_.elapsed() - last_); }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Answers the read dialog with its offer (the sheet's used range) and every message box
// with its default button; the step's progress window is left alone.
class Answerer {
  public:
    Answerer() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            if (auto* read = qobject_cast<velmora::ReadExcelDialog*>(modal)) {
                if (auto* ok = read->findChild<QPushButton*>("OKButton")) ok->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (box->defaultButton()) box->defaultButton()->click();
            }
        });
        timer_.start();
    }

  private:
    QTimer timer_;
};

// Chooses an entry of a drop-down as the user does; false when there is none.
bool choose(MainWindow& window, const char* name, const QString& text) {
    auto* combo = window.findChild<QComboBox*>(name);
    const int index = combo ? combo->findText(text) : -1;
    if (index < 0) return false;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    return true;
}

void measure(GapMeter& meter, const char* step, const std::function<void()>& action) {
    QElapsedTimer clock;
    clock.start();
    meter.reset();
    action();
    std::printf("%-12s %8lld ms   longest gap %6lld ms\n", step,
                static_cast<long long>(clock.elapsed()), static_cast<long long>(meter.longest()));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::stol(argv[1]) : 1000000;
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir folder;
    const std::string csv = (folder.path() + "/plates.csv").toStdString();
    write_table(csv, rows);

    velmora::PictureWindows pictures;
    velmora::MemorySettings settings;
    settings.values[velmora::kVersionKey] = velmora::kProgramVersion;
    NoBrowser browser;
    MainWindow window(pictures, settings, browser);
    window.create({});
    window.resize(1024, 768);
    window.show();
    QApplication::processEvents();

    GapMeter meter;
    Answerer answerer;
    std::printf("%ld cases\n", rows);
    measure(meter, "open", [&] { window.open_workbook(csv); });
    measure(meter, "read block", [&] {
        if (auto* read = window.findChild<QAction*>("ReaddatafromExcel1")) read->trigger();
    });
    if (!choose(window, "sessionchoice", "plate") || !choose(window, "conditchoice", "sample") ||
        !choose(window, "valuechoice", "N0")) {
        std::fprintf(stderr, "window_gap: the table read has not the columns written\n");
        return 1;
    }
    auto* calc = window.findChild<QPushButton*>("choose_calc_button");
    if (!calc || !calc->isEnabled()) {
        std::fprintf(stderr, "window_gap: Calculate is not offered\n");
        return 1;
    }
    measure(meter, "calculate", [&] { calc->click(); });
    const int corrected = window.form().model.data_table.col_count();
    std::printf("table: %d rows, %d columns\n", window.form().model.data_table.row_count(),
                corrected);
    return 0;
}
