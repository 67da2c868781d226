#include <QVBoxLayout>

#include "gui/control_drawing.h"
#include "gui/main_window.h"

namespace velmora {

QWidget* MainWindow::build_export_page() {
    export_pages_ = new QTabWidget;
    export_pages_->setObjectName("export_pages");
    exportvarCB_ = combo("exportvarCB");
    auto* cases = new QWidget;
    auto* cases_layout = new QVBoxLayout(cases);
    cases_layout->addWidget(labelled("variable:", exportvarCB_, 80));
    cases_layout->addStretch(1);
    export_pages_->addTab(cases, QString());
    export_pages_->addTab(new QWidget, QString());
    sheetnameEdit_ = new QLineEdit;
    sheetnameEdit_->setObjectName("sheetnameEdit");
    nrtoexportEdit_ = new QLineEdit;
    nrtoexportEdit_->setObjectName("nrtoexportEdit");
    auto* output = new QWidget;
    auto* output_layout = new QVBoxLayout(output);
    output_layout->addWidget(labelled("output sheet name:", sheetnameEdit_, 170));
    output_layout->addWidget(labelled("number of exported rows: ", nrtoexportEdit_, 170));
    output_layout->addStretch(1);
    export_pages_->addTab(output, QString());

    connect(exportvarCB_, &QComboBox::activated, this, [this](int i) {
        edit_page(change_export, [this, i] { form_->export_page.exportvarCB.choose(i); });
    });
    connect(sheetnameEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        edit_page(change_export,
                  [this, t = text.toStdString()] { form_->export_page.sheetnameEdit.text = t; });
    });
    connect(export_pages_, &QTabWidget::currentChanged, this, [this](int page) {
        edit_page(change_export, [this, page] { form_->export_page.export_pages.activate(page); });
    });
    return export_pages_;
}

void MainWindow::draw_export() {
    const ExportPage& e = form_->export_page;
    draw_page_control(export_pages_, e.export_pages);
    draw_combo(exportvarCB_, e.exportvarCB);
    draw_text(sheetnameEdit_, e.sheetnameEdit);
    draw_text(nrtoexportEdit_, e.nrtoexportEdit);
}

}  // namespace velmora
