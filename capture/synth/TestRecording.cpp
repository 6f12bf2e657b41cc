/*
 * Records generated pictures through a WM_Writer into a segment, then reads the segment back to
 * compare each decoded frame with the stamp it was given. The number drawn into a picture, not its
 * place in the file, links the two halves, so a frame the writer dropped does not shift the frames
 * after it. Between recording and checking, the segment can be passed through the archive or moved
 * into a larger file, and the same checks then run on the result.
 */
#include "capture/synth/TestRecording.h"

#include "core/FileUtils.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "platform/media/MediaReader.h"
#include "platform/media/synth/FrameNumberCode.h"
#include "platform/media/synth/TestPictures.h"

#include <QFile>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace {

// Has to agree with the 25 given to TestPictures::Open below: 1000 / 40 = 25.
constexpr qint64 kFrameMs = 40;
constexpr int kStartWaitMs = 5000;

LONGLONG UnitsBetween(const COleDateTime& from, const COleDateTime& to)
{
    // The cast cuts off the fraction of a unit, and the result is negative when the second date is
    // the earlier one.
    return LONGLONG((to - from).GetTotalDays() * CVideoSegment::kUnitsPerDay);
}

} // namespace

bool TestRecording::Record(const QString& folder, const TestRecordingPlan& plan,
                           const Clock& clock, const WaitUntil& waitUntil,
                           const std::function<void(qint64 frame)>& onPush)
{
    m_stamps.clear();
    WM_Profile profile;
    if (!LoadWmvCoreLibrary()
        || FAILED(MakeProfile(plan.width, plan.height, profile, true, 80, 0, plan.soundRate, false))) {
        m_error = QStringLiteral("The media libraries cannot write video files");
        return false;
    }
    TestPictures pictures;
    if (!pictures.Open(plan.width, plan.height, 25)) {
        m_error = QStringLiteral("No test pictures");
        return false;
    }
    CVideoSegment& segment = *m_segment;
    segment.m_camera_number = plan.cameraNumber;
    segment.m_avi = MakeUniqueFileName(folder, CVideoSegment::RecordedFileTitle(clock(), plan.cameraNumber),
                                       QStringLiteral("wmv"));
    const CRefPtr<WM_Writer> writer(new WM_Writer(segment.m_avi, profile, false));
    // Entries pushed while the writer is still preparing are dropped, so the first frame has to
    // wait for the state to change. Each turn sleeps at least 1 ms, which makes the limit 5000 ms
    // or somewhat more.
    for (int waited = 0; writer->GetState() == WM_Writer::preparing && waited < kStartWaitMs; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (writer->GetState() != WM_Writer::writing) {
        m_error = QStringLiteral("The writer of %1 did not start").arg(segment.m_avi);
        return false;
    }

    // The plan's seed fixes the random sequence, so a repeated plan gets the same jitter again.
    std::mt19937 random(plan.seed);
    std::uniform_real_distribution<double> jitter(-plan.jitterMs, plan.jitterMs);
    // A plan of 4 seconds gives 4000 / 40 = 100 frames; at a sound rate of 48000 each of them
    // carries 48000 * 40 / 1000 = 1920 sound frames.
    const qint64 frames = qint64(std::llround(plan.seconds * 1000.0 / kFrameMs));
    const int soundFrames = plan.soundRate * int(kFrameMs) / 1000;
    for (qint64 i = 0; i < frames; ++i) {
        // The gap delays frames but skips no numbers. With gapAtMs 1000 and gapMs 500, frame 24 is
        // due at 960 and frame 25 at 1500, and later frames stay 500 ms late.
        qint64 due = i * kFrameMs;
        if (plan.gapAtMs >= 0 && due >= plan.gapAtMs)
            due += plan.gapMs;
        waitUntil(due);
        const double shift = plan.jitterMs > 0 ? jitter(random) : 0.0;
        // Dates count in days, so milliseconds are divided by the 86400000 in a day. The clock is
        // read after the wait, so the stamp is the actual time and not the due time.
        COleDateTime stamp = clock() + COleDateTimeSpan(shift / 86400000.0);
        // Jitter moves a frame, it never puts it before the last one.
        if (i > 0 && stamp < m_stamps.back() + COleDateTimeSpan(1.0 / 86400000.0))
            stamp = m_stamps.back() + COleDateTimeSpan(1.0 / 86400000.0);
        // The begin is the first stamp with its jitter included, so the first frame's stream time
        // is exactly 0.
        if (i == 0)
            segment.m_begin = stamp;
        segment.m_end = stamp;
        m_stamps.push_back(stamp);
        QByteArray picture = pictures.Next();
        if (picture.isEmpty()) {
            m_error = QStringLiteral("The test pictures ended");
            return false;
        }
        // The number goes in before the sample is built, because the writer shares the bytes after
        // the push and they must not change from then on.
        FrameNumberCode::Stamp(reinterpret_cast<uint8_t*>(picture.data()), plan.width, plan.height,
                               plan.width * 3, plan.firstNumber + i);
        const LONGLONG time = std::max<LONGLONG>(0, UnitsBetween(segment.m_begin, stamp));
        WM_Sample sample{picture, time, 0, plan.width, plan.height, plan.width * 3};
        // Only a finished writer answers nonzero; a picture refused by a full ring still answers
        // 0. The wait at the end of the loop keeps the backlog at 8 entries or fewer, far from the
        // ring's 256.
        if (writer->Push(std::move(sample)) != 0) {
            m_error = QStringLiteral("The writer failed");
            return false;
        }
        if (soundFrames > 0)
            writer->Push({QByteArray(soundFrames * 2, '\0'), time, 1});
        if (onPush)
            onPush(i);
        // A clock faster than real time must not outrun the writer into
        // its skip.
        while (writer->GetWaiting() > WM_Writer::kKeepNewest / 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // This call stops the writer first, which still writes what waits. The largest time is final
    // only after that, so it has to be read below and not before.
    segment.m_frame_times = writer->TakeFrameTimes();
    segment.m_ref_start = 0;
    segment.m_ref_length = segment.m_recorded_length = writer->GetLargestTime();
    segment.SmoothFrameTimes();
    return true;
}

CRefPtr<CVideoSegment> ArchiveRoundTrip(CVideoSegment& segment)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        segment.Serialize(ar);
        // Closing flushes the archive's buffer into the memory file; without it the bytes read
        // below could be incomplete.
        ar.Close();
    }
    CRefPtr<CVideoSegment> copy(new CVideoSegment);
    CMemFile stored(file.data());
    CArchive ar(&stored, CArchive::load);
    copy->Serialize(ar);
    return copy;
}

bool MoveIntoPaddedFile(CVideoSegment& segment, const QString& path, qint64 padding)
{
    QFile source(segment.m_avi);
    QFile target(path);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = source.readAll();
    const QByteArray pad(padding, char(0xA5));
    // The segment is changed only after all three writes succeeded, so on failure it still points
    // at its old file.
    if (target.write(pad) != padding || target.write(bytes) != bytes.size()
        || target.write(pad) != padding)
        return false;
    // An open reader still belongs to the old file, so it is closed before the path and range
    // change. With a padding of 4096 and a file of 10000 bytes, the range starts at 4096 and is
    // 10000 long in a file of 18192.
    segment.CloseReader();
    segment.m_avi = path;
    segment.m_stream_offset = ULONGLONG(padding);
    segment.m_stream_size = ULONGLONG(bytes.size());
    return true;
}

double DifferenceMs(const COleDateTime& a, const COleDateTime& b)
{
    return std::fabs((a - b).GetTotalDays()) * 86400000.0;
}

namespace {

// Expects rows packed without padding at three bytes a pixel, the layout Record stamps.
qint64 PictureNumber(const MediaSample& sample)
{
    return FrameNumberCode::Read(reinterpret_cast<const uint8_t*>(sample.data.constData()),
                                 sample.width, sample.height, sample.width * 3);
}

// Video only from here on, the sound left out.
void VideoOnly(CVideoSegment& segment, MediaReader& reader)
{
    if (segment.m_wAudioStreamNum != 0)
        reader.SetStreamSelected(segment.m_wAudioStreamNum, false);
}

} // namespace

std::vector<FrameCheck> CheckFrames(CVideoSegment& segment, const std::vector<COleDateTime>& stamps)
{
    std::vector<FrameCheck> checks;
    if (FAILED(segment.InitReader()) || !segment.GetReader())
        return checks;
    MediaReader& reader = *segment.GetReader();
    VideoOnly(segment, reader);
    // The status of SetRange also guards the loop: if it fails, no sample is read and the result
    // is empty.
    MediaStatus status = reader.SetRange(0, 0);
    MediaSample sample;
    while (status == MediaStatus::ok && (status = reader.GetNextSample(sample)) == MediaStatus::ok) {
        if (sample.kind != MediaKind::video)
            continue;
        FrameCheck check;
        check.number = PictureNumber(sample);
        check.time = sample.time;
        check.date = segment.SampleTimeToDate(sample);
        // The number serves as index into the stamps, so it fits them only for recordings whose
        // firstNumber is 0. An unreadable or too large number keeps the default stamp and a
        // difference of 0, so a caller has to look at the number before trusting the difference.
        if (check.number >= 0 && size_t(check.number) < stamps.size()) {
            check.stamp = stamps[size_t(check.number)];
            check.differenceMs = DifferenceMs(check.date, check.stamp);
        }
        checks.push_back(check);
    }
    return checks;
}

qint64 FrameAfterSeek(CVideoSegment& segment, const COleDateTime& date)
{
    // A reader that is already open is reused, so repeated seeks can run on the same one;
    // CheckFrames calls InitReader each time.
    if (!segment.GetReader() && FAILED(segment.InitReader()))
        return -1;
    VideoOnly(segment, *segment.GetReader());
    segment.Seek(date);
    MediaSample sample;
    while (segment.GetReader()->GetNextSample(sample) == MediaStatus::ok) {
        if (sample.kind == MediaKind::video)
            return PictureNumber(sample);
    }
    return -1;
}
