#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <clocale>
#include <string>
#include <vector>

#include "main_window.h"

namespace {

// Hints appear 100 ms after the pointer rests on a control.
class HintStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return 100;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Shows the hints of widgets for 25 seconds instead of Qt's length-dependent time.
class HintDuration : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && !widget->toolTip().isEmpty()) {
                auto* help = static_cast<QHelpEvent*>(event);
                QToolTip::showText(help->globalPos(), widget->toolTip(), widget, {}, 25000);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Numbers are written and read with the program's own separator handling, never
    // with the locale Qt installs.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(velmora::kApplicationTitle);
    QApplication::setStyle(new HintStyle);
    HintDuration hint_duration;
    app.installEventFilter(&hint_duration);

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
