#include "display/HeadPicture.h"

#include "core/drawing/CDC.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// In fractions of the rectangle.
constexpr double kCentreX = 0.50, kCentreY = 0.53;
constexpr double kRadiusX = 0.42, kRadiusY = 0.45;
constexpr double kEarRadiusX = 0.05, kEarRadiusY = 0.10, kEarY = 0.50;
constexpr double kNoseHalfWidth = 0.06, kNoseTip = 0.02;

double LineWidth(double w, double h)
{
    return std::max(1.5, std::min(w, h) / 200);
}

} // namespace

CRect HeadPictureExtent(const CRect& rect)
{
    if (rect.IsRectEmpty())
        return CRect();
    const double w = rect.Width(), h = rect.Height();
    // A whole line width and two pixels beyond the shapes: the line's
    // half, its square caps and joins, and the smoothed edge.
    const double margin = LineWidth(w, h) + 2;
    const double side = kRadiusX + kEarRadiusX;
    const double bottom = std::max(kCentreY + kRadiusY, kEarY + kEarRadiusY);
    return CRect(int(std::floor(rect.left + (kCentreX - side) * w - margin)),
                 int(std::floor(rect.top + kNoseTip * h - margin)),
                 int(std::ceil(rect.left + (kCentreX + side) * w + margin)),
                 int(std::ceil(rect.top + bottom * h + margin)));
}

void DrawHeadPicture(CDC& dc, const CRect& rect, COLORREF line)
{
    QPainter* painter = dc.GetPainter();
    if (!painter || rect.IsRectEmpty())
        return;
    const double w = rect.Width(), h = rect.Height();
    const auto at = [&](double fx, double fy) { return QPointF(rect.left + fx * w, rect.top + fy * h); };
    const QPointF centre = at(kCentreX, kCentreY);
    const double rx = kRadiusX * w, ry = kRadiusY * h;

    QPainterPath head;
    head.addEllipse(centre, rx, ry);
    QPainterPath ears;
    for (const double side : {-1.0, 1.0}) {
        QPainterPath ear;
        ear.addEllipse(at(kCentreX + side * kRadiusX, kEarY), kEarRadiusX * w, kEarRadiusY * h);
        ears.addPath(ear.subtracted(head));
    }
    // The nose stands on the outline where it meets the outline.
    const double noseX = kNoseHalfWidth / kRadiusX;
    const double baseY = kCentreY - kRadiusY * std::sqrt(1 - noseX * noseX);
    QPainterPath nose(at(kCentreX - kNoseHalfWidth, baseY));
    nose.lineTo(at(kCentreX, kNoseTip));
    nose.lineTo(at(kCentreX + kNoseHalfWidth, baseY));

    painter->save();
    // The inside unsmoothed, so that it is the key colour to the last pixel;
    // the smoothed outline covers its edge.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillPath(head, ToQColor(kHeadKeyColour));
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(ToQColor(line), LineWidth(w, h));
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(ears);
    painter->drawPath(nose);
    painter->drawPath(head);
    painter->restore();
}
