/*
 * Shows the export presenter as three tab pages and turns what the user does there into calls of
 * its handlers. Each build function makes one page's widgets and connects their signals to lambdas
 * that go through `run_`, the runner given to the constructor. The presenter holds the state:
 * draw() copies it back into the widgets, blocking signals where a change made by the program
 * would otherwise look like one by the user. The two tables read the presenter's data through
 * models, so detach() has to come before that data goes if the widgets are to outlive it.
 */
#include "gui/export_view.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/control_drawing.h"
#include "gui/frozen_table_view.h"

namespace velmora {
namespace {

// A caption above a control.
QWidget* captioned(const QString& caption, QWidget* control) {
    // The box starts without a parent and gets one from the layout it is added to; its own layout
    // makes the label and the control its children, so they are deleted with it.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* label = new QLabel(caption);
    label->setBuddy(control);
    layout->addWidget(label);
    layout->addWidget(control, 1);
    return box;
}

// A caption to the left of a control.
void add_labelled(QHBoxLayout* row, const QString& caption, QWidget* control) {
    // The row may not belong to a widget yet, as with `boxes` in build_cases_page; label and
    // control then get their parent when the row is added to the page's layout.
    auto* label = new QLabel(caption);
    label->setBuddy(control);
    row->addWidget(label);
    row->addWidget(control);
}

// The width follows from `characters` and not from the entries, so filling the box with longer
// texts leaves the page's layout alone. build_cases_page depends on this when it fixes the width
// of the combination column from a box that is still empty.
QComboBox* make_combo(const char* name, int characters) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setMinimumContentsLength(characters);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

// The button has no caption here; a null hint leaves it without a tool tip.
QPushButton* make_button(const char* name, const char* hint = nullptr) {
    auto* b = new QPushButton;
    b->setObjectName(name);
    if (hint) b->setToolTip(hint);
    return b;
}

// Several rows can be selected at once, so the handlers get a list of rows. The width limits leave
// the rest of the page to the panel with the code table.
QListWidget* make_list(const char* name) {
    auto* list = new QListWidget;
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumWidth(120);
    list->setMaximumWidth(180);
    return list;
}

// The view does not take ownership of the model; the models made here have the ExportPagesView as
// parent and are deleted by it or by detach().
QTableView* make_table(const char* name, QAbstractItemModel* model) {
    auto* view = new QTableView;
    view->setObjectName(name);
    view->setModel(model);
    view->horizontalHeader()->setDefaultSectionSize(80);
    tab_leaves_table(view);
    return view;
}

// An editable drop-down: its entries and the text it shows.
void draw_edit_combo(QComboBox* box, const EditComboState& state) {
    QSignalBlocker block(box);
    box->setVisible(state.visible);
    box->setEnabled(state.enabled);
    set_combo_items(box, state.items);
    // The text comes after the entries, as filling a combo box can itself change the text shown.
    // An equal text is not set again: setEditText moves the cursor to the end, which would disturb
    // typing in the middle of a word.
    if (box->currentText() != qs(state.text)) box->setEditText(qs(state.text));
}

}  // namespace

// This class does not write to the table itself: a finished edit is handed to `edited`, and the
// cell shows the new text once the table has changed and refresh() has run.
EditableTableModel::EditableTableModel(const DataTable& table,
                                       std::function<void(int, int, const std::string&)> edited,
                                       QObject* parent)
    : DataTableModel(table, parent), edited_(std::move(edited)) {}

// No cell is held back here, so whoever receives `edited` decides what a change in a given column
// and row means.
Qt::ItemFlags EditableTableModel::flags(const QModelIndex& index) const {
    return DataTableModel::flags(index) | Qt::ItemIsEditable;
}

// The editor asks for EditRole and is given the display text, so it opens with what the cell
// shows.
QVariant EditableTableModel::data(const QModelIndex& index, int role) const {
    return DataTableModel::data(index, role == Qt::EditRole ? Qt::DisplayRole : role);
}

bool EditableTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    // Columns count alike in view and table, rows differ by one: an edit in column 2 of the first
    // view row calls edited_(2, 1, text). True means that the text was passed on, not that the
    // table has taken it.
    edited_(index.column(), index.row() + 1, value.toString().toStdString());
    return true;
}

