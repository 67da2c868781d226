/*
 * Turns the plain picture structs of a correction (factors, before and after, ratios, Cq, design,
 * amplification curves) into Qt charts, and renders those charts as QImage, SVG or PNG bytes. Each
 * chart builder adds series and axes for the frame, scale and legend; what Qt Charts draws poorly
 * or slowly is painted by PlotOverlay items, children of the chart that read its plot area at
 * every paint. Log scales are made by hand: the points hold log10 of the values, and category axes
 * carry labels with the values themselves. For export, a chart is laid out in a temporary scene,
 * painted and taken out again, so the caller keeps owning it. The order in the builders matters:
 * series first, then axes added to the chart, then the series attached to them, because a series
 * can be attached only to an axis the chart already has.
 */
#include "plots/picture_charts.h"

#include <QBuffer>
#include <QCursor>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QToolTip>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "engine/correction_model.h"
#include "engine/number_text.h"
#include "engine/xml_text.h"

namespace velmora::plots {
namespace {

// A table's text for a picture, which is also written as SVG.
QString text(const std::string& s) {
    return QString::fromStdString(xml_text(s));
}

QString number(double v) {
    return text(float_to_text(v));
}

// A short number for axis ticks.
QString tick(double v) {
    // Three significant digits in the shorter of plain and exponent form: 0.125 stays "0.125",
    // while 1000 becomes "1e+03". Fluorescence axes format their labels themselves for that
    // reason.
    return QString::number(v, 'g', 3);
}

QFont small_font(int points = 8) {
    QFont font;
    font.setPointSize(points);
    return font;
}

// Drawn extras over the plot area of a chart, repainted when the plot area moves.
class PlotOverlay : public QGraphicsItem {
  public:
    // Passing the chart as parent item makes the chart own the overlay. That is why the builders
    // create overlays with a bare new and keep no pointer.
    explicit PlotOverlay(QChart* chart) : QGraphicsItem(chart), chart_(chart) {
        setZValue(10);
        // A graphics item is no QObject, so the chart serves as the connection's context. The
        // bounding rectangle is computed from the plot area, so the scene must be told that it
        // changed, or it would go on using the old one to decide what to repaint.
        QObject::connect(chart, &QChart::plotAreaChanged, chart, [this] {
            prepareGeometryChange();
            update();
        });
    }
    // The margin of 12 leaves room for strokes that lie on the edge of the plot area, such as the
    // caps of an interval clamped to the end of the axis. A subclass that paints farther out has
    // to override this, as RatioScale does.
    QRectF boundingRect() const override { return chart_->plotArea().adjusted(-12, -12, 12, 12); }

  protected:
    QRectF plot() const { return chart_->plotArea(); }

  private:
    QChart* chart_;
};

// Interval bars and the marks of empty and failed sessions on the factor picture. The
// y axis holds log10 of the factor from -range to +range.
class FactorMarks : public PlotOverlay {
  public:
    // The range must be the one given to the chart's y axis, because the marks are placed by this
    // class's own arithmetic and not by the axis. factors_chart passes the same variable to both.
    FactorMarks(QChart* chart, const FactorsPicture& picture, double range)
        : PlotOverlay(chart), bars_(picture.bars), range_(range) {}

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRectF area = plot();
        const int n = static_cast<int>(bars_.size());
        if (n == 0) return;
        // The plot width is split into equal slots, one per session, and each mark goes to the
        // middle of its slot. This matches a bar category axis, where category i is centred at (i
        // + 0.5) slots, so marks and bars line up without asking the series.
        const double step = area.width() / n;
        auto y_of = [&](double factor) {
            // Maps a factor to a pixel: factor 1 has log10 0 and lands at half height, 10^range at
            // the top and 10^-range at the bottom. The clamp keeps bounds beyond the axis on its
            // edge; a lower bound of 0, whose log10 is minus infinity, is drawn to the bottom.
            const double v = std::clamp(std::log10(factor), -range_, range_);
            return area.bottom() - (v + range_) / (2 * range_) * area.height();
        };
        // Half the width of an interval's caps, kept in proportion to the slot: slots of 20 pixels
        // give 6, slots of 8 give 2.4. Below 1 the cap would vanish, and above 8 it would look
        // heavy in a chart of few sessions.
        const double cap = std::clamp(step * 0.3, 1.0, 8.0);
        painter->setRenderHint(QPainter::Antialiasing, false);
        for (int i = 0; i < n; ++i) {
            const FactorBar& bar = bars_[i];
            const double x = area.left() + (i + 0.5) * step;
            if (bar.mark == SessionMark::factor && bar.has_interval) {
                if (bar.bounded) {
                    painter->setPen(QPen(QColor(20, 20, 20), 1.2));
                    const double top = y_of(bar.high);
                    const double bottom = y_of(bar.low);
                    painter->drawLine(QPointF(x, top), QPointF(x, bottom));
                    painter->drawLine(QPointF(x - cap, top), QPointF(x + cap, top));
                    painter->drawLine(QPointF(x - cap, bottom), QPointF(x + cap, bottom));
                } else {
                    // No bounds: a dashed line over the whole height.
                    painter->setPen(QPen(QColor(200, 60, 20), 1.2, Qt::DashLine));
                    painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
                }
            } else if (bar.mark != SessionMark::factor) {
                // Sessions without a factor have a bar of height zero, so their circle or cross is
                // set on the line of factor 1, where the bar would start.
                const double y = y_of(1.0);
                const double r = std::clamp(step * 0.3, 2.0, 6.0);
                if (bar.mark == SessionMark::empty) {
                    painter->setPen(QPen(QColor(110, 110, 110), 1.5));
                    painter->setBrush(Qt::NoBrush);
                    painter->drawEllipse(QPointF(x, y), r, r);
                } else {
                    painter->setPen(QPen(QColor(200, 0, 0), 2));
                    painter->drawLine(QPointF(x - r, y - r), QPointF(x + r, y + r));
                    painter->drawLine(QPointF(x - r, y + r), QPointF(x + r, y - r));
                }
            }
        }
    }

  private:
    // A copy, since the chart repaints long after the picture it was built from may be gone.
    std::vector<FactorBar> bars_;
    double range_;
};

// Lightness of a cell: ratios near 1 are pale, far ones strong.
QColor cell_color(RatioOrigin origin, double value, double max_log) {
    QColor base = origin_color(origin);
    // These origins keep their plain colour, as no meaningful distance from 1 exists for them.
    // Writing !(value > 0) instead of value <= 0 also catches NaN, which would otherwise reach the
    // logarithm.
    if (origin == RatioOrigin::failed || origin == RatioOrigin::empty ||
        origin == RatioOrigin::diagonal || !(value > 0) || max_log <= 0)
        return base;
    // The logarithm makes a ratio and its inverse equally strong. With 4 as the farthest ratio,
    // both 2 and 0.5 give ln 2 / ln 4 = 0.5 and a lightness of 0.85 - 0.225 = 0.625; 4 itself gets
    // 0.40. Hue and saturation stay those of the origin, so the legend's colours remain
    // recognisable.
    const double strength = std::min(1.0, std::abs(std::log(value)) / max_log);
    return QColor::fromHslF(base.hslHueF(), base.hslSaturationF(), 0.85 - 0.45 * strength);
}

QString origin_text(RatioOrigin origin) {
    switch (origin) {
        case RatioOrigin::diagonal:
            return QStringLiteral("the session itself");
        case RatioOrigin::observed:
            return QStringLiteral("observed");
        case RatioOrigin::round1:
            return QStringLiteral("substituted in round 1");
        case RatioOrigin::round2:
            return QStringLiteral("substituted in round 2");
        case RatioOrigin::failed:
            return QStringLiteral("failed: no ratio");
        case RatioOrigin::empty:
            return QStringLiteral("empty session");
    }
    return {};
}

// The largest distance of a ratio of the table from 1, as |ln ratio|: the darkest cells.
double ratio_max_log(const RatiosPicture& picture) {
    // Both the cells and the colour scale take their maximum from here; a different maximum in one
    // of them would make the scale lie about the cells. Values of zero or less are skipped, and
    // the result is 0 when no positive value differs from 1.
    double max_log = 0;
    for (double v : picture.values) {
        if (v > 0) max_log = std::max(max_log, std::abs(std::log(v)));
    }
    return max_log;
}

// The colour scale of the ratio table, right of the plot: the lightness of an observed
// ratio from 1 (lightest) to the ratio farthest from 1 (darkest), with ticks at 1, at the
// square root of that ratio and at that ratio; a ratio r and its inverse 1/r share a
// colour. The other origins darken alike in their own hues.
class RatioScale : public PlotOverlay {
  public:
    static constexpr double kWidth = 14;
    // Room the scale takes right of the plot, labels included.
    static constexpr int kRoom = 118;

    RatioScale(QChart* chart, double max_log) : PlotOverlay(chart), max_log_(max_log) {}

