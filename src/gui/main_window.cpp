#include "gui/main_window.h"

#include <QCloseEvent>
#include <QDate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenuBar>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>
#include <filesystem>

#include "gui/combo_items.h"
#include "gui/info_windows.h"
#include "gui/rdml_windows.h"
#include "shell/new_version.h"

namespace velmora {
namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A control with its caption to the left; hiding the control hides the caption too.
QWidget* labelled(const QString& caption, QWidget* control, int label_width = 120) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, box);
    label->setFixedWidth(label_width);
    label->setBuddy(control);
    layout->addWidget(label);
    layout->addWidget(control, 1);
    // A control of limited width keeps to the left of its caption box.
    if (control->maximumWidth() < QWIDGETSIZE_MAX) layout->addStretch(1);
    return box;
}

// The widget that shows or hides a control: its caption box when it has one.
QWidget* shown_part(QWidget* control) {
    QWidget* parent = control->parentWidget();
    if (parent && parent->layout() && parent->layout()->count() >= 2) {
        if (auto* label = qobject_cast<QLabel*>(parent->layout()->itemAt(0)->widget())) {
            if (label->buddy() == control) return parent;
        }
    }
    return control;
}

QComboBox* combo(const char* name) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(14);
    return box;
}

QPushButton* button(const char* name) {
    auto* b = new QPushButton;
    b->setObjectName(name);
    return b;
}

void draw_combo(QComboBox* box, const ComboState& state) {
    QSignalBlocker block(box);
    shown_part(box)->setVisible(state.visible);
    box->setEnabled(state.enabled);
    set_combo_items(box, state.items);
    box->setPlaceholderText(state.item_index < 0 ? qs(state.text) : QString());
    box->setCurrentIndex(state.item_index < box->count() ? state.item_index : -1);
}

void draw_button(QAbstractButton* b, const ControlState& state) {
    b->setVisible(state.visible);
    b->setEnabled(state.enabled);
    if (!state.caption.empty()) b->setText(qs(state.caption));
}

void draw_text(QLineEdit* edit, const TextBoxState& state) {
    QSignalBlocker block(edit);
    shown_part(edit)->setVisible(state.visible);
    edit->setEnabled(state.enabled);
    edit->setReadOnly(state.read_only);
    if (edit->text() != qs(state.text)) edit->setText(qs(state.text));
}

void draw_list(QListWidget* list, const ListState& state) {
    QSignalBlocker block(list);
    list->setVisible(state.visible);
    list->setEnabled(state.enabled);
    list->setSelectionMode(state.multi_select ? QAbstractItemView::ExtendedSelection
                                              : QAbstractItemView::SingleSelection);
    QStringList lines = to_list(state.lines);
    bool same = list->count() == lines.size();
    for (int i = 0; same && i < list->count(); ++i) same = list->item(i)->text() == lines[i];
    if (!same) {
        list->clear();
        list->addItems(lines);
    }
    for (int i = 0; i < list->count(); ++i) {
        list->item(i)->setSelected(static_cast<size_t>(i) < state.selected.size() &&
                                   state.selected[static_cast<size_t>(i)]);
    }
}

void draw_page_control(QTabWidget* tabs, const PageControlState& state) {
    QSignalBlocker block(tabs);
    for (int i = 0; i < tabs->count() && i < static_cast<int>(state.pages.size()); ++i) {
        tabs->setTabText(i, qs(state.pages[static_cast<size_t>(i)].caption));
        tabs->setTabVisible(i, state.pages[static_cast<size_t>(i)].visible);
    }
    if (state.active >= 0 && state.active < tabs->count()) tabs->setCurrentIndex(state.active);
}

// How often, in milliseconds, the window repaints while the RDML reader advances its bar.
constexpr qint64 kProgressPumpInterval = 100;

// The workbook files the program opens, for the file dialog.
constexpr const char* kWorkbookFilter = "Workbooks|*.xlsx;*.ods;*.csv";