// The tabs are added without captions; draw() fills them in.
ExportPagesView::ExportPagesView(Tmainform& form, ExportPages& pages, Runner run, QWidget* parent)
    : QTabWidget(parent), form_(form), pages_(pages), run_(std::move(run)) {
    setObjectName("export_pages");
    addTab(build_cases_page(), QString());
    addTab(build_variables_page(), QString());
    addTab(build_output_page(), QString());
    // Connected after the pages are added: the first addTab makes its page current and emits
    // currentChanged, which would run the presenter while the view is still being built.
    connect(this, &QTabWidget::currentChanged, this, [this](int page) {
        run_([this, page] { form_.export_page.export_pages.activate(page); });
    });
}

QWidget* ExportPagesView::build_cases_page() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    exportvarCB_ = make_combo("exportvarCB", 14);
    exportoperatorCB_ = make_combo("exportoperatorCB", 3);
    exportvalueCB_ = make_combo("exportvalueCB", 12);
    exportvalueCB_->setEditable(true);
    // The entries belong to the presenter, so Enter must not add the typed text to the list. The
    // completer is removed because it would extend the text while the user types; that has to
    // follow setEditable, which creates the line edit and its completer.
    exportvalueCB_->setInsertPolicy(QComboBox::NoInsert);
    exportvalueCB_->setCompleter(nullptr);
    exportvalueCB_->installEventFilter(this);
    deletecritslineButton_ = make_button("deletecritslineButton");
    resetcritsButton_ = make_button("resetcritsButton");
    exportallButton_ = make_button("exportallButton");
    auto* boxes = new QHBoxLayout;
    add_labelled(boxes, "variable:", exportvarCB_);
    add_labelled(boxes, "operator:", exportoperatorCB_);
    add_labelled(boxes, "value:", exportvalueCB_);
    boxes->addStretch(1);
    boxes->addWidget(deletecritslineButton_);
    boxes->addWidget(resetcritsButton_);
    boxes->addWidget(exportallButton_);
    layout->addLayout(boxes);

    // The combination box sits in a column of its own beside the criteria table, at the
    // height of the line it will start.
    combine_column_ = new QWidget;
    combine_column_->setObjectName("combine_column");
    exportcombineCB_ = make_combo("exportcombineCB", 5);
    // The box is a plain child of the column, without a layout, so place_combination_box() can set
    // its position freely. For the same reason the column cannot take its width from the box and
    // is given it below.
    exportcombineCB_->setParent(combine_column_);
    exportcombineCB_->setToolTip("joins the next line to the lines above");
    combine_column_->setFixedWidth(exportcombineCB_->sizeHint().width());
    criteria_model_ = new EditableTableModel(
        pages_.criteria.exportcritsGrid(),
        [this](int column, int row, const std::string& text) {
            // Run once the editor has handed over its text, as the redraw resets the model.
            QTimer::singleShot(0, this, [this, column, row, text] {
                // The text is captured by value, since the reference ends with the call. With
                // `this` as the timer's context the call is dropped if the view is deleted first,
                // and after detach() `run_` does nothing.
                run_([this, column, row, text] { pages_.edit_criteria_cell(column, row, text); });
            });
        },
        this);
    exportcritsGrid_ = make_table("exportcritsGrid", criteria_model_);
    // place_combination_box() multiplies by the default row height, so the rows must all have it
    // and the user must not resize them. The height leaves room for the combination box: a box of
    // 24 pixels gives rows of 26.
    exportcritsGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    exportcritsGrid_->verticalHeader()->setDefaultSectionSize(
        exportcombineCB_->sizeHint().height() + 2);
    auto* table_row = new QHBoxLayout;
    table_row->addWidget(combine_column_);
    table_row->addWidget(exportcritsGrid_, 1);
    layout->addLayout(table_row, 1);
    // Scrolling moves the lines without a redraw, so the box has to be moved along with them.
    connect(exportcritsGrid_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { place_combination_box(); });

    // Without this the Tab key would follow the order of insertion and reach the three buttons
    // before the combination box and the table. setTabOrder needs widgets of one window, so it
    // comes after the layouts have put them all into the page.
    setTabOrder(exportvarCB_, exportoperatorCB_);
    setTabOrder(exportoperatorCB_, exportvalueCB_);
    setTabOrder(exportvalueCB_, exportcombineCB_);
    setTabOrder(exportcombineCB_, exportcritsGrid_);
    setTabOrder(exportcritsGrid_, deletecritslineButton_);
    setTabOrder(deletecritslineButton_, resetcritsButton_);
    setTabOrder(resetcritsButton_, exportallButton_);

    // `activated` is emitted for a choice by the user, not when draw() sets the index, so drawing
    // does not call the handler again.
    connect(exportvarCB_, &QComboBox::activated, this,
            [this](int i) { run_([this, i] { pages_.exportvarCBChange(i); }); });
    connect(exportoperatorCB_, &QComboBox::activated, this,
            [this](int i) { run_([this, i] { pages_.exportoperatorCBChange(i); }); });
    // A choice from the list (or Enter on a text of the list) appends at once; typing
    // appends when it is finished: Enter, or the focus leaving the box.
    connect(exportvalueCB_, &QComboBox::activated, this,
            [this](int i) { run_([this, i] { pages_.exportvalueCBChange(i); }); });
    connect(exportvalueCB_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        run_([this, t = text.toStdString()] { pages_.exportvalueCB_edited(t); });
    });
    // Enter on a text of the list emits `activated` as well, and the focus leaving afterwards ends
    // the typing once more, so exportvalueCB_finished can be called several times for one value.
    connect(exportvalueCB_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { run_([this] { pages_.exportvalueCB_finished(); }); });
    connect(exportcombineCB_, &QComboBox::activated, this,
            [this](int i) { run_([this, i] { pages_.exportcombineCBChange(i); }); });
    connect(deletecritslineButton_, &QPushButton::clicked, this,
            [this] { run_([this] { pages_.deletecritslineButtonClick(); }); });
    connect(resetcritsButton_, &QPushButton::clicked, this,
            [this] { run_([this] { pages_.resetcritsButtonClick(); }); });
    connect(exportallButton_, &QPushButton::clicked, this,
            [this] { run_([this] { pages_.exportallButtonClick(); }); });
    return page;
}

