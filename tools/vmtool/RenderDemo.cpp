// vmtool render-demo OUT.png: one surface with traces, lines, a masked
// bitmap, button faces, a vector picture and text, for a look by eye.

#include "tools/vmtool/Commands.h"

#include "core/drawing/ButtonFaces.h"
#include "core/drawing/CDibDC.h"
#include "core/drawing/CEmfImage.h"
#include "core/drawing/CMaskedBitmap.h"

#include <QPainter>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;
// Traces take rows 0 to 249; the controls' background fills the 149 rows from 251 to 399.
constexpr int kPaneHeight = 250;

// A "play" arrow on magenta, the colour that becomes transparent.
QImage PlayBitmap()
{
    // The top-left pixel has to stay magenta, since DrawControls takes the transparent colour from
    // there. QPainter does not antialias unless asked, so the arrow's edges hold no blends with
    // magenta that would escape the mask.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 110, 0));
    const QPoint arrow[] = {{4, 2}, {13, 8}, {4, 14}};
    p.drawPolygon(arrow, 3);
    return image;
}

void DrawTracePane(CDibDC& dc)
{
    dc.FillAlpha(0, 0, kWidth, kPaneHeight, RGB(255, 255, 255), 255);
    dc.FillAlpha(300, 0, 120, kPaneHeight, RGB(120, 160, 255), 70); // a selection band
    // Lines stand 60 px apart, one second of trace, from x 60.5 to 600.5.
    for (int s = 1; s * 60 < kWidth; ++s)
        dc.DrawVLineAA(s * 60 + 0.5, 0, kPaneHeight, RGB(150, 150, 190));
    dc.DrawHLineAA(0, kWidth, kPaneHeight - 0.25, RGB(0, 0, 0));

    const COLORREF colours[] = {RGB(0, 0, 0), RGB(0, 0, 160), RGB(160, 0, 0), RGB(0, 120, 0),
                                RGB(0, 0, 0), RGB(120, 0, 120)};
    // 2400 points at 0.25 px each span 600 px, so a trace starting at x 40 ends at the right edge,
    // 640.
    std::vector<float> values(2400);
    dc.SelectObject(CFont(QFont(QStringLiteral("DejaVu Sans"), 8)));
    dc.SetTextColor(RGB(60, 60, 60));
    for (int t = 0; t < 6; ++t) {
        const double centre = 22.0 + 40.0 * t;
        for (size_t j = 0; j < values.size(); ++j) {
            const double s = double(j) / 240.0; // 240 points per second, 60 px per second
            // Each trace has its own fast wave, 6 Hz for the first up to 16 Hz for the sixth, over
            // a shared 1.3 Hz one. The fifth also gets a bump centred at 4.6 s, which is x = 40 +
            // 4.6 * 60 = 316, inside both the selection band and the magenta stretch.
            values[j] = float(centre + 9.0 * std::sin(2 * M_PI * (6.0 + 2 * t) * s + t) +
                              5.0 * std::sin(2 * M_PI * 1.3 * s) +
                              (t == 4 ? 14.0 * std::exp(-40.0 * (s - 4.6) * (s - 4.6)) : 0.0));
        }
        if (t == 4) {
            // The measured stretch in magenta, joined to the runs either side.
            dc.DrawSamplesAA(values.data(), 1001, 40.0, 0.25, colours[t]);
            // Neighbouring runs share their end point, so no gap shows: point 1000 lies at 40 +
            // 1000 * 0.25 = 290 and ends the first run, and point 1200 at 340 ends this one.
            dc.DrawSamplesAA(values.data() + 1000, 201, 290.0, 0.25, RGB(255, 0, 255));
            dc.DrawSamplesAA(values.data() + 1200, int(values.size()) - 1200, 340.0, 0.25,
                             colours[t]);
        } else {
            dc.DrawSamplesAA(values.data(), int(values.size()), 40.0, 0.25, colours[t]);
        }
        dc.TextOutBlend(4, int(centre) - 6, QStringLiteral("Ch%1").arg(t + 1), nullptr);
    }
}