// How many workbooks, sheets and stored cells the store holds: a handler that changes it
// opened a workbook or wrote into one.
using StoreShape = std::array<std::size_t, 3>;
StoreShape store_shape(const WorkbookStore& store) {
    StoreShape shape{static_cast<std::size_t>(store.workbook_count()), 0, 0};
    for (int b = 0; b < store.workbook_count(); ++b) {
        const Workbook& book = store.workbook(b);
        shape[1] += static_cast<std::size_t>(book.sheet_count());
        for (int i = 0; i < book.sheet_count(); ++i) shape[2] += book.sheet(i).cell_count();
    }
    return shape;
}

// True when two paths name the same file; a path that does not exist names none.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

std::vector<int> selected_rows(const QListWidget* list) {
    std::vector<int> rows;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected()) rows.push_back(i);
    }
    return rows;
}

}  // namespace

MainWindow::MainWindow(PictureWindows& pictures, SettingsStore& settings, WebBrowser& browser,
                       QWidget* parent)
    : QMainWindow(parent),
      pictures_(pictures),
      settings_(settings),
      browser_(browser),
      ui_(&pictures, this),
      form_(std::make_unique<Tmainform>(ui_)),
      excel_view_(store_, this),
      excel_dialogs_(excel_view_, ui_),
      excel_(std::make_unique<ExcelHandlers>(*form_, backend_, excel_dialogs_)),
      rdml_(std::make_unique<RdmlHandlers>(*form_)) {
    setObjectName("mainform");
    setWindowTitle(kWindowCaption);
    setAcceptDrops(true);

    form_->CheckVersion = [this] {
        velmora::CheckVersion(settings_, [this](const TNewVersionWarning& state) {
            NewVersionWarningDialog dialog(state, browser_, this);
            dialog.exec();
        });
    };
    form_->set_listener([this](unsigned mask) { redraw(mask); });
    form_->short_date = [] {
        return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
    };
    excel_->date_text = [](const CivilDate& date) {
        return QLocale::system()
            .toString(QDate(date.year, date.month, date.day), QLocale::ShortFormat)
            .toStdString();
    };
    actions_["ReaddatafromExcel1"] = [this] { read_from_workbook(); };
    actions_["AdddatafromExcel1"] = [this] { read_from_workbook(); };
    actions_["SavetoExcel1"] = [this] { excel_->SavetoExcel1Click(); };
    actions_["RatiosToExcelButton"] = [this] { excel_->RatiosToExcelButtonClick(); };
    // Both RDML read items run the same handler: the first file read starts a new table.
    actions_["ReadRDMLData1"] = [this] { rdml_->ReadRDMLData1Click(); };
    actions_["AddDataFromRDML1"] = [this] { rdml_->ReadRDMLData1Click(); };
    rdml_->choose_xml = [this](TChooseXMLForm& choice) {
        ChooseXmlDialog dialog(choice, this);
        ui_.exec_modal(dialog);
    };
    rdml_->progress = [this](const TRDML12* reader) { draw_progress(reader); };

    upper_pages_ = new QTabWidget;
    upper_pages_->setObjectName("upper_pages");
    upper_pages_->addTab(build_definition_page(), QString());
    upper_pages_->addTab(build_selection_page(), QString());
    connect(upper_pages_, &QTabWidget::currentChanged, this, [this](int page) {
        act(change_pages, [this, page] { form_->pages.select_upper_page(page); });
    });

    splitter_ = new QSplitter(Qt::Vertical);
    splitter_->setObjectName("splitter");
    splitter_->addWidget(upper_pages_);
    splitter_->addWidget(build_data_pages());
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setChildrenCollapsible(false);
    setCentralWidget(splitter_);
    build_menu();

    resize(1024, 740);
    splitter_->setSizes({220, 520});
    redraw(change_all);
}

MainWindow::~MainWindow() {
    // The models refer to the presenter's tables: detach them before it goes.
    for (DataTableModel* model : models_) delete model;
    // The workbooks window refers to the store.
    delete workbooks_window_;
}

void MainWindow::create(const std::vector<std::string>& args) {
    form_->run([this, &args] { form_->FormCreate(args); });
    ui_.reset_busy();
    redraw(change_all);
}

void MainWindow::set_action(const std::string& name, std::function<void()> work) {
    actions_[name] = std::move(work);
    draw_menu();
    draw_action_buttons();
}