QWidget* ExportPagesView::build_variables_page() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    varsindatasetLB_ = make_list("varsindatasetLB");
    varsinexportLB_ = make_list("varsinexportLB");
    codedvarsLB_ = make_list("codedvarsLB");
    getvariablesButton_ = make_button("getvariablesButton");
    addonetoexportButton_ = make_button("addonetoexportButton", kSelectChosen);
    addalltoexportButton_ = make_button("addalltoexportButton", kSelectAll);
    removeonefromexportButton_ = make_button("removeonefromexportButton", kRemoveChosen);
    resetexportvarsbutton_ = make_button("resetexportvarsbutton");
    addcodedvarButton_ = make_button("addcodedvarButton", kSelectChosen);
    removecodedvarButton_ = make_button("removecodedvarButton", kSelectChosen);

    auto* available = new QVBoxLayout;
    available->addWidget(getvariablesButton_);
    available->addWidget(varsindatasetLB_, 1);
    layout->addLayout(available);
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    for (QPushButton* b : {addonetoexportButton_, addalltoexportButton_, removeonefromexportButton_,
                           resetexportvarsbutton_}) {
        b->setFixedWidth(60);
        moves->addWidget(b);
    }
    moves->addStretch(1);
    layout->addLayout(moves);
    layout->addWidget(captioned("variables in export", varsinexportLB_));
    auto* codes = new QVBoxLayout;
    codes->addStretch(1);
    for (QPushButton* b : {addcodedvarButton_, removecodedvarButton_}) {
        b->setFixedWidth(70);
        codes->addWidget(b);
    }
    codes->addStretch(1);
    layout->addLayout(codes);
    layout->addWidget(captioned("coded variables", codedvarsLB_));

    codedvarsPanel_ = new QGroupBox;
    codedvarsPanel_->setObjectName("codedvarsPanel");
    code_model_ = new DataTableModel(pages_.variables.varcodeGrid, this);
    varcodeGrid_ = make_table("varcodeGrid", code_model_);
    // Replaces the width of 80 set by make_table.
    varcodeGrid_->horizontalHeader()->setDefaultSectionSize(70);
    auto* panel = new QVBoxLayout(codedvarsPanel_);
    panel->setContentsMargins(4, 4, 4, 4);
    panel->addWidget(varcodeGrid_);
    layout->addWidget(codedvarsPanel_, 1);
    // The panel keeps its place while it is hidden, so the lists do not move.
    QSizePolicy keep = codedvarsPanel_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    codedvarsPanel_->setSizePolicy(keep);

    // `handler` is captured by value because the connection outlives this local lambda. It fits
    // handlers without arguments; the checked flag of `clicked` is dropped.
    const auto on_click = [this](QPushButton* b, void (ExportPages::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { run_([this, handler] { (pages_.*handler)(); }); });
    };
    on_click(getvariablesButton_, &ExportPages::getvariablesButtonClick);
    on_click(addonetoexportButton_, &ExportPages::addonetoexportButtonClick);
    on_click(addalltoexportButton_, &ExportPages::addalltoexportButtonClick);
    on_click(removeonefromexportButton_, &ExportPages::removeonefromexportButtonClick);
    on_click(resetexportvarsbutton_, &ExportPages::resetexportvarsbuttonClick);
    on_click(addcodedvarButton_, &ExportPages::addcodedvarButtonClick);
    on_click(removecodedvarButton_, &ExportPages::removecodedvarButtonClick);
    // The selected rows are read while the closure is made, before `run_` starts, so the handler
    // gets the selection as it was at the signal even if the list is redrawn meanwhile.
    connect(varsindatasetLB_, &QListWidget::itemSelectionChanged, this, [this] {
        run_([this, rows = selected_rows(varsindatasetLB_)] { pages_.select_available(rows); });
    });
    connect(varsinexportLB_, &QListWidget::itemSelectionChanged, this, [this] {
        run_([this, rows = selected_rows(varsinexportLB_)] { pages_.select_export(rows); });
    });
    connect(codedvarsLB_, &QListWidget::itemSelectionChanged, this, [this] {
        run_([this, rows = selected_rows(codedvarsLB_)] { pages_.select_coded(rows); });
    });
    // The current row is tracked apart from the selection, as with several rows selected only one
    // is current. The row is -1 when the list has no current item.
    connect(varsinexportLB_, &QListWidget::currentRowChanged, this,
            [this](int row) { run_([this, row] { pages_.focus_export(row); }); });
    connect(codedvarsLB_, &QListWidget::currentRowChanged, this,
            [this](int row) { run_([this, row] { pages_.focus_coded(row); }); });
    return page;
}