    QRectF boundingRect() const override {
        const QRectF area = plot();
        // Covers what paint draws right of the plot: bar, tick marks and labels. The heading is
        // the widest part, starting 8 right of the plot with a width of kRoom, so it ends at kRoom
        // + 8. The 24 above and below hold labels that stand half outside the bar's ends.
        return QRectF(area.right(), area.top() - 24, kRoom + 8, area.height() + 48);
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRectF area = plot();
        if (area.isEmpty()) return;
        // The bar starts 18 below the top of the plot to leave a line for the heading, and stops
        // at 220 pixels so that it doesn't stretch along a tall table.
        const QRectF bar(area.right() + 14, area.top() + 18, kWidth,
                         std::min(area.height() - 18, 220.0));
        if (bar.height() <= 0) return;
        QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
        // Colours come from cell_color itself, so a change to the shading of the cells carries
        // over to the scale. The position s is also the strength: with 4 as the farthest ratio, s
        // = 0.5 stands for exp(0.5 ln 4) = 2. Several stops are needed because the gradient blends
        // in RGB, which follows the change of lightness only piecewise.
        for (double s : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            gradient.setColorAt(s, cell_color(RatioOrigin::observed, std::exp(s * max_log_),
                                              max_log_ > 0 ? max_log_ : 1));
        }
        painter->setPen(QPen(QColor(120, 120, 120), 0.8));
        painter->setBrush(gradient);
        painter->drawRect(bar);
        painter->setFont(small_font(8));
        painter->setPen(Qt::black);
        painter->drawText(QRectF(bar.left() - 6, area.top(), kRoom, 16), Qt::AlignLeft,
                          QStringLiteral("ratio"));
        // With 4 as the farthest ratio the three ticks read "1", "2 or 1/2" and "4 or 1/4". When
        // nothing differs from 1 the three would coincide in value, so only the first is drawn.
        const int ticks = max_log_ > 0 ? 3 : 1;
        for (int t = 0; t < ticks; ++t) {
            const double s = ticks == 1 ? 0.0 : t / 2.0;
            const double y = bar.top() + s * bar.height();
            const double ratio = std::exp(s * max_log_);
            const QString label =
                t == 0 ? QStringLiteral("1") : tick(ratio) + QStringLiteral(" or 1/") + tick(ratio);
            painter->drawLine(QPointF(bar.right(), y), QPointF(bar.right() + 4, y));
            painter->drawText(QRectF(bar.right() + 6, y - 8, kRoom - kWidth - 20, 16),
                              Qt::AlignLeft | Qt::AlignVCenter, label);
        }
    }

  private:
    double max_log_;
};

// The cells of the ratio table. Up to kVectorCells sessions each cell is a rectangle of
// its own (so an SVG holds them as elements); above, one image scaled without smoothing,
// which keeps large tables quick to paint. Hovering shows the cell's value and origin.
class RatioCells : public PlotOverlay {
  public:
    static constexpr int kVectorCells = 100;

    RatioCells(QChart* chart, const RatiosPicture& picture)
        : PlotOverlay(chart), picture_(picture) {
        // Without this the item gets no hover events, and hoverMoveEvent, which sets the tooltip,
        // would never run.
        setAcceptHoverEvents(true);
        const int n = picture_.size();
        const double max_log = ratio_max_log(picture_);
        // One pixel per cell, used in both ways of painting: scaled as a whole for large tables,
        // read pixel by pixel for small ones. At least 1 by 1, because a QImage without pixels is
        // null and can't be filled.
        image_ = QImage(std::max(n, 1), std::max(n, 1), QImage::Format_RGB32);
        image_.fill(Qt::white);
        for (int x = 0; x < n; ++x) {
            for (int y = 0; y < n; ++y) {
                // Row x, column y: the ratio of session x to session y.
                image_.setPixel(
                    y, x, cell_color(picture_.origin(x, y), picture_.value(x, y), max_log).rgb());
            }
        }
    }

    // Exactly the cells without the base class's margin, so that hovering outside the table
    // doesn't reach the item.
    QRectF boundingRect() const override { return plot(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const int n = picture_.size();
        if (n == 0) return;
        const QRectF area = plot();
        if (n > kVectorCells) {
            // Smoothing would blend neighbouring cells into colours that stand for no ratio; each
            // cell has to stay a sharp block.
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter->drawImage(area, image_);
            return;
        }
        const double w = area.width() / n;
        const double h = area.height() / n;
        painter->setPen(Qt::NoPen);
        for (int x = 0; x < n; ++x) {
            for (int y = 0; y < n; ++y) {
                // Here x counts columns and y rows, the other way round from the constructor's
                // loops. QImage takes the column first, so the constructor's (y, x) and this (x,
                // y) name the same cell.
                painter->setBrush(QColor(image_.pixel(x, y)));
                painter->drawRect(QRectF(area.left() + x * w, area.top() + y * h, w, h));
            }
        }
    }

  protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override {
        const int n = picture_.size();
        const QRectF area = plot();
        if (n == 0 || area.isEmpty()) return;
        // Position to cell index: in a plot 300 wide with 3 sessions, 250 from the left gives 2.5
        // and so column 2. The right edge itself would give 3, which the clamp brings back to 2.
        const int x = std::clamp(
            static_cast<int>((event->pos().x() - area.left()) / area.width() * n), 0, n - 1);
        const int y = std::clamp(
            static_cast<int>((event->pos().y() - area.top()) / area.height() * n), 0, n - 1);
        // The cell in column x and row y holds the ratio of the row's session to the
        // column's, S[y, x], as the report's table and the JSON's ratios[y][x].
        const double v = picture_.value(y, x);
        const RatioOrigin o = picture_.origin(y, x);
        QString value = o == RatioOrigin::failed ? QStringLiteral("-1") : number(v);
        // The arguments are given in one call, which fills all places in a single pass; in a chain
        // of calls a session name holding something like "%3" would have a later argument put into
        // it.
        setToolTip(QStringLiteral("%1 / %2: %3\n%4")
                       .arg(text(picture_.sessions[y]), text(picture_.sessions[x]), value,
                            origin_text(o)));
    }

  private:
    // The whole picture is kept, not just the image, because the tooltip needs the names, values
    // and origins.
    RatiosPicture picture_;
    QImage image_;
};

// The design over the plot area: up to kDesignGraphLimit sessions a graph with the
// sessions on a circle, each link as wide as the conditions its pair shares; above, a
// matrix whose cells darken with the shared conditions of their pair.
class DesignDrawing : public PlotOverlay {
  public:
    DesignDrawing(QChart* chart, const DesignPicture& picture)
        : PlotOverlay(chart), picture_(picture) {
        const int n = picture_.size();
        // The graph is drawn from the links at each paint, so an image is made just for the
        // matrix. The same limit is tested in paint and in design_chart, and the three have to
        // agree: the chart chooses its axes by it.
        if (n <= kDesignGraphLimit) return;
        image_ = QImage(n, n, QImage::Format_RGB32);
        image_.fill(Qt::white);
        for (const DesignLink& link : picture_.links) {
            // A pair that shares the most conditions gets strength 1 and lightness 0.33; one that
            // shares half as many gets 0.88 - 0.275 = 0.605. Pairs without a link keep the white
            // background.
            const double strength = static_cast<double>(link.shared) / picture_.max_shared;
            const QRgb c = QColor::fromHslF(0.6, 0.55, 0.88 - 0.55 * strength).rgb();
            // Each link is stored once for its pair, so it is set on both sides of the diagonal to
            // make the matrix symmetric.
            image_.setPixel(link.a, link.b, c);
            image_.setPixel(link.b, link.a, c);
        }
        // The diagonal has no pair to show and carries the state of the session itself, in the
        // colours of the legend.
        for (int s = 0; s < n; ++s) image_.setPixel(s, s, tie_color(picture_.marks[s]).rgb());
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const int n = picture_.size();
        if (n == 0) return;
        const QRectF area = plot();
        if (n > kDesignGraphLimit) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter->drawImage(area, image_);
            return;
        }
        painter->setRenderHint(QPainter::Antialiasing);
        const QPointF centre = area.center();
        // Room outside the circle for the labels.
        const double radius = std::max(10.0, std::min(area.width(), area.height()) / 2 - 70);
        // Nodes shrink as the circle fills up: with a radius of 180, 60 sessions give 7.8, while
        // 24 would give 19.5 and are held at 9.
        const double node = std::clamp(radius * 2.6 / n, 3.0, 9.0);
        auto at = [&](int s, double r) {
            // Session 0 stands at the top and the others follow clockwise, as y grows downwards on
            // the screen: of four sessions, 1 is at the right, 2 at the bottom and 3 at the left.
            const double angle = -M_PI / 2 + 2 * M_PI * s / n;
            return QPointF(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        };
        // Links are drawn before the nodes, so that the nodes cover the ends of the lines.
        for (const DesignLink& link : picture_.links) {
            // From just over 0.6 up to 6 pixels: with a maximum of 6 shared conditions, a pair
            // sharing 3 gets 0.6 + 2.7 = 3.3. The width is relative to this design, whereas the
            // colour depends on the fixed limit kWeakTie.
            const double width = 0.6 + 5.4 * link.shared / picture_.max_shared;
            // A link of few shared conditions is a weak one: drawn in the colour of weak ties.
            const QColor colour =
                link.shared <= kWeakTie ? QColor(240, 150, 20, 200) : QColor(60, 100, 160, 150);
            painter->setPen(QPen(colour, width));
            painter->drawLine(at(link.a, radius), at(link.b, radius));
        }
        painter->setFont(small_font(n > 40 ? 8 : 9));
        const QFontMetricsF metrics(painter->font());
        for (int s = 0; s < n; ++s) {
            const TieMark mark = picture_.marks[s];
            painter->setPen(QPen(QColor(30, 30, 30), 1));
            painter->setBrush(mark == TieMark::empty ? QBrush(Qt::white) : QBrush(tie_color(mark)));
            painter->drawEllipse(at(s, radius), node, node);
            // The label outside its node, right of the circle's left half and left of its
            // right half.
            const QString label = text(picture_.sessions[s]);
            const QPointF p = at(s, radius + node + 6);
            const double w = metrics.horizontalAdvance(label);
            // A label left of the centre is moved back by its own width so that it ends at its
            // node; one on the right starts there. The tolerance of 1 treats the top and bottom
            // sessions as centred, since their cosine comes out as a tiny number and not exactly
            // 0.
            const double x = p.x() < centre.x() - 1   ? p.x() - w
                             : p.x() > centre.x() + 1 ? p.x()
                                                      : p.x() - w / 2;
            painter->setPen(QColor(20, 20, 20));
            // drawText takes the baseline, not the middle of the text; half the ascent moves the
            // label down so that it is centred on its node.
            painter->drawText(QPointF(x, p.y() + metrics.ascent() / 2 - 1), label);
        }
    }

