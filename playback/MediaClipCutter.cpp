#include "playback/MediaClipCutter.h"

#include "core/log/CLogFile.h"
#include "model/CVideoSegment.h"
#include "platform/media/AsfHeader.h"
#include "platform/media/MediaCopy.h"
#include "platform/media/MediaReader.h"
#include "platform/media/MediaWriter.h"
#include "storage/CFileRangeStream.h"
#include "storage/CFileRangeStreamInput.h"

#include <algorithm>
#include <memory>

namespace {

CLogFile s_log("Video_Export.log");

long long Ms(LONGLONG units)
{
    return units / kMediaUnitsPerMs;
}

// What a cut found and wrote, in stream units of the source.
struct CutResult
{
    LONGLONG cleanPoint = 0;
    LONGLONG writtenEnd = 0; // the largest end of a sample written, from the clean point
    LONGLONG lastFrame = -1; // the time of the last video frame written, from the clean point
};

// One cut: the reader, the writer and the failure's line.
class Cut
{
public:
    // Into a new file \a target, or after the end of \a held when given;
    // \a length 0: to the stream's end.
    Cut(CFileRangeStream& source, const QString& target, CFile* held, LONGLONG start, LONGLONG length,
        bool keepShort)
        : m_source(source), m_target(target), m_held(held), m_start(start), m_length(length),
          m_keepShort(keepShort)
    {
        m_writer.SetLog([](const QString& line) { s_log.Printf("%s\n", qPrintable(line)); });
    }

    bool Run(CutResult& result)
    {
        if (m_length < 0)
            return Fail(MediaStatus::refused, QStringLiteral("range [%1, %2]").arg(m_start).arg(End()),
                        QStringLiteral("no part of a stream"));
        MediaStatus status = m_reader.Open(std::make_unique<CFileRangeStreamInput>(m_source));
        if (status != MediaStatus::ok)
            return Fail(status, QStringLiteral("reader.Open( source )"), m_reader.GetErrorText());
        SelectStreams();
        // A stream whose times a damaged header moved may start below 0.
        if (m_length != 0 && End() <= m_reader.GetPacketStart())
            return Fail(MediaStatus::refused, QStringLiteral("ClipCut( end )"),
                        QStringLiteral("The end at %1 ms lies before the stream's start at %2 ms")
                            .arg(Ms(End()))
                            .arg(Ms(m_reader.GetPacketStart())));
        if (!FindCleanPoint(result.cleanPoint))
            return false;
        return Copy(result);
    }

    MediaStatus LastStatus() const { return m_status; }
    const QString& ErrorText() const { return m_error; }
    qint64 Refused() const { return m_writer.GetSamplesRefused(); }
    /// What a failed cut wrote goes: nobody may take it for the cut.
    void Discard() { m_writer.Discard(); }

private:
    bool Fail(MediaStatus status, const QString& call, const QString& reason)
    {
        m_status = status;
        m_error = reason;
        s_log.Printf("---Error %x %s: %s\n", unsigned(status), qPrintable(call), qPrintable(reason));
        return false;
    }

    // The first video and the first sound stream, compressed; others are
    // left out.
    void SelectStreams()
    {
        m_video = m_reader.GetVideoStream();
        m_audio = m_reader.GetAudioStream();
        for (const MediaStreamInfo& info : m_reader.GetStreams()) {
            const bool kept = info.number == m_video || info.number == m_audio;
            if (!kept)
                s_log.Printf("Stream %d (%s) left out\n", info.number, qPrintable(info.codec));
            m_reader.SetStreamSelected(info.number, kept);
            m_reader.SetStreamDecoded(info.number, false);
        }
    }

    LONGLONG End() const { return m_start + m_length; }
    // From \a from up to the end; 0 (to the stream's end) for a cut without one.
    LONGLONG Length(LONGLONG from) const { return m_length != 0 ? std::max<LONGLONG>(End() - from, 1) : 0; }

