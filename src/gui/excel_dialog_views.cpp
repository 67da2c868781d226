/*
 * Shows the two modal dialogs that choose a block of a sheet to read and a cell to write to. User
 * actions go through act to the form, and draw copies the form's state back onto the widgets. The
 * preview works in both directions: a selection in it is written into the form's column and row
 * fields, and the block those fields name is drawn as a selection. drawing_selection_ keeps the
 * second direction from setting off the first. The outcome is read from the form's modal_result
 * once the dialog has closed.
 */
#include "gui/excel_dialog_views.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gui/control_drawing.h"
#include "gui/frozen_table_view.h"
#include "gui/number_elide.h"

namespace velmora {
namespace {

// Signals are blocked for the whole drawing, so a new checked state is not reported as a change.
void draw_check(QCheckBox* check, const CheckBoxState& state) {
    QSignalBlocker block(check);
    check->setVisible(state.visible);
    check->setEnabled(state.enabled);
    check->setText(qs(state.caption));
    check->setChecked(state.checked);
}

QLineEdit* line_edit(const char* name, int width) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setFixedWidth(width);
    return edit;
}

// A red bold warning that keeps its place in the layout while hidden.
QLabel* warning_label(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    // palette(), font() and sizePolicy() are read as copies here, so each changed copy has to be
    // set back on the label.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    return label;
}

QTableView* preview_view(QAbstractItemModel* model) {
    auto* view = new QTableView;
    view->setObjectName("preview");
    // Setting the model also creates the view's selection model, to which the dialogs connect.
    // Another setModel later would leave them listening to the old one.
    view->setModel(model);
    // Cells are only picked here; without this a double click could open an editor on a model that
    // allows it.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setDefaultSectionSize(72);
    view->setMinimumSize(480, 260);
    tab_leaves_table(view);
    // Numbers too wide for a column keep their significant digits.
    view->setItemDelegate(new NumberDelegate(view));
    return view;
}

// The smallest rectangle of model rows and columns that holds the view's selection.
std::optional<CellRange> selected_block(const QTableView* view) {
    const QItemSelection selection = view->selectionModel()->selection();
    if (selection.isEmpty()) return std::nullopt;
    // Qt counts rows and columns from 0 and CellRange from 1, hence the + 1 on each edge.
    CellRange block{selection.first().left() + 1, selection.first().right() + 1,
                    selection.first().top() + 1, selection.first().bottom() + 1};
    // A selection can consist of several rectangles, and the result spans them with the cells
    // between: B2:B3 and D5 give columns 2 to 4 and rows 2 to 5.
    for (const QItemSelectionRange& range : selection) {
        block.first_col = std::min(block.first_col, range.left() + 1);
        block.last_col = std::max(block.last_col, range.right() + 1);
        block.first_row = std::min(block.first_row, range.top() + 1);
        block.last_row = std::max(block.last_row, range.bottom() + 1);
    }
    return block;
}

// A dialog's preview: over the store's sheet when the program holds the workbooks
// (`store` not null), else over the preview that the presenter read through its link.
QTableView* make_preview(WorkbookStore* store, QObject* owner, SheetModel*& sheet_model,
                         PreviewModel*& read_model) {
    // Only one of the two model pointers is set. The other must already be null, because
    // show_preview and the read dialog's hint tell the two cases apart by it. The owner deletes
    // the model.
    if (store != nullptr) {
        sheet_model = new SheetModel(*store, owner);
        return preview_view(sheet_model);
    }
    read_model = new PreviewModel(owner);
    return preview_view(read_model);
}

// Points the preview at the chosen sheet, through whichever model it has. Another sheet
// (or another size of a read preview) fits the columns; the same one keeps its selection.
void show_preview(QTableView* view, SheetModel* sheet_model, PreviewModel* read_model,
                  const std::string& book, const std::string& sheet, const SheetPreview& preview) {
    if (sheet_model != nullptr) {
        // Each draw comes through here, so an unchanged sheet has to return before set_sheet and
        // the fitting of the columns.
        if (sheet_model->book_name() == book && sheet_model->sheet_name() == sheet) return;
        sheet_model->set_sheet(book, sheet);
        fit_sheet_columns(view);
    } else if (read_model->set_preview(preview)) {
        fit_sheet_columns(view);
    }
}

// Selects `block` in the preview when it is not what the preview already selects.
void select_block(QTableView* view, const CellRange& block, bool scroll) {
    // A block that came from the preview itself is usually equal here. Returning then leaves the
    // current cell where the user's drag put it, while the code below would move it to the top
    // left.
    const std::optional<CellRange> shown = selected_block(view);
    if (shown && shown->first_col == block.first_col && shown->last_col == block.last_col &&
        shown->first_row == block.first_row && shown->last_row == block.last_row) {
        return;
    }
    QAbstractItemModel* model = view->model();
    // Typed numbers may reach past the sheet shown, so the end is cut to the model and turned into
    // an index from 0: row 500 in a preview of 200 rows becomes 199. The cut numbers do not reach
    // the form, as drawing_selection_ is set during the call.
    const int last_row = std::min(block.last_row, model->rowCount()) - 1;
    const int last_col = std::min(block.last_col, model->columnCount()) - 1;
    // The block starts past the last row or column, or the model is empty (the last index is then
    // -1), so there is no cell to select: first row 300 of 200 gives 299 > 199.
    if (block.first_row - 1 > last_row || block.first_col - 1 > last_col) {
        view->clearSelection();
        return;
    }
    const QModelIndex top_left = model->index(block.first_row - 1, block.first_col - 1);
    const QItemSelection selection(top_left, model->index(last_row, last_col));
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current cell without touching the selection just made, so the arrow keys
    // go on from the block's first cell.
    view->selectionModel()->setCurrentIndex(top_left, QItemSelectionModel::NoUpdate);
    if (scroll) view->scrollTo(top_left);
}

}  // namespace

