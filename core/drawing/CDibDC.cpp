/*
 * Paints on a 32-bit pixel buffer in two ways: m_image wraps m_pixels for the base class's
 * QPainter, while the pixel operations here change the same memory directly. For fills and text,
 * Direct chooses between the two by g_nSmoothLines. The fills and alpha marks pass through
 * ClipFill, which adds the origin and cuts the rectangle to the surface before pixels are touched.
 * In device mode CreateSurface records only a size, and drawing goes through the reference
 * painter.
 */
#include "core/drawing/CDibDC.h"

#include "core/drawing/PixelOps.h"
#include "core/drawing/SmoothLines.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// Larger sides are refused: no screen, frame or picture needs them.
constexpr int kMaxSide = 32767;

// Applies f to every pixel of a clipped rectangle.
template <class F>
void ForEachPixel(DWORD* bits, int width, const CRect& r, F f)
{
    // No bounds are tested here: r must already lie inside the buffer, as ClipFill leaves it.
    for (int row = r.top; row < r.bottom; ++row) {
        DWORD* p = bits + size_t(row) * size_t(width);
        for (int col = r.left; col < r.right; ++col)
            p[col] = f(p[col]);
    }
}

} // namespace

CDibDC::CDibDC() = default;

CDibDC::CDibDC(QPainter* reference) : CDC(reference), m_deviceMode(true) {}

CDibDC::~CDibDC()
{
    // The painter must end before the buffer it paints on goes away.
    BeginOwnPainter(nullptr);
}

// The buffer starts white with the top byte set. No member is touched, and a refused size gives an
// empty buffer.
CDibDC::Pixels CDibDC::PreparePixels(int width, int height)
{
    Pixels pixels;
    if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide)
        pixels.assign(size_t(width) * size_t(height), 0xFFFFFFFFu);
    return pixels;
}

// Accepted only while there is no image: afterwards m_image points into m_pixels, and exchanging
// the buffer would leave it on freed memory.
void CDibDC::AdoptPixels(Pixels pixels)
{
    if (!m_deviceMode && m_image.isNull())
        m_pixels = std::move(pixels);
}

// Each side only grows: 200 by 50 asked of a surface of 104 by 80 gives 204 by 80. The four spare
// columns are counted within kMaxSide. Growing loses the drawing, as CreateSurface fills with
// white.
void CDibDC::EnsureSize(int width, int height)
{
    width = std::clamp(width, 0, kMaxSide - 4) + 4;
    height = std::clamp(height, 1, kMaxSide);
    if (m_width < width || m_height < height)
        CreateSurface(std::max(m_width, width), std::max(m_height, height));
}

bool CDibDC::CreateSurface(int width, int height)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return false;
    m_width = width;
    m_height = height;
    if (m_deviceMode)
        return true;
    // The painter ends and the image goes before assign may move the storage they rely on. The new
    // QImage wraps the buffer without copying it, in rows of width * 4 bytes, so m_pixels must not
    // be resized while it exists.
    BeginOwnPainter(nullptr);
    m_image = QImage();
    m_pixels.assign(size_t(width) * size_t(height), 0xFFFFFFFFu);
    m_image = QImage(reinterpret_cast<uchar*>(m_pixels.data()), width, height, width * 4,
                     QImage::Format_RGB32);
    BeginOwnPainter(&m_image);
    return true;
}

void CDibDC::CopyTo(CDC* target, int x, int y, int w, int h, int sx, int sy) const
{
    if (target && HasPixels())
        target->DrawImage(x, y, m_image, sx, sy, w, h);
}

bool CDibDC::Direct() const
{
    return HasPixels() && g_nSmoothLines.load(std::memory_order_relaxed) >= 1;
}

