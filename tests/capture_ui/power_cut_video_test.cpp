// A power cut while the generated camera records with its sound beside the
// EEG, its file split after a few seconds: every change through the file
// layer is logged, and the record cache is rebuilt as a cut at each sync
// (both sides) and between syncs could have left it, and as a kill there
// leaves it. Start-up recovery rebuilds the record, repairing the killed
// video files, and at every cut each video file keeps every picture and
// sound packet its writer's last sync before the cut made durable. How far
// the video and its sound trail the EEG kept depends on how soon the
// writer's thread got its turn: printed, not bounded.

#include "capture/CaptureSettings.h"
#include "capture/ui/CWndCapture2.h"
#include "core/messages/AppMessages.h"
#include "core/settings/Profile.h"
#include "playback/MediaClipCutter.h"
#include "simulators/SimCameraSystem.h"
#include "storage/CVmDoc.h"
#include "storage/JournalRecovery.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/storage/PowerCutDisk.h"
#include "tests/storage/QuietPrompts.h"
#include "tests/storage/StorageTestSupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

using namespace storagetest;

namespace {

constexpr int kChannels = 4;
constexpr int kRate = 500;
constexpr qint64 kRecordMs = 7000;
constexpr double kSplitSeconds = 3.0;

// The view's part: the camera's segments go into the record.
class CameraView final : public CMessageReceiver<QObject>
{
public:
    explicit CameraView(CVmDoc& doc)
    {
        m_messages.On(WM_VIDEOREC_START, [&doc](const AppMessageEvent& e) {
            doc.OnVideoRecStart(e.payload<CVideoSegment>());
            return 0;
        });
        m_messages.On(WM_VIDEOREC_STOP, [&doc](const AppMessageEvent&) {
            doc.OnVideoRecStop();
            return 0;
        });
    }
};

// What a rebuilt record keeps: up to when, in seconds from the record's
// start, and from when for the video, and its pictures and sound packets.
struct Kept
{
    double eeg = 0;
    double video = 0;
    double sound = 0;
    double videoFrom = 1e9;
    double soundFrom = 1e9;
    qint64 pictures = 0;
    qint64 sounds = 0;
    // Each segment, by the file its writer wrote: its pictures and sound
    // packets.
    std::map<QString, std::pair<qint64, qint64>> segments;
};

double SecondsBetween(const COleDateTime& from, const COleDateTime& to)
{
    return (to - from).GetTotalSeconds();
}

// Start-up recovery of the cache as it stands, and what its record keeps.
Kept Recover(const QString& cache, const COleDateTime& recordStart, MediaClipCutter& cutter)
{
    FakeApp app(cache);
    app.clipCutter = &cutter;
    QuietPrompts prompts;
    Kept kept;
    for (const QString& journal : FindAutoSaveJournals(cache)) {
        CVmDoc doc;
        if (RecoverAutoSave(doc, journal) != JournalRecovery::restored)
            continue;
        for (qsizetype i = 0; i < doc.m_Chunks.GetSize(); ++i) {
            const CChunk& chunk = *doc.m_Chunks[i];
            kept.eeg = std::max(kept.eeg, SecondsBetween(recordStart, chunk.m_timeStart)
                                              + double(chunk.m_nLength - chunk.m_nLeftMargin) / kRate);
        }
        for (qsizetype i = 0; i < doc.m_Videos.GetSize(); ++i) {
            const CVideoSegment& segment = *doc.m_Videos[i];
            MediaReader reader;
            if (reader.Open(segment.m_avi, segment.m_stream_offset, segment.m_stream_size) != MediaStatus::ok)
                continue;
            mediatest::Deliver(reader, false);
            MediaStatus status = MediaStatus::ok;
            // A repair reads from a copy beside the file.
            auto& [segmentPictures, segmentSounds] =
                kept.segments[QString(segment.m_avi).remove(QRegularExpression(QStringLiteral("_recovery(_\\d+)?$")))];
            for (const MediaSample& sample : mediatest::ReadRange(reader, 0, 0, &status)) {
                const double at = SecondsBetween(recordStart, segment.m_begin)
                                  + double(sample.time - segment.m_ref_start) / kMediaUnitsPerSecond;
                if (sample.kind == MediaKind::video) {
                    ++kept.pictures;
                    ++segmentPictures;
                    kept.video = std::max(kept.video, at);
                    kept.videoFrom = std::min(kept.videoFrom, at);
                } else if (sample.kind == MediaKind::audio) {
                    ++kept.sounds;
                    ++segmentSounds;
                    kept.sound = std::max(kept.sound, at + double(sample.duration) / kMediaUnitsPerSecond);
                    kept.soundFrom = std::min(kept.soundFrom, at);
                }
            }
        }
    }
    return kept;
}

} // namespace

