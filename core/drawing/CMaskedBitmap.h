#pragma once
// A bitmap with one transparent colour, drawn over what is beneath it
// (picture buttons, slider thumbs, player controls).

#include "platform/WinTypes.h"

#include <QImage>
#include <QString>

class CDC;

// "The colour of the top-left pixel" as the transparent colour.
inline constexpr COLORREF kTopLeftPixel = 0xFFFFFFFFu;

class CMaskedBitmap
{
public:
    CMaskedBitmap() = default;
    // The program's bitmap of that number (":/res/BITMAP/<id>"); a missing
    // one gives an empty picture that draws nothing.
    explicit CMaskedBitmap(UINT bitmapId, COLORREF transparent = kTopLeftPixel);
    // From a picture file, or from a picture already in memory.
    CMaskedBitmap(const QString& fileName, COLORREF transparent);
    CMaskedBitmap(const QImage& bitmap, COLORREF transparent);

    bool IsEmpty() const { return m_picture.isNull(); }
    int GetWidth() const { return m_picture.width(); }
    int GetHeight() const { return m_picture.height(); }

    // Draws with its top-left corner at the point; pixels of the
    // transparent colour leave the target as it was.
    void Draw(CDC& dc, CPoint at) const;
    // Centred in the rectangle (integer division, as for any centring).
    void DrawCentred(CDC& dc, const CRect& rect) const;

private:
    void Build(const QImage& bitmap, COLORREF transparent);

    QImage m_picture; // transparent pixels have alpha 0
};