// Works in 64 bits so that adding the origin cannot overflow. With origin 0, x -5 and w 20 give
// columns 0 to 14, as the right edge is counted from the uncut left. colEnd and rowEnd let a
// caller keep off the last column or row. The rectangle of SetClipRect takes no part here. False
// means that nothing is left to paint.
bool CDibDC::ClipFill(int x, int y, int w, int h, int colEnd, int rowEnd, CRect& out) const
{
    if (!HasPixels() || w <= 0 || h <= 0)
        return false;
    const CPoint origin = GetViewportOrg();
    const std::int64_t left = std::int64_t(x) + origin.x;
    const std::int64_t top = std::int64_t(y) + origin.y;
    out.left = int(std::clamp<std::int64_t>(left, 0, m_width));
    out.top = int(std::clamp<std::int64_t>(top, 0, m_height));
    out.right = int(std::clamp<std::int64_t>(left + w, 0, colEnd));
    out.bottom = int(std::clamp<std::int64_t>(top + h, 0, rowEnd));
    return out.left < out.right && out.top < out.bottom;
}

void CDibDC::FillAlpha(int x, int y, int w, int h, COLORREF colour, int alpha)
{
    // Alpha counts only in the direct case; otherwise the fill is opaque.
    if (!Direct()) {
        CDC::FillSolidRect(x, y, w, h, colour);
        return;
    }
    CRect r;
    // The last column is left alone but the last row is included: on a width of 100, columns 0 to
    // 98 can change.
    if (!ClipFill(x, y, w, h, m_width - 1, m_height, r))
        return;
    alpha = std::clamp(alpha, 0, 255);
    const DWORD c = pixel::FromColour(colour);
    if (alpha == 255) {
        for (int row = r.top; row < r.bottom; ++row)
            std::fill(Row(row) + r.left, Row(row) + r.right, c);
    } else {
        ForEachPixel(m_pixels.data(), m_width, r,
                     [c, alpha](DWORD p) { return pixel::Blend(p, c, alpha); });
    }
}

void CDibDC::FillRectAlpha(const CRect& rect, COLORREF colour, int alpha)
{
    FillAlpha(rect.left, rect.top, Extent(rect.left, rect.right), Extent(rect.top, rect.bottom),
              colour, alpha);
}

void CDibDC::FillSolidRect(int x, int y, int w, int h, COLORREF colour)
{
    if (!Direct()) {
        CDC::FillSolidRect(x, y, w, h, colour);
        return;
    }
    CRect r;
    if (!ClipFill(x, y, w, h, m_width - 1, m_height - 1, r))
        return;
    // An ink is subtracted from each pixel instead of overwriting it, so the result depends on
    // what lay beneath. Here the last row is spared as well as the last column.
    const DWORD ink = pixel::FillInk(colour, 255);
    ForEachPixel(m_pixels.data(), m_width, r, [ink](DWORD p) { return pixel::SubSat(p, ink); });
}

void CDibDC::FillSolidRect(const CRect& rect, COLORREF colour)
{
    // Extent gives 0 for reversed edges, so such a rectangle paints nothing.
    FillSolidRect(rect.left, rect.top, Extent(rect.left, rect.right), Extent(rect.top, rect.bottom),
                  colour);
}

void CDibDC::ReplacePixel(int x, int y, int w, int h, COLORREF colour, COLORREF key)
{
    // Only key-coloured pixels may change (a map inside a head outline), so
    // with pixels this is always a pixel operation.
    if (!HasPixels()) {
        // Without pixels the key cannot be compared, so the whole rectangle is filled.
        CDC::FillSolidRect(x, y, w, h, colour);
        return;
    }
    CRect r;
    if (!ClipFill(x, y, w, h, m_width - 1, m_height - 1, r))
        return;
    // The top byte is masked off, so a pixel marked by SetAlpha still matches; the replacement
    // then writes the whole pixel, mark included.
    const DWORD from = pixel::FromColour(key) & pixel::kColourMask;
    const DWORD to = pixel::FromColour(colour);
    ForEachPixel(m_pixels.data(), m_width, r,
                 [from, to](DWORD p) { return (p & pixel::kColourMask) == from ? to : p; });
}

void CDibDC::ReplaceColor(const CRect& rect, COLORREF from, COLORREF to)
{
    // Unlike ReplacePixel, a surface without pixels keeps what it has.
    if (!HasPixels())
        return;
    // ReplacePixel takes the new colour before the key, hence the swapped order.
    ReplacePixel(rect.left, rect.top, Extent(rect.left, rect.right), Extent(rect.top, rect.bottom),
                 to, from);
}

