/*
 * Turns a bitmap into a picture whose key-coloured pixels are fully transparent, then draws it
 * through CDC::DrawImage. The constructors all end in Build, which runs only when there is a
 * picture, so a failed read leaves m_picture null.
 */
#include "core/drawing/CMaskedBitmap.h"

#include "core/drawing/CDC.h"
#include "core/drawing/PictureFiles.h"
#include "core/drawing/PixelOps.h"

CMaskedBitmap::CMaskedBitmap(UINT bitmapId, COLORREF transparent)
    : CMaskedBitmap(FindPictureResource(QStringLiteral("BITMAP"), bitmapId), transparent)
{
}

CMaskedBitmap::CMaskedBitmap(const QString& fileName, COLORREF transparent)
{
    QImage bitmap;
    if (ReadPicture(fileName, bitmap))
        Build(bitmap, transparent);
}

CMaskedBitmap::CMaskedBitmap(const QImage& bitmap, COLORREF transparent)
{
    if (!bitmap.isNull())
        Build(bitmap, transparent);
}

void CMaskedBitmap::Build(const QImage& bitmap, COLORREF transparent)
{
    // Bitmaps are opaque apart from their transparent colour.
    m_picture = bitmap.convertToFormat(QImage::Format_RGB32)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Read before the loop, which clears the top-left pixel too when it has the key colour. The
    // mask drops alpha, so only colour is compared.
    const QRgb key = (transparent == kTopLeftPixel ? m_picture.pixel(0, 0)
                                                   : pixel::FromColour(transparent)) &
                     pixel::kColourMask;
    for (int y = 0; y < m_picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
        for (int x = 0; x < m_picture.width(); ++x) {
            // The whole word becomes 0, since premultiplied pixels with alpha 0 must have no
            // colour left.
            if ((line[x] & pixel::kColourMask) == key)
                line[x] = 0;
        }
    }
}

void CMaskedBitmap::Draw(CDC& dc, CPoint at) const
{
    dc.DrawImage(at.x, at.y, m_picture);
}

void CMaskedBitmap::DrawCentred(CDC& dc, const CRect& rect) const
{
    // A picture larger than the rectangle overhangs it: width 13 in 0 .. 10 gives -3 / 2 = -1.
    Draw(dc, CPoint(rect.left + (rect.right - GetWidth() - rect.left) / 2,
                    rect.top + (rect.bottom - GetHeight() - rect.top) / 2));
}
