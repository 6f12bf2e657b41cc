// vmtool video play FILE [--camera 0|1] [--from S] [--speed X] [--seconds S] [--step] [--filter 0|1]:
// plays a record's video segments of one camera through the player's
// engine. Prints "tick T N" at the start and after every 40 ms tick: the
// requested time (ms from the record's start) and the number read from the
// picture shown ("?" for a picture without one, such as a camera's, "-" for
// none); "stopped" when play ends after the last segment. --step advances
// the play clock by one tick at a time (without sound) and waits until the
// reader has settled; otherwise play runs in real time with sound on the
// default device, by the clock where none opens.
// Frame times are smoothed first when the settings have "Do filter video
// frame time" on, as the workstation does; --filter 0 or 1 overrides them
// (0 shows pictures at the times they were taken).

#include "tools/vmtool/Commands.h"

#include "model/CChunk.h"
#include "platform/media/synth/FrameNumberCode.h"
#include "playback/VideoPlayer.h"
#include "storage/CVmDoc.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: vmtool video play FILE [--camera 0|1] [--from S] [--speed X] "
                         "[--seconds S] [--step] [--filter 0|1]\n");
    return 2;
}

void PrintTick(const VideoPlayer& player, const COleDateTime& recordStart)
{
    const double ms = (player.GetRequestedTime() - recordStart).GetTotalDays() * 86400000.0;
    const CRefPtr<CVideoOutFrame> shown = player.GetCurrentFrame();
    const qint64 number =
        shown ? FrameNumberCode::Read(shown->Data(), shown->m_width, shown->m_height, shown->m_width * 3)
              : -1;
    if (number >= 0)
        std::printf("tick %lld %lld\n", static_cast<long long>(std::llround(ms)),
                    static_cast<long long>(number));
    else
        std::printf("tick %lld %s\n", static_cast<long long>(std::llround(ms)), shown ? "?" : "-");
    std::fflush(stdout);
}

} // namespace

int VideoPlayCommand(const QStringList& args)
{
    QStringList plain;
    QList<QPair<QString, QString>> options;
    if (!SplitOptions(args, {QStringLiteral("--step")}, plain, options)
        || plain.size() != 1)
        return Usage();
    int camera = 0;
    double from = 0, speed = 1, seconds = 0;
    bool step = false;
    bool filter = CVideoSegment::StoredFrameTimeFilter();
    for (const auto& [option, value] : options) {
        bool ok = true;
        if (option == QLatin1String("--camera")) {
            camera = value.toInt(&ok);
            ok = ok && (camera == 0 || camera == 1);
        } else if (option == QLatin1String("--from")) {
            from = value.toDouble(&ok);
            ok = ok && std::isfinite(from);
        } else if (option == QLatin1String("--speed")) {
            speed = value.toDouble(&ok);
            ok = ok && speed > 0 && speed <= 16;
        } else if (option == QLatin1String("--seconds")) {
            seconds = value.toDouble(&ok);
            ok = ok && seconds > 0 && seconds <= 24 * 3600;
        } else if (option == QLatin1String("--step")) {
            step = true;
        } else if (option == QLatin1String("--filter")) {
            ok = value == QLatin1String("0") || value == QLatin1String("1");
            filter = value == QLatin1String("1");
        } else {
            return Usage();
        }
        if (!ok) {
            std::fprintf(stderr, "vmtool video play: bad value \"%s\" for %s\n", qPrintable(value),
                         qPrintable(option));
            return 2;
        }
    }

    CVmDoc doc;
    doc.m_bQuiet = 1;
    if (!doc.OpenContainer(plain[0])) {
        std::fprintf(stderr, "vmtool video play: cannot open %s\n", qPrintable(plain[0]));
        return 1;
    }
    if (!doc.HasVideoFromCamera(camera) || doc.m_Chunks.GetSize() == 0) {
        std::fprintf(stderr, "vmtool video play: the record has no video of camera %d\n", camera);
        return 1;
    }
    const COleDateTime recordStart = doc.m_Chunks[0]->m_timeStart;

    CVideoSegment::SetFrameTimeFilter(filter);
    ManualPlayClock manual;
    VideoPlayer player(camera, nullptr, step ? &manual : nullptr);
    if (step)
        player.SetAudioOn(false);
    player.SetSpeed(speed);
    player.SetTime(recordStart + COleDateTimeSpan(from / 86400.0));
    player.SetVideoSegments(doc.m_Videos);
    player.WaitSettled();
    PrintTick(player, recordStart);
    player.OnPlayCommand();
    const qint64 ticks = seconds > 0 ? qint64(seconds * 1000.0 / VideoPlayer::kTickMs) : -1;
    const auto start = std::chrono::steady_clock::now();
    for (qint64 tick = 1; ticks < 0 || tick <= ticks; ++tick) {
        if (step)
            manual.Advance(VideoPlayer::kTickMs);
        else
            std::this_thread::sleep_until(start + std::chrono::milliseconds(tick * VideoPlayer::kTickMs));
        player.OnTimer();
        if (step)
            player.WaitSettled();
        PrintTick(player, recordStart);
        if (!player.IsPlaying()) {
            std::printf("stopped\n");
            break;
        }
    }
    return 0;
}
