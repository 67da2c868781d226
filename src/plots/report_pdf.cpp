#include "plots/report_pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTextDocument>
#include <algorithm>
#include <memory>
#include <tuple>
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

// Sessions per page of a picture with a place per session: at the width they are drawn
// at, their labels keep the size of the page's text.
constexpr int kSessionsPerPage = 50;
// Pictures are drawn at about this many pixels to the page's shorter side of text, so
// that their 8-point labels print at about 6 points.
constexpr int kPageWidthPixels = 880;

// "Factors, sessions 51 to 100 of 400".
QString part_caption(PictureKind kind, const std::string& first, const std::string& last,
                     int sessions) {
    return QStringLiteral("%1, sessions %2 to %3 of %4")
        .arg(picture_caption(kind), QString::fromStdString(first), QString::fromStdString(last))
        .arg(sessions);
}

}  // namespace

// Every picture of the report as pages. The pictures with a place per session come in
// parts of kSessionsPerPage sessions on the whole picture's axis, so that a large study's
// labels stay readable; the others are drawn at a size whose labels print readably.
std::vector<PicturePage> report_picture_pages(const PictureSource& source,
                                              const std::string& condition) {
    std::vector<PicturePage> pages;
    for (PictureKind kind : available_pictures(source)) {
        if (kind == PictureKind::factors) {
            FactorsPicture whole = factors_picture(source);
            const int n = static_cast<int>(whole.bars.size());
            whole.axis_range = factors_axis_range(whole);
            for (int first = 0; n > kSessionsPerPage && first < n; first += kSessionsPerPage) {
                FactorsPicture part = whole;
                const int last = std::min(n, first + kSessionsPerPage);
                part.bars.assign(whole.bars.begin() + first, whole.bars.begin() + last);
                const auto chart = factors_chart(part);
                pages.push_back(
                    {part_caption(kind, part.bars.front().session, part.bars.back().session, n),
                     render_svg(*chart, export_size(kind, last - first), picture_caption(kind))});
            }
            if (n > kSessionsPerPage) continue;
        } else if (kind == PictureKind::before_after) {
            BeforeAfterPicture whole = before_after_picture(source, condition);
            const int n = static_cast<int>(whole.sessions.size());
            std::tie(whole.axis_low, whole.axis_high) = before_after_axis(whole);
            for (int first = 0; n > kSessionsPerPage && first < n; first += kSessionsPerPage) {
                BeforeAfterPicture part = whole;
                const int last = std::min(n, first + kSessionsPerPage);
                part.sessions.assign(whole.sessions.begin() + first, whole.sessions.begin() + last);
                const auto chart = before_after_chart(part);
                pages.push_back(
                    {part_caption(kind, part.sessions.front().session, part.sessions.back().session,
                                  n),
                     render_svg(*chart, export_size(kind, last - first), picture_caption(kind))});
            }
            if (n > kSessionsPerPage) continue;
        }
        QSize size = picture_size(kind, source);
        if (size.width() <= 1.3 * size.height()) {
            size.scale(std::min(size.width(), kPageWidthPixels), size.height(),
                       Qt::KeepAspectRatio);
        }
        const auto chart = picture_chart(kind, source, condition);
        pages.push_back({picture_caption(kind), render_svg(*chart, size, picture_caption(kind))});
    }
    if (source.curves != nullptr) {
        for (size_t i = 0; i < source.curves->size() && i < kReportCurves; ++i) {
            // The two panels one above the other, so that the page need not be turned.
            const CurvesPicture picture = curves_picture((*source.curves)[i]);
            CurvesCharts charts = curves_charts(picture);
            pages.push_back(
                {curves_caption(picture), render_curves_svg(charts, QSize(kPageWidthPixels, 1150),
                                                            curves_caption(picture))});
        }
    }
    return pages;
}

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
    const std::vector<PicturePage> pictures = report_picture_pages(source, condition);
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
    for (const PicturePage& picture : pictures) {
        next_page();
        QFont font(QStringLiteral("sans-serif"));
        font.setPointSizeF(12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const double caption = kResolution * 0.35;
        painter.drawText(QRectF(0, 0, body.width(), caption), Qt::AlignLeft | Qt::AlignTop,
                         picture.caption);
        // The picture as vectors, as large as the page allows at its own proportions; a
        // wide one turned a quarter clockwise, its left side at the head of the page, so that
        // its upright session labels read across.
        QSvgRenderer svg(picture.svg);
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
