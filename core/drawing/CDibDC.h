#pragma once
// The off-screen surface on which views, printing pictures, head maps,
// buttons and clip frames are composed: a CDC with a 32-bit pixel buffer of
// its own that the fast routines below write directly, while every CDC call
// draws on the same pixels through a QPainter. The finished picture goes to
// a window with CopyTo.
//
// Pixels: our own buffer, wrapped by a QImage in Format_RGB32, top-down
// (screen row y is buffer row y), word 0xAARRGGBB. Colours are COLORREF
// 0x00BBGGRR. The buffer is reused across paints and only grows.
//
// Direct or painter path: with the process switch g_nSmoothLines at 0, or
// on a device-mode surface (no pixels, drawing through an external painter
// of a printer or picture), every operation that has a painter equivalent
// draws it through the painter. The pixel-only operations (ReplacePixel,
// ReplaceColor, ReplaceAlpha, SetAlpha, BlendTo, GetBits24, SoftenEdges)
// run whenever the surface has pixels, whatever the switch; without pixels
// they do nothing, except ReplacePixel, which then fills its rectangle.
//
// Alpha rule. Every pixel is opaque (alpha 0xFF) unless code marks it on
// purpose with SetAlpha or ReplaceAlpha; SoftenEdges clears every alpha
// byte, and BlendTo blends the source's alpha like its colour.
//  - Colour drawing keeps opaque pixels opaque: painter drawing sets the
//    alpha of the pixels it touches to 0xFF on an opaque surface, the
//    direct stores write 0xFF, and inks and blends of opaque colours
//    leave 0xFF. The high byte of a COLORREF is never used as alpha.
//  - Painter drawing over a marked pixel leaves an undefined alpha where
//    it covers the pixel partly, so code that uses alpha marks sets them
//    after its painter drawing.
//  - Qt shows a Format_RGB32 picture only when every alpha is 0xFF: give
//    a marked surface SetAlpha(..., 0xFF) before CopyTo.
//
// The direct fills, lines and traces never write the last column (their
// pixel pairs need a right neighbour); EnsureSize adds 4 spare columns for
// that. Every rectangle is clipped to the buffer, whatever its size or sign.

