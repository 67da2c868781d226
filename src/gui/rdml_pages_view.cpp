/*
 * Builds the tab pages for RDML data, copies the form's page state into their widgets, and runs
 * the progress window of a read or a save. A change to the page state starts at a widget's signal,
 * which hands edit_page or act a lambda that alters form_->rdml_page or calls a handler of
 * output_. draw_rdml goes the other way, from form_->rdml_page to the widgets. The page has to be
 * built before it is drawn, because drawing uses the widget pointers and the list rdml_combos_
 * that the build fills. The two progress methods share one window pointer and one timer.
 */
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "gui/control_drawing.h"
#include "gui/main_window.h"
#include "gui/rdml_windows.h"

namespace velmora {
namespace {

// How often, in milliseconds, the window repaints while the RDML reader advances its bar.
constexpr qint64 kProgressPumpInterval = 100;

// A list box that shows its lines in three columns, filled row by row: each line takes
// a third of the width.
class ThreeColumnList : public QListWidget {
  public:
    // Left-to-right flow with wrapping fills the list row by row; that a row holds three lines
    // comes from the grid size set in resizeEvent.
    ThreeColumnList() {
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setSpacing(0);
    }

  protected:
    // Recomputes the cell size whenever the list changes its width, after the base class has
    // handled the new size.
    void resizeEvent(QResizeEvent* event) override {
        QListWidget::resizeEvent(event);
        // When it wraps the lines the list keeps room for a vertical scroll bar and a small
        // margin.
        const int room = viewport()->width() - verticalScrollBar()->sizeHint().width();
        // With 600 pixels of room a cell is 600 / 3 - 8 = 192 wide, so three cells take 576 and
        // the other 24 are the margin that keeps the third from wrapping. In a very narrow list
        // the sum falls below zero (20 / 3 - 8 = -2); the lower bound of 1 keeps the size valid,
        // as an empty grid size would switch the grid off.
        setGridSize(QSize(std::max(1, room / 3 - 8), fontMetrics().height() + 6));
    }
};

}  // namespace

// Creates the widgets of the three RDML tabs, registers them for drawing, and connects their
// signals last. The tab widget is returned without a parent, so the caller has to place it in the
// window. A new control needs three things here: a widget, a link to its field in RdmlPage or a
// line in draw_rdml, and a connection or an entry in actions_.
QWidget* MainWindow::build_rdml_page() {
    const CorrectionModel& model = form_->model;
    auto* rdml_pages = new QTabWidget;
    rdml_pages->setObjectName("RDMLPageControl");
    RDMLPageControl_ = rdml_pages;

    // "PCR Efficiency per Amplicon": the column roles, the efficiency buttons and the
    // amplicon table, which shows the efficiencies pooled over the files read.
    MeanCalcListBoxesPanel_ = new QWidget;
    // The column boxes sit in a widget of their own so that draw_rdml can hide or disable them
    // together.
    MeanCalcListBoxesPanel_->setObjectName("MeanCalcListBoxesPanel");
    auto* columns = new QVBoxLayout(MeanCalcListBoxesPanel_);
    columns->setContentsMargins(0, 0, 0, 0);
    // Ties a box to its state through a pointer to member, not an address: the field is looked up
    // in form_->rdml_page each time the box is drawn or used.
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
        // The pair serves twice: draw_rdml draws the box from the member, and the loop near the
        // end of this method connects the box to the same member.
        rdml_combos_.emplace_back(box, role.member);
    }
    // "Analyse amplification curves:": when an RDML read analyses the curves, a choice
    // kept in the settings.
    auto* curves = new QComboBox;
    curves->setObjectName("CurveChoiceCB");
    // A caption's position is its CurveChoice value, since the index is cast to and from that type
    // below; the captions must keep the order of the enumeration.
    for (const std::string& caption : RdmlHandlers::curve_choice_captions()) {
        curves->addItem(qs(caption));
    }
    // The stored choice is loaded and shown before the signal is connected. The other way round,
    // setting the index could call choose_curves while the page is still being built.
    rdml_->load_curves(settings_);
    curves->setCurrentIndex(static_cast<int>(rdml_->curves()));
    // The index is -1 when the box has no current entry, and that must not be cast to a
    // CurveChoice.
    connect(curves, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i >= 0) rdml_->choose_curves(static_cast<CurveChoice>(i), settings_);
    });
    // The efficiency of targets without efficiency and curves, asked during a read.
    rdml_->ask_efficiency = [this]() -> std::optional<double> {
        bool ok = false;
        // The box starts at 2.0, a doubling per cycle, and takes values from 1.01 to 3.0 with
        // three decimals, so 1.0, which means no amplification, cannot be entered.
        const double value = QInputDialog::getDouble(
            this, "RDML efficiency",
            "Some targets have neither an efficiency nor amplification curves.\n"
            "Efficiency (amplification per cycle) to read them with:",
            2.0, 1.01, 3.0, 3, &ok);
        // On Cancel getDouble still returns the starting value, so without this test a cancelled
        // question would look like an answer of 2.0.
        if (!ok) return std::nullopt;
        return value;
    };
    auto* efficiency_left = new QVBoxLayout;
    efficiency_left->addWidget(labelled(qs(RdmlHandlers::curves_caption), curves, 180));
    efficiency_left->addWidget(MeanCalcListBoxesPanel_);
    efficiency_left->addWidget(rdml_button("CalcMeanSEButton", &RdmlPage::CalcMeanSEButton), 0,
                               Qt::AlignLeft);
    efficiency_left->addWidget(
        rdml_button("CalculateAfterRDMLInputButton", &RdmlPage::CalculateAfterRDMLInputButton), 0,
        Qt::AlignLeft);
    efficiency_left->addStretch(1);
    auto* efficiency_right = new QVBoxLayout;
    // Wide enough for the sums and means with their 15 significant digits.
    FrozenTableView* amplicons = add_table("AmpliconsSG", model.amplicon_table, 0);
    amplicons->set_column_width(fontMetrics().horizontalAdvance("0.0000000000000000") + 12);
    efficiency_right->addWidget(amplicons, 1);
    efficiency_right->addWidget(action_button("AmpliconsSGToExcelButton", "Grid to Excel"), 0,
                                Qt::AlignRight);
    auto* efficiency = new QWidget;
    efficiency_layout_ = new QHBoxLayout(efficiency);
    // This column must stay the first item of the layout: draw_rdml changes the stretch of item 0
    // when the panel with the column boxes is hidden.
    efficiency_layout_->addLayout(efficiency_left, 1);
    efficiency_layout_->addSpacing(12);
    efficiency_layout_->addLayout(efficiency_right, 2);
    rdml_pages->addTab(efficiency, "PCR Efficiency per Amplicon");

    // "Tissue Annotation": the annotation columns, and the unique tissues they give.
    auto* tissue_pages = new QTabWidget;
    tissue_pages->setObjectName("TissuePageControl");
    TissuePageControl_ = tissue_pages;
    QComboBox* annot = combo("AnnotColsCB");
    // Registered so that draw_rdml draws it with the others, but skipped by the connecting loop
    // below, because its choice has a handler of its own.
    rdml_combos_.emplace_back(annot, &RdmlPage::AnnotColsCB);
    AnnotationLabel_ = new QLabel;
    AnnotationLabel_->setObjectName("AnnotationLabel");
    AnnotationsLB_ = new ThreeColumnList;
    AnnotationsLB_->setObjectName("AnnotationsLB");
    auto* annotations = new QVBoxLayout;
    auto* instruction = new QLabel(
        "Choose the columns that describe the samples (tissue, treatment, time point, ...). "
        "Every distinct combination of their values becomes one tissue.");
    instruction->setWordWrap(true);
    annotations->addWidget(instruction);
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
    // Wide enough for annotation values and, after an RDML 1.1 save, composed names.
    FrozenTableView* unique = add_table("UniqueTissuesSG", model.tissue_table, 0);
    unique->set_column_width(fontMetrics().horizontalAdvance("no template control_day 14") + 12);
    tissues_layout->addWidget(unique, 1);
    tissues_layout->addWidget(action_button("UniqueTissueSGToExcelButton", "Grid to Excel"), 0,
                              Qt::AlignRight);
    tissue_pages->addTab(tissues, "Unique Tissues in combined plates");
    rdml_pages->addTab(tissue_pages, "Tissue Annotation");

    // "RDML Export": what the written file names, and the output buttons.
    ExperimentEdit_ = new QLineEdit;
    ExperimentEdit_->setObjectName("ExperimentEdit");
    // This box is not in rdml_combos_, so it has its own connection below and its own line in
    // draw_rdml.
    DyeStrCB_ = combo("DyeStrCB");
    auto* output = new QWidget;
    auto* output_layout = new QVBoxLayout(output);
    output_layout->addWidget(labelled("Give experiment name:", ExperimentEdit_, 200));
    output_layout->addWidget(labelled("Choose monitoring chemistry:", DyeStrCB_, 200));
    auto* versions = new QGroupBox(qs(form_->rdml_page.RDMLversionRG.caption));
    versions->setObjectName("RDMLversionRG");
    auto* versions_layout = new QHBoxLayout(versions);
    RDMLversionRG_ = new QButtonGroup(versions);
    const std::vector<std::string>& version_items = form_->rdml_page.RDMLversionRG.items;
    for (size_t i = 0; i < version_items.size(); ++i) {
        auto* item = new QRadioButton(qs(version_items[i]));
        // The id is the item's index, which is what RDMLversionRGClick receives and what draw_rdml
        // looks up. Without an explicit id Qt would assign negative ones.
        RDMLversionRG_->addButton(item, static_cast<int>(i));
        versions_layout->addWidget(item);
    }
    versions_layout->addStretch(1);
    output_layout->addWidget(versions);
    auto* output_buttons = new QHBoxLayout;
    output_buttons->addWidget(
        rdml_button("CheckRDMLPreparationButton", &RdmlPage::CheckRDMLPreparationButton));
    output_buttons->addWidget(rdml_button("CreateRDMLFileButton", &RdmlPage::CreateRDMLFileButton));
    output_buttons->addStretch(1);
    output_layout->addLayout(output_buttons);
    auto* explanation = new QLabel(kRdmlExportExplanation);
    explanation->setObjectName("RDMLExportText");
    explanation->setWordWrap(true);
    output_layout->addWidget(explanation);
    output_layout->addStretch(1);
    rdml_pages->addTab(output, "RDML Export");

    // The keys repeat the object names given to rdml_button and action_button above. They are
    // plain strings that the compiler cannot check against each other, so a renamed button needs
    // its key renamed too.
    actions_["CalculateAfterRDMLInputButton"] = [this] {
        rdml_->CalculateAfterRDMLInputButtonClick();
    };
    actions_["CalcMeanSEButton"] = [this] { output_->CalcMeanSEButtonClick(); };
    actions_["RemoveAnnotVarButton"] = [this] { output_->RemoveAnnotVarButtonClick(); };
    actions_["DetermineUniqueTissuesButton"] = [this] {
        output_->DetermineUniqueTissuesButtonClick();
    };
    actions_["ChangeTissueAnnotsButton"] = [this] { output_->ChangeTissueAnnotsButtonClick(); };
    actions_["CheckRDMLPreparationButton"] = [this] { output_->CheckRDMLPreparationButtonClick(); };
    actions_["CreateRDMLFileButton"] = [this] { output_->CreateRDMLFileButtonClick(); };
    actions_["AmpliconsSGToExcelButton"] = [this] { excel_->AmpliconsSGToExcelButtonClick(); };
    actions_["UniqueTissueSGToExcelButton"] = [this] {
        excel_->UniqueTissueSGToExcelButtonClick();
    };

    for (auto& [box, member] : rdml_combos_) {
        // The annotation box gets its own connection below; connecting it here as well would
        // handle one choice twice.
        if (box == annot) continue;
        // The activated signal comes from a choice by the user, not from an index set in code, so
        // redrawing a box does not come back here. The lambda keeps its own copy of the member
        // pointer because it outlives the loop.
        connect(box, &QComboBox::activated, this, [this, member = member](int i) {
            edit_page(change_rdml, [this, member, i] { (form_->rdml_page.*member).choose(i); });
        });
    }
    // Unlike textChanged, textEdited is silent when the program sets the text, so drawing the
    // field does not count as an edit.
    connect(ExperimentEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        edit_page(change_rdml,
                  [this, t = text.toStdString()] { form_->rdml_page.ExperimentEdit.text = t; });
    });
    // A column chosen for the annotation, a chemistry or a version chosen run their
    // handlers; the other boxes only keep the choice.
    connect(annot, &QComboBox::activated, this,
            [this](int i) { act(change_rdml, [this, i] { output_->AnnotColsCBChange(i); }); });
    connect(DyeStrCB_, &QComboBox::activated, this,
            [this](int i) { act(change_rdml, [this, i] { output_->DyeStrCBChange(i); }); });
    // A click by the user sends idClicked; setChecked in draw_rdml does not.
    connect(RDMLversionRG_, &QButtonGroup::idClicked, this,
            [this](int i) { act(change_rdml, [this, i] { output_->RDMLversionRGClick(i); }); });
    // The rows are read while the inner lambda is being made, before edit_page starts, so the edit
    // works on the selection as it was when the signal came.
    connect(AnnotationsLB_, &QListWidget::itemSelectionChanged, this, [this] {
        edit_page(change_rdml, [this, rows = selected_rows(AnnotationsLB_)] {
            form_->rdml_page.AnnotationsLB.select(rows);
        });
    });
    // Connected after the tabs were added: the first tab added to an empty QTabWidget becomes
    // current and sends currentChanged, which would otherwise start an edit during the build. The
    // same holds for the tissue tabs.
    connect(RDMLPageControl_, &QTabWidget::currentChanged, this, [this](int page) {
        edit_page(change_rdml, [this, page] { form_->rdml_page.RDMLPageControl.activate(page); });
    });
    connect(TissuePageControl_, &QTabWidget::currentChanged, this, [this](int page) {
        edit_page(change_rdml, [this, page] { form_->rdml_page.TissuePageControl.activate(page); });
    });
    return rdml_pages;
}