    // The last key frame at or before the start, looked for in the 15 s
    // before it (before the end of the packets, for a start beyond it); 0
    // when none is seen. A start before the first picture (a stream whose
    // times a damaged header moved) is its own clean point: nothing before
    // it is needed.
    bool FindCleanPoint(LONGLONG& cleanPoint)
    {
        cleanPoint = 0;
        if (!m_video)
            return true;
        const LONGLONG packetEnd = m_reader.GetPacketEnd();
        const LONGLONG end = packetEnd >= 0 ? packetEnd : m_reader.GetDuration();
        const LONGLONG t = std::min(m_start, end);
        const LONGLONG from = t > MediaClipCutter::kKeyFrameSearch ? t - MediaClipCutter::kKeyFrameSearch : 0;
        if (m_audio)
            m_reader.SetStreamSelected(m_audio, false);
        MediaStatus status = m_reader.SetRange(from, Length(from));
        if (status != MediaStatus::ok)
            return Fail(status, QStringLiteral("reader.SetRange( t, end - t )"), m_reader.GetErrorText());
        MediaSample sample;
        bool before = false;
        while ((status = m_reader.GetNextSample(sample)) == MediaStatus::ok) {
            if (sample.time > m_start)
                break;
            before = true;
            if (sample.cleanPoint)
                cleanPoint = sample.time;
        }
        if (status != MediaStatus::ok && status != MediaStatus::end)
            return Fail(status, QStringLiteral("reader.GetNextSample( sample )"), m_reader.GetErrorText());
        if (!before)
            cleanPoint = m_start;
        if (m_audio)
            m_reader.SetStreamSelected(m_audio, true);
        return true;
    }

    bool Copy(CutResult& result)
    {
        const LONGLONG clean = result.cleanPoint;
        MediaAttributes attributes;
        for (const auto& attribute : m_reader.GetAttributes()) {
            if (attribute.first.compare(QLatin1String("Duration"), Qt::CaseInsensitive) != 0)
                attributes.append(attribute);
        }
        MediaWriter& writer = m_writer;
        MediaStatus status = m_held ? writer.OpenCopy(*m_held, m_reader, attributes)
                                    : writer.OpenCopy(m_target, m_reader, attributes);
        if (status != MediaStatus::ok)
            return Fail(status, QStringLiteral("writer.OpenCopy( target )"), writer.GetErrorText());
        // Times below 0 are read from the stream's start.
        const LONGLONG from = std::max<LONGLONG>(clean, 0);
        status = m_reader.SetRange(from, Length(from));
        if (status != MediaStatus::ok)
            return Fail(status, QStringLiteral("reader.SetRange( clean_point_time, end - clean_point_time )"),
                        m_reader.GetErrorText());
        MediaSample sample;
        while ((status = m_reader.GetNextSample(sample)) == MediaStatus::ok) {
            if (sample.time < clean)
                continue;
            sample.time -= clean;
            s_log.Printf("Write sample %d %lld %lld %d\n", sample.stream, (long long)sample.time,
                         (long long)sample.duration,
                         sample.cleanPoint ? 1 : 0);
            // A sample whose time does not follow the last of its stream:
            // the writer logs and counts it.
            const MediaStatus written = writer.WriteSample(sample);
            if (written == MediaStatus::refused)
                continue;
            if (written != MediaStatus::ok)
                return Fail(written, QStringLiteral("writer.WriteSample( sample )"), writer.GetErrorText());
            result.writtenEnd = std::max(result.writtenEnd, sample.time + sample.duration);
            if (sample.stream == m_video)
                result.lastFrame = sample.time;
        }
        if (status != MediaStatus::end)
            return Fail(status, QStringLiteral("reader.GetNextSample( sample )"), m_reader.GetErrorText());
        if (writer.GetSamplesRefused() > 0 && !m_keepShort)
            return Fail(MediaStatus::refused, QStringLiteral("writer.WriteSample( sample )"),
                        RefusedSamplesText(writer) + QStringLiteral("; the copy would lose them"));
        // Nothing of the segment itself: its start lies past the stream's data.
        if (result.writtenEnd <= m_start - clean)
            return Fail(MediaStatus::refused, QStringLiteral("ClipCut( start )"),
                        QStringLiteral("The start at %1 ms lies past the stream's end at %2 ms")
                            .arg(Ms(m_start))
                            .arg(Ms(clean + result.writtenEnd)));
        status = writer.Close();
        if (status != MediaStatus::ok)
            return Fail(status, QStringLiteral("writer.Close()"), writer.GetErrorText());
        return true;
    }

    CFileRangeStream& m_source;
    const QString& m_target;
    CFile* const m_held;
    const LONGLONG m_start;
    const LONGLONG m_length;
    const bool m_keepShort; // refused samples are left out rather than fail the cut
    MediaReader m_reader;
    MediaWriter m_writer;
    int m_video = 0;
    int m_audio = 0;
    MediaStatus m_status = MediaStatus::ok;
    QString m_error;
};

// The frame times from the clean point up to \a end, counted from the clean
// point.
void CutFrameTimes(std::vector<LONGLONG>& times, LONGLONG cleanPoint, LONGLONG end)
{
    std::vector<LONGLONG> cut;
    cut.reserve(times.size());
    for (const LONGLONG time : times) {
        if (time >= cleanPoint && time <= end)
            cut.push_back(time - cleanPoint);
    }
    times.swap(cut);
}

} // namespace

