/*
 * Paints a capture scene back to front: the picture or a blue screen fills the picture area,
 * labels, level meters and the drag arrow go over it, and the border and toolbar strip come last.
 * PaintCaptureScene makes that choice and hands a frame to DrawPicture, which stretches it
 * directly, or through a lookup table by way of the caller's scratch image. Text is measured with
 * the font selected in the context, so the scene's font is selected before anything is placed.
 */
#include "capture/ui/CapturePainting.h"

#include "capture/CaptureLayout.h"
#include "core/drawing/CDibDC.h"
#include "core/drawing/LevelMeter.h"
#include "display/CArrowShape.h"

#include <numbers>
#include <vector>

namespace {

const QString kRecText = QStringLiteral(" REC ");
const QString kMicText = QStringLiteral(" MIC ");
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr int kArrowHead = 10;

// Built from left plus width because QRect::right() is one less: left 10 and width 5 give right
// 15, the exclusive edge CRect expects.
CRect ToCRect(const QRect& r)
{
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// Reallocates only on a change; old pixels stay, and both callers overwrite every one of them.
void Reshape(QImage& image, int w, int h)
{
    if (image.width() != w || image.height() != h || image.format() != QImage::Format_BGR888)
        image = QImage(w, h, QImage::Format_BGR888);
}

void DrawPicture(CDibDC& dc, const QRect& area, const CaptureFrame& frame, const PictureLut* lut, QImage& scratch)
{
    const FrameFormat& f = frame.format;
    // Rows are packed without padding, so 640 by 480 needs 921600 bytes; a shorter buffer is never
    // read.
    const qsizetype bytes = qsizetype(f.width) * f.height * 3;
    if (frame.bgr.size() < bytes)
        return;
    const auto* bgr = reinterpret_cast<const uchar*>(frame.bgr.constData());
    if (!lut) {
        // The QImage wraps the frame's bytes without copying, and the explicit row length
        // overrides Qt's default of four-byte aligned rows.
        dc.StretchImage(ToCRect(area), QImage(bgr, f.width, f.height, f.width * 3, QImage::Format_BGR888));
        return;
    }
    // Every byte goes through the table, whichever is smaller: the picture,
    // or the area it is shrunk into (each area pixel taken from the picture
    // pixel the stretch would take, then mapped).
    const qint64 areaPixels = qint64(area.width()) * area.height();
    if (areaPixels >= qint64(f.width) * f.height) {
        Reshape(scratch, f.width, f.height);
        for (int y = 0; y < f.height; ++y)
            ApplyPictureLut(*lut, bgr + qsizetype(y) * f.width * 3, scratch.scanLine(y), qsizetype(f.width) * 3);
    } else {
        Reshape(scratch, area.width(), area.height());
        std::vector<int> columns(size_t(area.width()));
        // Samples at pixel centres: shrinking 640 columns to 320, x = 0 takes column 1 and x = 319
        // column 639, so the index stays below the width.
        for (int x = 0; x < area.width(); ++x)
            columns[size_t(x)] = int(((2 * qint64(x) + 1) * f.width) / (2 * qint64(area.width()))) * 3;
        for (int y = 0; y < area.height(); ++y) {
            const int sy = int(((2 * qint64(y) + 1) * f.height) / (2 * qint64(area.height())));
            const uchar* row = bgr + qsizetype(sy) * f.width * 3;
            uchar* out = scratch.scanLine(y);
            for (int x = 0; x < area.width(); ++x, out += 3) {
                const uchar* p = row + columns[size_t(x)];
                out[0] = (*lut)[p[0]];
                out[1] = (*lut)[p[1]];
                out[2] = (*lut)[p[2]];
            }
        }
    }
    dc.StretchImage(ToCRect(area), scratch);
}

} // namespace

// With a 40 by 16 text and a right edge at 640 the box starts at 580, leaving 20 pixels free on
// its right.
QRect RecLabelRect(CDibDC& dc, const QRect& picture)
{
    const CSize extent = dc.GetTextExtent(kRecText);
    const int right = picture.left() + picture.width();
    return QRect(right - extent.cx * 3 / 2, picture.top() + extent.cy / 2, extent.cx, extent.cy);
}

void PaintCaptureScene(CDibDC& dc, int w, int h, const CaptureScene& scene, QImage& scratch)
{
    const CFont oldFont = dc.SelectFont(CFont(scene.font));
    const QRect area = CaptureLayout::PictureArea(w, h, scene.toolbar);
    // A status text hides even a valid frame.
    const bool picture = scene.frame && !scene.frame->bgr.isEmpty() && scene.frame->format.width > 0
                         && scene.frame->format.height > 0 && scene.status.isEmpty();
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    if (picture) {
        DrawPicture(dc, area, *scene.frame, scene.lut, scratch);
        if (scene.recording) {
            const QRect box = RecLabelRect(dc, area);
            const int alpha = scene.writing ? CaptureLayout::RecBlinkAlpha(scene.tick) : 0;
            dc.FillAlpha(box.x(), box.y(), box.width(), box.height(), kRed, alpha);
            dc.SetTextColor(RGB(0, 0, 0));
            dc.TextOut(box.x(), box.y(), kRecText);
        }
    } else {
        dc.CDC::FillSolidRect(ToCRect(area), kBlue);
        if (!scene.status.isEmpty()) {
            dc.SetTextColor(RGB(255, 255, 255));
            const CSize extent = dc.GetTextExtent(scene.status);
            dc.TextOut(area.left() + (area.width() - extent.cx) / 2, area.top() + (area.height() - extent.cy) / 2,
                       scene.status);
        }
    }
    if (!scene.speakerStatus.isEmpty() && scene.status.isEmpty()) {
        // In the status screen's colours, on its own ground over the picture.
        const CSize extent = dc.GetTextExtent(scene.speakerStatus);
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(kBlue);
        dc.SetTextColor(RGB(255, 255, 255));
        dc.TextOut(area.left() + 4, area.top() + area.height() - extent.cy - 4, scene.speakerStatus);
        dc.SetBkMode(TRANSPARENT);
    }
    DrawLevelMeter(dc, 30, 30, scene.cameraLevel);
    if (scene.micLabel) {
        const CSize extent = dc.GetTextExtent(kMicText);
        // Centres text and meter together, counting one text height for the meter: an area from 0
        // to 640 and a 40 by 16 text give x = 292 and the meter at 334.
        const int x = (area.left() + area.left() + area.width() - extent.cx - extent.cy) / 2;
        const int y = area.top() + 10;
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(kGreen);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.TextOut(x, y, kMicText);
        dc.SetBkMode(TRANSPARENT);
        DrawLevelMeter(dc, x + extent.cx + 2, y, scene.micLevel);
    }
    if (scene.dragging) {
        const CArrowShape arrow(scene.dragFrom.x(), scene.dragFrom.y(), scene.dragTo.x(), scene.dragTo.y(), kArrowHead,
                                std::numbers::pi / 2);
        // The wide grey stroke must come first; the black one over it leaves a grey rim. The pen
        // replaced here is kept for the restore.
        const CPen old = dc.SelectObject(CPen(PS_SOLID, 8, RGB(128, 128, 128)));
        arrow.Draw(&dc);
        dc.SelectObject(CPen(PS_SOLID, 3, RGB(0, 0, 0)));
        arrow.Draw(&dc);
        dc.SelectObject(old);
    }
    // Grown by one pixel so the border runs around the picture instead of over its outer pixels.
    CRect edge = ToCRect(area);
    edge.InflateRect(1, 1);
    dc.Draw3dRect(edge, scene.darkShadow, scene.highlight);
    if (scene.toolbar)
        dc.CDC::FillSolidRect(ToCRect(CaptureLayout::Strip(w, h)), scene.buttonFace);
    dc.SelectFont(oldFont);
}