  private:
    DesignPicture picture_;
    QImage image_;
};

// What a factor bar tells on hovering.
QString bar_text(const FactorBar& bar) {
    QString out = QStringLiteral("session %1: %2 cases used, shares conditions with %3 sessions\n")
                      .arg(text(bar.session))
                      .arg(bar.cases)
                      .arg(bar.shared_with);
    if (bar.mark == SessionMark::empty) return out + QStringLiteral("empty session: no factor");
    if (bar.mark == SessionMark::failed)
        return out + QStringLiteral("no factor: the calculation failed");
    out += QStringLiteral("factor %1").arg(number(bar.factor));
    // Bounds and the count of unconnected rounds exist only after a bootstrap, so without an
    // interval the text ends at the factor.
    if (bar.has_interval) {
        out +=
            bar.bounded
                ? QStringLiteral(", 95 % interval %1 to %2").arg(number(bar.low), number(bar.high))
                : QStringLiteral(", no bounds");
        out += QStringLiteral(" (unconnected in %1 rounds)").arg(bar.unconnected);
    }
    return out;
}

// Labels every `every`-th session at its centre (i + offset).
void label_sessions(QCategoryAxis* axis, const std::vector<std::string>& sessions, double offset,
                    int every) {
    // The old labels must go first: the axis accepts a label once and wants rising positions, so
    // labels of a new step couldn't be slotted in between those of the old one.
    for (const QString& label : axis->categoriesLabels()) axis->remove(label);
    const int n = static_cast<int>(sessions.size());
    for (int i = 0; i < n; i += every) axis->append(text(sessions[i]), i + offset);
    // Remembers the step on the axis itself, where session_axis's handler compares it with the
    // step it needs for the new size.
    axis->setProperty("every", every);
}

// Session labels on an axis at the centres 1..n (before and after) or 0.5..n - 0.5
// (ratio cells). As the plot area changes, only every k-th session is labelled, so that
// the labels keep about 14 pixels each and never overlap.
QCategoryAxis* session_axis(QChart* chart, const std::vector<std::string>& sessions, double offset,
                            double low, double high, bool vertical) {
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(low, high);
    const int n = static_cast<int>(sessions.size());
    // A first choice before the size is known, giving at most 40 labels: 100 sessions give 139 /
    // 40 = 3, so every third is named. The handler below replaces it at the first layout that
    // calls for another step.
    label_sessions(axis, sessions, offset, std::max(1, (n + 39) / 40));
    axis->setLabelsFont(small_font());
    axis->setTruncateLabels(false);
    // Upright names need far less width. On a vertical axis the names are stacked anyway, so they
    // stay level.
    if (n > 12 && !vertical) axis->setLabelsAngle(-90);
    axis->setGridLineVisible(false);
    QObject::connect(chart, &QChart::plotAreaChanged, axis,
                     [axis, sessions, offset, vertical, n](const QRectF& area) {
                         const double pixels = vertical ? area.height() : area.width();
                         // A plot area without extent can occur before the chart is laid out;
                         // dividing by it would give no usable step.
                         if (pixels <= 0 || n == 0) return;
                         // For example, 100 sessions on 700 pixels need 1400 / 700 = 2, so every
                         // second one is labelled.
                         const int every =
                             std::max(1, static_cast<int>(std::ceil(n * 14.0 / pixels)));
                         // New labels can change the room the axis takes and so move the plot
                         // area, which raises this signal again. Relabelling only when the step
                         // differs lets that settle and spares the work on small resizes.
                         if (axis->property("every").toInt() != every)
                             label_sessions(axis, sessions, offset, every);
                     });
    return axis;
}

void base_chart(QChart& chart, const QString& title) {
    chart.setTitle(title);
    QFont font;
    font.setPointSize(11);
    font.setBold(true);
    chart.setTitleFont(font);
    // The renderers paint a chart right after laying it out, with no event loop running in
    // between; an animated chart would be caught at the start of its animation.
    chart.setAnimationOptions(QChart::NoAnimation);
    chart.setBackgroundRoundness(0);
    // ratios_chart reads these margins back and widens the right one for its colour scale.
    chart.setMargins(QMargins(8, 8, 8, 8));
    chart.legend()->setFont(small_font(9));
}

// Log ticks of a range: 1, 2, 5 times powers of ten; only powers of ten over a wide
// range; finer steps over a narrow one.
std::vector<double> log_ticks(double low, double high) {
    // Both limits must be above zero, as their logarithms are taken. Exponents and mantissas both
    // rise, so the ticks come out in ascending order, which the category axes they are appended to
    // require.
    auto ticks_of = [&](std::initializer_list<double> mantissas) {
        std::vector<double> ticks;
        // One power of ten more on either side than needed; the range test below drops what lies
        // outside.
        for (int e = static_cast<int>(std::floor(std::log10(low))) - 1;
             e <= static_cast<int>(std::ceil(std::log10(high))) + 1; ++e) {
            for (double m : mantissas) {
                const double v = m * std::pow(10.0, e);
                // The slack of a thousandth keeps a tick that sits on a limit: callers often get
                // the limits by raising 10 to a logarithm, which may miss the round number by a
                // rounding error.
                if (v >= low * 0.999 && v <= high * 1.001) ticks.push_back(v);
            }
        }
        return ticks;
    };
    if (high / low > 1e4) return ticks_of({1.0});
    std::vector<double> ticks = ticks_of({1.0, 2.0, 5.0});
    // The smallest factor axis runs from about 0.635 to 1.575, where 1, 2 and 5 give the single
    // tick 1; the finer steps give 0.8, 1, 1.25 and 1.5. Even these may yield fewer than two ticks
    // in a very narrow range, and callers that can meet one fall back to the limits.
    if (ticks.size() < 3) ticks = ticks_of({1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0});
    return ticks;
}

}  // namespace

QString picture_caption(PictureKind kind) {
    switch (kind) {
        case PictureKind::factors:
            return QStringLiteral("Factors");
        case PictureKind::before_after:
            return QStringLiteral("Before and after");
        case PictureKind::ratios:
            return QStringLiteral("Ratios");
        case PictureKind::cq:
            return QStringLiteral("Cq");
        case PictureKind::design:
            return QStringLiteral("Design");
    }
    return {};
}

QString picture_file_stem(PictureKind kind) {
    switch (kind) {
        case PictureKind::factors:
            return QStringLiteral("factors");
        case PictureKind::before_after:
            return QStringLiteral("before_after");
        case PictureKind::ratios:
            return QStringLiteral("ratios");
        case PictureKind::cq:
            return QStringLiteral("cq");
        case PictureKind::design:
            return QStringLiteral("design");
    }
    return {};
}

// The colours the ratio heat map and the design share: sound, weak or substituted, broken
// and nothing to show.
const QColor kSound(40, 110, 200);
// These constants are used by origin_color and tie_color alike; changing one recolours the ratio
// table and the design together, legends included.
const QColor kWarned(240, 150, 20);
const QColor kFailed(220, 20, 30);
const QColor kNothing(215, 215, 215);

// The one source of the ratio colours: cells and scale shade it through cell_color, and the legend
// of ratios_chart uses it unchanged.
QColor origin_color(RatioOrigin origin) {
    switch (origin) {
        case RatioOrigin::diagonal:
            return QColor(70, 70, 70);
        case RatioOrigin::observed:
            return kSound;
        case RatioOrigin::round1:
            return kWarned;
        case RatioOrigin::round2:
            return QColor(140, 60, 180);
        case RatioOrigin::failed:
            return kFailed;
        case RatioOrigin::empty:
            return kNothing;
    }
    return Qt::white;
}

double factors_axis_range(const FactorsPicture& picture) {
    // The axis covers at least factors from 1/1.5 to 1.5, so that tiny differences between
    // sessions don't fill the whole height.
    double range = std::log10(1.5);
    for (const auto& bar : picture.bars) {
        if (bar.mark != SessionMark::factor) continue;
        // The distance from 1 in either direction counts, so the axis stays symmetric: a factor of
        // 2 with bounds 1.5 and 3 gives log10 3 = 0.477, and 0.534 after the 12 % of headroom.
        // Factors and bounds are expected above zero; otherwise the logarithm gives no finite
        // range.
        range = std::max(range, std::abs(std::log10(bar.factor)));
        // An interval without bounds is skipped; FactorMarks draws it over the full height
        // whatever the range is.
        if (bar.has_interval && bar.bounded) {
            range =
                std::max({range, std::abs(std::log10(bar.low)), std::abs(std::log10(bar.high))});
        }
    }
    return range * 1.12;
}

std::pair<double, double> before_after_axis(const BeforeAfterPicture& picture) {
    double low = 0;
    double high = 0;
    auto track = [&](double v) {
        // Zero stands for "no value yet", which works because the values go on a log scale and
        // have to be positive.
        low = low == 0 ? v : std::min(low, v);
        high = std::max(high, v);
    };
    for (const SessionValues& s : picture.sessions) {
        for (double v : s.before) track(v);
        for (double v : s.after) track(v);
    }
    // Without values any positive range will do; an axis from 0.1 to 10 keeps the logarithms of
    // the caller finite.
    if (high <= 0) return {0.1, 10.0};
    return {low, high};
}

// Bars are drawn by a QBarSeries, while intervals and the marks of sessions without a factor come
// from FactorMarks on top. Both go by the position of a session in picture.bars, so nothing may be
// left out or reordered between them.
std::unique_ptr<QChart> factors_chart(const FactorsPicture& picture) {
    auto chart = std::make_unique<QChart>();
    QString title = QStringLiteral("Factors of the sessions");
    if (!picture.value_header.empty())
        title += QStringLiteral(" (%1)").arg(text(picture.value_header));
    base_chart(*chart, title);
    const int n = static_cast<int>(picture.bars.size());

    // The y axis holds log10 of the factor, symmetric around 1.
    const double range =
        picture.axis_range > 0.0 ? picture.axis_range : factors_axis_range(picture);

    auto* set = new QBarSet(QStringLiteral("factor"));
    set->setColor(QColor(70, 130, 190));
    set->setBorderColor(QColor(40, 80, 130));
    QStringList categories;
    // Up to 16 sessions there is room for three lines under each bar; beyond that the names alone
    // are shown, turned upright.
    const bool full_labels = n <= 16;
    for (int i = 0; i < n; ++i) {
        const FactorBar& bar = picture.bars[i];
        // Since the axis holds log10, bars start at 0, which is factor 1: a factor of 2 rises by
        // 0.301 and 0.5 falls by as much. A session without a factor still gets a value of 0,
        // because leaving it out would shift the bars after it against their categories.
        set->append(bar.mark == SessionMark::factor ? std::log10(bar.factor) : 0.0);
        QString label = text(bar.session);
        if (full_labels) {
            label +=
                QStringLiteral("<br>%1 cases<br>%2 shared").arg(bar.cases).arg(bar.shared_with);
        }
        // Categories must differ; a repeated label would merge two bars.
        while (categories.contains(label)) label += QLatin1Char(' ');
        categories << label;
    }
    auto* series = new QBarSeries;
    series->append(set);
    series->setBarWidth(n > 60 ? 0.9 : 0.7);
    chart->addSeries(series);

    auto* x = new QBarCategoryAxis;
    x->append(categories);
    x->setLabelsFont(small_font());
    x->setTruncateLabels(false);
    if (!full_labels) x->setLabelsAngle(-90);
    if (n > 120) {
        // Too many sessions to name under their bars: the bars tell their names on hovering.
        x->setLabelsVisible(false);
        x->setTitleVisible(false);
    }
    x->setTitleText(full_labels ? QStringLiteral("session, cases used, sessions shared with")
                                : QStringLiteral("session"));
    x->setTitleFont(small_font(9));
    x->setGridLineVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);

