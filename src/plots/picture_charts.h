#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QtCharts/QChart>
#include <memory>
#include <utility>
#include <vector>

#include "plots/picture_models.h"

namespace velmora::plots {

// The pictures of a correction.
enum class PictureKind { factors, before_after, ratios, cq, design };
inline constexpr PictureKind kAllPictures[] = {PictureKind::factors, PictureKind::before_after,
                                               PictureKind::ratios, PictureKind::cq,
                                               PictureKind::design};

// Caption of a picture ("Factors", "Before and after", "Ratios", "Cq", "Design") and the
// stem of its exported files ("factors", "before_after", "ratios", "cq", "design").
QString picture_caption(PictureKind kind);
QString picture_file_stem(PictureKind kind);

// Colour of each origin in the ratio picture at full strength.
QColor origin_color(RatioOrigin origin);
// Colour of a session's node in the design picture.
QColor tie_color(TieMark mark);
// How a tie mark is named in the legends and the report ("weakly tied", ...).
QString tie_text(TieMark mark);

// Charts of the pictures with their drawn extras (interval bars, marks, the cells of
// the ratio table), for a view or for export. The chart owns everything it shows.
std::unique_ptr<QChart> factors_chart(const FactorsPicture& picture);
// The half span of the factor picture's y axis fitted to its bars (log10 of the factor),
// and the values the before-and-after picture's axis spans fitted to its values.
double factors_axis_range(const FactorsPicture& picture);
std::pair<double, double> before_after_axis(const BeforeAfterPicture& picture);
std::unique_ptr<QChart> before_after_chart(const BeforeAfterPicture& picture);
std::unique_ptr<QChart> ratios_chart(const RatiosPicture& picture);
std::unique_ptr<QChart> cq_chart(const CqPicture& picture);
// Up to kDesignGraphLimit sessions a graph (sessions on a circle, links as wide as the
// conditions they share), above a matrix of the shared conditions of every pair.
std::unique_ptr<QChart> design_chart(const DesignPicture& picture);

// The picture "Curves" of one analysed run and target, in two panels side by side: the
// raw curves with the chosen reaction's baseline, and the baseline-corrected curves with
// the window of linearity and the threshold; both on log axes, reactions left out of the
// mean efficiency dashed, the chosen one drawn dark and wide.
struct CurvesCharts {
    std::unique_ptr<QChart> raw;
    std::unique_ptr<QChart> corrected;
};
CurvesCharts curves_charts(const CurvesPicture& picture);
// "Curves: TARGET" or "Curves: TARGET, RUN".
QString curves_caption(const CurvesPicture& picture);
// The size of the two panels together, each taking half the width. Rendered at a size
// taller than wide, the panels lie one above the other.
QSize curves_size();
QImage render_curves_image(CurvesCharts& charts, QSize size);
QByteArray render_curves_svg(CurvesCharts& charts, QSize size, const QString& title);
QByteArray curves_svg(const CurvesPicture& picture);
QImage curves_image(const CurvesPicture& picture);
// The stems of the exported files of the curves of a source: "curves_", the target and
// the run's number ("curves_GAPDH_run_2"), every character but letters, digits, '-' and
// '.' made '_', and the curves' place (from 1) added when an earlier stem is the same.
std::vector<QString> curves_file_stems(const std::vector<AnalysedCurves>& curves);

// A chart and the rectangle it takes in a picture of several panels.
using Panel = std::pair<QChart*, QRectF>;
// Charts drawn together into one SVG of `size`, each in its rectangle, without the empty
// groups the SVG generator leaves.
QByteArray render_panels_svg(const std::vector<Panel>& panels, QSize size, const QString& title);

// Small multiples of the picture "Before and after": one small panel per condition of
// `conditions`, in rows of three, titled "N0 of CONDITION", without legends (grey before,
// blue after, lines the geometric means), as one SVG.
QByteArray before_after_multiples_svg(const PictureSource& source,
                                      const std::vector<std::string>& conditions);

// The size a picture of `sessions` sessions is exported at, so that its labels stay
// readable.
QSize export_size(PictureKind kind, int sessions);

// Renders a chart that belongs to no view, at `size`.
QImage render_image(QChart& chart, QSize size);
QByteArray render_svg(QChart& chart, QSize size, const QString& title);
// PNG bytes of a rendered image.
QByteArray png_bytes(const QImage& image);

// A picture of a correction built, laid out and rendered at its export size;
// `condition` picks the condition of the before-and-after picture (empty: the default).
std::unique_ptr<QChart> picture_chart(PictureKind kind, const PictureSource& source,
                                      const std::string& condition = {});
QSize picture_size(PictureKind kind, const PictureSource& source);
QByteArray picture_svg(PictureKind kind, const PictureSource& source,
                       const std::string& condition = {});
QImage picture_image(PictureKind kind, const PictureSource& source,
                     const std::string& condition = {});
// The pictures a correction has: all but the ratios when the calculation stopped before
// them, and the Cq unless the table holds CqCorr.
std::vector<PictureKind> available_pictures(const PictureSource& source);

}  // namespace velmora::plots
