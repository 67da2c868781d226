/*
 * Sets tool tip timing for the whole application: a proxy style answers the wake-up delay, and an
 * event filter shows the tips itself with a fixed duration.
 */
#include "gui/hints.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace velmora {

int HintStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* data) const {
    if (hint == SH_ToolTip_WakeUpDelay) return kHintWakeUpMs;
    return QProxyStyle::styleHint(hint, option, widget, data);
}

bool HintDuration::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && !widget->toolTip().isEmpty()) {
            auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), widget->toolTip(), widget, {}, kHintStayMs);
            // Consumes the event, or Qt would show the tip again with its own duration.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void install_hint_timing(QApplication& app) {
    // The application owns both objects, the style through setStyle and the filter as its child.
    QApplication::setStyle(new HintStyle);
    app.installEventFilter(new HintDuration(&app));
}

}  // namespace velmora