QWidget* ExportPagesView::build_output_page() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    sheetnameEdit_ = new QLineEdit;
    sheetnameEdit_->setObjectName("sheetnameEdit");
    sheetnameEdit_->setMinimumWidth(220);
    nrtoexportEdit_ = new QLineEdit;
    nrtoexportEdit_->setObjectName("nrtoexportEdit");
    nrtoexportEdit_->setFixedWidth(100);
    overwrite_CBox_ = new QCheckBox;
    overwrite_CBox_->setObjectName("overwrite_CBox");
    save_exportButton_ = make_button("save_exportButton");

    auto* grid = new QGridLayout;
    auto* name_label = new QLabel("output sheet name:");
    name_label->setBuddy(sheetnameEdit_);
    auto* count_label = new QLabel("number of exported rows: ");
    count_label->setBuddy(nrtoexportEdit_);
    grid->addWidget(name_label, 0, 0);
    grid->addWidget(sheetnameEdit_, 0, 1);
    grid->addWidget(overwrite_CBox_, 0, 2);
    grid->addWidget(count_label, 1, 0);
    grid->addWidget(nrtoexportEdit_, 1, 1, Qt::AlignLeft);
    grid->addWidget(save_exportButton_, 2, 0, Qt::AlignLeft);
    // Column 3 holds no widget and takes the spare width, which keeps the others together at the
    // left.
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    layout->addStretch(1);

    connect(sheetnameEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The typed text must be in the presenter's state before the next draw(), which writes
        // that state back into the box.
        run_([this, t = text.toStdString()] { form_.export_page.sheetnameEdit.text = t; });
    });
    connect(overwrite_CBox_, &QCheckBox::clicked, this, [this](bool checked) {
        run_([this, checked] { pages_.overwrite_CBoxClick(checked); });
    });
    connect(save_exportButton_, &QPushButton::clicked, this,
            [this] { run_([this] { pages_.save_exportButtonClick(); }); });
    return page;
}

