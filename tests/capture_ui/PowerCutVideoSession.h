#pragma once
// A record with video that a power cut may end, for the power-cut test and
// the replay of scripts/bench-power-cut: the generated camera records with
// its sound beside the EEG of a paced fake driver, its file split after a
// few seconds, while every change through the file layer is logged; then
// start-up recovery runs on the record cache as a cut or a kill left it,
// and tells what the rebuilt record keeps.

#include "capture/CaptureSettings.h"
#include "capture/ui/CWndCapture2.h"
#include "core/messages/AppMessages.h"
#include "core/settings/Profile.h"
#include "playback/MediaClipCutter.h"
#include "platform/media/MediaReader.h"
#include "simulators/SimCameraSystem.h"
#include "simulators/SimPowerCutDisk.h"
#include "storage/CVmDoc.h"
#include "storage/JournalRecovery.h"
#include "tests/storage/QuietPrompts.h"
#include "tests/storage/StorageTestSupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace powercut {

inline constexpr int kChannels = 4;
inline constexpr int kRate = 500;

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
    bool rebuilt = false;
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

inline double SecondsBetween(const COleDateTime& from, const COleDateTime& to)
{
    return (to - from).GetTotalSeconds();
}

// Start-up recovery of the cache as it stands, and what its record keeps.
inline Kept Recover(const QString& cache, const COleDateTime& recordStart, MediaClipCutter& cutter)
{
    storagetest::FakeApp app(cache);
    app.clipCutter = &cutter;
    storagetest::QuietPrompts prompts;
    Kept kept;
    for (const QString& journal : FindAutoSaveJournals(cache)) {
        CVmDoc doc;
        if (RecoverAutoSave(doc, journal) != JournalRecovery::restored)
            continue;
        kept.rebuilt = true;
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
            for (const MediaStreamInfo& info : reader.GetStreams()) {
                reader.SetStreamSelected(info.number, true);
                reader.SetStreamDecoded(info.number, false);
            }
            // A repair reads from a copy beside the file.
            const QString file =
                QString(segment.m_avi).remove(QRegularExpression(QStringLiteral("_recovery(_\\d+)?$")));
            auto& [segmentPictures, segmentSounds] = kept.segments[file];
            MediaSample sample;
            for (MediaStatus status = reader.SetRange(0, 0);
                 status == MediaStatus::ok && reader.GetNextSample(sample) == MediaStatus::ok;) {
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

// How far, in seconds from the record's start, the video files that
// \a begins dates hold samples as they lie, before any repair.
inline double WrittenVideo(const std::map<QString, double>& begins)
{
    double written = 0;
    for (const auto& [file, begin] : begins) {
        MediaReader reader;
        if (!QFileInfo::exists(file) || reader.Open(file) != MediaStatus::ok)
            continue;
        const LONGLONG end = reader.GetPacketEnd();
        if (end > 0)
            written = std::max(written, begin + double(end - reader.GetPacketStart()) / kMediaUnitsPerSecond);
    }
    return written;
}

// A record of the session: where in the disk's log it began and ended,
// and what had been recorded by then.
struct Session
{
    qsizetype recordBegin = 0;
    qsizetype recordEnd = 0;
    COleDateTime recordStart;
    std::vector<std::pair<qsizetype, qint64>> fed; // op, ms of EEG recorded then
    // Op, ms since the record's start: while it records, and while the
    // durable steps it left run on once it stopped.
    std::vector<std::pair<qsizetype, qint64>> timeline;
    int files = 0; // video files
    std::map<QString, double> begins; // each video file's start, in seconds from the record's
    QString error;
};

// Records \a recordMs of EEG beside the camera into \a cache, split into
// video files of \a splitSeconds, the changes logged by \a disk. With
// \a drain the timeline goes on until the durable steps ran. False with
// the reason in the session's error.
inline bool RunSession(SimPowerCutDisk& disk, const QString& cache, qint64 recordMs, double splitSeconds,
                       bool drain, Session& session)
{
    storagetest::FakeApp app(cache);
    storagetest::QuietPrompts prompts;
    storagetest::RunningRecorder running(app, kChannels, kRate);
    if (!running.started) {
        session.error = QStringLiteral("the recorder did not start");
        return false;
    }
    storagetest::FakeDriver* const driver = running.driver;
    Recorder& recorder = running.recorder;
    SimCameraSystem cameras;
    cameras.AddCamera({});
    const QString section = CaptureSettings::SectionOf(0);
    WriteProfileString(section, QStringLiteral("VideoDeviceName"), QStringLiteral("Generated Camera"));
    WriteProfileString(section, QStringLiteral("AudioDeviceName"), QStringLiteral("Generated Camera"));
    // Nothing to the loudspeaker.
    WriteProfileInt(section, QStringLiteral("Listen"), 0);

    CVmDoc doc;
    session.recordBegin = disk.Position();
    QElapsedTimer real;
    real.start();
    if (doc.StartRecord() != 1) {
        session.error = QStringLiteral("no record");
        return false;
    }
    session.recordStart = doc.m_Chunks[0]->m_timeStart;
    CameraView view(doc);
    {
        CWndCapture2 window(0, &cameras);
        window.Session().SetSplitLength(LONGLONG(splitSeconds * kMediaUnitsPerSecond));
        if (!window.Create(&view)) {
            session.error = QStringLiteral("the camera's window did not open");
            return false;
        }
        window.SetRecord(true);
        // The EEG in 10 ms steps as real time passes, on the clock the
        // camera's pictures are dated by.
        qint64 recorded = 0;
        while (recorded < recordMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 due = std::min(recordMs, real.elapsed() / 10 * 10);
            const qint64 step = due - recorded;
            if (step < 20 && due < recordMs) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            driver->PushFrames(int(step * kRate / 1000));
            app.clock.Advance(std::uint32_t(step));
            recorded += step;
            recorder.Poll();
            doc.WriteSync();
            session.fed.emplace_back(disk.Position(), recorded);
            session.timeline.emplace_back(disk.Position(), real.elapsed());
        }
        window.SetRecord(false);
        if (!vmtest::PumpEventsUntil([&] { return !window.Session().HasFinishing(); })) {
            session.error = QStringLiteral("the camera's files did not end");
            return false;
        }
    }
    // The view takes the last messages.
    QCoreApplication::sendPostedEvents();
    session.files = int(doc.m_Videos.GetSize());
    for (qsizetype i = 0; i < doc.m_Videos.GetSize(); ++i)
        session.begins[doc.m_Videos[i]->m_avi] = SecondsBetween(session.recordStart, doc.m_Videos[i]->m_begin);
    session.recordEnd = disk.Position();
    doc.StopRecord();
    if (drain) {
        std::atomic<bool> drained{false};
        std::thread waiter([&] {
            app.WaitUntilDurable();
            drained = true;
        });
        while (!drained) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            session.timeline.emplace_back(disk.Position(), real.elapsed());
        }
        waiter.join();
        session.timeline.emplace_back(disk.Position(), real.elapsed());
    }
    return true;
}

} // namespace powercut
