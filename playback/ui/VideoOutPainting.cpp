/*
 * Draws a video picture and a sound track from data handed in by the caller, keeping no state
 * between calls. The picture goes from its raw rows to the painter, either directly or through a
 * brightness table into a scratch image. The track walks the frames from left to right, turns each
 * time into a column, and draws one line per picture and a run of peak lines per sound frame.
 */
#include "playback/ui/VideoOutPainting.h"

#include "core/drawing/CDC.h"
#include "core/drawing/CDibDC.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

void DrawVideoPicture(QPainter& painter, const QRect& target, const uchar* bgr, int w, int h, int stride,
                      const PlayerLayout::View& view, const PictureLut* lut, QImage& scratch)
{
    // The clipping matters because the rows below are read straight from the caller's memory,
    // where a rectangle reaching past the picture would read outside it.
    CRect s = PlayerLayout::SourceRect(view, w, h);
    s.IntersectRect(s, CRect(0, 0, w, h));
    if (s.IsRectEmpty() || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!lut) {
        // This image only wraps the caller's rows without copying them, so they must stay valid
        // until drawImage returns.
        const QImage picture(bgr, w, h, stride, QImage::Format_BGR888);
        painter.drawImage(target, picture, QRect(s.left, s.top, s.Width(), s.Height()));
    } else {
        // Only the shown part goes through the table.
        if (scratch.width() != s.Width() || scratch.height() != s.Height()
            || scratch.format() != QImage::Format_BGR888)
            scratch = QImage(s.Width(), s.Height(), QImage::Format_BGR888);
        // Rows are fetched one by one because a QImage pads each to a multiple of four bytes.
        for (int y = 0; y < s.Height(); ++y)
            ApplyPictureLut(*lut, bgr + qsizetype(s.top + y) * stride + qsizetype(s.left) * 3,
                            scratch.scanLine(y), qsizetype(s.Width()) * 3);
        painter.drawImage(target, scratch);
    }
    painter.restore();
}

void DrawSoundTrack(CDibDC& surface, const std::vector<CRefPtr<CVideoOutFrame>>& frames,
                    const COleDateTime& centre, quint64 span, int gain)
{
    const QImage& image = surface.GetImage();
    const int width = image.width();
    const int height = image.height();
    surface.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
    for (const CRefPtr<CVideoOutFrame>& frame : frames) {
        double x = PlayerLayout::TimeToTrackX(frame->m_Time, centre, span, width);
        if (x < 0)
            continue;
        // Stopping here relies on the frames coming in ascending time.
        if (x >= width)
            break;
        const bool odd = frame->m_pSegment && (frame->m_pSegment->m_index & 1);
        if (!frame->m_bAudio) {
            const bool key = frame->m_dwFlags & 1;
            const COLORREF colour = key ? (odd ? RGB(0, 255, 96) : RGB(0, 96, 255))
                                        : (odd ? RGB(96, 255, 96) : RGB(96, 96, 255));
            surface.DrawVLineAA(x, 0, height, colour);
            continue;
        }
        if (!frame->m_pSegment)
            continue;
        const MediaStreamInfo& format = frame->m_pSegment->m_audio_format;
        const int channels = format.channels;
        if (channels <= 0)
            continue;
        const COLORREF colour = odd ? RGB(0, 128, 0) : RGB(0, 0, 128);
        // A span too short for one sample still gives one per column.
        const qint64 q = std::max<qint64>(qint64(format.sampleRate) * qint64(span) / 10000000, 1);
        // Each channel gets a band of 2 * hh rows: a height of 200 with two channels gives hh = 50
        // and centre lines at 50 and 150.
        const int hh = (height / 2) / channels;
        const auto* samples = reinterpret_cast<const qint16*>(frame->Data());
        const qint64 count = frame->m_nSize / 2 / channels;
        std::vector<qint64> peak(size_t(channels), 0);
        qint64 taken = 0;
        for (qint64 i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c) {
                // Each step of gain doubles the height; at gain 0 a full-scale sample reaches hh.
                // The 64-bit arithmetic keeps the shifted value from overflowing.
                const qint64 v = (qint64(std::abs(int(samples[i * channels + c]))) << gain) * hh / 32767;
                peak[size_t(c)] = std::max(peak[size_t(c)], v);
            }
            // One column collects q samples: 48000 Hz with a span of 100000 (10 ms in 100 ns
            // units) gives 480.
            if (++taken < q)
                continue;
            for (int c = 0; c < channels; ++c) {
                const int yc = hh + 2 * hh * c;
                const qint64 p = std::min<qint64>(peak[size_t(c)], height);
                surface.DrawVLineAA(x, int(yc - p), int(yc + p + 1), colour);
                peak[size_t(c)] = 0;
            }
            taken = 0;
            x += 1.0;
            if (x >= width)
                break;
        }
    }
}