void CDibDC::ReplaceAlpha(const CRect& rect, int oldAlpha, int newAlpha)
{
    CRect r;
    // Marks reach every pixel, the last column too, so that a marked
    // surface can be made opaque again.
    if (!ClipFill(rect.left, rect.top, Extent(rect.left, rect.right), Extent(rect.top, rect.bottom),
                  m_width, m_height, r))
        return;
    // With oldAlpha 255 and newAlpha 0, 0xFF102030 becomes 0x00102030, while 0x80102030 stays.
    // Values are cut to a byte, not clamped: 256 counts as 0.
    const DWORD from = DWORD(oldAlpha & 0xFF);
    const DWORD to = DWORD(newAlpha & 0xFF) << 24;
    ForEachPixel(m_pixels.data(), m_width, r, [from, to](DWORD p) {
        return (p >> 24) == from ? (p & pixel::kColourMask) | to : p;
    });
}

// Sets the mark whatever the old one was and keeps the colour.
void CDibDC::SetAlpha(int x, int y, int w, int h, int alpha)
{
    CRect r;
    if (!ClipFill(x, y, w, h, m_width, m_height, r))
        return;
    const DWORD a = DWORD(alpha & 0xFF) << 24;
    ForEachPixel(m_pixels.data(), m_width, r,
                 [a](DWORD p) { return (p & pixel::kColourMask) | a; });
}

// The target's origin is added to x and y, while sx and sy count pixels of this surface directly.
void CDibDC::BlendTo(CDibDC& target, int x, int y, int w, int h, int sx, int sy, int alpha) const
{
    if (!HasPixels() || !target.HasPixels() || w <= 0 || h <= 0)
        return;
    const CPoint origin = target.GetViewportOrg();
    std::int64_t dx = std::int64_t(x) + origin.x, dy = std::int64_t(y) + origin.y;
    std::int64_t srcX = sx, srcY = sy, cw = w, ch = h;
    // A rectangle that starts outside either surface starts later in both.
    const std::int64_t skipX = std::max<std::int64_t>({0, -dx, -srcX});
    const std::int64_t skipY = std::max<std::int64_t>({0, -dy, -srcY});
    // With dx -3, srcX 0 and a width of 10, three columns are skipped: the copy starts at 0 in the
    // target and at 3 in the source, 7 wide. The far limits come after this shift because they are
    // counted from the new starts.
    dx += skipX, srcX += skipX, cw -= skipX;
    dy += skipY, srcY += skipY, ch -= skipY;
    cw = std::min({cw, target.m_width - dx, m_width - srcX});
    ch = std::min({ch, target.m_height - dy, m_height - srcY});
    if (cw <= 0 || ch <= 0)
        return;
    alpha = std::clamp(alpha, 0, 255);
    for (std::int64_t i = 0; i < ch; ++i) {
        const DWORD* s = Row(int(srcY + i)) + srcX;
        DWORD* d = target.Row(int(dy + i)) + dx;
        for (std::int64_t j = 0; j < cw; ++j)
            d[j] = pixel::Blend(d[j], s[j], alpha);
    }
}