void MainWindow::edit_page(unsigned page, const std::function<void()>& edit) {
    act(page, [this, page, edit] {
        edit();
        form_->changed(page);
    });
}

void MainWindow::act(unsigned source, const std::function<void()>& handler) {
    const bool nested = acting_;
    const StoreShape before = store_shape(store_);
    acting_ = true;
    form_->run(handler);
    acting_ = nested;
    if (nested) return;
    ui_.reset_busy();
    redraw(source);
    // A handler that opened a workbook or wrote new cells or sheets shows them, as a
    // spreadsheet application shows what is written into it.
    draw_workbooks(store_shape(store_) != before);
}

void MainWindow::open_workbook(const std::string& path) {
    act(change_menu, [this, &path] { store_.open_file(path); });
}

void MainWindow::save_workbook(const std::string& path) {
    act(change_menu, [this, &path] {
        Workbook* book = store_.active_workbook();
        if (!book) {
            ui_.message_box(MessageKind::information, kApplicationTitle, "No workbook is open.");
            return;
        }
        std::string target = path;
        if (QFileInfo(QString::fromStdString(target)).suffix().toLower() != "xlsx") {
            target += ".xlsx";
        }
        // The store asks its own question before replacing a file a workbook came from.
        bool source = false;
        for (int i = 0; i < store_.workbook_count(); ++i) {
            const std::string& file = store_.workbook(i).source_file();
            if (!file.empty() && same_file(file, target)) source = true;
        }
        if (!source && std::filesystem::exists(target) &&
            !ui_.ask_yes_no(kApplicationTitle, "\"" + target + "\" already exists. Replace it?")) {
            return;
        }
        store_.save_as_xlsx(*book, target, [this](const std::string& file) {
            return ui_.ask_yes_no(kApplicationTitle, WorkbookStore::replace_question(file));
        });
    });
}

void MainWindow::read_from_workbook() {
    if (store_.workbook_count() == 0) {
        if (!ui_.ask_yes_no(kApplicationTitle,
                            "No workbook is open. Open a workbook file to read the data from?")) {
            return;
        }
        const std::optional<std::string> path =
            ui_.choose_open_file("Open workbook", kWorkbookFilter);
        if (!path) return;
        store_.open_file(*path);
    }
    excel_->ReaddatafromExcel1Click();
}

WorkbooksWindow& MainWindow::show_workbooks() {
    if (!workbooks_window_) {
        workbooks_window_ = new WorkbooksWindow(store_, this);
        connect(workbooks_window_, &WorkbooksWindow::files_dropped, this,
                [this](const QStringList& files) {
                    if (acting_) return;
                    for (const QString& file : files) open_workbook(file.toStdString());
                });
    }
    workbooks_window_->refresh();
    workbooks_window_->show();
    workbooks_window_->raise();
    return *workbooks_window_;
}