bool ExportPagesView::eventFilter(QObject* watched, QEvent* event) {
    // The box takes the focus for its line edit. Its own list popping up, or the window
    // losing the focus, does not end the typing.
    const auto reason = event->type() == QEvent::FocusOut
                            ? static_cast<QFocusEvent*>(event)->reason()
                            : Qt::OtherFocusReason;
    // Leaving with Tab or a click elsewhere gets here and finishes the value. `reason` is read
    // from the event only for FocusOut, since other events are not QFocusEvents of that kind; the
    // default merely fills the variable.
    if (watched == exportvalueCB_ && event->type() == QEvent::FocusOut &&
        reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
        run_([this] { pages_.exportvalueCB_finished(); });
    }
    // The event is passed on, so the box still does its own handling of the lost focus.
    return QTabWidget::eventFilter(watched, event);
}

void ExportPagesView::resizeEvent(QResizeEvent* event) {
    QTabWidget::resizeEvent(event);
    // The lowest position allowed for the box depends on the height of the column, so a new size
    // calls for a new placing.
    place_combination_box();
}

void ExportPagesView::place_combination_box() {
    const int section = exportcritsGrid_->verticalHeader()->defaultSectionSize();
    const int top = exportcritsGrid_->frameWidth() + exportcritsGrid_->horizontalHeader()->height();
    // Table row k is view row k - 1.
    int y = top + (combine_row_ - 1) * section -
            exportcritsGrid_->verticalScrollBar()->value() * section;
    y += (section - exportcombineCB_->sizeHint().height()) / 2;
    // A line scrolled out of sight leaves the box at the upper or lower edge of the column. The
    // max keeps the upper bound from going below 0 while the column is lower than the box, as
    // std::clamp requires ordered bounds.
    const int lowest =
        std::max(0, combine_column_->height() - exportcombineCB_->sizeHint().height());
    exportcombineCB_->setGeometry(0, std::clamp(y, 0, lowest), combine_column_->width(),
                                  exportcombineCB_->sizeHint().height());
}

// The base class deletes the child widgets after this body, when `run_` and the other members are
// already gone. Signals or a focus change during that time would enter the lambdas and the event
// filter of a half-destroyed view, so both are cut first. The search is recursive and so also
// finds inner objects such as the line edit and the scroll bar.
ExportPagesView::~ExportPagesView() {
    exportvalueCB_->removeEventFilter(this);
    const QList<QObject*> children = findChildren<QObject*>();
    for (QObject* child : children) QObject::disconnect(child, nullptr, this, nullptr);
}