// Builds and connects the widgets; the field texts, the lists and the preview's sheet are filled
// in by draw. The form is used by reference and has to outlive the dialog.
ReadExcelDialog::ReadExcelDialog(Treadexcelcomform& form, WorkbookStore* store, QWidget* parent)
    : ExcelFormDialog(form, parent) {
    setObjectName("readexcelcomform");
    setWindowTitle(qs(form_.caption));

    startcolin_ = line_edit("startcolin", 60);
    stopcolin_ = line_edit("stopcolin", 60);
    startrowin_ = line_edit("startrowin", 80);
    stoprowin_ = line_edit("stoprowin", 80);
    missvalin_ = line_edit("missvalin", 80);
    booksbox_ = combo("booksbox", 16);
    sheetbox_ = combo("sheetbox", 16);
    OKButton_ = new QPushButton("OK");
    OKButton_->setObjectName("OKButton");
    // As the default button, OK is also pressed by Enter in one of the fields.
    OKButton_->setDefault(true);
    CancelButton_ = new QPushButton("Cancel");
    CancelButton_->setObjectName("CancelButton");
    preview_ = make_preview(store, this, preview_model_, read_model_);
    // The form holds one start and one stop per direction, so the user may select only a single
    // rectangle.
    preview_->setSelectionMode(QAbstractItemView::ContiguousSelection);

    auto* source = new QHBoxLayout;
    source->addWidget(new QLabel("book:"));
    source->addWidget(booksbox_, 1);
    source->addSpacing(12);
    source->addWidget(new QLabel("Sheet:"));
    source->addWidget(sheetbox_, 1);

    auto* range_box = new QGroupBox;
    auto* range = new QGridLayout(range_box);
    range->addWidget(new QLabel("column (A):"), 0, 0);
    range->addWidget(startcolin_, 0, 1);
    range->addWidget(new QLabel("through:"), 0, 2);
    range->addWidget(stopcolin_, 0, 3);
    range->addWidget(new QLabel("row #:"), 1, 0);
    range->addWidget(startrowin_, 1, 1);
    range->addWidget(new QLabel("through:"), 1, 2);
    range->addWidget(stoprowin_, 1, 3);
    // The empty fifth column takes the spare width, which keeps the fields beside their captions.
    range->setColumnStretch(4, 1);

    auto* missing_box = new QGroupBox("missing values ");
    auto* missing = new QHBoxLayout(missing_box);
    missing->addWidget(new QLabel("replace with:"));
    missing->addWidget(missvalin_);
    missing->addStretch(1);

    auto* boxes = new QHBoxLayout;
    boxes->addWidget(range_box, 1);
    boxes->addWidget(missing_box);

    hint_ = new QLabel;
    hint_->setObjectName("previewHint");
    hint_->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton_);
    buttons->addWidget(CancelButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(source);
    layout->addLayout(boxes);
    layout->addWidget(hint_);
    layout->addWidget(preview_, 1);
    layout->addLayout(buttons);

    // Each call puts its second widget right after its first, so the chain is built link by link
    // and the calls must stay in this order. The block's fields lead to OK and Cancel, and the
    // missing value, the boxes and the preview follow.
    setTabOrder(startcolin_, stopcolin_);
    setTabOrder(stopcolin_, startrowin_);
    setTabOrder(startrowin_, stoprowin_);
    setTabOrder(stoprowin_, OKButton_);
    setTabOrder(OKButton_, CancelButton_);
    setTabOrder(CancelButton_, missvalin_);
    setTabOrder(missvalin_, booksbox_);
    setTabOrder(booksbox_, sheetbox_);
    setTabOrder(sheetbox_, preview_);

    // Ties the form's identifiers for its controls to the widgets that stand for them in this
    // dialog.
    controls_ = {
        {ReadControl::startcolin, startcolin_}, {ReadControl::stopcolin, stopcolin_},
        {ReadControl::startrowin, startrowin_}, {ReadControl::stoprowin, stoprowin_},
        {ReadControl::OKButton, OKButton_},     {ReadControl::CancelButton, CancelButton_},
        {ReadControl::missvalin, missvalin_},   {ReadControl::booksbox, booksbox_},
        {ReadControl::sheetbox, sheetbox_},
    };

    // The five text fields differ only in the identifier they report, so one loop connects them.
    const std::pair<QLineEdit*, ReadControl> edits[] = {
        {startcolin_, ReadControl::startcolin}, {stopcolin_, ReadControl::stopcolin},
        {startrowin_, ReadControl::startrowin}, {stoprowin_, ReadControl::stoprowin},
        {missvalin_, ReadControl::missvalin},
    };
    for (const auto& [edit, which] : edits) {
        // The identifier is copied into the handler, which runs long after the loop and its array
        // are gone; `which = which` is needed because C++17 does not let a structured binding be
        // captured by name.
        connect(edit, &QLineEdit::textEdited, this, [this, which = which](const QString& text) {
            act([this, which, t = text.toStdString()] { form_.edit(which, t); });
        });
    }
    connect_shared(booksbox_, sheetbox_, OKButton_, CancelButton_);
    // selectionChanged also fires for selections made in code, which is why take_preview_selection
    // checks drawing_selection_ first.
    connect(preview_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { take_preview_selection(); });

    resize(760, 560);
}

