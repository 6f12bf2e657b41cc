#pragma once
// A small GDI-like drawing context over QPainter, shared by the windows,
// printing and the clip export, so that their drawing code reads the same
// on every device: a current position, a pen, a brush, a font, text colour,
// background mode and alignment, a viewport origin and a clip rectangle.
//
// Coordinates are logical: device = logical + viewport origin, where
// "device" is the painter's own coordinate system at the time it was
// attached (a printer painter may scale it). Rectangles exclude their right
// and bottom edges. A context without a painter draws nothing.

#include "platform/WinTypes.h"

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <memory>
#include <optional>

class QImage;
class QPainter;
class QPaintDevice;
class QSvgRenderer;

// Background modes (SetBkMode).
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Text alignment flags (SetTextAlign): one horizontal and one vertical.
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_NULL = 5;

// The extent from one coordinate to another, 0 when negative, without
// overflow for any pair.
constexpr int Extent(int from, int to)
{
    return to > from ? int(std::min<long long>((long long)to - from, 0x7FFFFFFF)) : 0;
}

// Qt colour of a COLORREF (opaque).
QColor ToQColor(COLORREF colour);
// COLORREF of a Qt colour (alpha dropped).
COLORREF FromQColor(const QColor& colour);

// A pen: width 0 or 1 is one device pixel whatever the scale; wider pens
// are in logical units with round ends, as on the screen device.
class CPen
{
public:
    CPen(); // black, solid, one pixel
    CPen(int style, int width, COLORREF colour);
    const QPen& GetQPen() const { return m_pen; }

private:
    QPen m_pen;
};

// A solid brush, or the hollow brush (nothing filled) when default-made;
// any Qt brush (a pattern) when given one.
class CBrush
{
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour);
    explicit CBrush(const QBrush& brush) : m_brush(brush) {}
    const QBrush& GetQBrush() const { return m_brush; }

private:
    QBrush m_brush;
};

// A font; stored font records become one through toQFont (core/ui).
class CFont
{
public:
    CFont() = default;
    explicit CFont(const QFont& font) : m_font(font) {}
    const QFont& GetQFont() const { return m_font; }

private:
    QFont m_font;
};

class CDC
{
public:
    CDC();
    // Draws through an external painter (widget, printer, picture), not owned.
    explicit CDC(QPainter* painter);
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Takes a painter that is already active. Its transform and clip at
    // this time become the device's; the context's state is applied to it.
    void Attach(QPainter* painter);
    void Detach();
    QPainter* GetPainter() const { return m_painter; }

    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint point) { return MoveTo(point.x, point.y); }
    // A line with the current pen, its last point excluded.
    void LineTo(int x, int y);
    void LineTo(CPoint point) { LineTo(point.x, point.y); }
    void Polyline(const CPoint* points, int count);

    // Opaque fills; nothing for a width or height of 0 or less.
    void FillSolidRect(int x, int y, int w, int h, COLORREF colour);
    void FillSolidRect(const CRect& rect, COLORREF colour);
    void FillRect(const CRect& rect, const CBrush& brush);
    // Outline with the pen, inside with the brush; with the null pen the
    // filled area is one pixel narrower and lower.
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const CRect& rect) { Rectangle(rect.left, rect.top, rect.right, rect.bottom); }
    // Top and left edges in one colour, right and bottom edges in the other.
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(const CRect& rect, COLORREF topLeft, COLORREF bottomRight);

    // Text at (x, y) placed by the text alignment, in the text colour, on
    // the background colour in OPAQUE mode.
    void TextOut(int x, int y, const QString& text);
    // Advance width and cell height of the text in the current font.
    CSize GetTextExtent(const QString& text) const;
    UINT SetTextAlign(UINT flags);
    UINT GetTextAlign() const { return m_textAlign; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_bkColour; }
    virtual COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }

    // Each returns the object it replaces.
    CPen SelectObject(const CPen& pen);
    CBrush SelectObject(const CBrush& brush);
    CFont SelectObject(const CFont& font);
    const CPen& GetCurrentPen() const { return m_pen; }
    const CBrush& GetCurrentBrush() const { return m_brush; }
    const CFont& GetCurrentFont() const { return m_font; }

    // Returns the previous origin.
    CPoint SetViewportOrg(int x, int y);
    CPoint GetViewportOrg() const { return m_origin; }

    // Clips later drawing to a rectangle given in logical coordinates (kept
    // in device coordinates, so a later origin change does not move it);
    // null removes it. Clipping of the device itself stays.
    virtual void SetClipRect(const CRect* rect);

    // Pictures at their own size, or a part of one (sx, sy, w, h) copied.
    void DrawImage(int x, int y, const QImage& image);
    void DrawImage(int x, int y, const QImage& image, int sx, int sy, int w, int h);
    // A picture stretched into a rectangle.
    void StretchImage(const CRect& target, const QImage& image);
    // Plays a vector picture (CEmfImage::GetHandle) into a rectangle; a
    // null picture draws nothing.
    void PlayMetaFile(QSvgRenderer* picture, const CRect& rect);

protected:
    // The same rectangle for Qt, bounded so that no arithmetic overflows.
    static QRect BoundedRect(const CRect& rect);
    // A logical rectangle in device coordinates (origin added, bounded).
    CRect ToDevice(const CRect& logical) const;
    // The cell of a text placed at (x, y) by the text alignment (logical).
    CRect GetTextRect(int x, int y, const QString& text) const;
    // For surfaces that paint on their own device: begins a painter of
    // this context on it (ending any previous one), or only ends with null.
    void BeginOwnPainter(QPaintDevice* device);

private:
    void ApplyState();
    void ApplyClip();
    void ApplyTransform();

    QPainter* m_painter = nullptr;
    std::unique_ptr<QPainter> m_ownPainter;
    QTransform m_deviceTransform;
    std::optional<QRegion> m_deviceClip;

    CPen m_pen;
    CBrush m_brush{RGB(255, 255, 255)};
    CFont m_font;
    COLORREF m_textColour = RGB(0, 0, 0);
    COLORREF m_bkColour = RGB(255, 255, 255);
    int m_bkMode = OPAQUE;
    UINT m_textAlign = TA_LEFT | TA_TOP;
    CPoint m_origin;
    CPoint m_position;
    std::optional<CRect> m_clip; // device coordinates
};
