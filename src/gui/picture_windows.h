#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "shell/help_pages.h"

namespace velmora {

// The program picture of the about box and the update window.
QPixmap program_picture(int size);

// A borderless window without a title bar that shows one explanation picture. A timer
// that runs from creation hides the window at every tick, so a shown window closes
// at the latest after one interval. A click on the window hides it at once.
class GeomWindow : public QWidget {
    Q_OBJECT

  public:
    GeomWindow(const QString& name, const std::string& html, int interval_ms);

    // Shows the window near `global_pos` without making it modal.
    void show_at(const QPoint& global_pos);
    const QTimer& timer() const { return timer_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QTimer timer_;
};

// The two picture windows that explain the geometric means; created at program start,
// hidden, and only shown and hidden afterwards.
struct PictureWindows {
    PictureWindows();

    GeomWindow Tgeom_def;     // hidden every 10 seconds
    GeomWindow Tgeom_column;  // hidden every 25 seconds

    // The window a formula of the help window opens, or nullptr.
    GeomWindow* window_for(PictureWindow which);
};

}  // namespace velmora
