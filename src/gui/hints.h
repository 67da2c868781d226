#pragma once

#include <QApplication>
#include <QProxyStyle>

namespace velmora {

// Hints appear 100 ms after the pointer rests on a control and stay 25 seconds.
inline constexpr int kHintWakeUpMs = 100;
inline constexpr int kHintStayMs = 25000;

// The style part of the hint timing: the wake-up delay.
class HintStyle : public QProxyStyle {
    Q_OBJECT

  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override;
};

// Shows a widget's hint for the full stay time instead of Qt's length-dependent time.
class HintDuration : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Sets the hint timing of the whole application.
void install_hint_timing(QApplication& app);

}  // namespace velmora