void MainWindow::draw_workbooks(bool show) {
    const bool open = store_.workbook_count() > 0;
    if (QAction* save = menu_items_["SaveWorkbook1"]) save->setEnabled(open);
    if (show) {
        show_workbooks();
    } else if (workbooks_window_ && workbooks_window_->isVisible()) {
        workbooks_window_->refresh();
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!acting_ && !workbook_files(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList files = workbook_files(event->mimeData());
    if (acting_ || files.isEmpty()) return;
    event->acceptProposedAction();
    for (const QString& file : files) open_workbook(file.toStdString());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (acting_) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

QWidget* MainWindow::build_definition_page() {
    auto* page = new QWidget;
    sessionchoice_ = combo("sessionchoice");
    conditchoice_ = combo("conditchoice");
    valuechoice_ = combo("valuechoice");
    misval_ = new QLineEdit;
    misval_->setObjectName("misval");
    misval_->setMaximumWidth(120);

    auto* choices = new QVBoxLayout;
    choices->addWidget(labelled("session column:", sessionchoice_));
    choices->addWidget(labelled("condition column:", conditchoice_));
    choices->addWidget(labelled("value column:", valuechoice_));
    choices->addWidget(labelled("missing values:", misval_));
    choices->addStretch(1);

    conditionLabel_ = new QLabel;
    conditionLabel_->setObjectName("conditionLabel");
    conditionsListBox_ = new QListWidget;
    conditionsListBox_->setObjectName("conditionsListBox");
    removeconditionButton_ = button("removeconditionButton");
    auto* conditions = new QVBoxLayout;
    conditions->addWidget(conditionLabel_);
    conditions->addWidget(conditionsListBox_, 1);
    conditions->addWidget(removeconditionButton_, 0, Qt::AlignLeft);

    choose_calc_button_ = button("choose_calc_button");
    choose_calc_button_->setMinimumSize(130, 48);
    QFont bold = choose_calc_button_->font();
    bold.setBold(true);
    choose_calc_button_->setFont(bold);

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(choices, 3);
    layout->addSpacing(16);
    layout->addLayout(conditions, 2);
    layout->addSpacing(16);
    layout->addWidget(choose_calc_button_, 0, Qt::AlignVCenter);

    connect(sessionchoice_, &QComboBox::activated, this, [this](int i) {
        act(change_definition, [this, i] { form_->definition.sessionchoiceChange(i); });
    });
    connect(conditchoice_, &QComboBox::activated, this, [this](int i) {
        act(change_definition, [this, i] { form_->definition.conditchoiceChange(i); });
    });
    connect(valuechoice_, &QComboBox::activated, this, [this](int i) {
        act(change_definition, [this, i] { form_->definition.valuechoiceChange(i); });
    });
    connect(misval_, &QLineEdit::textEdited, this, [this](const QString& text) {
        act(change_definition,
            [this, t = text.toStdString()] { form_->definition.edit_misval(t); });
    });
    connect(misval_, &QLineEdit::editingFinished, this,
            [this] { act(change_definition, [this] { form_->definition.misvalExit(); }); });
    connect(conditionsListBox_, &QListWidget::itemSelectionChanged, this, [this] {
        act(change_definition, [this, rows = selected_rows(conditionsListBox_)] {
            form_->definition.select_conditions(rows);
        });
    });
    connect(removeconditionButton_, &QPushButton::clicked, this, [this] {
        act(change_definition, [this] { form_->definition.removeconditionButtonClick(); });
    });
    connect(choose_calc_button_, &QPushButton::clicked, this,
            [this] { act(change_definition, [this] { form_->calcbutClick(); }); });
    return page;
}

QWidget* MainWindow::build_selection_page() {
    auto* page = new QWidget;
    selvariable_ = combo("selvariable");
    operator_ = combo("operator_");
    selvalue_ = combo("selvalue");
    addBut_ = button("addBut");
    auto* criterion = new QVBoxLayout;
    criterion->addWidget(labelled("variable:", selvariable_, 70));
    criterion->addWidget(labelled("operator:", operator_, 70));
    criterion->addWidget(labelled("value:", selvalue_, 70));
    criterion->addWidget(addBut_, 0, Qt::AlignRight);
    criterion->addStretch(1);

    selstrings_ = new QListWidget;
    selstrings_->setObjectName("selstrings");
    removebut_ = button("removebut");
    clearBut_ = button("clearBut");
    auto* list_buttons = new QHBoxLayout;
    list_buttons->addWidget(removebut_);
    list_buttons->addWidget(clearBut_);
    list_buttons->addStretch(1);
    auto* criteria = new QVBoxLayout;
    criteria->addWidget(new QLabel("selection criteria:"));
    criteria->addWidget(selstrings_, 1);
    criteria->addLayout(list_buttons);

    applytoall_box_ = new QGroupBox;
    applytoall_box_->setObjectName("applytoall");
    applytoall_ = new QButtonGroup(this);
    auto* radio_layout = new QVBoxLayout(applytoall_box_);
    for (int i = 0; i < static_cast<int>(form_->selection.applytoall.items.size()); ++i) {
        auto* radio = new QRadioButton(applytoall_box_);
        applytoall_->addButton(radio, i);
        radio_layout->addWidget(radio);
    }
    showalltabsButton_ = button("showalltabsButton");
    auto* right = new QVBoxLayout;
    right->addWidget(applytoall_box_);
    right->addStretch(1);
    right->addWidget(showalltabsButton_, 0, Qt::AlignRight);

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(criterion, 3);
    layout->addSpacing(12);
    layout->addLayout(criteria, 3);
    layout->addSpacing(12);
    layout->addLayout(right, 2);

    connect(selvariable_, &QComboBox::activated, this, [this](int i) {
        act(change_selection, [this, i] { form_->selection.selvariabeChange(i); });
    });
    connect(operator_, &QComboBox::activated, this, [this](int i) {
        act(change_selection, [this, i] { form_->selection.choose_operator(i); });
    });
    connect(selvalue_, &QComboBox::activated, this, [this](int i) {
        act(change_selection, [this, i] { form_->selection.choose_selvalue(i); });
    });
    connect(selstrings_, &QListWidget::itemSelectionChanged, this, [this] {
        std::vector<int> rows = selected_rows(selstrings_);
        int row = rows.empty() ? -1 : rows.front();
        act(change_selection, [this, row] { form_->selection.select_criterion(row); });
    });
    connect(addBut_, &QPushButton::clicked, this,
            [this] { act(change_selection, [this] { form_->selection.addButClick(); }); });
    connect(removebut_, &QPushButton::clicked, this,
            [this] { act(change_selection, [this] { form_->selection.removebutClick(); }); });
    connect(clearBut_, &QPushButton::clicked, this,
            [this] { act(change_selection, [this] { form_->selection.clearButClick(); }); });
    connect(applytoall_, &QButtonGroup::idClicked, this, [this](int id) {
        act(change_selection, [this, id] { form_->selection.choose_applytoall(id); });
    });
    connect(showalltabsButton_, &QPushButton::clicked, this, [this] {
        act(change_selection, [this] { form_->selection.showalltabsButtonClick(); });
    });
    return page;
}

FrozenTableView* MainWindow::add_table(const QString& name, const DataTable& table, int frozen) {
    auto* view = new FrozenTableView(frozen);
    view->setObjectName(name);
    auto* model = new DataTableModel(table);
    models_.push_back(model);
    view->setModel(model);
    return view;
}

QPushButton* MainWindow::action_button(const std::string& name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(qs(name));
    action_buttons_[name] = b;
    connect(b, &QPushButton::clicked, this, [this, name] {
        auto found = actions_.find(name);
        if (found != actions_.end() && found->second) act(change_all, found->second);
    });
    return b;
}

QWidget* MainWindow::build_data_pages() {
    PageControl_data_ = new QTabWidget;
    PageControl_data_->setObjectName("PageControl_data");
    const CorrectionModel& model = form_->model;

    auto* sessions = add_table("sessiongrid", model.sessiongrid, 0);
    PageControl_data_->addTab(sessions, QString());

    inputgrid_ = add_table("inputgrid", model.inputgrid, 2);
    auto* values = new QWidget;
    auto* values_layout = new QHBoxLayout(values);
    values_layout->setContentsMargins(0, 0, 0, 0);
    // The view grows with the table up to its width; the rest of the page stays free.
    values_layout->addWidget(inputgrid_, 1);
    values_layout->addStretch(0);
    PageControl_data_->addTab(values, QString());

    auto* ratios = new QWidget;
    auto* ratios_layout = new QVBoxLayout(ratios);
    ratios_layout->setContentsMargins(4, 4, 4, 4);
    auto* ratios_top = new QHBoxLayout;
    ratios_top->addWidget(
        new QLabel("-1 indicates a pair of sessions that for which a between-sessin ratio "
                   "cannot be calculated or substituted"),
        1);
    ratios_top->addWidget(action_button("RatiosToExcelButton", "Ratios To Excel"));
    ratios_layout->addLayout(ratios_top);
    ratios_layout->addWidget(add_table("imputatgrid", model.imputatgrid, 1), 1);
    PageControl_data_->addTab(ratios, QString());

    PageControl_data_->addTab(add_table("factorgrid", model.factorgrid, 0), QString());
    PageControl_data_->addTab(add_table("historygrid", model.historygrid, 0), QString());
    PageControl_data_->addTab(build_export_page(), QString());
    PageControl_data_->addTab(build_rdml_page(), QString());

    connect(PageControl_data_, &QTabWidget::currentChanged, this, [this](int page) {
        act(change_pages, [this, page] { form_->pages.PageControl_dataChange(page); });
    });
    return PageControl_data_;
}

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

QAction* MainWindow::menu_item(QMenu* menu, const std::string& name,
                               const std::function<void()>& work) {
    QAction* item = menu->addAction(QString());
    item->setObjectName(qs(name));
    menu_items_[name] = item;
    connect(item, &QAction::triggered, this, [this, name, work] {
        if (work) {
            work();
            return;
        }
        auto found = actions_.find(name);
        if (found != actions_.end() && found->second) act(change_all, found->second);
    });
    return item;
}

void MainWindow::build_menu() {
    QMenu* file = menuBar()->addMenu(QString());
    file->setObjectName("File");
    menu_item(file, "OpenWorkbook1", [this] {
        const std::optional<std::string> path =
            ui_.choose_open_file("Open workbook", kWorkbookFilter);
        if (path) open_workbook(*path);
    })->setText("&Open workbook...");
    menu_item(file, "SaveWorkbook1", [this] {
        const Workbook* book = store_.active_workbook();
        if (!book) return;
        QString suggested = QString::fromStdString(book->source_file());
        suggested = suggested.isEmpty() ? QString::fromStdString(book->name()) + ".xlsx"
                                        : QFileInfo(suggested).path() + "/" +
                                              QFileInfo(suggested).completeBaseName() + ".xlsx";
        const QString title =
            QString("Save \"%1\" as .xlsx").arg(QString::fromStdString(book->name()));
        const QString path =
            QFileDialog::getSaveFileName(this, title, suggested, "Excel workbooks (*.xlsx)",
                                         nullptr, QFileDialog::DontConfirmOverwrite);
        if (!path.isEmpty()) save_workbook(path.toStdString());
    })->setText("&Save workbook as .xlsx...");
    menu_item(file, "ShowWorkbooks1", [this] { show_workbooks(); })->setText("&Workbooks");
    file->addSeparator();
    for (const char* name :
         {"ReaddatafromExcel1", "AdddatafromExcel1", "SavetoExcel1", "PrepareforRDMLOuput1",
          "ReadRDMLData1", "AddDataFromRDML1", "SavetoRDML111", "SavetoRDML121"}) {
        menu_item(file, name);
    }
    file->addSeparator();
    menu_item(file, "Exit1", [this] { close(); });

    draw_workbooks(false);

    QMenu* help = menuBar()->addMenu(QString());
    help->setObjectName("HelpMenu");
    menu_item(help, "Help2", [this] { show_help(form_->helptopic, &pictures_, this); });
    menu_item(help, "Disclaimer1", [this] {
        Tdisclaimwindow disclaimer(this);
        disclaimer.exec();
    });
    menu_item(help, "About1", [this] {
        TAboutBox about(kProgramVersion, kReleaseDate, this);
        about.exec();
    });
}

void MainWindow::redraw(unsigned mask) {
    if (mask & change_definition) draw_definition();
    if (mask & change_selection) draw_selection();
    if (mask & change_tables) draw_tables();
    if (mask & change_pages) draw_pages();
    if (mask & change_menu) draw_menu();
    if (mask & change_export) draw_export();
    if (mask & change_rdml) draw_rdml();
}

void MainWindow::draw_definition() {
    const DefinitionPage& d = form_->definition;
    draw_combo(sessionchoice_, d.sessionchoice);
    draw_combo(conditchoice_, d.conditchoice);
    draw_combo(valuechoice_, d.valuechoice);
    draw_text(misval_, d.misval);
    draw_list(conditionsListBox_, d.conditionsListBox);
    conditionLabel_->setVisible(d.conditionLabel.visible);
    conditionLabel_->setText(qs(d.conditionLabel.caption));
    draw_button(removeconditionButton_, d.removeconditionButton);
    draw_button(choose_calc_button_, d.choose_calc_button);
}

void MainWindow::draw_selection() {
    const SelectionPage& s = form_->selection;
    draw_combo(selvariable_, s.selvariable);
    draw_combo(operator_, s.operator_);
    draw_combo(selvalue_, s.selvalue);
    draw_list(selstrings_, s.selstrings);
    draw_button(addBut_, s.addBut);
    draw_button(removebut_, s.removebut);
    draw_button(clearBut_, s.clearBut);
    applytoall_box_->setTitle(qs(s.applytoall.caption));
    applytoall_box_->setVisible(s.applytoall.visible);
    applytoall_box_->setEnabled(s.applytoall.enabled);
    const auto buttons = applytoall_->buttons();
    for (QAbstractButton* radio : buttons) {
        int id = applytoall_->id(radio);
        if (id < static_cast<int>(s.applytoall.items.size())) {
            radio->setText(qs(s.applytoall.items[static_cast<size_t>(id)]));
        }
        QSignalBlocker block(radio);
        radio->setChecked(id == s.applytoall.item_index);
    }
    draw_button(showalltabsButton_, s.showalltabsButton);
}

void MainWindow::draw_pages() {
    const DataPages& p = form_->pages;
    draw_page_control(upper_pages_, p.upper_pages);
    draw_page_control(PageControl_data_, p.PageControl_data);
    inputgrid_->setVisible(p.inputgrid_view.visible);
    inputgrid_->setMaximumWidth(p.inputgrid_width > 0 ? p.inputgrid_width : QWIDGETSIZE_MAX);
}

void MainWindow::draw_menu() {
    const MainMenu& m = form_->menu;
    const std::pair<const char*, const MenuItemState*> items[] = {
        {"ReaddatafromExcel1", &m.ReaddatafromExcel1},
        {"AdddatafromExcel1", &m.AdddatafromExcel1},
        {"SavetoExcel1", &m.SavetoExcel1},
        {"PrepareforRDMLOuput1", &m.PrepareforRDMLOuput1},
        {"ReadRDMLData1", &m.ReadRDMLData1},
        {"AddDataFromRDML1", &m.AddDataFromRDML1},
        {"SavetoRDML111", &m.SavetoRDML111},
        {"SavetoRDML121", &m.SavetoRDML121},
        {"Exit1", &m.Exit1},
        {"Help2", &m.Help2},
        {"Disclaimer1", &m.Disclaimer1},
        {"About1", &m.About1},
    };
    const bool own[] = {false, false, false, false, false, false,
                        false, false, true,  true,  true,  true};
    for (size_t i = 0; i < std::size(items); ++i) {
        QAction* item = menu_items_[items[i].first];
        const MenuItemState& state = *items[i].second;
        item->setText(qs(state.caption));
        item->setVisible(state.visible);
        auto found = actions_.find(items[i].first);
        bool has_work = own[i] || (found != actions_.end() && found->second);
        item->setEnabled(state.enabled && has_work);
    }
    for (QMenu* menu : menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        const MenuItemState& state = menu->objectName() == "File" ? m.File : m.HelpMenu;
        menu->setTitle(qs(state.caption));
        menu->menuAction()->setVisible(state.visible);
    }
}

void MainWindow::draw_export() {
    const ExportPage& e = form_->export_page;
    draw_page_control(export_pages_, e.export_pages);
    draw_combo(exportvarCB_, e.exportvarCB);
    draw_text(sheetnameEdit_, e.sheetnameEdit);
    draw_text(nrtoexportEdit_, e.nrtoexportEdit);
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

void MainWindow::draw_action_buttons() {
    for (auto& [b, member] : rdml_buttons_) draw_button(b, form_->rdml_page.*member);
    for (auto& [name, b] : action_buttons_) {
        auto found = actions_.find(name);
        bool has_work = found != actions_.end() && found->second;
        auto rdml = std::find_if(rdml_buttons_.begin(), rdml_buttons_.end(),
                                 [b = b](const auto& entry) { return entry.first == b; });
        bool enabled = rdml == rdml_buttons_.end() || (form_->rdml_page.*(rdml->second)).enabled;
        b->setEnabled(enabled && has_work);
    }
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

void MainWindow::draw_tables() {
    for (DataTableModel* model : models_) model->refresh();
}

}  // namespace velmora