    auto* y = new QCategoryAxis;
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    y->setRange(-range, range);
    // The limits go back from log10 to factors for the choice of round ticks, and each tick
    // returns to log10 for its position while its label shows the factor.
    for (double t : log_ticks(std::pow(10.0, -range), std::pow(10.0, range)))
        y->append(tick(t), std::log10(t));
    y->setLabelsFont(small_font());
    y->setTitleText(QStringLiteral("factor (log scale)"));
    y->setTitleFont(small_font(9));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);

    // The legend is the only place for these explanations, so they are joined to the name of the
    // bar set, and just the marks that occur in this picture are explained.
    QStringList notes;
    if (n > 120) notes << QStringLiteral("%1 sessions in session order").arg(n);
    if (picture.rounds > 0) {
        const bool unbounded =
            std::any_of(picture.bars.begin(), picture.bars.end(),
                        [](const auto& b) { return b.has_interval && !b.bounded; });
        notes << QStringLiteral("bars: 95 % interval of %1 bootstrap rounds%2")
                     .arg(picture.rounds)
                     .arg(unbounded ? QStringLiteral(", dashed: no bounds") : QString());
    }
    const bool any_empty = std::any_of(picture.bars.begin(), picture.bars.end(),
                                       [](const auto& b) { return b.mark == SessionMark::empty; });
    const bool any_failed =
        std::any_of(picture.bars.begin(), picture.bars.end(),
                    [](const auto& b) { return b.mark == SessionMark::failed; });
    if (any_empty) notes << QStringLiteral("o empty session");
    if (any_failed) notes << QStringLiteral("x no factor (calculation failed)");
    set->setLabel(notes.isEmpty() ? QStringLiteral("factor")
                                  : QStringLiteral("factor; ") + notes.join(QStringLiteral("; ")));
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Hovering a bar tells its numbers.
    QObject::connect(series, &QBarSeries::hovered, chart.get(),
                     [bars = picture.bars](bool entered, int index, QBarSet*) {
                         // The lambda holds its own copy of the bars, as the picture may be gone
                         // when the user hovers. The index is checked before it is used, and
                         // leaving a bar hides the tooltip.
                         if (!entered || index < 0 || index >= static_cast<int>(bars.size())) {
                             QToolTip::hideText();
                             return;
                         }
                         QToolTip::showText(QCursor::pos(), bar_text(bars[index]));
                     });
    // Owned by the chart through the parent item. It gets the same range as the y axis above, on
    // which the positions of its marks depend.
    new FactorMarks(chart.get(), picture, range);
    return chart;
}

