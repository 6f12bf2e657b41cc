/*
 * Checks pictures from their source to the pixels they leave: bitmap files loaded as a whole
 * surface, keyed bitmaps and vector pictures drawn onto one, the two kinds of button built from
 * them, and the edge softening. Input files are written into temporary folders at run time, apart
 * from one that must lie beside the executable. Targets get a known colour first, so that
 * untouched pixels can be told from drawn ones. Pictures that cannot be loaded are expected to
 * become empty objects or a false result, which later drawing calls must tolerate.
 */
#include "tests/drawing/DrawingTestUtil.h"

#include "core/drawing/ButtonFaces.h"
#include "core/drawing/CEmfImage.h"
#include "core/drawing/CMaskedBitmap.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>

namespace {

constexpr DWORD kOpaqueWhite = 0xFFFFFFFFu;

// A 7 x 5 picture: a red top-left quarter on blue (a block, so that JPEG
// keeps its colour).
QImage SmallPicture()
{
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// The button tests read colours from these four roles only; the others keep the defaults of
// QPalette.
QPalette ButtonPalette(QColor light, QColor shadow, QColor button, QColor base)
{
    QPalette palette;
    palette.setColor(QPalette::Light, light);
    palette.setColor(QPalette::Shadow, shadow);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::Base, base);
    return palette;
}

// Returns the largest difference among the three colour channels; the loop stops before bit 24, so
// alpha is ignored. For 0xFFFF0000 and 0xFFFE0305 the differences are 1, 3 and 5, and the result
// is 5.
int ChannelDistance(DWORD a, DWORD b)
{
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

} // namespace

TEST(Pictures, LoadPictureReadsBmpJpegAndGifAtTheirOwnSize)
{
    const QString folder = vmtest::MakeTempFolder();
    const struct {
        const char* name;
        int tolerance;
    } cases[] = {{"p.bmp", 0}, {"p.gif", 0}, {"p.jpg", 40}};
    for (const auto& c : cases) {
        const QString path = folder + u'/' + QLatin1String(c.name);
        if (path.endsWith(QLatin1String(".gif"))) {
            // Qt writes no GIF: 7 x 5 blue with a red top-left pixel, by hand.
            QFile gif(path);
            // The QFile closes at the end of this block, which writes out its buffer before
            // LoadPicture opens the same path.
            ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
            gif.write(vmtest::FromHex("47 49 46 38 39 61 07 00 05 00 80 00 00 00 00 ff ff 00 00 2c"
                                      "00 00 00 00 07 00 05 00 00 02 05 0c 8e a9 cb 5b 00 3b"));
        } else {
            ASSERT_TRUE(SmallPicture().save(path)) << c.name;
        }
        CDibDC dc;
        // The surface starts larger than the picture, so the checks for 7 x 5 show that
        // LoadPicture takes the picture's exact size, where EnsureSize would have kept the larger
        // one.
        dc.EnsureSize(50, 50);
        ASSERT_TRUE(dc.LoadPicture(path)) << c.name;
        EXPECT_EQ(dc.GetWidth(), 7) << c.name;
        EXPECT_EQ(dc.GetHeight(), 5) << c.name;
        EXPECT_LE(ChannelDistance(Px(dc, 0, 0), 0xFFFF0000u), c.tolerance) << c.name;
        EXPECT_LE(ChannelDistance(Px(dc, 6, 4), 0xFF0000FFu), c.tolerance) << c.name;
        // Alpha needs its own check because ChannelDistance leaves it out.
        EXPECT_EQ(Px(dc, 6, 4) >> 24, 0xFFu) << c.name;
    }
}

TEST(Pictures, LoadPictureFindsABareNameBesideTheExecutable)
{
    // The process id keeps test runs that share the executable's folder from deleting each other's
    // file.
    const QString name =
        QStringLiteral("drawing-test-%1.bmp").arg(QCoreApplication::applicationPid());
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    ASSERT_TRUE(SmallPicture().save(beside));
    const QString previous = QDir::currentPath();
    // The current directory is moved to a fresh folder, so the bare name can be found only through
    // the executable's folder. The result is kept in a variable until the directory is restored
    // and the file removed.
    QDir::setCurrent(vmtest::MakeTempFolder());
    CDibDC dc;
    const bool loaded = dc.LoadPicture(name);
    QDir::setCurrent(previous);
    QFile::remove(beside);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(dc.GetWidth(), 7);
}

TEST(Pictures, LoadPictureFailureLeavesTheSurfaceAsItWas)
{
    const QString folder = vmtest::MakeTempFolder();
    QFile garbage(folder + QStringLiteral("/garbage.bmp"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The text begins with the BM signature of a bitmap, so a look at the first two bytes alone
    // would accept it.
    garbage.write("BM this is no bitmap");
    garbage.close();

    CDibDC dc;
    // The unusual size and colour would expose a surface that was resized or cleared before the
    // failure was noticed.
    MakeSurface(dc, 12, 9, RGB(1, 2, 3));
    EXPECT_FALSE(dc.LoadPicture(folder + QStringLiteral("/missing.gif")));
    EXPECT_FALSE(dc.LoadPicture(garbage.fileName()));
    EXPECT_FALSE(dc.LoadPicture(QString()));
    EXPECT_EQ(dc.GetWidth(), 12);
    EXPECT_EQ(dc.GetHeight(), 9);
    EXPECT_EQ(Px(dc, 0, 0), 0xFF010203u);
}

TEST(Pictures, MaskedBitmapLeavesTransparentPixelsUntouched)
{
    // Magenta frame and background, a blue 4 x 4 square at (6, 6).
    QImage bitmap(16, 16, QImage::Format_RGB32);
    bitmap.fill(QColor(255, 0, 255));
    for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x)
            bitmap.setPixel(x, y, qRgb(0, 0, 255));

    CDibDC dc;
    MakeSurface(dc, 30, 30, RGB(0, 200, 0));
    // kTopLeftPixel takes the key from bitmap pixel (0, 0), magenta here. Drawn at (2, 3), the
    // square from 6 to 9 lands on columns 8 to 11 and rows 9 to 12.
    const CMaskedBitmap topLeftKey(bitmap, kTopLeftPixel);
    EXPECT_EQ(topLeftKey.GetWidth(), 16);
    topLeftKey.Draw(dc, CPoint(2, 3));
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool square = x >= 8 && x < 12 && y >= 9 && y < 13;
            ASSERT_EQ(Px(dc, x, y), square ? 0xFF0000FFu : 0xFF00C800u) << x << "," << y;
        }
    }

