#pragma once

#include <QTableView>

namespace velmora {

// Makes Tab and Shift+Tab leave `view` for the next or previous control, so the window
// works without a mouse, and lets Ctrl+Tab and Ctrl+Shift+Tab move the current cell to
// the next or previous cell within it (row by row).
void tab_leaves_table(QTableView* view);

// Width of every column of the program's tables, in pixels.
inline constexpr int kColumnWidth = 75;

// A table view whose first `frozen` columns stay in place while the others scroll
// horizontally; the header row always stays. Columns start 75 pixels wide; the user may
// widen them (a double click on a header edge fits the column) and they keep that width
// while the table changes. Numbers too wide for their column are shortened in their
// mantissa, never in their exponent. The frozen columns are a second view
// laid over the left edge of this one, sharing its model, selection and vertical
// scrolling. Rows have a fixed height, so the view never measures its rows.
class FrozenTableView : public QTableView {
    Q_OBJECT

  public:
    explicit FrozenTableView(int frozen, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // The start width of every column (kColumnWidth unless set), for tables whose cells
    // hold long number texts; it replaces widths the user gave.
    void set_column_width(int width);
    // Every column as wide as its header and its cells (at least kColumnWidth), measured
    // anew whenever the table changes: for the small result tables.
    void fit_columns_to_contents();
    // The overlay that shows the frozen columns.
    QTableView* frozen_view() const { return frozen_view_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  private:
    // Shows only the frozen columns in the overlay and sizes every column.
    void layout_columns();
    void update_frozen_geometry();
    int frozen_width() const;

    int frozen_;
    int column_width_ = kColumnWidth;
    bool fit_ = false;
    QTableView* frozen_view_;
    // Columns whose width was set once (75 pixels at first, then the user's).
    int laid_out_ = 0;
};

}  // namespace velmora
