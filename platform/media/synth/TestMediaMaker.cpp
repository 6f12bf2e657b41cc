/*
 * Makes test files whose content can be checked: numbered pictures at planned times, and a tone
 * with clicks at known samples. PlanFrameTimes turns the plan into frame times, and Write runs
 * through them, sending the sound due by each frame before the frame itself. Make and
 * MakeUnfinished both go through Write; the latter has it copy the file just before it is closed.
 * The times of the frames written and the last error are kept in members that each Write clears
 * first.
 */
#include "platform/media/synth/TestMediaMaker.h"

#include "platform/media/FfmpegSupport.h"
#include "platform/media/synth/FrameNumberCode.h"
#include "platform/media/synth/LavfiSource.h"
#include "platform/media/synth/TestPictures.h"

#include <QFile>

#include <chrono>
#include <random>
#include <thread>

namespace {

// The tone with its clicks, handed out in blocks.
class ClickedTone
{
public:
    bool Open(int rate)
    {
        m_rate = rate;
        m_frame.reset(av_frame_alloc());
        // The graph forces packed 16-bit mono, which is why Take can read the first data plane
        // directly as qint16.
        return m_frame
               && m_source.Open(QStringLiteral("sine=frequency=440:sample_rate=%1,aformat=sample_fmts=s16:channel_layouts=mono")
                                    .arg(rate));
    }

    // Samples [m_written, m_written + count) with the clicks among them.
    bool Take(int count, std::vector<qint16>& out)
    {
        // The source's frames need not match the block size, so what is left over stays in
        // m_pending for the next call.
        while (qsizetype(m_pending.size()) < count) {
            if (!m_source.Next(m_frame.get()))
                return false;
            const auto* samples = reinterpret_cast<const qint16*>(m_frame->data[0]);
            m_pending.insert(m_pending.end(), samples, samples + m_frame->nb_samples);
            av_frame_unref(m_frame.get());
        }
        out.assign(m_pending.begin(), m_pending.begin() + count);
        m_pending.erase(m_pending.begin(), m_pending.begin() + count);
        // The search starts at index m_written / m_rate, so 88,200 samples at 44,100 start it at k
        // = 2. It relies on ClickSample rising with k: clicks before the block are passed over,
        // and the first one at or past its end stops the loop.
        for (qint64 k = m_written / m_rate;; ++k) {
            const qint64 at = TestMediaMaker::ClickSample(k, m_rate);
            if (at >= m_written + count)
                break;
            if (at >= m_written)
                out[size_t(at - m_written)] = TestMediaMaker::kClickLevel;
        }
        m_written += count;
        return true;
    }

    qint64 Written() const { return m_written; }

private:
    LavfiSource m_source;
    AvFramePtr m_frame;
    std::vector<qint16> m_pending;
    qint64 m_written = 0;
    int m_rate = 0;
};

// Copies the bytes of \a from as they stand into \a to.
bool Snapshot(const QString& from, const QString& to)
{
    QFile source(from);
    QFile target(to);
    // Compared with the file's size rather than the bytes read, so that a short read fails as well
    // as a short write.
    return source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && target.write(source.readAll()) == source.size();
}

} // namespace

std::vector<LONGLONG> TestMediaMaker::PlanFrameTimes(const TestMediaPlan& plan)
{
    std::vector<LONGLONG> times;
    const int fps = std::max(plan.fps, 1);
    const qint64 count = std::max<qint64>(qint64(plan.seconds * fps + 0.5), 0);
    // Seeded from the plan, so the same plan gives the same times again.
    std::mt19937 random(plan.seed);
    std::uniform_int_distribution<int> jitter(-plan.jitterMs, plan.jitterMs);
    qint64 last = -1;
    for (qint64 n = 0; n < count; ++n) {
        // Rounded to the nearest millisecond from the frame number, so errors do not add up: at 30
        // fps frames 1, 2 and 3 fall on 33, 67 and 100.
        const qint64 nominal = (n * 1000 + fps / 2) / fps;
        qint64 ms = nominal;
        // Gap starts are compared with the nominal time, before pauses and jitter, so one pause
        // does not move where the next begins; the pauses reached so far add up.
        for (const auto& [from, pause] : plan.gaps) {
            if (nominal >= from)
                ms += pause;
        }
        if (n > 0 && plan.jitterMs > 0)
            ms += jitter(random);
        // Jitter may put a frame at or before its predecessor, and the writer refuses such a time.
        // With 40 as the last time, a frame that lands on 38 is moved to 41.
        ms = std::max(ms, last + 1);
        times.push_back(ms * kMediaUnitsPerMs);
        last = ms;
    }
    return times;
}

MediaStatus TestMediaMaker::Make(const QString& path, const TestMediaPlan& plan)
{
    return Write(path, plan, {});
}