// Session i stands at x = i + 1, its values before the correction 0.15 to the left and those after
// it 0.15 to the right, so the two clouds don't cover each other. All values have to be positive,
// as both the points and the means take logarithms.
std::unique_ptr<QChart> before_after_chart(const BeforeAfterPicture& picture) {
    auto chart = std::make_unique<QChart>();
    base_chart(*chart, QStringLiteral("%1 of %2 per session, before and after the correction")
                           .arg(text(picture.value_header),
                                text(picture.condition.empty() ? "-" : picture.condition)));
    const int n = static_cast<int>(picture.sessions.size());
    auto* before = new QScatterSeries;
    before->setName(QStringLiteral("before"));
    before->setMarkerSize(7);
    before->setColor(QColor(190, 190, 190));
    before->setBorderColor(QColor(120, 120, 120));
    auto* after = new QScatterSeries;
    after->setName(QStringLiteral("after"));
    after->setMarkerSize(7);
    after->setColor(QColor(30, 120, 200));
    after->setBorderColor(QColor(20, 70, 140));
    auto* before_mean = new QLineSeries;
    before_mean->setName(QStringLiteral("geometric mean before"));
    before_mean->setPen(QPen(QColor(120, 120, 120), 1.5, Qt::DashLine));
    auto* after_mean = new QLineSeries;
    after_mean->setName(QStringLiteral("geometric mean after"));
    after_mean->setPen(QPen(QColor(20, 90, 170), 2));
    // The geometric mean, through the mean of the logarithms: 2 and 8 give 4. It is the value that
    // lies in the middle of the points on a log scale. The list must not be empty, which the
    // caller checks.
    auto mean = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v) s += std::log(x);
        return std::exp(s / static_cast<double>(v.size()));
    };
    QList<QPointF> before_points;
    QList<QPointF> after_points;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        const SessionValues& s = picture.sessions[i];
        names.push_back(s.session);
        for (double v : s.before) before_points.append(QPointF(i + 1 - 0.15, std::log10(v)));
        for (double v : s.after) after_points.append(QPointF(i + 1 + 0.15, std::log10(v)));
        // A session without values adds no point to the mean line, so the line runs straight from
        // its neighbour on one side to that on the other.
        if (!s.before.empty()) before_mean->append(i + 1 - 0.15, std::log10(mean(s.before)));
        if (!s.after.empty()) after_mean->append(i + 1 + 0.15, std::log10(mean(s.after)));
    }
    // Handing over all points at once makes the series announce one change, where appending them
    // singly would announce each.
    before->replace(before_points);
    after->replace(after_points);
    // The means are added before the points, which also fixes the order of the legend entries.
    for (QAbstractSeries* s :
         {static_cast<QAbstractSeries*>(before_mean), static_cast<QAbstractSeries*>(after_mean),
          static_cast<QAbstractSeries*>(before), static_cast<QAbstractSeries*>(after)})
        chart->addSeries(s);
    // An upper limit above zero means that the picture brings limits of its own; otherwise they
    // are taken from its values.
    const auto [low, high] = picture.axis_high > 0.0
                                 ? std::pair<double, double>(picture.axis_low, picture.axis_high)
                                 : before_after_axis(picture);
    // The range from 0.4 to n + 0.6 leaves 0.6 beside the first and last session, enough for the
    // points set 0.15 off centre.
    auto* x = session_axis(chart.get(), names, 1.0, 0.4, n + 0.6, false);
    x->setTitleText(QStringLiteral("session"));
    x->setTitleFont(small_font(9));
    // Values on a log scale: log10 of the value on an axis labelled with the values.
    auto* y = new QCategoryAxis;
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Padding on a log scale is a factor: 0.08 widens the range by about 1.2 at each end. It also
    // gives the axis an extent when all values are equal.
    const double y_low = std::log10(low) - 0.08;
    const double y_high = std::log10(high) + 0.08;
    y->setRange(y_low, y_high);
    std::vector<double> ticks = log_ticks(std::pow(10.0, y_low), std::pow(10.0, y_high));
    // With fewer than two round ticks in the range the axis could hardly be read, so the limits
    // themselves are labelled.
    if (ticks.size() < 2) ticks = {low, high};
    for (double t : ticks) y->append(tick(t), std::log10(t));
    y->setLabelsFont(small_font());
    y->setTitleText(text(picture.value_header) + QStringLiteral(" (log scale)"));
    y->setTitleFont(small_font(9));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

// The chart supplies the title, axes and legend; the cells and the colour scale are overlays. The
// axes run from 0 to n, so that cell i covers i to i + 1 and its label sits at i + 0.5, in step
// with the way RatioCells divides the plot area.
std::unique_ptr<QChart> ratios_chart(const RatiosPicture& picture) {
    auto chart = std::make_unique<QChart>();
    base_chart(*chart, QStringLiteral("Between-session ratios (row session / column session)"));
    const int n = picture.size();
    // The axes need a series; a transparent one spans the table.
    auto* frame = new QLineSeries;
    frame->append(0, 0);
    frame->append(std::max(n, 1), std::max(n, 1));
    frame->setPen(Qt::NoPen);
    chart->addSeries(frame);
    // Legend entries of the origins that occur, as empty series in their colours.
    std::vector<QAbstractSeries*> keys;
    for (RatioOrigin o : {RatioOrigin::observed, RatioOrigin::round1, RatioOrigin::round2,
                          RatioOrigin::failed, RatioOrigin::empty, RatioOrigin::diagonal}) {
        // Only origins that occur get a legend entry, so a table without substitutions isn't
        // explained with colours it doesn't show.
        if (std::find(picture.origins.begin(), picture.origins.end(), o) == picture.origins.end())
            continue;
        auto* key = new QScatterSeries;
        key->setName(origin_text(o));
        key->setColor(origin_color(o));
        key->setBorderColor(origin_color(o));
        key->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        chart->addSeries(key);
        keys.push_back(key);
    }
    std::vector<std::string> names = picture.sessions;
    auto* x = session_axis(chart.get(), names, 0.5, 0, std::max(n, 1), false);
    auto* y = session_axis(chart.get(), names, 0.5, 0, std::max(n, 1), true);
    // Puts row 0 at the top, as in a printed table. RatioCells counts its rows from the top as
    // well, so without this the names would stand against the wrong rows.
    y->setReverse(true);
    x->setTitleText(QStringLiteral("column session"));
    y->setTitleText(QStringLiteral("row session"));
    x->setTitleFont(small_font(9));
    y->setTitleFont(small_font(9));
    chart->addAxis(x, Qt::AlignTop);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    // The frame series exists just to carry the axes, so its entry is hidden. The marker has to be
    // looked up after the series was added, since adding it creates the marker.
    chart->legend()->markers(frame).front()->setVisible(false);
    chart->legend()->setAlignment(Qt::AlignBottom);
    new RatioCells(chart.get(), picture);
    // Makes room for the scale, which lies outside the plot area where the chart would otherwise
    // leave nothing free. The right margin becomes 8 + 118 = 126, as far as RatioScale's bounding
    // rectangle reaches.
    QMargins margins = chart->margins();
    margins.setRight(margins.right() + RatioScale::kRoom);
    chart->setMargins(margins);
    new RatioScale(chart.get(), ratio_max_log(picture));
    return chart;
}

