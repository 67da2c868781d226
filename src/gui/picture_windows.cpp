/*
 * Paints the program picture and implements the small windows that explain a formula. A caller
 * gets a window from window_for and places it with show_at; a click or the window's timer hides it
 * again. The windows are members of PictureWindows, so the returned pointer must not be deleted
 * and is valid only as long as that object.
 */
#include "gui/picture_windows.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace velmora {

QPixmap program_picture(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x5f, 0x8b));
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);

    // Three amplification curves of plates that differ by a factor, the middle one bold.
    const double m = size * 0.16;
    // Curves keep a margin on every side: a size of 100 gives a margin of 16 and a plot area 68
    // wide.
    const double w = size - 2 * m;
    const QColor colours[] = {QColor(0x9f, 0xd3, 0xf0), Qt::white, QColor(0xf2, 0xb1, 0x4c)};
    for (int k = 0; k < 3; ++k) {
        QPainterPath curve;
        for (int i = 0; i <= 40; ++i) {
            double x = i / 40.0;
            // A logistic curve that reaches half its height at x = 0.38, 0.50 and 0.62 for k = 0,
            // 1 and 2.
            double y = 1.0 / (1.0 + std::exp(-(x - 0.38 - 0.12 * k) * 14.0));
            // Pixel rows count downwards, so y is subtracted to make the curve rise.
            QPointF pt(m + x * w, size - m - y * w);
            if (i == 0) {
                curve.moveTo(pt);
            } else {
                curve.lineTo(pt);
            }
        }
        p.setPen(QPen(colours[k], size * (k == 1 ? 0.06 : 0.04), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
    }
    return pixmap;
}

GeomWindow::GeomWindow(const QString& name, const std::string& html, int interval_ms)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(name);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A picture still shown does not keep the program running after the main window.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* frame = new QFrame(this);
    frame->setObjectName("geomframe");
    // The selector names this one frame, because QLabel is a QFrame too and a rule for the class
    // would put a border around the text as well.
    frame->setStyleSheet("#geomframe { background: white; border: 2px solid #1f5f8b; }");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* picture = new QLabel(QString::fromStdString(html), frame);
    picture->setTextFormat(Qt::RichText);
    picture->setWordWrap(true);
    picture->setFixedWidth(460);
    QFont font = picture->font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    picture->setFont(font);
    layout->addWidget(picture);
    adjustSize();

    timer_.setInterval(interval_ms);
    connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
    // Showing the window does not restart the timer: with an interval of 10 seconds, a window
    // shown 7 seconds after a tick closes after 3.
    timer_.start();
}

void GeomWindow::show_at(const QPoint& global_pos) {
    // The size has to be settled first, as the limits below use width() and height().
    adjustSize();
    QPoint pos = global_pos + QPoint(16, 16);
    // A point outside all screens gives no screen, and the position then stays unclamped.
    if (QScreen* screen = QGuiApplication::screenAt(global_pos)) {
        QRect area = screen->availableGeometry();
        // On an area from 0 to 1919, a window 500 wide asked for at x = 1816 moves to 1419. The
        // inner max keeps the upper limit from falling below the lower one when the window is
        // larger than the screen, which std::clamp does not allow.
        pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - width())));
        pos.setY(std::clamp(pos.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(pos);
    show();
    raise();
}

void GeomWindow::mousePressEvent(QMouseEvent*) {
    hide();
}

PictureWindows::PictureWindows()
    : Tgeom_def("Tgeom_def", geom_def_html(), 10000),
      Tgeom_column("Tgeom_column", geom_column_html(), 25000) {}

// The result is null for PictureWindow::none, so callers have to check it.
GeomWindow* PictureWindows::window_for(PictureWindow which) {
    switch (which) {
        case PictureWindow::geom_def:
            return &Tgeom_def;
        case PictureWindow::geom_column:
            return &Tgeom_column;
        case PictureWindow::none:
            break;
    }
    return nullptr;
}

}  // namespace velmora
