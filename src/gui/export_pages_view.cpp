/*
 * Places the export view in the main window and sends its handlers through act() as change_export.
 */
#include "gui/main_window.h"

namespace velmora {

QWidget* MainWindow::build_export_page() {
    export_view_ = new ExportPagesView(
        *form_, *export_,
        [this](const std::function<void()>& handler) { act(change_export, handler); });
    return export_view_;
}

void MainWindow::draw_export() {
    export_view_->draw();
}

}  // namespace velmora