std::unique_ptr<QChart> cq_chart(const CqPicture& picture) {
    auto chart = std::make_unique<QChart>();
    base_chart(*chart, picture.available
                           ? QStringLiteral("Efficiency-corrected Cq against Cq per amplicon")
                           : QStringLiteral("Cq: the data hold no CqCorr column"));
    static const QColor palette[] = {
        {31, 119, 180}, {255, 127, 14},  {44, 160, 44},   {214, 39, 40},  {148, 103, 189},
        {140, 86, 75},  {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {23, 190, 207}};
    // The range 0 to 1 is what remains when there are no points. The first point replaces it
    // entirely, so that a cloud around Cq 25 isn't stretched down to 0.
    double xlow = 0, xhigh = 1, ylow = 0, yhigh = 1;
    bool first = true;
    for (size_t a = 0; a < picture.amplicons.size(); ++a) {
        auto* s = new QScatterSeries;
        s->setName(text(picture.amplicons[a].amplicon));
        s->setMarkerSize(7);
        // The ten colours repeat: the eleventh amplicon looks like the first and is told apart by
        // its place in the legend alone.
        s->setColor(palette[a % 10]);
        s->setBorderColor(palette[a % 10].darker(140));
        QList<QPointF> points;
        for (const auto& [cq, corr] : picture.amplicons[a].points) {
            points.append(QPointF(cq, corr));
            if (first) {
                xlow = xhigh = cq;
                ylow = yhigh = corr;
                first = false;
            }
            xlow = std::min(xlow, cq);
            xhigh = std::max(xhigh, cq);
            ylow = std::min(ylow, corr);
            yhigh = std::max(yhigh, corr);
        }
        s->replace(points);
        chart->addSeries(s);
    }
    auto pad = [](double& lo, double& hi) {
        // Adds 8 % on each side, measured on a span of at least 1: Cq from 20 to 30 becomes 19.2
        // to 30.8, and a single point at 25 becomes 24.92 to 25.08 instead of a range without
        // extent.
        const double d = std::max(hi - lo, 1.0) * 0.08;
        lo -= d;
        hi += d;
    };
    pad(xlow, xhigh);
    pad(ylow, yhigh);
    auto* x = new QValueAxis;
    x->setRange(xlow, xhigh);
    x->setTitleText(QStringLiteral("Cq"));
    auto* y = new QValueAxis;
    y->setRange(ylow, yhigh);
    y->setTitleText(QStringLiteral("CqCorr"));
    for (QValueAxis* axis : {x, y}) {
        axis->setLabelsFont(small_font());
        axis->setTitleFont(small_font(9));
        // Widens the padded range to round limits and ticks, so it has to come after setRange.
        axis->applyNiceNumbers();
    }
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setVisible(!picture.amplicons.empty());
    return chart;
}

// Used for the nodes, the diagonal of the matrix and the legend. The nodes of empty sessions are
// the exception: DesignDrawing fills them white.
QColor tie_color(TieMark mark) {
    switch (mark) {
        case TieMark::tied:
            return kSound;
        case TieMark::weak:
            return kWarned;
        case TieMark::separate:
            return kFailed;
        case TieMark::isolated:
            return QColor(120, 0, 20);
        case TieMark::empty:
            return kNothing;
    }
    return Qt::white;
}

QString tie_text(TieMark mark) {
    switch (mark) {
        case TieMark::tied:
            // This text and that of a weak tie are built from the same limit and exclude each
            // other: exactly kWeakTie shared conditions count as weak.
            return QStringLiteral("shares more than %1 conditions").arg(kWeakTie);
        case TieMark::weak:
            return QStringLiteral("weakly tied (%1 shared conditions or fewer)").arg(kWeakTie);
        case TieMark::separate:
            return QStringLiteral("not connected to the largest group");
        case TieMark::isolated:
            return QStringLiteral("shares no condition");
        case TieMark::empty:
            return QStringLiteral("empty session");
    }
    return {};
}

std::unique_ptr<QChart> design_chart(const DesignPicture& picture) {
    auto chart = std::make_unique<QChart>();
    const int n = picture.size();
    // The same test as in DesignDrawing. It decides the title and the axes here and the kind of
    // drawing there, so the two must change together.
    const bool matrix = n > kDesignGraphLimit;
    base_chart(*chart,
               matrix ? QStringLiteral("Design: conditions shared by each pair of sessions")
                      : QStringLiteral("Design: sessions linked by the conditions they share"));
    // Neither form of the design has a series of its own to plot; this invisible one gives the
    // axes something to be attached to.
    auto* frame = new QLineSeries;
    frame->append(0, 0);
    frame->append(std::max(n, 1), std::max(n, 1));
    frame->setPen(Qt::NoPen);
    chart->addSeries(frame);
    for (TieMark mark :
         {TieMark::tied, TieMark::weak, TieMark::separate, TieMark::isolated, TieMark::empty}) {
        if (std::find(picture.marks.begin(), picture.marks.end(), mark) == picture.marks.end())
            continue;
        auto* key = new QScatterSeries;
        key->setName(tie_text(mark));
        key->setColor(tie_color(mark));
        key->setBorderColor(QColor(30, 30, 30));
        chart->addSeries(key);
    }
    QAbstractAxis* x = nullptr;
    QAbstractAxis* y = nullptr;
    if (matrix) {
        auto* cx = session_axis(chart.get(), picture.sessions, 0.5, 0, n, false);
        auto* cy = session_axis(chart.get(), picture.sessions, 0.5, 0, n, true);
        // Session 0 goes to the top row, where the matrix image has its first row.
        cy->setReverse(true);
        x = cx;
        y = cy;
    } else {
        // The graph has no scale to read, so its axes are hidden; it needs just the plot area, in
        // which DesignDrawing centres its circle.
        x = new QValueAxis;
        y = new QValueAxis;
        x->setRange(0, std::max(n, 1));
        y->setRange(0, std::max(n, 1));
        x->setVisible(false);
        y->setVisible(false);
    }
    chart->addAxis(x, matrix ? Qt::AlignTop : Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    chart->legend()->markers(frame).front()->setVisible(false);
    chart->legend()->setAlignment(Qt::AlignBottom);
    new DesignDrawing(chart.get(), picture);
    return chart;
}

namespace {

// A log axis of values from `low` to `high`: the series hold log10 of the values, the
// labels the values.
QCategoryAxis* log_value_axis(double low, double high, const QString& title) {
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // `low` must be above zero and becomes the bottom edge as it is, since it is a floor below
    // which nothing is to be seen. The top gets 0.05 more, about 12 % of the value, so that the
    // highest curve doesn't touch the frame.
    const double y_low = std::log10(low);
    const double y_high = std::log10(high) + 0.05;
    axis->setRange(y_low, y_high);
    std::vector<double> ticks = log_ticks(low, std::pow(10.0, y_high));
    if (ticks.size() < 2) ticks = {low, high};
    for (double t : ticks) {
        // Readings as plain numbers: "20000", "0.5", not "2e+04".
        axis->append(t >= 1 && t < 1e7 ? QString::number(t, 'f', 0) : QString::number(t, 'g', 3),
                     std::log10(t));
    }
    axis->setLabelsFont(small_font());
    axis->setTitleText(title);
    axis->setTitleFont(small_font(9));
    return axis;
}

// The pens of the curves: counted reactions in a pale blue, those left out of the mean
// efficiency dashed in orange, the chosen one dark and wide.
QPen curve_pen(const CurveLine& line) {
    // Being chosen comes before being excluded, so a chosen reaction left out of the mean is drawn
    // dark and solid. CurveLines orders its passes by the same rule.
    if (line.chosen) return QPen(QColor(10, 10, 10), 2.6);
    if (line.excluded) return QPen(QColor(230, 120, 20, 210), 1.2, Qt::DashLine);
    return QPen(QColor(40, 110, 200, 150), 1.0);
}

// The curves of one panel over its plot area, a path each: excluded ones first and the
// chosen one last so that it lies on top, then the extra lines (the chosen reaction's
// baseline, the threshold) over them. A series per curve would cost Qt Charts time
// growing with the square of their number (a minute for 1,600 curves); the axes give the
// scale. The y values are log10 of the values drawn.
class CurveLines : public PlotOverlay {
  public:
    struct Extra {
        QPen pen;
        std::vector<QPointF> points;
    };

    // `points` selects which member of the lines this panel draws, raw or corrected, so one class
    // serves both. The values are turned to log10 once here and need to be positive. The axes are
    // kept as pointers and read at each paint, so they must live as long as the overlay; both
    // belong to the chart.
    CurveLines(QChart* chart, const CurvesPicture& picture,
               std::vector<std::pair<double, double>> CurveLine::*points, QValueAxis* x,
               QValueAxis* y, std::vector<Extra> extras)
        : PlotOverlay(chart), x_(x), y_(y), extras_(std::move(extras)) {
        // Lower than the 10 the base class sets, so an overlay with the usual value would lie
        // above the curves.
        setZValue(5);
        for (int pass = 0; pass < 3; ++pass) {
            for (const CurveLine& line : picture.lines) {
                // Pass 0 takes the excluded lines, pass 1 the counted ones and pass 2 the chosen
                // one; within a pass the picture's order is kept. Later lines are painted over
                // earlier ones.
                const int kind = line.chosen ? 2 : line.excluded ? 0 : 1;
                if (kind != pass) continue;
                Extra& drawn = lines_.emplace_back();
                drawn.pen = curve_pen(line);
                for (const auto& [cycle, value] : line.*points)
                    drawn.points.emplace_back(cycle, std::log10(value));
            }
        }
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRectF area = plot();
        const double dx = x_->max() - x_->min();
        const double dy = y_->max() - y_->min();
        // An axis without extent would mean dividing by zero below. The negated comparison also
        // stops on NaN.
        if (area.isEmpty() || !(dx > 0) || !(dy > 0)) return;
        const auto at = [&](QPointF p) {
            // The same linear mapping that the axes use: with cycles 0 to 40 on 800 pixels, cycle
            // 10 lies 200 from the left. The y value is measured up from the bottom edge, because
            // screen coordinates grow downwards.
            return QPointF(area.left() + (p.x() - x_->min()) / dx * area.width(),
                           area.bottom() - (p.y() - y_->min()) / dy * area.height());
        };
        painter->save();
        // Values below the floor of the axis would be drawn over the labels and the legend; the
        // clip cuts them at the plot area. The surrounding save and restore keep the clip from
        // affecting items painted afterwards.
        painter->setClipRect(area);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        for (const std::vector<Extra>* group : {&lines_, &extras_}) {
            for (const Extra& line : *group) {
                if (line.points.empty()) continue;
                QPainterPath path(at(line.points.front()));
                for (size_t k = 1; k < line.points.size(); ++k) path.lineTo(at(line.points[k]));
                painter->setPen(line.pen);
                painter->drawPath(path);
            }
        }
        painter->restore();
    }

  private:
    QValueAxis* x_;
    QValueAxis* y_;
    std::vector<Extra> lines_;
    std::vector<Extra> extras_;
};

// A legend entry without points, in the pen of what it names.
void add_legend_entry(QChart& chart, const QString& name, const QPen& pen) {
    // The curves are painted by an overlay and so have no legend markers of their own. A series
    // without points gives one and draws nothing. It has to be added before attach_axes, which
    // goes through the series present at that time.
    auto* series = new QLineSeries;
    series->setName(name);
    series->setPen(pen);
    chart.addSeries(series);
}

// The legend entries of a panel's curves: the kinds of line that occur (with `kinds`)
// and the chosen reaction.
void add_curve_legend(QChart& chart, const CurvesPicture& picture, bool kinds) {
    const auto any = [&](auto&& test) {
        return std::any_of(picture.lines.begin(), picture.lines.end(), test);
    };
    // A stand-alone line whose flags are set to each kind in turn, so the legend gets its pens
    // from curve_pen like the curves. `excluded` may still be true when `chosen` is set, which
    // does no harm because the chosen pen takes precedence.
    CurveLine sample;
    if (kinds && any([](const CurveLine& l) { return l.excluded && !l.chosen; })) {
        sample.excluded = true;
        add_legend_entry(chart, QStringLiteral("left out (dashed)"), curve_pen(sample));
    }
    if (kinds && any([](const CurveLine& l) { return !l.excluded && !l.chosen; })) {
        sample.excluded = false;
        add_legend_entry(chart, QStringLiteral("counted for the mean"), curve_pen(sample));
    }
    if (picture.chosen >= 0) {
        sample.chosen = true;
        add_legend_entry(chart, QStringLiteral("chosen"), curve_pen(sample));
    }
}

// The cycles the curves span.
std::pair<double, double> cycle_range(const CurvesPicture& picture) {
    double low = 0.0, high = 1.0;
    // The first point sets both ends, so that curves starting at cycle 1 or later aren't drawn
    // from 0. The raw points decide for both panels, which keeps their cycle axes equal.
    bool first = true;
    for (const CurveLine& line : picture.lines) {
        for (const auto& point : line.raw) {
            low = first ? point.first : std::min(low, point.first);
            high = first ? point.first : std::max(high, point.first);
            first = false;
        }
    }
    // Curves of one single cycle would give an axis without extent, on which CurveLines draws
    // nothing; the range is then made one cycle wide.
    if (high <= low) high = low + 1.0;
    return {low, high};
}

void attach_axes(QChart& chart, QAbstractAxis* x, QAbstractAxis* y) {
    chart.addAxis(x, Qt::AlignBottom);
    chart.addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : chart.series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    chart.legend()->setAlignment(Qt::AlignBottom);
}

QValueAxis* cycle_axis(double low, double high) {
    auto* x = new QValueAxis;
    x->setRange(low, high);
    x->setTitleText(QStringLiteral("cycle"));
    x->setLabelFormat(QStringLiteral("%.0f"));
    // Ticks are counted from the anchor 0 and not from the start of the range, so they fall on
    // multiples: cycles 1 to 45 get 5, 10, 15 and so on. Beyond 60 cycles the interval doubles to
    // 10.
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(0);
    x->setTickInterval(high - low > 60 ? 10 : 5);
    x->setLabelsFont(small_font());
    x->setTitleFont(small_font(9));
    return x;
}

}  // namespace

QString curves_caption(const CurvesPicture& picture) {
    QString caption = QStringLiteral("Curves: %1").arg(text(picture.target));
    if (!picture.run.empty()) caption += QStringLiteral(", %1").arg(text(picture.run));
    return caption;
}

QSize curves_size() {
    // Twice as wide as high, so that curves_panels sets the two panels side by side, 640 by 640
    // each.
    return {1280, 640};
}

// Each panel is built in the same order: title, legend entries, extra lines, axes, overlay. The
// overlay comes last because it needs the finished axes. `chosen` is an index into picture.lines,
// and a negative one means that no reaction is chosen.
CurvesCharts curves_charts(const CurvesPicture& picture) {
    CurvesCharts charts{std::make_unique<QChart>(), std::make_unique<QChart>()};
    const auto [low, high] = cycle_range(picture);

    QChart& raw = *charts.raw;
    QString raw_title =
        QStringLiteral("Raw curves of %1%2")
            .arg(text(picture.target),
                 picture.run.empty() ? QString() : QStringLiteral(", %1").arg(text(picture.run)));
    if (picture.chosen >= 0) {
        // The chosen reaction is named above the panel, where its name has room.
        const CurveLine& line = picture.lines[static_cast<size_t>(picture.chosen)];
        raw_title +=
            QStringLiteral("<br>chosen: %1%2")
                .arg(text(line.name),
                     line.why.empty() ? QString() : QStringLiteral(" (%1)").arg(text(line.why)));
    }
    base_chart(raw, raw_title);
    add_curve_legend(raw, picture, true);
    std::vector<CurveLines::Extra> raw_extras;
    if (picture.chosen >= 0) {
        // The background line the analysis subtracted from the chosen reaction.
        const CurveLine& line = picture.lines[static_cast<size_t>(picture.chosen)];
        // This reference into the vector is used until the legend entry is made; it stays valid
        // because nothing more is added to raw_extras in between.
        CurveLines::Extra& baseline = raw_extras.emplace_back();
        baseline.pen = QPen(QColor(10, 10, 10), 1.4, Qt::DotLine);
        for (const auto& point : line.raw) {
            // A straight line over the cycles: a level of 100 with a drift of 2 is 120 at cycle
            // 10. It may fall to zero or below, where no logarithm exists, so it is held at the
            // floor of the axis and runs along the bottom edge there.
            const double level = line.baseline_level + line.baseline_drift * point.first;
            baseline.points.emplace_back(point.first,
                                         std::log10(std::max(level, picture.raw_floor)));
        }
        add_legend_entry(raw, QStringLiteral("its baseline"), baseline.pen);
    }
    QValueAxis* raw_x = cycle_axis(low, high);
    QValueAxis* raw_y = log_value_axis(picture.raw_floor, picture.raw_top,
                                       QStringLiteral("fluorescence (log scale)"));
    attach_axes(raw, raw_x, raw_y);
    new CurveLines(&raw, picture, &CurveLine::raw, raw_x, raw_y, std::move(raw_extras));

    QChart& corrected = *charts.corrected;
    QString title = QStringLiteral("Baseline-corrected, window of linearity and threshold");
    if (picture.has_efficiency) {
        title += QStringLiteral("<br>mean efficiency %1 over %2 reactions")
                     .arg(QString::number(picture.mean_efficiency, 'f', 3))
                     .arg(picture.counted);
    }
    base_chart(corrected, title);
    if (picture.has_window) {
        // The window as a band behind the curves.
        auto* lower = new QLineSeries;
        auto* upper = new QLineSeries;
        // Two points are enough for each edge, as the window is the same at every cycle.
        for (double x : {low, high}) {
            lower->append(x, std::log10(picture.window_lower));
            upper->append(x, std::log10(picture.window_upper));
        }
        auto* band = new QAreaSeries(upper, lower);
        // The area series draws its two lines but does not own them.
        upper->setParent(band);
        lower->setParent(band);
        band->setName(QStringLiteral("window of linearity"));
        band->setColor(QColor(60, 170, 90, 60));
        band->setBorderColor(QColor(40, 140, 70));
        band->setPen(QPen(QColor(40, 140, 70), 1.0));
        corrected.addSeries(band);
    }
    add_curve_legend(corrected, picture, false);
    std::vector<CurveLines::Extra> corrected_extras;
    if (picture.has_window) {
        // The threshold is drawn only together with the window. As an extra line it is painted
        // over the curves, whereas the band is a series of the chart.
        CurveLines::Extra& threshold = corrected_extras.emplace_back();
        threshold.pen = QPen(QColor(210, 20, 30), 1.8);
        threshold.points = {{low, std::log10(picture.threshold)},
                            {high, std::log10(picture.threshold)}};
        add_legend_entry(corrected, QStringLiteral("threshold"), threshold.pen);
    }
    // The same cycle range as in the raw panel, so that a cycle is found at the same place in
    // both.
    QValueAxis* corrected_x = cycle_axis(low, high);
    QValueAxis* corrected_y = log_value_axis(picture.corrected_floor, picture.corrected_top,
                                             QStringLiteral("corrected fluorescence (log scale)"));
    attach_axes(corrected, corrected_x, corrected_y);
    new CurveLines(&corrected, picture, &CurveLine::corrected, corrected_x, corrected_y,
                   std::move(corrected_extras));
    return charts;
}

std::vector<QString> curves_file_stems(const std::vector<AnalysedCurves>& curves) {
    std::vector<QString> stems;
    for (size_t i = 0; i < curves.size(); ++i) {
        std::string name = "curves_" + curves[i].target;
        // The run by its number only; its id in parentheses would make long names.
        if (!curves[i].run.empty()) name += "_" + curves[i].run.substr(0, curves[i].run.find(" ("));
        for (char& c : name) {
            // Only ASCII letters, digits, "-", "." and "_" stay, which file systems accept alike.
            // The loop goes by bytes, so a letter that takes two bytes in UTF-8 becomes two
            // underscores.
            const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
            if (!keep) c = '_';
        }
        QString stem = QString::fromStdString(name);
        // Different names may become equal once their characters are replaced, and one file would
        // overwrite the other; the later one gets its position, counted from 1, as a suffix.
        if (std::find(stems.begin(), stems.end(), stem) != stems.end())
            stem += QStringLiteral("_%1").arg(i + 1);
        stems.push_back(stem);
    }
    return stems;
}

QSize export_size(PictureKind kind, int sessions) {
    switch (kind) {
        case PictureKind::factors:
            // The width grows with the sessions between two limits: 50 sessions give 160 + 1100 =
            // 1260, 10 would give 380 and get 960, and very many stop at 4000.
            return {std::clamp(160 + 22 * sessions, 960, 4000), 620};
        case PictureKind::before_after:
            return {std::clamp(160 + 18 * sessions, 960, 4000), 620};
        case PictureKind::ratios: {
            // 60 sessions give 260 + 720 = 980, and the picture is 60 higher than wide. The matrix
            // form of the design uses the same rule, so the two tables come out equally large.
            const int side = std::clamp(260 + 12 * sessions, 720, 1800);
            return {side, side + 60};
        }
        case PictureKind::cq:
            return {960, 640};
        case PictureKind::design: {
            const int side = sessions > kDesignGraphLimit
                                 ? std::clamp(260 + 12 * sessions, 720, 1800)
                                 : std::clamp(560 + 6 * sessions, 720, 1200);
            return {side, side + 60};
        }
    }
    return {960, 640};
}

namespace {

// An SVG document of `size` with `title`: `paint_scene` is given the function that
// renders a scene onto the document, and calls it with the scene it lays out.
template <typename PaintScene>
QByteArray svg_document(QSize size, const QString& title, PaintScene&& paint_scene) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    svg.setDescription(QStringLiteral("Velmora"));
    paint_scene([&](QGraphicsScene& scene) {
        // The painter lives only inside this function, and its end makes the generator finish the
        // document. `bytes` is therefore complete once paint_scene has returned. The function is
        // to be called once, as each painter begins a document of its own.
        QPainter painter(&svg);
        scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), scene.sceneRect());
    });
    return bytes;
}

