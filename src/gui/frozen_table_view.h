#pragma once

#include <QTableView>

namespace velmora {

// Width of every column of the program's tables, in pixels.
inline constexpr int kColumnWidth = 75;

// A table view whose first `frozen` columns stay in place while the others scroll
// horizontally; the header row always stays. The frozen columns are a second view
// laid over the left edge of this one, sharing its model, selection and vertical
// scrolling. Rows have a fixed height, so the view never measures its rows.
class FrozenTableView : public QTableView {
    Q_OBJECT

  public:
    explicit FrozenTableView(int frozen, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // The width of every column (kColumnWidth unless set), for tables whose cells hold
    // long number texts.
    void set_column_width(int width);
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
    QTableView* frozen_view_;
};

}  // namespace velmora
