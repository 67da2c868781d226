#include "gui/number_elide.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStyle>

#include "engine/number_text.h"

namespace velmora {
namespace {

const QChar kEllipsis(0x2026);

// `whole` and as many of `decimals` (separator first) as fit into `width` together with
// `exponent`, the cut marked by an ellipsis; empty when not even `whole` and `exponent`
// fit.
QString cut_mantissa(const QString& whole, QString decimals, const QString& exponent,
                     const QFontMetrics& metrics, int width) {
    while (!decimals.isEmpty()) {
        decimals.chop(1);
        // "1.…" reads better as "1…".
        const QString shown = whole + (decimals.size() > 1 ? decimals : QString()) + kEllipsis;
        if (metrics.horizontalAdvance(shown + exponent) <= width) return shown + exponent;
    }
    if (metrics.horizontalAdvance(whole + exponent) <= width) return whole + exponent;
    return {};
}

// The significant digits a shown number keeps: the digits of its mantissa after the
// leading zeros.
int significant_digits(const QString& shown) {
    int count = 0;
    bool leading = true;
    for (const QChar c : shown) {
        if (c == 'E' || c == 'e') break;
        if (!c.isDigit()) continue;
        if (leading && c == '0') continue;
        leading = false;
        ++count;
    }
    return count;
}

// A number without exponent in scientific form with every significant digit:
// "0.0000123" becomes "1.23E-5", "123000" "1.23E5"; a single digit keeps one decimal
// ("1.0E-5"). Sets `whole`, `decimals` and `exponent` as cut_mantissa takes them; false
// for a zero, which has no significant digit to show.
bool scientific_parts(const QString& sign, const QString& whole, const QString& decimals,
                      QChar separator, QString& sci_whole, QString& sci_decimals,
                      QString& exponent) {
    const QString digits = whole + decimals.mid(1);
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == '0') ++first;
    if (first == digits.size()) return false;
    QString rest = digits.mid(first + 1);
    while (rest.endsWith('0')) rest.chop(1);
    if (rest.isEmpty()) rest = "0";
    sci_whole = sign + digits[first];
    sci_decimals = separator + rest;
    exponent = "E" + QString::number(static_cast<qsizetype>(whole.size()) - 1 - first);
    return true;
}

}  // namespace

QString elide_number(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    // Sign, whole part, decimals after a point or comma, exponent.
    static const QRegularExpression number(R"(^([-+]?)(\d+)([.,]\d*)?([Ee][-+]?\d+)?$)");
    const QRegularExpressionMatch match = number.match(text.trimmed());
    if (!match.hasMatch()) return metrics.elidedText(text, Qt::ElideRight, width);
    const QString sign = match.captured(1);
    const QString whole = match.captured(2);
    const QString decimals = match.captured(3);
    const QString exponent = match.captured(4);
    QString shown = cut_mantissa(sign + whole, decimals, exponent, metrics, width);
    // A number written without exponent shows in scientific form when that keeps more of
    // its significant digits: "0.0000123" in a narrow column is "1.2…E-5", not "0.00…".
    QString sci_whole, sci_decimals, sci_exponent;
    const QChar separator = decimals.isEmpty() ? QChar(decimal_separator()) : decimals[0];
    if (exponent.isEmpty() &&
        scientific_parts(sign, whole, decimals, separator, sci_whole, sci_decimals, sci_exponent)) {
        const QString sci =
            metrics.horizontalAdvance(sci_whole + sci_decimals + sci_exponent) <= width
                ? sci_whole + sci_decimals + sci_exponent
                : cut_mantissa(sci_whole, sci_decimals, sci_exponent, metrics, width);
        if (!sci.isEmpty() &&
            (shown.isEmpty() || significant_digits(sci) > significant_digits(shown))) {
            shown = sci;
        }
    }
    if (!shown.isEmpty()) return shown;
    // Not even one digit and the exponent fit: "#" marks, as spreadsheets show.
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