TEST(PowerCutVideo, EachVideoFileKeepsWhatItsWritersSyncsMadeDurableAtEveryCut)
{
    QTemporaryDir memory(QStringLiteral("/dev/shm/vm-power-cut-video-XXXXXX"));
    const QString root = memory.isValid() ? memory.path() : vmtest::MakeTempFolder(QStringLiteral("disk"));
    const QString cache = root + QStringLiteral("/cache/records");
    PowerCutDisk disk(root);
    qsizetype recordBegin = 0, recordEnd = 0;
    COleDateTime recordStart;
    std::vector<std::pair<qsizetype, qint64>> fed; // op, ms of EEG recorded then
    int files = 0;
    {
        FakeApp app(cache);
        QuietPrompts prompts;
        RunningRecorder running(app, kChannels, kRate);
        ASSERT_TRUE(running.started);
        FakeDriver* const driver = running.driver;
        Recorder& recorder = running.recorder;
        SimCameraSystem cameras;
        cameras.AddCamera({});
        const QString section = CaptureSettings::SectionOf(0);
        WriteProfileString(section, QStringLiteral("VideoDeviceName"), QStringLiteral("Generated Camera"));
        WriteProfileString(section, QStringLiteral("AudioDeviceName"), QStringLiteral("Generated Camera"));
        // Nothing to the loudspeaker.
        WriteProfileInt(section, QStringLiteral("Listen"), 0);

        CVmDoc doc;
        recordBegin = disk.Position();
        ASSERT_EQ(doc.StartRecord(), 1);
        recordStart = doc.m_Chunks[0]->m_timeStart;
        CameraView view(doc);
        {
            CWndCapture2 window(0, &cameras);
            window.Session().SetSplitLength(LONGLONG(kSplitSeconds * kMediaUnitsPerSecond));
            ASSERT_TRUE(window.Create(&view));
            window.SetRecord(true);
            // The EEG in 10 ms steps as real time passes, on the clock the
            // camera's pictures are dated by.
            QElapsedTimer real;
            real.start();
            qint64 recorded = 0;
            while (recorded < kRecordMs) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                const qint64 due = std::min(kRecordMs, real.elapsed() / 10 * 10);
                const qint64 step = due - recorded;
                if (step < 20 && due < kRecordMs) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                driver->PushFrames(int(step * kRate / 1000));
                app.clock.Advance(std::uint32_t(step));
                recorded += step;
                recorder.Poll();
                doc.WriteSync();
                fed.emplace_back(disk.Position(), recorded);
            }
            window.SetRecord(false);
            ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return !window.Session().HasFinishing(); }));
        }
        // The view takes the last messages.
        QCoreApplication::sendPostedEvents();
        files = int(doc.m_Videos.GetSize());
        recordEnd = disk.Position();
        doc.StopRecord();
    }
    disk.Stop();
    ASSERT_GE(files, 2) << "the camera's file split";

    // Each sync inside the record, both sides, and half way between syncs.
    std::vector<qsizetype> cuts;
    qsizetype previousSync = recordBegin;
    for (qsizetype i = recordBegin; i < recordEnd; ++i) {
        if (!disk.IsSync(i))
            continue;
        if (i - previousSync > 2)
            cuts.push_back((previousSync + i) / 2);
        cuts.push_back(i);
        cuts.push_back(i + 1);
        previousSync = i;
    }
    cuts.push_back(recordEnd);

    // The syncs of the video files: as each left its file, a kill before
    // the first change it did not cover. The log is replayed forward only:
    // those states are rebuilt in turn with the cuts.
    std::map<qsizetype, qsizetype> coveredBy; // sync op, the first op it left out
    for (qsizetype i = recordBegin; i < recordEnd; ++i) {
        const PowerCutDisk::Op& op = disk.Ops()[size_t(i)];
        if (op.kind != CFile::Change::Flush || !op.path.endsWith(QLatin1String(".wmv")))
            continue;
        qsizetype covered = recordBegin;
        while (disk.Ops()[size_t(covered)].sequence < op.offset)
            ++covered;
        coveredBy[i] = covered;
    }
    std::set<qsizetype> points(cuts.begin(), cuts.end());
    for (const auto& [sync, covered] : coveredBy)
        points.insert(covered);
    std::map<qsizetype, Kept> synced;
    // What \a file kept as its last sync before op \a at left it.
    const auto keptBySync = [&](const QString& file, qsizetype at) -> std::optional<std::pair<qint64, qint64>> {
        qsizetype last = -1;
        for (const auto& [sync, covered] : coveredBy) {
            if (sync < at && disk.Ops()[size_t(sync)].path == file)
                last = sync;
        }
        if (last < 0)
            return std::nullopt;
        const Kept& kept = synced.at(coveredBy.at(last));
        const auto found = kept.segments.find(file);
        if (found == kept.segments.end())
            return std::nullopt;
        return found->second;
    };

    MediaClipCutter cutter;
    std::mt19937 random(95);
    double worstVideo = 0, worstSound = 0;
    int checked = 0;
    double lastPrinted = -1;
    std::printf("%8s %8s | %8s %8s %8s %8s %8s | %8s %8s\n", "at s", "EEG s", "video s", "sound s", "pictures",
                "packets", "lost s", "kill vid", "kill snd");
    const std::set<qsizetype> isCut(cuts.begin(), cuts.end());
    for (const qsizetype at : points) {
        if (!synced.count(at) && std::any_of(coveredBy.begin(), coveredBy.end(),
                                             [at](const auto& sync) { return sync.second == at; })) {
            disk.Rebuild(at, PowerCutDisk::Cut::none, random);
            synced[at] = Recover(cache, recordStart, cutter);
        }
        if (!isCut.count(at))
            continue;
        qint64 ms = 0;
        for (const auto& [op, recorded] : fed)
            ms = op <= at ? recorded : ms;
        disk.Rebuild(at, PowerCutDisk::Cut::none, random);
        const Kept killed = Recover(cache, recordStart, cutter);
        disk.Rebuild(at, PowerCutDisk::Cut::dropped, random);
        const Kept cut = Recover(cache, recordStart, cutter);
        const std::string where = "cut before op " + std::to_string(at) + ", " + std::to_string(ms) + " ms";
        // A segment the rebuilt record holds keeps what its writer made
        // durable.
        for (const auto& [file, counts] : cut.segments) {
            const auto durable = keptBySync(file, at);
            if (!durable)
                continue;
            EXPECT_GE(counts.first, durable->first) << where << ", pictures of " << file.toStdString();
            EXPECT_GE(counts.second, durable->second) << where << ", sound of " << file.toStdString();
            ++checked;
        }
        // How far behind the EEG kept, or what the writer had got out by
        // then when it was behind; nothing kept reaches the video's start.
        if (killed.pictures > 0) {
            const double due = std::min(cut.eeg, killed.video);
            worstVideo = std::max(worstVideo, due - (cut.pictures > 0 ? cut.video : killed.videoFrom));
        }
        if (killed.sounds > 0) {
            const double due = std::min(cut.eeg, killed.sound);
            worstSound = std::max(worstSound, due - (cut.sounds > 0 ? cut.sound : killed.soundFrom));
        }
        if (double(ms) / 1000.0 >= lastPrinted + 0.5 || at == recordEnd) {
            lastPrinted = double(ms) / 1000.0;
            std::printf("%8.2f %8.2f | %8.2f %8.2f %8lld %8lld %8.2f | %8.2f %8.2f\n", double(ms) / 1000.0, cut.eeg,
                        cut.video, cut.sound, static_cast<long long>(cut.pictures),
                        static_cast<long long>(cut.sounds), std::max(0.0, cut.eeg - cut.video), killed.video,
                        killed.sound);
        }
    }
    EXPECT_GT(checked, 0);
    std::printf("cuts: %zu, %d segments checked; worst lag behind the EEG: video %.2f s, sound %.2f s\n",
                cuts.size(), checked, worstVideo, worstSound);
}