void DrawControls(CDibDC& dc)
{
    // The cast makes the call resolve among the members of CDC instead of those of CDibDC.
    static_cast<CDC&>(dc).FillSolidRect(0, kPaneHeight + 1, kWidth, kHeight - kPaneHeight - 1,
                                        RGB(230, 228, 224));
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(212, 208, 200));
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    palette.setColor(QPalette::Light, QColor(255, 255, 255));
    palette.setColor(QPalette::Shadow, QColor(64, 64, 64));

    const CMaskedBitmap play(PlayBitmap(), kTopLeftPixel);
    // The same masked arrow is drawn bare and then on two buttons that differ only in their flag,
    // so the three can be compared side by side.
    play.Draw(dc, CPoint(20, 270));
    DrawPictureButton(dc, CRect(50, 262, 82, 294), play, false, palette);
    DrawPictureButton(dc, CRect(90, 262, 122, 294), play, true, palette);
    dc.SelectObject(CFont(QFont(QStringLiteral("DejaVu Sans"), 9)));
    dc.SetTextColor(RGB(0, 0, 0));
    DrawTextButton(dc, CRect(20, 310, 120, 336), QStringLiteral("Record"), false, palette);
    DrawTextButton(dc, CRect(20, 344, 120, 370), QStringLiteral("Pause"), true, palette);

    // A head picture with a map painted only where its key grey shows.
    CEmfImage head(QStringLiteral(":/demo/head.svg"));
    const CRect headRect(160, 262, 260, 372);
    dc.PlayMetaFile(head.GetHandle(), headRect);
    // Cell origins are rounded down and lie 6 or 7 px apart, so 7 px tiles leave no gaps. Where
    // tiles overlap the first one wins, because its pixels no longer have the key grey; no map
    // colour equals that grey, as green is fixed at 80. The picture must be played first, since
    // its pixels decide what is replaced.
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            const int r = 255 * j / 15, b = 255 - 255 * i / 15;
            dc.ReplacePixel(headRect.left + j * 100 / 16, headRect.top + i * 110 / 16, 7, 7,
                            RGB(r, 80, b), RGB(192, 192, 192));
        }
    }

    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(CFont(QFont(QStringLiteral("DejaVu Sans"), 11)));
    dc.SetTextAlign(TA_LEFT);
    dc.TextOut(300, 270, QStringLiteral("TextOut, left"));
    // The alignment changes what x means: 300 was the left edge, 450 is the middle and 620 below
    // is the right edge. It stays set on the surface until changed, hence the return to left at
    // the end.
    dc.SetTextAlign(TA_CENTER);
    dc.TextOutBlend(450, 300, QStringLiteral("TextOutBlend, centred"), nullptr);
    dc.SetTextAlign(TA_RIGHT);
    dc.SetTextColor(RGB(0, 0, 160));
    dc.TextOutBlend(620, 330, QStringLiteral("right-aligned, blue"), nullptr);
    dc.SetTextAlign(TA_LEFT);
    for (int k = 0; k < 8; ++k)
        dc.DrawVLine(300 + 3 * k, 360, 390, RGB(32 * k, 32 * k, 32 * k));
    dc.DrawHLine(340, 620, 375, RGB(200, 0, 0));
}

} // namespace

// Returns 2 for a wrong argument count, 1 when the picture cannot be written and 0 on success.
int RenderDemoCommand(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: vmtool render-demo OUT.png\n");
        return 2;
    }
    CDibDC dc;
    dc.EnsureSize(kWidth, kHeight);
    DrawTracePane(dc);
    DrawControls(dc);
    // The copy fixes the picture at 640x400 whatever the surface's own size. No format is named,
    // so QImage picks it from the file's suffix, and an unknown suffix ends in the error below.
    if (!dc.GetImage().copy(0, 0, kWidth, kHeight).save(args.first())) {
        std::fprintf(stderr, "vmtool: cannot write \"%s\"\n", qPrintable(args.first()));
        return 1;
    }
    return 0;
}
