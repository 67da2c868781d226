#include "gui/frozen_table_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>

#include "gui/number_elide.h"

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

// Ctrl+Tab and Ctrl+Shift+Tab of a table whose Tab leaves it: the next or previous cell.
class CellTabKeys : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!tab || !(key->modifiers() & Qt::ControlModifier)) return false;
        const bool back =
            key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) != 0;
        move_within(static_cast<QTableView*>(watched), back);
        return true;
    }

  private:
    static void move_within(QTableView* view, bool back) {
        const QAbstractItemModel* m = view->model();
        if (!m || m->rowCount() == 0 || m->columnCount() == 0) return;
        const QModelIndex current = view->currentIndex();
        const int columns = m->columnCount();
        int cell = current.isValid() ? current.row() * columns + current.column() : -1;
        cell = current.isValid() ? cell + (back ? -1 : 1) : 0;
        if (cell < 0 || cell >= m->rowCount() * columns) return;
        const QModelIndex next = m->index(cell / columns, cell % columns);
        view->setCurrentIndex(next);
        view->scrollTo(next);
    }
};

}  // namespace

void tab_leaves_table(QTableView* view) {
    view->setTabKeyNavigation(false);
    view->installEventFilter(new CellTabKeys(view));
}

FrozenTableView::FrozenTableView(int frozen, QWidget* parent)
    : QTableView(parent), frozen_(frozen), frozen_view_(new QTableView(this)) {
    set_fixed_sections(*this);
    set_fixed_sections(*frozen_view_);
    tab_leaves_table(this);
    // Numbers keep their exponent when a column is too narrow for them.
    auto* numbers = new NumberDelegate(this);
    setItemDelegate(numbers);
    frozen_view_->setItemDelegate(numbers);
    // The user widens columns by their header edges; a double click there fits the column
    // to its contents (QTableView's own rule).
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    frozen_view_->setFocusPolicy(Qt::NoFocus);
    frozen_view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_view_->setStyleSheet(
        "QTableView { border: none; border-right: 1px solid palette(mid);"
        " background-color: palette(window); }");
    frozen_view_->setVisible(frozen_ > 0);
    viewport()->stackUnder(frozen_view_);

    // The two views scroll together vertically.
    connect(frozen_view_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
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
    // A new start width applies to every column.
    laid_out_ = 0;
    layout_columns();
}

void FrozenTableView::fit_columns_to_contents() {
    fit_ = true;
    layout_columns();
}

void FrozenTableView::layout_columns() {
    QAbstractItemModel* m = model();
    int columns = m ? m->columnCount() : 0;
    if (fit_) {
        // Measured here over every row: QTableView's own fitting looks only at the rows
        // in view, and none are while the page is hidden.
        const int rows = m ? m->rowCount() : 0;
        const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
        for (int col = 0; col < columns; ++col) {
            int width = std::max(column_width_, horizontalHeader()->sectionSizeHint(col));
            for (int row = 0; row < rows; ++row) {
                const QString text = m->index(row, col).data().toString();
                width = std::max(width, fontMetrics().horizontalAdvance(text) + padding);
            }
            setColumnWidth(col, width);
        }
        laid_out_ = columns;
    }
    // Columns the user has seen keep the width they were given; a table that lost columns
    // is a new one and starts over.
    if (columns < laid_out_) laid_out_ = 0;
    for (int col = 0; col < columns; ++col) {
        if (col >= laid_out_) setColumnWidth(col, column_width_);
        frozen_view_->setColumnWidth(col, columnWidth(col));
        frozen_view_->setColumnHidden(col, col >= frozen_);
    }
    laid_out_ = columns;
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
