/*
 * Offers GDI-like drawing by keeping pen, brush, font, origin and clip in the context and passing
 * them on to a QPainter. State may be set before there is a painter: Attach and BeginOwnPainter
 * replay it through ApplyState, and later setters update the painter at once. The clip is held in
 * device coordinates, so ApplyClip sets it under the device's transform before the origin is put
 * on top.
 */
#include "core/drawing/CDC.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <vector>

namespace {

// Coordinates are bounded so that no rectangle arithmetic can overflow;
// no device is that large.
constexpr long long kCoordLimit = 1 << 24;

int Bound(long long v)
{
    return int(std::clamp(v, -kCoordLimit, kCoordLimit));
}

// The edges are bounded, not the width, so an edge within range stays in place: x -20000000 with w
// 20000100 gives left -16777216 and right still 100. The sums are made in 64 bits first.
QRect SafeRect(long long x, long long y, long long w, long long h)
{
    const int left = Bound(x), top = Bound(y);
    return QRect(left, top, Bound(x + w) - left, Bound(y + h) - top);
}

} // namespace

QColor ToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

COLORREF FromQColor(const QColor& colour)
{
    return RGB(colour.red(), colour.green(), colour.blue());
}

CPen::CPen() : CPen(PS_SOLID, 1, RGB(0, 0, 0)) {}

CPen::CPen(int style, int width, COLORREF colour)
{
    if (style == PS_NULL) {
        m_pen = QPen(Qt::NoPen);
        return;
    }
    m_pen = QPen(ToQColor(colour));
    if (width <= 1) {
        // One device pixel; the flat cap leaves out the last point of a line.
        m_pen.setWidth(0);
        m_pen.setCosmetic(true);
        m_pen.setCapStyle(Qt::FlatCap);
    } else {
        m_pen.setWidth(width);
        m_pen.setCapStyle(Qt::RoundCap);
        m_pen.setJoinStyle(Qt::RoundJoin);
    }
    // Any other style stays solid, which is QPen's default.
    if (style == PS_DASH)
        m_pen.setStyle(Qt::DashLine);
    else if (style == PS_DOT)
        m_pen.setStyle(Qt::DotLine);
}

CBrush::CBrush(COLORREF colour) : m_brush(ToQColor(colour)) {}

// The subtraction is widened because right - left can exceed an int when the edges have opposite
// signs.
QRect CDC::BoundedRect(const CRect& r)
{
    return SafeRect(r.left, r.top, (long long)r.right - r.left, (long long)r.bottom - r.top);
}

CDC::CDC() = default;

CDC::CDC(QPainter* painter)
{
    Attach(painter);
}

CDC::~CDC() = default;

// A painter owned by the context ends first; null stops there and leaves the context detached.
// Pen, font, origin and clip set earlier carry over to the new painter.
void CDC::Attach(QPainter* painter)
{
    m_ownPainter.reset();
    m_painter = painter;
    if (!m_painter)
        return;
    m_deviceTransform = m_painter->transform();
    m_deviceClip.reset();
    // clipRegion answers in the painter's logical coordinates of this moment, which is why
    // ApplyClip restores m_deviceTransform before giving it back.
    if (m_painter->hasClipping())
        m_deviceClip = m_painter->clipRegion();
    ApplyState();
}

void CDC::Detach()
{
    m_ownPainter.reset();
    m_painter = nullptr;
}

// The old painter ends before the new one begins, since Qt allows only one active painter on a
// device. The new one starts with the identity transform and no device clip.
void CDC::BeginOwnPainter(QPaintDevice* device)
{
    m_ownPainter.reset();
    m_painter = nullptr;
    if (!device)
        return;
    m_ownPainter = std::make_unique<QPainter>(device);
    m_painter = m_ownPainter.get();
    m_deviceTransform = QTransform();
    m_deviceClip.reset();
    ApplyState();
}

void CDC::ApplyState()
{
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setPen(m_pen.GetQPen());
    m_painter->setBrush(m_brush.GetQBrush());
    m_painter->setFont(m_font.GetQFont());
    ApplyClip();
}

// The left factor of a QTransform product applies first: with origin x 10 and a device scale of 4,
// logical 5 becomes 15 and then 60.
void CDC::ApplyTransform()
{
    // The origin moves in the device's own units, as the clip is kept.
    m_painter->setTransform(QTransform::fromTranslate(m_origin.x, m_origin.y) * m_deviceTransform);
}