void ReadExcelDialog::draw() {
    setWindowTitle(qs(form_.caption));
    draw_text(startcolin_, form_.startcolin);
    draw_text(stopcolin_, form_.stopcolin);
    draw_text(startrowin_, form_.startrowin);
    draw_text(stoprowin_, form_.stoprowin);
    draw_text(missvalin_, form_.missvalin);
    draw_combo(booksbox_, form_.booksbox);
    draw_combo(sheetbox_, form_.sheetbox);

    QString hint =
        "Drag over the sheet to choose the block; its first row holds the column headers.";
    // Only the preview read through the link has a size limit to mention; the store's sheet is
    // shown through its own model.
    if (read_model_ != nullptr && form_.preview.cut) {
        hint += QString(" The preview shows at most the first %1 rows and %2 columns.")
                    .arg(SheetPreview::max_rows)
                    .arg(SheetPreview::max_columns);
    }
    hint_->setText(hint);
    // Set before show_preview, because a change of sheet can itself change the selection. An early
    // return added before the flag is cleared would leave the preview deaf to the user.
    drawing_selection_ = true;
    show_preview(preview_, preview_model_, read_model_, form_.booksbox.text(),
                 form_.sheetbox.text(), form_.preview);
    if (const std::optional<CellRange> block = form_.chosen_block()) {
        // Scrolls only while the focus is elsewhere, as when the block is typed, so that the sheet
        // does not move under a user selecting in it.
        select_block(preview_, *block, !preview_->hasFocus());
    } else {
        // Boxes that name no block select nothing.
        preview_->clearSelection();
    }
    drawing_selection_ = false;
}

// Writes a selection made by the user into the four block fields of the form.
void ReadExcelDialog::take_preview_selection() {
    if (drawing_selection_) return;
    const std::optional<CellRange> block = selected_block(preview_);
    // An emptied selection leaves the fields as they are instead of blanking them.
    if (!block) return;
    // The four edits share one act, so they go to the form as one change and not as four
    // half-updated blocks. Selecting B2:D10 gives columns "B" and "D" and rows "2" and "10".
    act([this, block = *block] {
        form_.edit(ReadControl::startcolin, column_letters(block.first_col));
        form_.edit(ReadControl::stopcolin, column_letters(block.last_col));
        form_.edit(ReadControl::startrowin, std::to_string(block.first_row));
        form_.edit(ReadControl::stoprowin, std::to_string(block.last_row));
    });
}