bool MediaClipCutter::ClipCut(CFileRangeStream& source, const QString& target, CVideoSegment& segment,
                              qint64* refused)
{
    return Run(source, target, nullptr, segment, refused);
}

bool MediaClipCutter::ClipCutInto(CFileRangeStream& source, CFile& target, CVideoSegment& segment)
{
    return Run(source, target.GetFilePath(), &target, segment, nullptr);
}

bool MediaClipCutter::Run(CFileRangeStream& source, const QString& target, CFile* held, CVideoSegment& segment,
                          qint64* refused)
{
    const LONGLONG start = segment.m_ref_start;
    const LONGLONG lengthBefore = segment.m_ref_length;
    const LONGLONG end = start + lengthBefore;
    s_log.Printf("ClipCut %s [%lld, %lld]\n", qPrintable(target), Ms(start), Ms(lengthBefore != 0 ? end : 0));
    CutResult result;
    Cut cut(source, target, held, start, lengthBefore, refused != nullptr);
    const bool ok = cut.Run(result);
    s_log.Printf("hres = %x [%lld, %lld]\n", unsigned(cut.LastStatus()), (long long)start,
                 (long long)(lengthBefore != 0 ? end : 0));
    m_error = ok ? QString() : cut.ErrorText();
    if (!ok) {
        cut.Discard();
        return false;
    }
    if (refused)
        *refused = cut.Refused();

    const LONGLONG clean = result.cleanPoint;
    segment.m_ref_start = start - clean;
    // The copy holds the last samples whole, a little past the end; the
    // segment ends where it did, or earlier where the samples end.
    segment.m_ref_length = result.writtenEnd - segment.m_ref_start;
    if (lengthBefore != 0)
        segment.m_ref_length = std::min(segment.m_ref_length, lengthBefore);
    if (segment.m_ref_length != lengthBefore) {
        if (segment.m_end.m_dt == 0.0)
            segment.m_end = segment.m_begin;
        segment.m_end += COleDateTimeSpan(double(segment.m_ref_length - lengthBefore) / 10000000.0 / 86400.0);
    }
    segment.m_recorded_length = segment.m_ref_length;
    // A cut to the stream's end keeps the frames it copied.
    CutFrameTimes(segment.m_frame_times, clean, lengthBefore != 0 ? end : clean + result.lastFrame);
    if (segment.m_frame_times.empty())
        segment.m_smoothed_times.clear();
    else
        segment.SmoothFrameTimes();
    return true;
}

bool MediaClipCutter::IsFinished(MediaInput& head)
{
    AsfHeader header;
    return !ReadAsfHeader(head, header) || header.IsFinished(head.GetSize());
}

StreamLength MediaClipCutter::GetStreamLength(CFileRangeStream& source)
{
    StreamLength length;
    CFileRangeStreamInput input(source);
    length.finished = IsFinished(input);
    MediaReader reader;
    if (reader.Open(std::make_unique<CFileRangeStreamInput>(source)) != MediaStatus::ok)
        return length;
    length.stated = reader.GetDuration();
    length.start = reader.GetPacketStart();
    length.packets = reader.GetPacketEnd();
    return length;
}

bool MediaClipCutter::HoldsPicture(CFileRangeStream& source)
{
    m_error.clear();
    MediaReader reader;
    MediaStatus status = reader.Open(std::make_unique<CFileRangeStreamInput>(source));
    if (status != MediaStatus::ok) {
        m_error = reader.GetErrorText();
        return false;
    }
    const int video = reader.GetVideoStream();
    if (!video)
        return false;
    for (const MediaStreamInfo& info : reader.GetStreams()) {
        reader.SetStreamSelected(info.number, info.number == video);
        reader.SetStreamDecoded(info.number, false);
    }
    // Delivery starts at a key frame.
    MediaSample picture;
    status = reader.SetRange(0, 0);
    if (status == MediaStatus::ok)
        status = reader.GetNextSample(picture);
    if (status != MediaStatus::ok && status != MediaStatus::end)
        m_error = reader.GetErrorText();
    return status == MediaStatus::ok;
}