    // An explicit key: now the square is transparent and the frame drawn.
    CDibDC other;
    MakeSurface(other, 30, 30, RGB(0, 200, 0));
    CMaskedBitmap(bitmap, RGB(0, 0, 255)).DrawCentred(other, CRect(0, 0, 30, 31));
    EXPECT_EQ(Px(other, 7, 7), 0xFFFF00FFu); // (30 - 16) / 2 = 7, (31 - 16) / 2 = 7
    EXPECT_EQ(Px(other, 6, 7), 0xFF00C800u);
    // This is bitmap pixel (7, 7), inside the blue square that is now the key, so the green of the
    // surface shows through.
    EXPECT_EQ(Px(other, 14, 14), 0xFF00C800u);
}

TEST(Pictures, MissingPicturesAreEmptyAndDrawNothing)
{
    CDibDC dc;
    MakeSurface(dc, 20, 20);
    // The constructors cannot report a failure, so an unknown resource number, an absent file and
    // a null QImage all have to be recognised through IsEmpty.
    const CMaskedBitmap noResource(UINT(65000));
    const CMaskedBitmap noFile(QStringLiteral("/nonexistent/x.png"), kTopLeftPixel);
    const CMaskedBitmap noImage{QImage(), kTopLeftPixel};
    for (const CMaskedBitmap* picture : {&noResource, &noFile, &noImage}) {
        EXPECT_TRUE(picture->IsEmpty());
        picture->Draw(dc, CPoint(0, 0));
        picture->DrawCentred(dc, CRect(0, 0, 20, 20));
    }
    CEmfImage noVector;
    EXPECT_FALSE(noVector.LoadResource(65000));
    EXPECT_EQ(noVector.GetHandle(), nullptr);
    // The handle is null here, and PlayMetaFile must leave the surface unchanged.
    dc.PlayMetaFile(noVector.GetHandle(), CRect(0, 0, 20, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(Px(dc, x, y), kOpaqueWhite);
}

TEST(Pictures, VectorPicturePlaysIntoARectangle)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString path = folder + QStringLiteral("/head.svg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" "
               "viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#c0c0c0\"/>"
               "<rect x=\"5\" width=\"5\" height=\"10\" fill=\"#ff0000\"/></svg>");
    file.close();

    CEmfImage picture(path);
    ASSERT_NE(picture.GetHandle(), nullptr);
    CDibDC dc;
    MakeSurface(dc, 40, 30);
    dc.SetViewportOrg(1, 1);
    // With the origin at (1, 1) the rectangle covers buffer columns 5 to 24 and rows 5 to 14. The
    // picture's red right half therefore begins at 5 + 10 = 15, and the three white probes below
    // lie just outside.
    dc.PlayMetaFile(picture.GetHandle(), CRect(4, 4, 24, 14)); // stretched 2 x 1
    EXPECT_EQ(Px(dc, 6, 6), 0xFFC0C0C0u);
    EXPECT_EQ(Px(dc, 22, 12), 0xFFFF0000u);
    EXPECT_EQ(Px(dc, 4, 4), kOpaqueWhite);
    EXPECT_EQ(Px(dc, 26, 8), kOpaqueWhite);
    EXPECT_EQ(Px(dc, 10, 16), kOpaqueWhite);
    // The map painted into it changes only the key grey.
    dc.ReplacePixel(0, 0, 40, 30, RGB(0, 0, 255), RGB(192, 192, 192));
    EXPECT_EQ(Px(dc, 6, 6), 0xFF0000FFu);
    EXPECT_EQ(Px(dc, 22, 12), 0xFFFF0000u);

    QFile bad(folder + QStringLiteral("/bad.svg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<svg");
    bad.close();
    // An unfinished tag must give a null handle and not a picture that plays as nothing.
    EXPECT_EQ(CEmfImage(bad.fileName()).GetHandle(), nullptr);
}

TEST(Pictures, ButtonFacesShowThePressedState)
{
    const QPalette palette = ButtonPalette(QColor(250, 250, 250), QColor(0, 0, 0),
                                           QColor(200, 200, 200), QColor(255, 255, 255));
    QImage square(4, 4, QImage::Format_RGB32);
    square.fill(QColor(255, 0, 0));
    // The key colour does not occur in the all-red square, so all 16 pixels are drawn.
    const CMaskedBitmap picture(square, RGB(1, 2, 3));

    for (bool pressed : {false, true}) {
        CDibDC dc;
        MakeSurface(dc, 24, 24);
        DrawPictureButton(dc, CRect(0, 0, 20, 20), picture, pressed, palette);
        const DWORD face = pressed ? 0xFFE3E3E3u : 0xFFC8C8C8u; // (200 + 255) / 2 = 227
        // Pressing swaps the light and shadow edges, which makes the button look sunken. The frame
        // is one pixel wide at the bottom right, as (18, 18) already has the face colour, and the
        // corner (19, 0) belongs to the right edge.
        const DWORD topLeft = pressed ? 0xFF000000u : 0xFFFAFAFAu;
        const DWORD bottomRight = pressed ? 0xFFFAFAFAu : 0xFF000000u;
        const int at = pressed ? 9 : 8; // (20 - 4) / 2, then (1, 1) when pressed
        EXPECT_EQ(Px(dc, 3, 3), face) << pressed;
        EXPECT_EQ(Px(dc, 18, 18), face) << pressed;
        EXPECT_EQ(Px(dc, 0, 0), topLeft) << pressed;
        EXPECT_EQ(Px(dc, 0, 18), topLeft) << pressed;
        EXPECT_EQ(Px(dc, 19, 0), bottomRight) << pressed;
        EXPECT_EQ(Px(dc, 10, 19), bottomRight) << pressed;
        EXPECT_EQ(Px(dc, at, at), 0xFFFF0000u) << pressed;
        EXPECT_EQ(Px(dc, at + 3, at + 3), 0xFFFF0000u) << pressed;
        EXPECT_EQ(Px(dc, at - 1, at), face) << pressed;
        EXPECT_EQ(Px(dc, at + 4, at), face) << pressed;
        EXPECT_EQ(Px(dc, 20, 20), kOpaqueWhite) << pressed;
    }
    // Each channel is halved with the remainder dropped: (255 + 0) / 2 = 127 and (11 + 0) / 2 = 5.
    EXPECT_EQ(MixColours(RGB(255, 0, 11), RGB(0, 255, 0)), RGB(127, 127, 5));
}

TEST(Pictures, TextButtonCentresItsCaption)
{
    // Edges and face are all white, so any pixel that is not white belongs to the caption.
    const QPalette palette = ButtonPalette(Qt::white, Qt::white, Qt::white, Qt::white);
    QRect boxes[2];
    for (bool pressed : {false, true}) {
        CDibDC dc;
        MakeSurface(dc, 100, 40);
        // A right alignment left over from earlier drawing must not shift the caption, and it must
        // still be set afterwards.
        dc.SetTextAlign(TA_RIGHT); // the button places its caption itself
        DrawTextButton(dc, CRect(0, 0, 100, 40), QStringLiteral("Start"), pressed, palette);
        EXPECT_EQ(dc.GetTextAlign(), TA_RIGHT);
        // The bool serves as the index: 0 for the released button, 1 for the pressed one. Each box
        // grows to enclose all caption pixels.
        QRect& box = boxes[pressed];
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 100; ++x) {
                if ((Px(dc, x, y) & 0xFFFFFF) != 0xFFFFFF)
                    box |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(boxes[0].isEmpty());
    // Exact centring is not expected, since the ink of the letters need not fill the text's own
    // box evenly. The pressed caption, however, must be the same box moved by exactly (1, 1).
    EXPECT_LE(std::abs(boxes[0].center().x() - 50), 3);
    EXPECT_LE(std::abs(boxes[0].center().y() - 20), 4);
    EXPECT_EQ(boxes[1], boxes[0].translated(1, 1));
}

TEST(Pictures, SoftenEdgesUsesACentredWindowAndKeepsMarkedPixels)
{
    // Unmarked pixels have alpha 0: a surface is opaque until its marks are set.
    CDibDC dc;
    MakeSurface(dc, 12, 10, RGB(128, 128, 128));
    dc.SetAlpha(0, 0, 12, 10, 0);
    dc.SoftenEdges();
    EXPECT_EQ(Px(dc, 5, 5), 0x006A6A6Au); // G[(128 * 254) >> 8] = G[127] = 106, alpha 0
    EXPECT_EQ(Px(dc, 1, 1), 0x006A6A6Au);
    EXPECT_NE(Px(dc, 0, 0), 0x006A6A6Au); // the white border blends in
    // Opposite corners agree only if the window is centred; one that reached further to one side
    // would take in different amounts of the white border.
    EXPECT_EQ(Px(dc, 0, 0), Px(dc, 11, 9));

    // A black dot on white darkens its neighbours symmetrically.
    CDibDC dot;
    MakeSurface(dot, 9, 9);
    static_cast<CDC&>(dot).FillSolidRect(4, 4, 1, 1, RGB(0, 0, 0));
    dot.SetAlpha(0, 0, 9, 9, 0);
    dot.SoftenEdges();
    // The expected values fit a 3 x 3 window with weight 86 in the centre, 31 at the sides and 11
    // at the corners: 86 + 4 * 31 + 4 * 11 = 254. The black centre leaves (255 * 168) >> 8 = 167,
    // a black side neighbour (255 * 223) >> 8 = 222, and G then maps the sum.
    EXPECT_EQ(Px(dot, 4, 4), 0x00969696u); // G[167] = 150
    for (const auto& [x, y] : {std::pair{3, 4}, {5, 4}, {4, 3}, {4, 5}})
        EXPECT_EQ(Px(dot, x, y), 0x00D6D6D6u) << x << "," << y; // G[222] = 214
    for (const auto& [x, y] : {std::pair{3, 3}, {5, 3}, {3, 5}, {5, 5}})
        EXPECT_EQ(Px(dot, x, y), 0x00EEEEEEu) << x << "," << y; // G[242] = 238
    EXPECT_EQ(Px(dot, 1, 1), 0x00FCFCFCu);                       // G[253] = 252

    // Marked pixels keep their exact colour at their own place.
    CDibDC marked;
    MakeSurface(marked, 12, 10);
    // No two neighbours share a colour, so averaging changes every unmarked pixel. The largest
    // channel values are 220, 225 and 140, so nothing wraps.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            static_cast<CDC&>(marked).FillSolidRect(x, y, 1, 1, RGB(20 * x, 25 * y, 7 * (x + y)));
    // A deep copy is needed, because SoftenEdges rewrites the surface's own pixels.
    const QImage before = marked.GetImage().copy();
    marked.SetAlpha(0, 0, 12, 10, 0);
    marked.SetAlpha(3, 2, 4, 5, 80);
    marked.SoftenEdges();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool kept = x >= 3 && x < 7 && y >= 2 && y < 7;
            const DWORD original = Px(before, x, y) & 0xFFFFFFu;
            // Softening also clears the marks: alpha is 0 everywhere afterwards, even in the block
            // that was set to 80.
            ASSERT_EQ(Px(marked, x, y) >> 24, 0u);
            // The comparison works both ways: marked pixels must keep their colour, and all others
            // must have changed.
            ASSERT_EQ((Px(marked, x, y) & 0xFFFFFFu) == original, kept) << x << "," << y;
        }
    }
}