// The direct case paints no background, whatever the background mode; the other goes through
// TextOut, which follows it.
void CDibDC::TextOutBlend(int x, int y, const QString& text, const CRect* clip)
{
    if (text.isEmpty())
        return;
    QPainter* painter = GetPainter();
    if (!Direct()) {
        if (!painter)
            return;
        // save and restore keep the extra clip from outliving this text.
        painter->save();
        if (clip)
            painter->setClipRect(BoundedRect(*clip), Qt::IntersectClip);
        TextOut(x, y, text);
        painter->restore();
        return;
    }
    CRect cell = GetTextRect(x, y, text);
    cell.right += 1;
    cell = ToDevice(cell);
    CRect area;
    if (!area.IntersectRect(cell, CRect(0, 0, m_width, m_height)))
        return;
    if (clip && !area.IntersectRect(area, ToDevice(*clip)))
        return;

    // The visible part of the text on white, in its colour; its darkening
    // is then subtracted.
    const int w = area.Width(), h = area.Height();
    // The scratch picture is kept between calls and never shrinks, so it may hold older text
    // outside the w by h area that is cleared below.
    if (m_textScratch.width() < w || m_textScratch.height() < h)
        m_textScratch = QImage(std::max(w, m_textScratch.width()),
                               std::max(h, m_textScratch.height()), QImage::Format_RGB32);
    {
        // The block ends this painter before the rows are read.
        QPainter scratch(&m_textScratch);
        scratch.fillRect(QRect(0, 0, w, h), Qt::white);
        scratch.setFont(GetCurrentFont().GetQFont());
        scratch.setPen(ToQColor(GetTextColor()));
        const int ascent = QFontMetrics(GetCurrentFont().GetQFont(), &m_textScratch).ascent();
        // The offset is negative when the text starts outside the area: cell.left -10 and
        // area.left 0 draw at -10, and the hidden part falls off.
        scratch.drawText(QPoint(cell.left - area.left, cell.top - area.top + ascent), text);
    }
    for (int row = area.top; row < area.bottom; ++row) {
        const auto* s = reinterpret_cast<const DWORD*>(m_textScratch.constScanLine(row - area.top));
        DWORD* d = Row(row);
        // White inverts to 0 and changes nothing, while black inverts to the full mask. White text
        // therefore leaves no trace.
        for (int col = area.left; col < area.right; ++col)
            d[col] = pixel::SubSat(d[col], ~s[col - area.left] & pixel::kColourMask);
    }
}

// Rows and columns are those of the surfaces, without the origin, and each column reads the same
// column of the source. A row outside either surface is refused, columns are cut to the narrower
// one, and an empty range does nothing.
void CDibDC::DarkenRowFrom(int row, int from, int to, const CDibDC& source, int sourceRow)
{
    if (!HasPixels() || !source.HasPixels() || row < 0 || row >= m_height || sourceRow < 0
        || sourceRow >= source.m_height)
        return;
    from = std::max(from, 0);
    to = std::min({to, m_width, source.m_width});
    DWORD* d = Row(row);
    const DWORD* s = source.Row(sourceRow);
    for (int col = from; col < to; ++col)
        d[col] = pixel::SubSat(d[col], ~s[col] & pixel::kColourMask);
}

// buffer must hold rows * stride bytes. Positions are surface pixels without the origin, and bytes
// outside the copied part stay as they were.
void CDibDC::GetBits24(BYTE* buffer, int stride, int rows, int bx, int by, int w, int h, int sx,
                       int sy) const
{
    if (!buffer || stride < 3 || rows <= 0 || !HasPixels() || w <= 0 || h <= 0)
        return;
    std::int64_t srcX = sx, srcY = sy, dstX = bx, dstY = by, cw = w, ch = h;
    const std::int64_t skipX = std::max<std::int64_t>({0, -dstX, -srcX});
    const std::int64_t skipY = std::max<std::int64_t>({0, -dstY, -srcY});
    srcX += skipX, dstX += skipX, cw -= skipX;
    srcY += skipY, dstY += skipY, ch -= skipY;
    // stride / 3 is the number of whole pixels in a buffer row: 10 bytes hold 3, and the tenth is
    // not written.
    cw = std::min({cw, m_width - srcX, stride / 3 - dstX});
    ch = std::min({ch, m_height - srcY, rows - dstY});
    if (cw <= 0 || ch <= 0)
        return;
    for (std::int64_t i = 0; i < ch; ++i) {
        const DWORD* s = Row(int(srcY + i)) + srcX;
        // Rows are stored bottom up: with rows 10, the top row goes to offset 9 * stride.
        BYTE* d = buffer + (rows - 1 - (dstY + i)) * std::int64_t(stride) + dstX * 3;
        for (std::int64_t j = 0; j < cw; ++j) {
            // The low byte of Format_RGB32 is blue, so the bytes come out as blue, green, red and
            // the top byte is dropped.
            d[0] = BYTE(s[j]);
            d[1] = BYTE(s[j] >> 8);
            d[2] = BYTE(s[j] >> 16);
            d += 3;
        }
    }
}