// Built like the read dialog, but for a single target cell, with check boxes beside the book and
// the sheet and a note that can take the preview's place.
SaveExcelDialog::SaveExcelDialog(Tsaveexcelcomform& form, WorkbookStore* store, QWidget* parent)
    : ExcelFormDialog(form, parent) {
    setObjectName("saveexcelcomform");
    setWindowTitle(qs(form_.caption));

    booksbox_ = combo("booksbox", 16);
    newbookcheck_ = new QCheckBox;
    newbookcheck_->setObjectName("newbookcheck");
    sheetbox_ = combo("sheetbox", 16);
    newsheetcheck_ = new QCheckBox;
    newsheetcheck_->setObjectName("newsheetcheck");
    overwritelabel_ = warning_label("overwritelabel");
    colout_ = line_edit("colout", 60);
    rowout_ = line_edit("rowout", 80);
    checkbox_ = new QCheckBox;
    checkbox_->setObjectName("checkbox");
    chwarning_ = warning_label("chwarning");
    OKButton_ = new QPushButton("OK");
    OKButton_->setObjectName("OKButton");
    OKButton_->setDefault(true);
    CancelButton_ = new QPushButton("Cancel");
    CancelButton_->setObjectName("CancelButton");

    preview_ = make_preview(store, this, preview_model_, read_model_);
    // Writing needs just one cell, so the preview lets the user pick no more than that.
    preview_->setSelectionMode(QAbstractItemView::SingleSelection);
    destination_note_ = new QLabel;
    destination_note_->setObjectName("destinationNote");
    destination_note_->setAlignment(Qt::AlignCenter);
    destination_note_->setWordWrap(true);
    // The note and the preview share one place in the layout, and draw chooses which of them
    // shows.
    destination_ = new QStackedWidget;
    destination_->addWidget(destination_note_);
    destination_->addWidget(preview_);

    auto* place = new QGridLayout;
    place->addWidget(new QLabel("book:"), 0, 0);
    place->addWidget(booksbox_, 0, 1);
    place->addWidget(newbookcheck_, 0, 2);
    place->addWidget(new QLabel("sheet:"), 1, 0);
    place->addWidget(sheetbox_, 1, 1);
    place->addWidget(newsheetcheck_, 1, 2);
    // The warning lies under the sheet box and spans the check box column too, which leaves room
    // for a longer text.
    place->addWidget(overwritelabel_, 2, 1, 1, 2);
    place->setColumnStretch(1, 1);

    auto* cell = new QHBoxLayout;
    cell->addWidget(new QLabel("column (A):"));
    cell->addWidget(colout_);
    cell->addSpacing(12);
    cell->addWidget(new QLabel("row #:"));
    cell->addWidget(rowout_);
    cell->addStretch(1);

    auto* option = new QHBoxLayout;
    option->addWidget(checkbox_);
    option->addSpacing(12);
    option->addWidget(chwarning_);
    option->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton_);
    buttons->addWidget(CancelButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(place);
    layout->addLayout(cell);
    layout->addLayout(option);
    layout->addWidget(destination_, 1);
    layout->addLayout(buttons);

    // The focus follows the layout from top to bottom, except that the preview comes last, after
    // the buttons.
    setTabOrder(booksbox_, newbookcheck_);
    setTabOrder(newbookcheck_, sheetbox_);
    setTabOrder(sheetbox_, newsheetcheck_);
    setTabOrder(newsheetcheck_, colout_);
    setTabOrder(colout_, rowout_);
    setTabOrder(rowout_, checkbox_);
    setTabOrder(checkbox_, OKButton_);
    setTabOrder(OKButton_, CancelButton_);
    setTabOrder(CancelButton_, preview_);

    // The same kind of table as in the read dialog, here for the identifiers of the save form.
    controls_ = {
        {SaveControl::booksbox, booksbox_},
        {SaveControl::newbookcheck, newbookcheck_},
        {SaveControl::sheetbox, sheetbox_},
        {SaveControl::newsheetcheck, newsheetcheck_},
        {SaveControl::colout, colout_},
        {SaveControl::rowout, rowout_},
        {SaveControl::checkbox, checkbox_},
        {SaveControl::OKButton, OKButton_},
        {SaveControl::CancelButton, CancelButton_},
    };

    // textEdited leaves out texts set by draw, so only typing reaches the form.
    connect(colout_, &QLineEdit::textEdited, this, [this](const QString& text) {
        act([this, t = text.toStdString()] { form_.edit(SaveControl::colout, t); });
    });
    connect(rowout_, &QLineEdit::textEdited, this, [this](const QString& text) {
        act([this, t = text.toStdString()] { form_.edit(SaveControl::rowout, t); });
    });
    // clicked comes from the user and carries the new state, while toggled would also report a
    // setChecked in code.
    connect(newbookcheck_, &QCheckBox::clicked, this,
            [this](bool on) { act([this, on] { form_.newbookcheckClick(on); }); });
    connect(newsheetcheck_, &QCheckBox::clicked, this,
            [this](bool on) { act([this, on] { form_.newsheetcheckClick(on); }); });
    connect(checkbox_, &QCheckBox::clicked, this,
            [this](bool on) { act([this, on] { form_.checkboxClick(on); }); });
    connect_shared(booksbox_, sheetbox_, OKButton_, CancelButton_);
    connect(preview_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { take_preview_cell(); });

    resize(720, 540);
}

