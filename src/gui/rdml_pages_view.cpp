#include <QHBoxLayout>
#include <QVBoxLayout>

#include "gui/control_drawing.h"
#include "gui/main_window.h"
#include "gui/rdml_windows.h"

namespace velmora {
namespace {

// How often, in milliseconds, the window repaints while the RDML reader advances its bar.
constexpr qint64 kProgressPumpInterval = 100;

}  // namespace

QWidget* MainWindow::build_rdml_page() {
    const CorrectionModel& model = form_->model;
    auto* rdml_pages = new QTabWidget;
    rdml_pages->setObjectName("RDMLPageControl");

    // "PCR Efficiency per Amplicon": the column roles, the efficiency buttons and the
    // amplicon table, which shows the efficiencies pooled over the files read.
    MeanCalcListBoxesPanel_ = new QWidget;
    MeanCalcListBoxesPanel_->setObjectName("MeanCalcListBoxesPanel");
    auto* columns = new QVBoxLayout(MeanCalcListBoxesPanel_);
    columns->setContentsMargins(0, 0, 0, 0);
    struct Role {
        const char* caption;
        const char* name;
        ComboState RdmlPage::*member;
    };
    const Role roles[] = {
        {"Amplicon column", "AmpliconColCB", &RdmlPage::AmpliconColCB},
        {"Individual Efficiency column", "IndivEffColCB", &RdmlPage::IndivEffColCB},
        {"Mean Efficiency column", "MeanEffColCB", &RdmlPage::MeanEffColCB},
        {"N0 column", "TQuantColCB", &RdmlPage::TQuantColCB},
        {"N0 Corrected column", "TQCorrColCB", &RdmlPage::TQCorrColCB},
    };
    for (const Role& role : roles) {
        QComboBox* box = combo(role.name);
        columns->addWidget(labelled(role.caption, box, 180));
        rdml_combos_.emplace_back(box, role.member);
    }
    auto* efficiency_left = new QVBoxLayout;
    efficiency_left->addWidget(MeanCalcListBoxesPanel_);
    efficiency_left->addWidget(rdml_button("CalcMeanSEButton", &RdmlPage::CalcMeanSEButton), 0,
                               Qt::AlignLeft);
    efficiency_left->addWidget(
        rdml_button("CalculateAfterRDMLInputButton", &RdmlPage::CalculateAfterRDMLInputButton), 0,
        Qt::AlignLeft);
    efficiency_left->addStretch(1);
    auto* efficiency_right = new QVBoxLayout;
    efficiency_right->addWidget(add_table("AmpliconsSG", model.AmpliconsSG, 0), 1);
    efficiency_right->addWidget(action_button("AmpliconsSGToExcelButton", "Grid to Excel"), 0,
                                Qt::AlignRight);
    auto* efficiency = new QWidget;
    auto* efficiency_layout = new QHBoxLayout(efficiency);
    efficiency_layout->addLayout(efficiency_left, 2);
    efficiency_layout->addSpacing(12);
    efficiency_layout->addLayout(efficiency_right, 3);
    rdml_pages->addTab(efficiency, "PCR Efficiency per Amplicon");

    // "Tissue Annotation": the annotation columns, and the unique tissues they give.
    auto* tissue_pages = new QTabWidget;
    tissue_pages->setObjectName("TissuePageControl");
    QComboBox* annot = combo("AnnotColsCB");
    rdml_combos_.emplace_back(annot, &RdmlPage::AnnotColsCB);
    AnnotationLabel_ = new QLabel;
    AnnotationLabel_->setObjectName("AnnotationLabel");
    AnnotationsLB_ = new QListWidget;
    AnnotationsLB_->setObjectName("AnnotationsLB");
    auto* annotations = new QVBoxLayout;
    annotations->addWidget(labelled("annotation column:", annot, 130));
    annotations->addWidget(AnnotationLabel_);
    annotations->addWidget(AnnotationsLB_, 1);
    auto* tissue_buttons = new QVBoxLayout;
    tissue_buttons->addWidget(rdml_button("RemoveAnnotVarButton", &RdmlPage::RemoveAnnotVarButton));
    tissue_buttons->addWidget(
        rdml_button("DetermineUniqueTissuesButton", &RdmlPage::DetermineUniqueTissuesButton));
    QPushButton* change =
        rdml_button("ChangeTissueAnnotsButton", &RdmlPage::ChangeTissueAnnotsButton);
    change->setToolTip("Enabled after factor correction");
    tissue_buttons->addWidget(change);
    tissue_buttons->addStretch(1);
    auto* tissue_columns = new QWidget;
    auto* tissue_columns_layout = new QHBoxLayout(tissue_columns);
    tissue_columns_layout->addLayout(annotations, 3);
    tissue_columns_layout->addSpacing(12);
    tissue_columns_layout->addLayout(tissue_buttons, 2);
    tissue_pages->addTab(tissue_columns, "Columns containing tissue annotation");
    auto* tissues = new QWidget;
    auto* tissues_layout = new QVBoxLayout(tissues);
    tissues_layout->addWidget(add_table("UniqueTissuesSG", model.UniqueTissuesSG, 0), 1);
    tissues_layout->addWidget(action_button("UniqueTissueSGToExcelButton", "Grid to Excel"), 0,
                              Qt::AlignRight);
    tissue_pages->addTab(tissues, "Unique Tissues in combined plates");
    rdml_pages->addTab(tissue_pages, "Tissue Annotation");

    // "RDML Export": what the written file names, and the output buttons.
    ExperimentEdit_ = new QLineEdit;
    ExperimentEdit_->setObjectName("ExperimentEdit");
    DyeStrCB_ = combo("DyeStrCB");
    auto* output = new QWidget;
    auto* output_layout = new QVBoxLayout(output);
    output_layout->addWidget(labelled("Give experiment name:", ExperimentEdit_, 200));
    output_layout->addWidget(labelled("Choose monitoring chemistry:", DyeStrCB_, 200));
    auto* output_buttons = new QHBoxLayout;
    output_buttons->addWidget(
        rdml_button("CheckRDMLPreparationButton", &RdmlPage::CheckRDMLPreparationButton));
    output_buttons->addWidget(rdml_button("CreateRDMLFileButton", &RdmlPage::CreateRDMLFileButton));
    output_buttons->addStretch(1);
    output_layout->addLayout(output_buttons);
    output_layout->addStretch(1);
    rdml_pages->addTab(output, "RDML Export");

    actions_["CalculateAfterRDMLInputButton"] = [this] {
        rdml_->CalculateAfterRDMLInputButtonClick();
    };
    actions_["AmpliconsSGToExcelButton"] = [this] { excel_->AmpliconsSGToExcelButtonClick(); };
    actions_["UniqueTissueSGToExcelButton"] = [this] {
        excel_->UniqueTissueSGToExcelButtonClick();
    };

    for (auto& [box, member] : rdml_combos_) {
        connect(box, &QComboBox::activated, this, [this, member = member](int i) {
            edit_page(change_rdml, [this, member, i] { (form_->rdml_page.*member).choose(i); });
        });
    }
    connect(ExperimentEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        edit_page(change_rdml,
                  [this, t = text.toStdString()] { form_->rdml_page.ExperimentEdit.text = t; });
    });
    // A chemistry chosen runs the RDML output checks again.
    connect(DyeStrCB_, &QComboBox::activated, this, [this](int i) {
        act(change_rdml, [this, i] {
            RdmlPage& page = form_->rdml_page;
            page.DyeStrCB.choose(i);
            form_->changed(change_rdml);
            if (page.PrepareforRDMLOuput1Click) page.PrepareforRDMLOuput1Click();
        });
    });
    return rdml_pages;
}

