#include "plots/report_pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTextDocument>
#include <memory>
#include <vector>

#include "plots/picture_charts.h"

namespace velmora::plots {
namespace {

// Device pixels per inch of the PDF: fine enough for the text layout's rounding.
constexpr int kResolution = 300;

// A text laid out for the pages' body.
std::unique_ptr<QTextDocument> laid_out(const std::string& html, QPaintDevice& device,
                                        QSizeF body) {
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(&device);
    QFont font(QStringLiteral("sans-serif"));
    font.setPointSizeF(9);
    doc->setDefaultFont(font);
    doc->setHtml(QString::fromStdString(html));
    doc->setPageSize(body);
    return doc;
}

}  // namespace

Paper default_paper() {
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? Paper::letter
                                                                              : Paper::a4;
}

QByteArray report_pdf(const PictureSource& source, const ReportContext& context,
                      const std::string& condition, Paper paper) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setPageSize(QPageSize(paper == Paper::letter ? QPageSize::Letter : QPageSize::A4));
    writer.setPageMargins(QMarginsF(18, 16, 18, 16), QPageLayout::Millimeter);
    writer.setTitle(QStringLiteral("Velmora correction report"));
    writer.setCreator(QStringLiteral("Velmora ") + QString::fromStdString(context.program_version));

    const QRectF area = writer.pageLayout().paintRectPixels(kResolution);
    // A strip at the foot of every page for its number.
    const double foot = kResolution * 0.3;
    const QSizeF body(area.width(), area.height() - foot);
    const auto text = laid_out(report_print_html(source, context), writer, body);
    const auto appendix = laid_out(report_inputs_html(context), writer, body);
    const std::vector<PictureKind> pictures = available_pictures(source);
    const int pages = text->pageCount() + static_cast<int>(pictures.size()) + appendix->pageCount();

    QPainter painter(&writer);
    int page = 0;
    auto next_page = [&] {
        if (page > 0) writer.newPage();
        ++page;
        QFont font(QStringLiteral("sans-serif"));
        font.setPointSizeF(8);
        painter.setFont(font);
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(QRectF(0, area.height() - foot, area.width(), foot),
                         Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("page %1 of %2").arg(page).arg(pages));
    };
    auto draw_text = [&](QTextDocument& doc) {
        for (int p = 0; p < doc.pageCount(); ++p) {
            next_page();
            painter.save();
            painter.translate(0, -p * body.height());
            const QRectF shown(0, p * body.height(), body.width(), body.height());
            painter.setClipRect(shown);
            QAbstractTextDocumentLayout::PaintContext paint;
            paint.clip = shown;
            doc.documentLayout()->draw(&painter, paint);
            painter.restore();
        }
    };
    draw_text(*text);
    for (PictureKind kind : pictures) {
        next_page();
        QFont font(QStringLiteral("sans-serif"));
        font.setPointSizeF(12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const double caption = kResolution * 0.35;
        painter.drawText(QRectF(0, 0, body.width(), caption), Qt::AlignLeft | Qt::AlignTop,
                         picture_caption(kind));
        // The picture as vectors, as large as the page allows at its own proportions; a
        // wide one turned a quarter clockwise, its left side at the head of the page, so that
        // its upright session labels read across.
        QSvgRenderer svg(picture_svg(kind, source, condition));
        const QSizeF room(body.width(), body.height() - caption);
        QSizeF size = svg.defaultSize();
        const bool turn = size.width() > 1.3 * size.height();
        if (turn) {
            size.scale(room.transposed(), Qt::KeepAspectRatio);
            painter.save();
            painter.translate(size.height(), caption);
            painter.rotate(90);
            svg.render(&painter, QRectF(QPointF(0, 0), size));
            painter.restore();
        } else {
            size.scale(room, Qt::KeepAspectRatio);
            svg.render(&painter, QRectF(QPointF(0, caption), size));
        }
    }
    draw_text(*appendix);
    painter.end();
    return bytes;
}

}  // namespace velmora::plots