// Makes a button through action_button, with an empty caption, and records it in rdml_buttons_
// beside the ControlState field it belongs to. The name also has to be a key in actions_.
QPushButton* MainWindow::rdml_button(const std::string& name, ControlState RdmlPage::*member) {
    QPushButton* b = action_button(name, QString());
    rdml_buttons_.emplace_back(b, member);
    return b;
}

// Copies the page state to the widgets and changes nothing in the form. Needs the widgets made by
// build_rdml_page.
void MainWindow::draw_rdml() {
    const RdmlPage& r = form_->rdml_page;
    for (auto& [box, member] : rdml_combos_) draw_combo(box, r.*member);
    MeanCalcListBoxesPanel_->setVisible(r.MeanCalcListBoxesPanel.visible);
    MeanCalcListBoxesPanel_->setEnabled(r.MeanCalcListBoxesPanel.enabled);
    // With the panel visible the columns share spare width 1 to 2; hidden, the left one gets no
    // stretch, so the amplicon table takes the space.
    efficiency_layout_->setStretch(0, r.MeanCalcListBoxesPanel.visible ? 1 : 0);
    AnnotationLabel_->setText(qs(r.AnnotationLabel.caption));
    AnnotationLabel_->setVisible(r.AnnotationLabel.visible);
    draw_list(AnnotationsLB_, r.AnnotationsLB);
    draw_page_control(RDMLPageControl_, r.RDMLPageControl);
    draw_page_control(TissuePageControl_, r.TissuePageControl);
    {
        // Keeps the group from reporting the toggles made here as the version is redrawn.
        const QSignalBlocker block(RDMLversionRG_);
        if (QAbstractButton* chosen = RDMLversionRG_->button(r.RDMLversion)) {
            chosen->setChecked(true);
        } else if (QAbstractButton* checked = RDMLversionRG_->checkedButton()) {
            // Reached when no radio button has the id in RDMLversion, for example -1. An exclusive
            // group refuses to uncheck its checked button, so exclusivity is lifted for that one
            // step.
            RDMLversionRG_->setExclusive(false);
            checked->setChecked(false);
            RDMLversionRG_->setExclusive(true);
        }
    }
    draw_text(ExperimentEdit_, r.ExperimentEdit);
    draw_combo(DyeStrCB_, r.DyeStrCB);
    draw_action_buttons();
}

