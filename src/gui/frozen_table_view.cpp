/*
 * Draws a table as two stacked views, the main one and an overlay child that shows the frozen
 * columns. setModel gives both the same model and selection, and layout_columns then sizes the
 * columns and hides the scrolling ones in the overlay. Each change of width or size ends in
 * update_frozen_geometry, which fits the overlay to the summed frozen widths. Vertical scroll
 * positions are copied both ways, while horizontal scrolling happens in the main view alone, so
 * moveCursor and scrollTo correct for the strip the overlay covers.
 */
#include "gui/frozen_table_view.h"

#include <QHeaderView>
#include <QScrollBar>

namespace velmora {
namespace {

// Column widths and row heights that need no measuring.
void set_fixed_sections(QTableView& view) {
    // Both views get these same settings, since their rows line up only while row height and
    // scroll units agree.
    view.horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    view.horizontalHeader()->setMinimumSectionSize(20);
    // Long headers end in an ellipsis (their hint shows the whole text).
    view.horizontalHeader()->setTextElideMode(Qt::ElideRight);
    view.horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 6);
    view.verticalHeader()->hide();
    view.setWordWrap(false);
    view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The scroll bar then counts rows, so a value copied from one view to the other means the same
    // top row.
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
}

}  // namespace

FrozenTableView::FrozenTableView(int frozen, QWidget* parent)
    : QTableView(parent), frozen_(frozen), frozen_view_(new QTableView(this)) {
    set_fixed_sections(*this);
    set_fixed_sections(*frozen_view_);
    // Keyboard input stays with the main view, whose moveCursor knows about the covered strip.
    frozen_view_->setFocusPolicy(Qt::NoFocus);
    frozen_view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_view_->setStyleSheet(
        "QTableView { border: none; border-right: 1px solid palette(mid);"
        " background-color: palette(window); }");
    frozen_view_->setVisible(frozen_ > 0);
    // The overlay and the viewport are siblings, so without this order scrolled cells could paint
    // over the frozen columns.
    viewport()->stackUnder(frozen_view_);

    // The two views scroll together vertically.
    connect(frozen_view_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    // The two connections don't loop: setValue emits valueChanged only when the value really
    // changes.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_view_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // A frozen column resized in the main view resizes in the overlay too.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                if (section < frozen_) {
                    frozen_view_->setColumnWidth(section, size);
                    update_frozen_geometry();
                }
            });
}

void FrozenTableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    frozen_view_->setModel(model);
    // Each setModel call installs a selection model of its own, so sharing must come after both
    // calls.
    frozen_view_->setSelectionModel(selectionModel());
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &FrozenTableView::layout_columns);
        connect(model, &QAbstractItemModel::columnsInserted, this,
                &FrozenTableView::layout_columns);
        connect(model, &QAbstractItemModel::columnsRemoved, this, &FrozenTableView::layout_columns);
    }
    // Swapping the model is not a reset of that model, so the first layout is called directly.
    layout_columns();
}

void FrozenTableView::set_column_width(int width) {
    column_width_ = width;
    horizontalHeader()->setDefaultSectionSize(width);
    layout_columns();
}

// Returns every column to column_width_, so widths dragged by the user are lost when the model
// resets or its columns change.
void FrozenTableView::layout_columns() {
    QAbstractItemModel* m = model();
    int columns = m ? m->columnCount() : 0;
    for (int col = 0; col < columns; ++col) {
        setColumnWidth(col, column_width_);
        // Set directly because sectionResized stays silent when the main column already has this
        // width.
        frozen_view_->setColumnWidth(col, column_width_);
        frozen_view_->setColumnHidden(col, col >= frozen_);
    }
    frozen_view_->setVisible(frozen_ > 0 && columns > 0);
    update_frozen_geometry();
}

// Sums the main view's widths, capped at the model's column count: two frozen columns of 75 give
// 150, but a model with one column gives 75.
int FrozenTableView::frozen_width() const {
    int width = 0;
    int columns = model() ? std::min(frozen_, model()->columnCount()) : 0;
    for (int col = 0; col < columns; ++col) width += columnWidth(col);
    return width;
}

void FrozenTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    update_frozen_geometry();
}

void FrozenTableView::update_frozen_geometry() {
    // The height spans header and viewport, so the overlay's own header covers the main one, and
    // the horizontal scroll bar below stays free.
    frozen_view_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(),
                              frozen_width(), viewport()->height() + horizontalHeader()->height());
}

QModelIndex FrozenTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    QModelIndex current = QTableView::moveCursor(action, modifiers);
    // Keep a cell reached with the keyboard out from under the frozen columns.
    if (action == MoveLeft && current.column() >= frozen_ &&
        visualRect(current).topLeft().x() < frozen_width()) {
        // The offset is negative here: a column at x = 100 beside 150 pixels of frozen columns
        // gives -50, so the view scrolls back 50 pixels and the cell starts at the overlay's edge.
        int target = columnViewportPosition(current.column()) - frozen_width();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + target);
    }
    return current;
}

void FrozenTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // Frozen columns are on show at any horizontal position; passing them on would scroll the
    // table back to its left edge. An invalid index has column -1 and is ignored too.
    if (index.column() >= frozen_) QTableView::scrollTo(index, hint);
}

}  // namespace velmora
