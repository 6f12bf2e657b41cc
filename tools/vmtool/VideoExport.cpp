// vmtool video export RECORD OUT.wmv --from S --to S [--fps F] [--size WxH] [--quality Q]
// [--cancel-after N]: exports the video of a stretch of a record as a clip,
// through the workstation's clip export window (offscreen, its settings
// from the store) opened by the record's view over that selection. Prints
// "frame N T" for each output frame written (T: ms into the clip),
// "progress P" (0..32000) as the bar moves, and "done" or "cancelled".

#include "tools/vmtool/Commands.h"

#include "tools/vmtool/RenderServices.h"
#include "core/messages/CommandIds.h"
#include "model/ARange.h"
#include "model/CChunk.h"
#include "playback/ui/CWndVideoClipExport.h"

#include <QApplication>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: vmtool video export RECORD OUT.wmv --from S --to S [--fps F] [--size WxH] "
                         "[--quality Q] [--cancel-after N]\n");
    return 2;
}

} // namespace

int VideoExportCommand(const QStringList& args)
{
    QStringList plain;
    QList<QPair<QString, QString>> options;
    if (!SplitOptions(args, {}, plain, options) || plain.size() != 2)
        return Usage();
    double from = -1, to = -1, fps = -1;
    int width = 0, height = 0, quality = -1;
    qint64 cancelAfter = -1;
    for (const auto& [option, value] : options) {
        bool ok = true;
        if (option == QLatin1String("--from")) {
            from = value.toDouble(&ok);
            ok = ok && std::isfinite(from) && from >= 0;
        } else if (option == QLatin1String("--to")) {
            to = value.toDouble(&ok);
            ok = ok && std::isfinite(to) && to >= 0;
        } else if (option == QLatin1String("--fps")) {
            fps = value.toDouble(&ok);
            ok = ok && std::isfinite(fps) && fps >= 0;
        } else if (option == QLatin1String("--quality")) {
            quality = value.toInt(&ok);
        } else if (option == QLatin1String("--cancel-after")) {
            cancelAfter = value.toLongLong(&ok);
            ok = ok && cancelAfter >= 1;
        } else if (option == QLatin1String("--size")) {
            const QStringList parts = value.split(u'x');
            width = parts.size() == 2 ? parts[0].toInt(&ok) : 0;
            height = parts.size() == 2 && ok ? parts[1].toInt(&ok) : 0;
            ok = ok && width > 0 && height > 0;
        } else {
            return Usage();
        }
        if (!ok) {
            std::fprintf(stderr, "vmtool video export: bad value \"%s\" for %s\n", qPrintable(value),
                         qPrintable(option));
            return 2;
        }
    }
    if (from < 0 || to <= from)
        return Usage();

    OpenedRecord record;
    if (!record.Open("video export", plain[0]))
        return 1;
    const CVmDoc& doc = record.Doc();
    if (doc.m_Chunks.GetSize() == 0) {
        std::fprintf(stderr, "vmtool video export: the record holds no EEG\n");
        return 1;
    }
    CVmView& view = record.MakeView(1200, 800);
    const COleDateTime start = doc.m_Chunks[0]->m_timeStart;
    ARange selection;
    selection.AddRange(start + COleDateTimeSpan(from / 86400.0), start + COleDateTimeSpan(to / 86400.0));
    view.SetSelection(selection, true);
    // The view keeps only what lies on the record; with nothing kept the
    // window would take the whole video.
    if (!view.HasSelection()) {
        std::fprintf(stderr, "vmtool video export: %g to %g s lies past the end of the record\n", from, to);
        return 1;
    }
    view.OnCommand(ID_VIDEO_CLIP);
    CWndVideoClipExport* w = view.GetClipExport();
    if (!w || w->m_nTotal <= 0) {
        std::fprintf(stderr, "vmtool video export: no video between %g and %g s\n", from, to);
        return 1;
    }
    if (fps >= 0)
        w->SetFps(fps);
    if (width > 0) {
        w->SetFrameWidth(width);
        w->SetFrameHeight(height);
    }
    if (quality >= 0)
        w->SetQuality(quality);
    w->m_strFileName = QFileInfo(plain[1]).absoluteFilePath();
    // "Cancel" pressed right after frame N: the export stops before the next.
    w->m_exportFrameHook = [w, cancelAfter](qint64 index, LONGLONG time) {
        std::printf("frame %lld %lld\n", static_cast<long long>(index), static_cast<long long>(time / 10000));
        std::fflush(stdout);
        if (cancelAfter > 0 && index + 1 == cancelAfter)
            w->OnCommand(CWndVideoClipExport::ID_CANCEL);
    };
    if (!w->StartClipExport()) {
        std::fprintf(stderr, "vmtool video export: the export could not start\n");
        return 1;
    }
    int shown = -1;
    while (w->m_nState == 1) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        const int progress = w->GetExport()->GetProgress();
        if (progress != shown) {
            shown = progress;
            std::printf("progress %d\n", progress);
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const ClipExportThread* e = w->GetExport();
    if (e->GetProgress() != shown)
        std::printf("progress %d\n", e->GetProgress());
    if (!e->GetNotice().isEmpty() && e->GetResult() != 0)
        std::fprintf(stderr, "vmtool video export: %s\n", qPrintable(e->GetNotice()));
    std::printf("%s\n", w->m_nState == 3 ? "cancelled" : "done");
    const int result = e->GetResult();
    view.OnCommand(ID_VIDEO_CLIP);
    return result == 0 ? 0 : 1;
}
