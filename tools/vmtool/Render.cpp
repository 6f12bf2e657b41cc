// vmtool render FILE.tarvik_eeg [--at SECONDS] [--speed MM_S] [--sens UV_MM] [--lp HZ]
// [--hp HZ] [--size WxH] OUT.png:
// draws a page of a record as the workstation shows it: the EEG view itself
// (trace labels and pane) of the given size, offscreen, with the colours,
// scale and drawing switches of the settings, scrolled to SECONDS from the
// record's start, at the given paper speed, sensitivity and filters.
//
// With --strip [--scale PERCENT] [--marker FRACTION] it draws instead the
// EEG strip of a video clip's frame at SECONDS with its trace names and scale
// bar, as the clip export does: the view's display settings at the export's
// screen scale, the frame's time under a cursor at FRACTION of the width
// (0.5), over caches of its own.

#include "tools/vmtool/Commands.h"

#include "tools/vmtool/RenderServices.h"
#include "core/text/TextFormat.h"
#include "display/EegStripSources.h"
#include "playback/CClipOverlay.h"

#include <QImage>

#include <cstdio>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: vmtool render FILE.tarvik_eeg [--at SECONDS] [--speed MM_S] "
                         "[--sens UV_MM] [--lp HZ] [--hp HZ] [--size WxH] [--strip [--scale PERCENT] "
                         "[--marker FRACTION]] OUT.png\n");
    return 2;
}

// The strip of the frame at \a at seconds into \a file.
int RenderStrip(CVmView& view, double at, int scale, double marker, const QString& file)
{
    CEegDisplay& display = view.GetDisplay();
    CEegViewParams params = *view.GetViewParams();
    params.m_ScreenScale = scale;
    const COleDateTime time = display.XToTime(std::int64_t(std::llround(at * display.GetPixelsPerSecond())));
    const QSize size = view.size();
    CDibDC frame;
    frame.CreateSurface(size.width(), size.height());
    EegStripSources sources(view.GetDocument());
    const int cursorX = int(std::lround(marker * size.width()));
    const CRect rect(0, 0, size.width(), size.height());
    view.DrawEegVideo(frame, rect, time, params, cursorX, sources);
    // The names and the scale bar in the clip's own font for them.
    CEegDisplay::DrawEegVideoLabels(frame, rect, params, CFont(CClipOverlay().m_font));
    if (!frame.GetImage().save(file, "PNG")) {
        std::fprintf(stderr, "vmtool render: cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%s: strip %dx%d, %g px/s, scale %d, %g uV/mm, %g-%g Hz, %s at x %d\n", qPrintable(file),
                size.width(), size.height(), params.m_PixelsPerSecond * scale / 100.0, scale,
                params.m_Sensitivity, params.m_HighPass, params.m_LowPass,
                qPrintable(FormatTimeHMS(time, 3)), cursorX);
    return 0;
}

} // namespace

int RenderCommand(const QStringList& args)
{
    QStringList files;
    double at = 0, speed = -1, sensitivity = -1, lowPass = -1, highPass = -1, scale = 100, marker = 0.5;
    int width = 1600, height = 900;
    bool strip = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            files.append(arg);
            continue;
        }
        if (arg == QLatin1String("--strip")) {
            strip = true;
            continue;
        }
        if (i + 1 >= args.size())
            return Usage();
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--at"))
            ok = ParseNumber(value, at, 0);
        else if (arg == QLatin1String("--speed"))
            ok = ParseNumber(value, speed, 1) && speed <= 100000;
        else if (arg == QLatin1String("--sens"))
            ok = ParseNumber(value, sensitivity, 1e-6);
        else if (arg == QLatin1String("--lp"))
            ok = ParseNumber(value, lowPass, 0);
        else if (arg == QLatin1String("--hp"))
            ok = ParseNumber(value, highPass, 0);
        else if (arg == QLatin1String("--scale"))
            ok = ParseNumber(value, scale, 1) && scale <= 10000;
        else if (arg == QLatin1String("--marker"))
            ok = ParseNumber(value, marker, 0) && marker <= 1;
        else if (arg == QLatin1String("--size")) {
            const QStringList parts = value.split(u'x');
            width = parts.size() == 2 ? parts[0].toInt(&ok) : 0;
            height = parts.size() == 2 && ok ? parts[1].toInt(&ok) : 0;
            ok = ok && width >= 100 && height >= 50 && width <= 16000 && height <= 16000;
        } else
            return Usage();
        if (!ok) {
            std::fprintf(stderr, "vmtool render: bad value \"%s\" for %s\n", qPrintable(value),
                         qPrintable(arg));
            return 2;
        }
    }
    if (files.size() != 2)
        return Usage();

    OpenedRecord record;
    if (!record.Open("render", files[0]))
        return 1;
    CVmView& view = record.MakeView(width, height);
    CEegDisplay& display = view.GetDisplay();
    if (speed > 0)
        display.m_nPaperSpeed = int(speed);
    if (sensitivity > 0)
        display.m_dSensitivity = sensitivity;
    if (lowPass >= 0)
        display.m_dLowPass = lowPass;
    if (highPass >= 0)
        display.m_dHighPass = highPass;
    // Record pixels count the record's seconds, its chunks side by side.
    display.m_nScrollX = std::int64_t(at * display.GetPixelsPerSecond());
    if (display.m_nScrollX >= display.GetTotalWidth()) {
        std::fprintf(stderr, "vmtool render: --at %g s lies past the end of the record, which is %.3f s long\n",
                     at, double(display.GetTotalWidth()) / display.GetPixelsPerSecond());
        return 1;
    }
    view.RecalcLayout();
    if (strip)
        return RenderStrip(view, at, int(scale), marker, files[1]);

    const QImage page = view.grab().toImage();
    if (page.isNull() || !page.save(files[1], "PNG")) {
        std::fprintf(stderr, "vmtool render: cannot write %s\n", qPrintable(files[1]));
        return 1;
    }
    std::printf("%s: %dx%d, %d mm/s, %g uV/mm, %g-%g Hz, from %g s\n", qPrintable(files[1]),
                page.width(), page.height(), display.m_nPaperSpeed, display.m_dSensitivity,
                display.GetHighPass(), display.GetLowPass(), at);
    return 0;
}
