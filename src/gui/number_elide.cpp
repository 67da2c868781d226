/*
 * Shortens cell text to a pixel width before the style paints it. elide_number tries ever fewer
 * decimals, then none, and falls back to "#" marks, while NumberDelegate applies it to the text
 * and font that the base class put into the option.
 */
#include "gui/number_elide.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStyle>

namespace velmora {

QString elide_number(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    // Sign, whole part, decimals after a point or comma, exponent.
    static const QRegularExpression number(R"(^([-+]?\d+)([.,]\d*)?([Ee][-+]?\d+)?$)");
    const QRegularExpressionMatch match = number.match(text.trimmed());
    // Text such as "abc" or ".5", which has no digit before the separator, takes this path.
    if (!match.hasMatch()) return metrics.elidedText(text, Qt::ElideRight, width);
    const QString whole = match.captured(1);
    QString decimals = match.captured(2);
    const QString exponent = match.captured(3);
    const QString ellipsis(QChar(0x2026));
    // The captured decimals include their separator. For "1.234E-7" the rounds try "1.23…E-7",
    // "1.2…E-7" and then "1…E-7".
    while (!decimals.isEmpty()) {
        decimals.chop(1);
        // "1.…" reads better as "1…".
        const QString shown = whole + (decimals.size() > 1 ? decimals : QString()) + ellipsis;
        if (metrics.horizontalAdvance(shown + exponent) <= width) return shown + exponent;
    }
    if (metrics.horizontalAdvance(whole + exponent) <= width) return whole + exponent;
    // With 30 pixels and a mark 8 pixels wide this gives 3 marks. The inner max avoids a division
    // by zero, the outer one leaves one mark even when the width is zero or negative.
    const int marks = std::max(1, width / std::max(1, metrics.horizontalAdvance(QChar('#'))));
    return QString(marks, QChar('#'));
}

void NumberDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QStyle* style = option->widget ? option->widget->style() : QApplication::style();
    // The room the style leaves for the text of a cell.
    const int margin =
        style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
    const int room = option->rect.width() - 2 * margin;
    option->text = elide_number(option->text, option->fontMetrics, room);
    // The text already fits or is shortened, so the style must not elide it again.
    option->textElideMode = Qt::ElideNone;
}

}  // namespace velmora