// The order matters. The device clip comes first so that the rectangle can narrow it, and the
// origin returns last because m_clip already contains it and would otherwise be shifted twice.
void CDC::ApplyClip()
{
    m_painter->setTransform(m_deviceTransform);
    if (m_deviceClip)
        m_painter->setClipRegion(*m_deviceClip);
    else
        m_painter->setClipping(false);
    if (m_clip) {
        m_painter->setClipRect(BoundedRect(*m_clip),
                               m_deviceClip ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    ApplyTransform();
}

CPoint CDC::MoveTo(int x, int y)
{
    return std::exchange(m_position, CPoint(x, y));
}

void CDC::LineTo(int x, int y)
{
    if (m_painter)
        m_painter->drawLine(m_position.x, m_position.y, x, y);
    // The position moves even without a painter, so a line drawn after a later Attach starts at
    // the right point.
    m_position = CPoint(x, y);
}

void CDC::Polyline(const CPoint* points, int count)
{
    // The count test also keeps a negative value from becoming a huge size below.
    if (!m_painter || !points || count < 2)
        return;
    std::vector<QPoint> q(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        q[size_t(i)] = QPoint(points[i].x, points[i].y);
    m_painter->drawPolyline(q.data(), count);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF colour)
{
    if (m_painter && w > 0 && h > 0)
        m_painter->fillRect(SafeRect(x, y, w, h), ToQColor(colour));
}

void CDC::FillSolidRect(const CRect& rect, COLORREF colour)
{
    if (m_painter && !rect.IsRectEmpty())
        m_painter->fillRect(BoundedRect(rect), ToQColor(colour));
}

void CDC::FillRect(const CRect& rect, const CBrush& brush)
{
    if (m_painter && !rect.IsRectEmpty())
        m_painter->fillRect(BoundedRect(rect), brush.GetQBrush());
}

void CDC::Rectangle(int left, int top, int right, int bottom)
{
    if (!m_painter || right <= left || bottom <= top)
        return;
    const bool outline = m_pen.GetQPen().style() != Qt::NoPen;
    const QRect area = BoundedRect(CRect(left, top, right, bottom));
    // A rectangle from 0 to 10 fills columns 0 to 9 with an outline and 0 to 8 without one.
    const QRect inside = outline ? area : area.adjusted(0, 0, -1, -1);
    if (m_brush.GetQBrush().style() != Qt::NoBrush && !inside.isEmpty())
        m_painter->fillRect(inside, m_brush.GetQBrush());
    if (outline) {
        // drawRect would fill as well, so the brush is taken away for the outline and then put
        // back. A one-pixel outline of width 9 covers 10 pixels in Qt, hence the -1.
        m_painter->setBrush(Qt::NoBrush);
        m_painter->drawRect(area.adjusted(0, 0, -1, -1));
        m_painter->setBrush(m_brush.GetQBrush());
    }
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    const QRect r = SafeRect(x, y, cx, cy);
    x = r.x(), y = r.y(), cx = r.width(), cy = r.height();
    // For 10 by 10 at 0 the top edge covers columns 0 to 8 and the right edge all ten rows, so the
    // top right and bottom left corners take bottomRight. FillSolidRect is not virtual: a derived
    // class's version is not reached from here.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

void CDC::Draw3dRect(const CRect& rect, COLORREF topLeft, COLORREF bottomRight)
{
    const QRect r = BoundedRect(rect);
    Draw3dRect(r.x(), r.y(), r.width(), r.height(), topLeft, bottomRight);
}

CRect CDC::GetTextRect(int x, int y, const QString& text) const
{
    const QFontMetrics metrics(m_font.GetQFont(), m_painter ? m_painter->device() : nullptr);
    const int width = metrics.horizontalAdvance(text);
    x = Bound(x);
    y = Bound(y);
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the masked value is compared as a whole.
    const UINT horizontal = m_textAlign & TA_CENTER;
    if (horizontal == TA_CENTER)
        x -= width / 2;
    else if (horizontal == TA_RIGHT)
        x -= width;
    // TA_BASELINE (24) contains TA_BOTTOM (8) and must be tested first.
    if ((m_textAlign & TA_BASELINE) == TA_BASELINE)
        y -= metrics.ascent();
    else if (m_textAlign & TA_BOTTOM)
        y -= metrics.height();
    return CRect(x, y, x + width, y + metrics.height());
}

// Adds only the origin; the device's own transform is left to the painter.
CRect CDC::ToDevice(const CRect& logical) const
{
    const auto x = [this](int v) { return Bound((long long)v + m_origin.x); };
    const auto y = [this](int v) { return Bound((long long)v + m_origin.y); };
    return CRect(x(logical.left), y(logical.top), x(logical.right), y(logical.bottom));
}

void CDC::TextOut(int x, int y, const QString& text)
{
    if (!m_painter || text.isEmpty())
        return;
    const CRect cell = GetTextRect(x, y, text);
    if (m_bkMode == OPAQUE)
        FillSolidRect(cell, m_bkColour);
    // Qt draws text with the pen, so the painter's pen is borrowed for the text colour and then
    // set back to m_pen. drawText expects the baseline, hence the ascent added to the top of the
    // cell.
    m_painter->setPen(ToQColor(m_textColour));
    const QFontMetrics metrics(m_font.GetQFont(), m_painter->device());
    m_painter->drawText(QPoint(cell.left, cell.top + metrics.ascent()), text);
    m_painter->setPen(m_pen.GetQPen());
}

CSize CDC::GetTextExtent(const QString& text) const
{
    const QFontMetrics metrics(m_font.GetQFont(), m_painter ? m_painter->device() : nullptr);
    return CSize(metrics.horizontalAdvance(text), metrics.height());
}

// Alignment, background mode and the two colours are not passed to the painter; GetTextRect and
// TextOut read them when text is placed.
UINT CDC::SetTextAlign(UINT flags)
{
    return std::exchange(m_textAlign, flags);
}

int CDC::SetBkMode(int mode)
{
    return std::exchange(m_bkMode, mode);
}

COLORREF CDC::SetBkColor(COLORREF colour)
{
    return std::exchange(m_bkColour, colour);
}

COLORREF CDC::SetTextColor(COLORREF colour)
{
    return std::exchange(m_textColour, colour);
}

// The old pen comes back by value; selecting it again restores it.
CPen CDC::SelectObject(const CPen& pen)
{
    CPen old = std::exchange(m_pen, pen);
    if (m_painter)
        m_painter->setPen(m_pen.GetQPen());
    return old;
}

CBrush CDC::SelectObject(const CBrush& brush)
{
    CBrush old = std::exchange(m_brush, brush);
    if (m_painter)
        m_painter->setBrush(m_brush.GetQBrush());
    return old;
}

CFont CDC::SelectObject(const CFont& font)
{
    CFont old = std::exchange(m_font, font);
    if (m_painter)
        m_painter->setFont(m_font.GetQFont());
    return old;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    const CPoint old = std::exchange(m_origin, CPoint(x, y));
    // The clip needs no renewal, as the painter keeps it in device coordinates.
    if (m_painter)
        ApplyTransform();
    return old;
}

void CDC::SetClipRect(const CRect* rect)
{
    // A new rectangle replaces the previous one instead of narrowing it, and is fixed with the
    // origin of this moment.
    m_clip.reset();
    if (rect)
        m_clip = ToDevice(*rect);
    if (m_painter)
        ApplyClip();
}

void CDC::DrawImage(int x, int y, const QImage& image)
{
    if (m_painter && !image.isNull())
        m_painter->drawImage(QPoint(x, y), image);
}

void CDC::DrawImage(int x, int y, const QImage& image, int sx, int sy, int w, int h)
{
    if (m_painter && !image.isNull() && w > 0 && h > 0)
        m_painter->drawImage(QPoint(Bound(x), Bound(y)), image, SafeRect(sx, sy, w, h));
}

// Width and height are scaled separately, so the picture's proportions follow the target.
void CDC::StretchImage(const CRect& target, const QImage& image)
{
    if (m_painter && !image.isNull() && !target.IsRectEmpty())
        m_painter->drawImage(BoundedRect(target), image);
}

void CDC::PlayMetaFile(QSvgRenderer* picture, const CRect& rect)
{
    if (m_painter && picture && picture->isValid() && !rect.IsRectEmpty())
        picture->render(m_painter, QRectF(BoundedRect(rect)));
}