// Lays the chart out at `size` in a scene of its own, paints it, and takes it back out
// of the scene so that the scene's end does not delete it.
template <typename Paint>
void paint_chart(QChart& chart, QSize size, Paint&& paint) {
    // A scene deletes the items it still holds when it ends. The chart belongs to the caller, so
    // it must be removed before this function returns.
    QGraphicsScene scene;
    scene.addItem(&chart);
    chart.setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    // Layouts normally wait for the event loop, which doesn't run here. Activating it now settles
    // the plot area, and with it the session labels and the overlays, before anything is painted.
    if (chart.layout() != nullptr) chart.layout()->activate();
    scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));
    paint(scene);
    scene.removeItem(&chart);
}

}  // namespace

QImage render_image(QChart& chart, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new image has undefined pixels, so it has to be filled before painting.
    image.fill(Qt::white);
    paint_chart(chart, size, [&](QGraphicsScene& scene) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), scene.sceneRect());
    });
    return image;
}

namespace {

// Lays each panel out in its rectangle of a picture of `size`, paints them, and takes them
// back out of the scene.
template <typename Paint>
void paint_panels(const std::vector<Panel>& panels, QSize size, Paint&& paint) {
    QGraphicsScene scene;
    // The same steps as in paint_chart for several charts in one scene. The panels hold bare
    // pointers, and the caller has to keep the charts alive until this returns.
    for (const auto& [chart, place] : panels) {
        scene.addItem(chart);
        chart->setGeometry(place);
        if (chart->layout() != nullptr) chart->layout()->activate();
    }
    scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));
    paint(scene);
    for (const auto& panel : panels) scene.removeItem(panel.first);
}