// Cuts the view off from the presenter while its widgets live on. The connections remain, but with
// an empty `run_` their handlers no longer reach the presenter.
void ExportPagesView::detach() {
    exportvalueCB_->removeEventFilter(this);
    run_ = [](const std::function<void()>&) {};
    // The models read the presenter's tables.
    exportcritsGrid_->setModel(nullptr);
    varcodeGrid_->setModel(nullptr);
    // Deleted now instead of with the view, and only after the tables have let go of them. The
    // null pointers tell refresh_tables() to skip them; draw() has no such check and reads the
    // presenter directly, so it must not be called once the presenter is gone.
    delete criteria_model_;
    delete code_model_;
    criteria_model_ = nullptr;
    code_model_ = nullptr;
}

void ExportPagesView::refresh_tables() {
    if (criteria_model_) criteria_model_->refresh();
    if (code_model_) code_model_->refresh();
}

void ExportPagesView::draw() {
    const ExportPage& e = form_.export_page;
    {
        // setCurrentIndex would otherwise emit currentChanged and activate the page in the
        // presenter again from within the drawing.
        QSignalBlocker block(this);
        // Stops at the shorter of the two: with captions for two pages the third tab keeps the
        // text it has.
        for (int i = 0; i < count() && i < static_cast<int>(e.export_pages.pages.size()); ++i) {
            setTabText(i, qs(e.export_pages.pages[static_cast<size_t>(i)].caption));
        }
        setCurrentIndex(e.export_pages.active);
    }
    draw_combo(exportvarCB_, e.exportvarCB);
    draw_combo(exportoperatorCB_, pages_.exportoperatorCB);
    draw_edit_combo(exportvalueCB_, pages_.exportvalueCB);
    draw_combo(exportcombineCB_, pages_.exportcombineCB);
    draw_button(deletecritslineButton_, pages_.deletecritslineButton);
    draw_button(resetcritsButton_, pages_.resetcritsButton);
    draw_button(exportallButton_, pages_.exportallButton);
    // Kept in the view because scrolling and resizing place the box between two draws.
    combine_row_ = pages_.exportcombine_row;
    place_combination_box();

    draw_list(varsindatasetLB_, pages_.varsindatasetLB);
    draw_list(varsinexportLB_, pages_.varsinexportLB);
    draw_list(codedvarsLB_, pages_.codedvarsLB);
    for (auto [b, state] : {std::pair{getvariablesButton_, &pages_.getvariablesButton},
                            {addonetoexportButton_, &pages_.addonetoexportButton},
                            {addalltoexportButton_, &pages_.addalltoexportButton},
                            {removeonefromexportButton_, &pages_.removeonefromexportButton},
                            {resetexportvarsbutton_, &pages_.resetexportvarsbutton},
                            {addcodedvarButton_, &pages_.addcodedvarButton},
                            {removecodedvarButton_, &pages_.removecodedvarButton}}) {
        draw_button(b, *state);
    }
    codedvarsPanel_->setTitle(qs(pages_.codedvarsPanel.caption));
    codedvarsPanel_->setVisible(pages_.codedvarsPanel.visible);

    draw_text(sheetnameEdit_, e.sheetnameEdit);
    draw_text(nrtoexportEdit_, e.nrtoexportEdit);
    {
        QSignalBlocker block(overwrite_CBox_);
        overwrite_CBox_->setText(qs(pages_.overwrite_CBox.caption));
        overwrite_CBox_->setChecked(pages_.overwrite_CBox.checked);
    }
    draw_button(save_exportButton_, pages_.save_exportButton);
    // Refreshing resets the models, which is why an edited cell reaches the presenter only after
    // its editor has closed. If the reset moves the scroll bar of the criteria table, its
    // valueChanged places the combination box again.
    refresh_tables();
}

}  // namespace velmora
