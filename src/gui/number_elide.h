#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStyledItemDelegate>

namespace velmora {

// `text` as it fits into `width` pixels. A number that does not fit loses digits of its
// mantissa's end, never its exponent or the digits before its decimal separator:
// "1.23456789012345E-7" becomes "1.2345…E-7". A number whose whole part does not fit shows
// "#" marks, as spreadsheets do; any other text ends in an ellipsis.
QString elide_number(const QString& text, const QFontMetrics& metrics, int width);

// Draws cells whose numbers are shortened by elide_number.
class NumberDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace velmora