// The two panels of the curves, side by side in a wide picture, one above the other in a
// tall one.
std::vector<Panel> curves_panels(CurvesCharts& charts, QSize size) {
    // A square picture counts as wide and gets the panels side by side. The second panel takes
    // what the first leaves, so the two fill the picture at odd sizes too.
    if (size.width() < size.height()) {
        const double half = size.height() / 2.0;
        return {{charts.raw.get(), QRectF(0, 0, size.width(), half)},
                {charts.corrected.get(), QRectF(0, half, size.width(), size.height() - half)}};
    }
    const double half = size.width() / 2.0;
    return {{charts.raw.get(), QRectF(0, 0, half, size.height())},
            {charts.corrected.get(), QRectF(half, 0, size.width() - half, size.height())}};
}

}  // namespace

QByteArray render_panels_svg(const std::vector<Panel>& panels, QSize size, const QString& title) {
    const QByteArray bytes =
        svg_document(size, title, [&](const auto& render) { paint_panels(panels, size, render); });
    // The generator opens a group at every change of the painter's state, most of them
    // left empty: two thirds of a picture of many curves.
    static const QRegularExpression empty_group(QStringLiteral("<g [^>]*>\\s*</g>\\s*"));
    // One pass over the text: a group that becomes empty only because its content was removed
    // stays. An empty group draws nothing, so the picture looks the same.
    return QString::fromUtf8(bytes).remove(empty_group).toUtf8();
}

QByteArray before_after_multiples_svg(const PictureSource& source,
                                      const std::vector<std::string>& conditions) {
    constexpr int kColumns = 3;
    const QSizeF panel(440, 320);
    // Owns the charts while `panels` points to them. The pointers stay valid as this vector grows,
    // since only the unique_ptrs move and not the charts.
    std::vector<std::unique_ptr<QChart>> charts;
    std::vector<Panel> panels;
    for (size_t i = 0; i < conditions.size(); ++i) {
        const BeforeAfterPicture picture = before_after_picture(source, conditions[i]);
        charts.push_back(before_after_chart(picture));
        charts.back()->legend()->setVisible(false);
        // The long title of the picture would be cut in a small panel.
        charts.back()->setTitle(
            QStringLiteral("%1 of %2").arg(text(picture.value_header), text(picture.condition)));
        // "session" would sit on the turned session labels of a small panel.
        for (QAbstractAxis* axis : charts.back()->axes(Qt::Horizontal))
            axis->setTitleVisible(false);
        // Panels fill the rows from left to right: the fifth condition has i = 4, so column 1 and
        // row 1, and starts at (440, 320).
        const auto column = static_cast<double>(i % kColumns);
        const auto row = static_cast<double>(i / kColumns);
        panels.emplace_back(charts.back().get(),
                            QRectF(QPointF(column * panel.width(), row * panel.height()), panel));
    }
    // Rounded up: 7 conditions need (7 + 2) / 3 = 3 rows and give a picture of 1320 by 960.
    // Without conditions the size falls back to one empty panel, as a picture needs some extent.
    const int rows = static_cast<int>((conditions.size() + kColumns - 1) / kColumns);
    const int columns = static_cast<int>(std::min<size_t>(conditions.size(), kColumns));
    const QSize size(static_cast<int>(std::max(columns, 1) * panel.width()),
                     static_cast<int>(std::max(rows, 1) * panel.height()));
    return render_panels_svg(panels, size, picture_caption(PictureKind::before_after));
}

QImage render_curves_image(CurvesCharts& charts, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // The painter is made inside the function, after the panels were laid out, and ends before
    // they leave the scene.
    paint_panels(curves_panels(charts, size), size, [&](QGraphicsScene& scene) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), scene.sceneRect());
    });
    return image;
}

QByteArray render_curves_svg(CurvesCharts& charts, QSize size, const QString& title) {
    return render_panels_svg(curves_panels(charts, size), size, title);
}

QByteArray curves_svg(const CurvesPicture& picture) {
    // The charts are built for this one rendering and deleted with the local variable; a caller
    // that already has them uses render_curves_svg instead.
    CurvesCharts charts = curves_charts(picture);
    return render_curves_svg(charts, curves_size(), curves_caption(picture));
}

QImage curves_image(const CurvesPicture& picture) {
    CurvesCharts charts = curves_charts(picture);
    return render_curves_image(charts, curves_size());
}

QByteArray render_svg(QChart& chart, QSize size, const QString& title) {
    return svg_document(size, title, [&](const auto& render) { paint_chart(chart, size, render); });
}

// The common way from a source to a chart: the picture is computed from the source and then drawn.
// `condition` matters only for the before and after picture. A value outside the enumeration gives
// a null pointer, which picture_svg and picture_image would dereference.
std::unique_ptr<QChart> picture_chart(PictureKind kind, const PictureSource& source,
                                      const std::string& condition) {
    switch (kind) {
        case PictureKind::factors:
            return factors_chart(factors_picture(source));
        case PictureKind::before_after:
            return before_after_chart(before_after_picture(source, condition));
        case PictureKind::ratios:
            return ratios_chart(ratios_picture(source));
        case PictureKind::cq:
            return cq_chart(cq_picture(*source.model));
        case PictureKind::design:
            return design_chart(design_picture(source));
    }
    return {};
}

QSize picture_size(PictureKind kind, const PictureSource& source) {
    // Follows the number of sessions in the model, which must be set.
    return export_size(kind, source.model->session_count());
}

QByteArray picture_svg(PictureKind kind, const PictureSource& source,
                       const std::string& condition) {
    const auto chart = picture_chart(kind, source, condition);
    return render_svg(*chart, picture_size(kind, source), picture_caption(kind));
}

QImage picture_image(PictureKind kind, const PictureSource& source, const std::string& condition) {
    const auto chart = picture_chart(kind, source, condition);
    return render_image(*chart, picture_size(kind, source));
}

std::vector<PictureKind> available_pictures(const PictureSource& source) {
    std::vector<PictureKind> kinds;
    for (PictureKind kind : kAllPictures) {
        // Whether there is anything to show is known only from the picture itself, so it is
        // computed here and dropped again. The other kinds are always offered, in the order of
        // kAllPictures.
        if (kind == PictureKind::cq && !cq_picture(*source.model).available) continue;
        if (kind == PictureKind::ratios && ratios_picture(source).size() == 0) continue;
        kinds.push_back(kind);
    }
    return kinds;
}

QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    // The buffer writes straight into `bytes`, which must therefore outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace velmora::plots