QPushButton* MainWindow::rdml_button(const std::string& name, ControlState RdmlPage::*member) {
    QPushButton* b = action_button(name, QString());
    rdml_buttons_.emplace_back(b, member);
    return b;
}

void MainWindow::draw_rdml() {
    const RdmlPage& r = form_->rdml_page;
    for (auto& [box, member] : rdml_combos_) draw_combo(box, r.*member);
    MeanCalcListBoxesPanel_->setVisible(r.MeanCalcListBoxesPanel.visible);
    MeanCalcListBoxesPanel_->setEnabled(r.MeanCalcListBoxesPanel.enabled);
    AnnotationLabel_->setText(qs(r.AnnotationLabel.caption));
    AnnotationLabel_->setVisible(r.AnnotationLabel.visible);
    draw_list(AnnotationsLB_, r.AnnotationsLB);
    draw_text(ExperimentEdit_, r.ExperimentEdit);
    draw_combo(DyeStrCB_, r.DyeStrCB);
    draw_action_buttons();
}

void MainWindow::draw_progress(const TRDML12* reader) {
    if (!reader) {
        delete progress_window_;
        progress_window_ = nullptr;
        return;
    }
    if (!progress_window_) {
        progress_window_ = new RdmlProgressWindow(this);
        progress_window_->draw(*reader);
        progress_window_->show_centred();
        ui_.processmessages();
        progress_pump_.start();
        return;
    }
    progress_window_->draw(*reader);
    // The bar repaints itself; the rest of the window now and then.
    if (progress_pump_.elapsed() >= kProgressPumpInterval) {
        ui_.processmessages();
        progress_pump_.restart();
    }
}

}  // namespace velmora