// Opens the window at the first call with a reader, updates it at later calls, and closes it when
// the reader is null. A null reader with no window open does nothing, as deleting a null pointer
// is harmless.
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
        // Lets the new window paint before the reader goes on. The timer starts with the window,
        // so elapsed() has a starting point at the next call.
        ui_.processmessages();
        progress_pump_.start();
        return;
    }
    progress_window_->draw(*reader);
    // The bar repaints itself; the rest of the window now and then.
    if (progress_pump_.elapsed() >= kProgressPumpInterval) {
        ui_.processmessages();
        // Restarted after the repaint, so the time the repaint took does not count towards the
        // next interval. A call 40 ms later just moves the bar; one at 100 ms or more repaints the
        // window again.
        progress_pump_.restart();
    }
}

// Does for a writer what draw_progress does for the reader, with a null caption as the sign to
// close. Both use progress_window_, so one operation has to close it before the other can open a
// fresh one.
void MainWindow::draw_save_progress(const char* caption, int position, int count) {
    if (!caption) {
        delete progress_window_;
        progress_window_ = nullptr;
        return;
    }
    if (!progress_window_) {
        progress_window_ = new RdmlProgressWindow(this);
        progress_window_->draw(caption, position, count);
        progress_window_->show_centred();
        ui_.processmessages();
        progress_pump_.start();
        return;
    }
    progress_window_->draw(caption, position, count);
    // Handling events at each call would slow the save, so between intervals just the bar is
    // updated.
    if (progress_pump_.elapsed() >= kProgressPumpInterval) {
        ui_.processmessages();
        progress_pump_.restart();
    }
}

}  // namespace velmora