#include "core/drawing/CDC.h"
#include "core/drawing/PixelAllocator.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class CDibDC : public CDC
{
public:
    using Pixels = std::vector<DWORD, PixelAllocator<DWORD>>;

    // A pixel surface, 0 x 0 until EnsureSize or CreateSurface.
    CDibDC();
    // Device mode: draws through an external active painter, not owned,
    // and has no pixels.
    explicit CDibDC(QPainter* reference);
    ~CDibDC() override;

    // Room for surfaces of up to width x height pixels, its memory touched
    // on the calling thread, whichever it is: a surface that adopts it and
    // is then made no larger needs no new memory, whose first touch is dear
    // on a virtual machine.
    static Pixels PreparePixels(int width, int height);
    // Takes \a pixels as the room of this surface, while it has none.
    void AdoptPixels(Pixels pixels);

    // Grows the surface to at least (width + 4) x height; never shrinks.
    void EnsureSize(int width, int height);
    // A new surface of exactly this size (content opaque white); in device
    // mode only the size is kept. Returns false for a size below 1 x 1.
    bool CreateSurface(int width, int height);
    // Copies a part of the surface to another context (source x, y given
    // in surface pixels).
    void CopyTo(CDC* target, int x, int y, int w, int h, int sx, int sy) const;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool HasPixels() const { return !m_image.isNull(); }
    // The pixels as a picture (empty without pixels), for widgets and tests.
    // It shares the surface's buffer until the surface is made anew: keep a
    // copy() rather than the picture itself.
    const QImage& GetImage() const { return m_image; }

    // The font for TextOut, TextOutBlend and GetTextExtent; returns the
    // previous one.
    CFont SelectFont(const CFont& font) { return SelectObject(font); }

    // --- fills and pixel operations (coordinates logical, origin added) ---

    // Blends a colour over the rectangle: every byte p becomes
    // p + ((c - p) * alpha) >> 8; alpha 255 stores the colour. Painter
    // path: an opaque fill. Clipped to columns 0 .. width - 2.
    void FillAlpha(int x, int y, int w, int h, COLORREF colour, int alpha);
    void FillRectAlpha(const CRect& rect, COLORREF colour, int alpha);
    // Darkens by the colour's ink, so white leaves pixels unchanged and
    // black leaves 20 % of them. Clipped to columns 0 .. width - 2 and rows
    // 0 .. height - 2. Painter path (and CDC calls): an opaque fill.
    void FillSolidRect(int x, int y, int w, int h, COLORREF colour);
    void FillSolidRect(const CRect& rect, COLORREF colour);
    // Pixels whose colour equals key (alpha ignored) take the colour; the
    // others keep theirs. Clipped like FillSolidRect.
    void ReplacePixel(int x, int y, int w, int h, COLORREF colour, COLORREF key);
    void ReplaceColor(const CRect& rect, COLORREF from, COLORREF to);
    // Alpha marks; these reach every pixel of the surface.
    void ReplaceAlpha(const CRect& rect, int oldAlpha, int newAlpha);
    void SetAlpha(int x, int y, int w, int h, int alpha);
    // Blends the rectangle at (sx, sy) of this surface into target at
    // (x, y) (target origin added); clipped to both surfaces.
    void BlendTo(CDibDC& target, int x, int y, int w, int h, int sx, int sy, int alpha) const;
    // Text in the current font and text colour, placed by the text
    // alignment, subtracted from the pixels so that only the glyphs darken
    // them; clipped to clip (logical) when given. Painter path: TextOut.
    void TextOutBlend(int x, int y, const QString& text, const CRect* clip);
    // Darkens row \a row, columns from .. to - 1 (surface pixels), by how far
    // the same columns of \a source's row \a sourceRow lie below white: what
    // drawing the source's darkening marks here directly would have done.
    // Clipped to both surfaces.
    void DarkenRowFrom(int row, int from, int to, const CDibDC& source, int sourceRow);
    // Copies a rectangle (surface pixels) into a caller's bottom-up 24-bit
    // buffer (blue, green, red; stride in bytes; rows rows): the first
    // source row goes to buffer row rows - 1 - by. Negative bx or by move
    // the source start; clipped to the surface and to the buffer.
    void GetBits24(BYTE* buffer, int stride, int rows, int bx, int by, int w, int h, int sx,
                   int sy) const;

    // --- traces and one-pixel lines (DibTraces.cpp) ---

    // An antialiased polyline through (x0 + j * step, values[j]) in the
    // colour. Direct when the switch is at least 2 and step <= 1;
    // otherwise a one-pixel painter polyline through truncated points.
    // Values are clamped in place to the surface (direct path); nothing
    // is drawn for step <= 0 or a non-finite x0 or step, and non-finite
    // values break the line.
    void DrawSamplesAA(float* values, int n, double x0, double step, COLORREF colour);
    // Rows y1 .. y2 - 1 of column x, darkened by the colour's ink; clipped
    // to SetClipRect's rectangle or the surface, minus its last column and
    // last row. Painter path: an opaque one-pixel fill.
    void DrawVLine(int x, int y1, int y2, COLORREF colour);
    // Columns x1 .. x2 - 1 of row y, the same way.
    void DrawHLine(int x1, int x2, int y, COLORREF colour);
    // A line at a fractional position, shared between two columns (rows)
    // by coverage, each in the colour lightened toward white.
    void DrawVLineAA(double x, int y1, int y2, COLORREF colour);
    void DrawHLineAA(int x1, int x2, double y, COLORREF colour);
    // Also limits DrawVLine and DrawHLine on the direct path.
    void SetClipRect(const CRect* rect) override;

    // --- pictures and filters (DibPictures.cpp) ---

    // Loads a picture file (BMP, JPEG, GIF, through Qt's readers) and
    // makes the surface exactly its size. A relative name that does not
    // exist is looked for beside the executable. False, with the surface
    // unchanged, when nothing loadable is found or without pixels.
    bool LoadPicture(const QString& fileName);
    // Softens every unmarked pixel (alpha 0) with a gamma-darkened 3 x 3
    // window centred on it; marked pixels keep their colour. Afterwards
    // every alpha byte is 0.
    void SoftenEdges();

private:
    bool Direct() const;
    // The device rectangle of a logical one, cut to columns 0 .. colEnd - 1
    // and rows 0 .. rowEnd - 1; false when nothing is left.
    bool ClipFill(int x, int y, int w, int h, int colEnd, int rowEnd, CRect& out) const;
    DWORD* Row(int y) { return m_pixels.data() + size_t(y) * size_t(m_width); }
    const DWORD* Row(int y) const { return m_pixels.data() + size_t(y) * size_t(m_width); }

    void DrawRunAA(float* values, int n, double x0, double step, COLORREF colour);
    void DrawRunPainter(const float* values, int n, double x0, double step, COLORREF colour);
    void BuildTraceInk(COLORREF colour);
    // A direct one-pixel line of fill ink; false when the painter must draw.
    bool DirectLineClip(CRect& clip) const;

    bool m_deviceMode = false;
    int m_width = 0;
    int m_height = 0;
    Pixels m_pixels;
    QImage m_image;
    std::optional<CRect> m_lineClip; // device coordinates

    // Per surface, so that surfaces on different threads never share it.
    // Entries 256 and up repeat full ink: weights above 1 (up to sqrt 2)
    // index them without a clamp.
    std::array<DWORD, 512> m_traceInk{};
    std::int64_t m_traceInkColour = -2;

    QImage m_textScratch;
    std::vector<DWORD> m_softenScratch;
};