// Copies the form's state onto the widgets. The two warnings keep their space while hidden, so the
// fields do not shift when one appears.
void SaveExcelDialog::draw() {
    setWindowTitle(qs(form_.caption));
    draw_combo(booksbox_, form_.booksbox);
    draw_check(newbookcheck_, form_.newbookcheck);
    draw_combo(sheetbox_, form_.sheetbox);
    draw_check(newsheetcheck_, form_.newsheetcheck);
    overwritelabel_->setText(qs(form_.overwritelabel.caption));
    overwritelabel_->setVisible(form_.overwritelabel.visible);
    draw_text(colout_, form_.colout);
    draw_text(rowout_, form_.rowout);
    draw_check(checkbox_, form_.checkbox);
    chwarning_->setText(qs(form_.chwarning.caption));
    chwarning_->setVisible(form_.chwarning.visible);

    // Covers both clearing the preview and selecting in it; otherwise take_preview_cell would
    // write the drawn cell back as if the user had picked it.
    drawing_selection_ = true;
    // While there is a note, the preview behind it is left untouched and keeps its last sheet and
    // selection until a draw without a note.
    if (const std::optional<std::string> note = form_.destination_note()) {
        destination_note_->setText(qs(*note));
        destination_->setCurrentWidget(destination_note_);
    } else {
        destination_->setCurrentWidget(preview_);
        show_preview(preview_, preview_model_, read_model_, form_.booksbox.text(),
                     form_.sheetbox.text(), form_.preview);
        if (const std::optional<CellRange> cell = form_.chosen_cell()) {
            // As in the read dialog, the sheet scrolls to the cell only when the preview does not
            // have the focus.
            select_block(preview_, *cell, !preview_->hasFocus());
        } else {
            preview_->clearSelection();
        }
    }
    drawing_selection_ = false;
}

// Writes the cell picked by the user into the form's column and row fields: C7 gives "C" and "7".
// With single selection the first column and row are the whole block.
void SaveExcelDialog::take_preview_cell() {
    if (drawing_selection_) return;
    const std::optional<CellRange> cell = selected_block(preview_);
    if (!cell) return;
    act([this, cell = *cell] {
        form_.edit(SaveControl::colout, column_letters(cell.first_col));
        form_.edit(SaveControl::rowout, std::to_string(cell.first_row));
    });
}

// exec blocks until the dialog closes. The answer is taken from the form and not from exec's
// return value, so the form has to set modal_result before the dialog ends.
bool QtExcelDialogView::show_read_dialog(Treadexcelcomform& form) {
    // A null store_ makes the dialog show the preview that the form read, instead of a sheet of
    // the store.
    ReadExcelDialog dialog(form, store_, parent_);
    dialog.exec();
    return form.modal_result == ModalResult::ok;
}

// The counterpart for saving: true only when the form ended with OK, and the chosen place is then
// read from the form, since the dialog is gone on return.
bool QtExcelDialogView::show_save_dialog(Tsaveexcelcomform& form) {
    SaveExcelDialog dialog(form, store_, parent_);
    dialog.exec();
    return form.modal_result == ModalResult::ok;
}

}  // namespace velmora