MediaStatus TestMediaMaker::MakeUnfinished(const QString& path, const TestMediaPlan& plan)
{
    // The complete file goes to a side path and is removed even after a failure; only the copy
    // taken before Close ends up at the requested path.
    const QString whole = path + QStringLiteral(".whole");
    const MediaStatus status = Write(whole, plan, path);
    QFile::remove(whole);
    return status;
}

MediaStatus TestMediaMaker::Write(const QString& path, const TestMediaPlan& plan,
                                  const QString& snapshot)
{
    m_times.clear();
    m_error.clear();
    const std::vector<LONGLONG> times = PlanFrameTimes(plan);
    TestPictures pictures;
    if (!pictures.Open(plan.width, plan.height, plan.fps)) {
        m_error = QStringLiteral("No test picture source");
        return MediaStatus::failed;
    }
    ClickedTone tone;
    if (plan.soundRate > 0 && !tone.Open(plan.soundRate)) {
        m_error = QStringLiteral("No test tone source");
        return MediaStatus::failed;
    }
    MediaWriterSettings settings = plan.writer;
    settings.width = plan.width;
    settings.height = plan.height;
    settings.frameRate = std::clamp(plan.fps, 1, 30);
    settings.sampleRate = plan.soundRate;
    settings.channels = 1;
    MediaWriter writer;
    writer.SetLog([this](const QString& line) { m_error = line; });
    MediaStatus status = writer.Open(path, settings);
    if (status != MediaStatus::ok) {
        if (m_error.isEmpty())
            m_error = writer.GetErrorText();
        return status;
    }

    // Sound in 40 ms blocks where the rate allows it, else 100 ms ones.
    const int block = plan.soundRate % 25 == 0 ? plan.soundRate / 25 : std::max(plan.soundRate / 10, 1);
    std::vector<qint16> samples;
    const auto writeSoundUntil = [&](qint64 ms) {
        // Sends each block that starts at or before the given time. At 8000 Hz a block has 320
        // samples, so for a frame at 40 ms, without delay, the blocks starting at 0 and 40 ms have
        // both gone out.
        while (plan.soundRate > 0 && tone.Written() * 1000 / plan.soundRate + plan.soundDelayMs <= ms) {
            // Worked out before Take, which moves Written on to the end of the block.
            const LONGLONG time = MediaUnitsFromTicks(tone.Written(), 1, plan.soundRate)
                                  + plan.soundDelayMs * kMediaUnitsPerMs;
            if (!tone.Take(block, samples))
                return MediaStatus::failed;
            const MediaStatus written = writer.WriteAudio(samples.data(), qsizetype(samples.size()) * 2, time);
            if (written != MediaStatus::ok)
                return written;
        }
        return MediaStatus::ok;
    };

    const auto start = std::chrono::steady_clock::now();
    for (size_t n = 0; n < times.size() && status == MediaStatus::ok; ++n) {
        const LONGLONG time = times[n];
        status = writeSoundUntil(time / kMediaUnitsPerMs);
        if (status != MediaStatus::ok)
            break;
        QByteArray picture = pictures.Next();
        if (picture.isEmpty()) {
            status = MediaStatus::failed;
            break;
        }
        auto* pixels = reinterpret_cast<uint8_t*>(picture.data());
        // Carries the frame's index, not its time; as the loop ends at the first failure, the same
        // index finds its time in m_times.
        FrameNumberCode::Stamp(pixels, plan.width, plan.height, plan.width * 3, qint64(n));
        // Waits for a point counted from the common start, so time spent on encoding does not pile
        // up as delay.
        if (plan.realtime)
            std::this_thread::sleep_until(start + std::chrono::milliseconds(time / kMediaUnitsPerMs));
        status = writer.WriteVideo(pixels, plan.width * 3, time);
        if (status == MediaStatus::ok) {
            m_times.push_back(time);
            if (m_onFrame)
                m_onFrame(qint64(n), time);
        }
    }
    if (status == MediaStatus::ok && !times.empty())
        status = writeSoundUntil(times.back() / kMediaUnitsPerMs);
    // Must come before Close, which writes the pending data and the index that an unfinished file
    // has to lack.
    if (status == MediaStatus::ok && !snapshot.isEmpty() && !Snapshot(path, snapshot))
        status = MediaStatus::failed;
    // Closes after a failure too, but the earlier status is kept: the result of Close counts only
    // when all before it went well.
    const MediaStatus closed = writer.Close();
    if (status == MediaStatus::ok)
        status = closed;
    if (status != MediaStatus::ok && m_error.isEmpty())
        m_error = writer.GetErrorText().isEmpty() ? QStringLiteral("No test media") : writer.GetErrorText();
    return status;
}
