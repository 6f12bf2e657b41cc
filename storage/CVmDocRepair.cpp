// The document's consistency check after a recovery or an open: events
// outside the record and video segments that cannot be played go; a
// segment cut short by a crash gets its end, if need be from a repaired
// copy of its file.

#include "storage/CVmDoc.h"

#include "core/log/CLogFile.h"
#include "core/strings/ResFormat.h"
#include "model/AppServices.h"
#include "storage/CFileRangeStream.h"
#include "storage/ClipCutter.h"
#include "storage/StorageStrings.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A file of at most this many bytes holds no frame worth a repair.
constexpr ULONGLONG kSmallestRepairable = 512;
constexpr double kUnitsPerSecond = 1e7;

// True when \a time lies in a chunk. An event set at the stop time lies one
// frame at most past the last frame's time.
bool InSomeChunk(const CChunkPtrArr& chunks, const COleDateTime& time)
{
    for (qsizetype i = 0; i < chunks.GetSize(); ++i) {
        const CChunk* chunk = chunks[i];
        COleDateTime end = chunk->m_timeEnd;
        if (chunk->m_dSamplingRate > 0)
            end += COleDateTimeSpan(1.0 / chunk->m_dSamplingRate / 86400.0);
        if (!(time < chunk->m_timeStart) && time < end)
            return true;
    }
    return false;
}

// The duration of the segment's stream as its reader reports it; 0 when it
// cannot be read.
LONGLONG StreamDuration(ClipCutter& cutter, const CVideoSegment& segment)
{
    CFileRangeStream stream;
    if (stream.Open(segment.m_avi, segment.m_stream_offset, segment.m_stream_size) != 0)
        return 0;
    return cutter.GetStreamDuration(stream);
}

// A segment whose file its writer may never have finished, whatever end
// it keeps: such a writer never handed its frame times over, and the end a
// journal took while it recorded is where it had got to then. A record
// saved after a rebuild that took the first few ms of such a file for its
// length keeps the frame table it restored from the file, past that end.
bool MayLackItsEnd(const CVideoSegment& segment)
{
    return segment.IsRelativeTiming()
           || segment.m_frame_times.back() > segment.m_ref_start + segment.m_ref_length;
}

void SetEnd(CVideoSegment& segment, LONGLONG duration)
{
    segment.m_duration = duration;
    segment.m_end = segment.m_begin + COleDateTimeSpan(double(duration) / kUnitsPerSecond / 86400.0);
}

} // namespace

void CVmDoc::CheckAndRepair()
{
    if (IsEmpty())
        return;
    for (qsizetype i = m_Events.GetSize() - 1; i >= 0; --i) {
        if (!InSomeChunk(m_Chunks, m_Events[i]->m_time)) {
            MainLog().Printf("Event \"%s\" lies in no chunk; dropped\n",
                             m_Events[i]->m_strLabel.toUtf8().constData());
            m_Events.RemoveAt(i);
        }
    }

    const AppServices* app = GetAppServices();
    ClipCutter* cutter = app ? app->GetClipCutter() : nullptr;
    for (qsizetype i = 0; i < m_Videos.GetSize();) {
        CVideoSegment* segment = m_Videos[i];
        // Its place in the list, which a repair names its copy after; a
        // segment dropped before it has moved it up already.
        segment->m_index = int(i);
        if (segment->m_begin.m_dt == 0.0) {
            MainLog().Printf("Video segment %s without a start; dropped\n",
                             segment->m_avi.toUtf8().constData());
            m_Videos.RemoveAt(i);
            continue;
        }
        // Without a reader nothing can be told about it: it stays.
        const bool noEnd = segment->m_end.m_dt == 0.0 || segment->m_end == segment->m_begin;
        if (cutter && (noEnd || (!m_bQuiet && MayLackItsEnd(*segment)))) {
            bool repaired = false;
            if (const LONGLONG duration = StreamDuration(*cutter, *segment); duration > 0) {
                if (noEnd)
                    SetEnd(*segment, duration);
            } else if (!m_bQuiet && RepairVideoSegment(*segment)) {
                repaired = true;
            } else if (noEnd) {
                MainLog().Printf("Video segment %s cannot be read; dropped\n",
                                 segment->m_avi.toUtf8().constData());
                m_Videos.RemoveAt(i);
                continue;
            }
            // Its writer never handed its frame times over: the file holds
            // each frame's time, so every frame keeps its place on the EEG.
            if ((noEnd || repaired) && segment->IsRelativeTiming()
                && SUCCEEDED(segment->RestoreAbsTiming()) && !segment->IsRelativeTiming())
                segment->SmoothFrameTimes();
        }
        ++i;
    }
}

bool CVmDoc::RepairVideoSegment(CVideoSegment& segment)
{
    const AppServices* app = GetAppServices();
    ClipCutter* cutter = app ? app->GetClipCutter() : nullptr;
    const QFileInfo info(segment.m_avi);
    if (!cutter || !info.isFile())
        return false;
    // The segment's own bytes: a whole file, or a run inside a container.
    const ULONGLONG fileSize = ULONGLONG(info.size());
    if (segment.m_stream_offset >= fileSize)
        return false;
    const ULONGLONG size = segment.m_stream_size != 0
                               ? std::min(segment.m_stream_size, fileSize - segment.m_stream_offset)
                               : fileSize - segment.m_stream_offset;
    if (size <= kSmallestRepairable)
        return false;
    CFileRangeStream source;
    if (source.Open(segment.m_avi, segment.m_stream_offset, segment.m_stream_size) != 0)
        return false;
    const bool inContainer = segment.m_stream_offset != 0 || segment.m_stream_size != 0;
    const QString target = segment.m_avi + QStringLiteral("_recovery")
                           + (inContainer ? QStringLiteral("_%1").arg(segment.m_index) : QString());
    const CRefPtr<CVideoSegment> repaired(new CVideoSegment);
    repaired->Copy(segment);
    // Every sample the writer got out, whatever length was stored.
    repaired->m_ref_length = 0;
    // A copy short of a few samples the writer refused beats dropping the
    // whole video; the user is told what it lacks.
    qint64 lacking = 0;
    const bool cut = cutter->ClipCut(source, target, *repaired, &lacking);
    source.Close();
    LONGLONG duration = 0;
    if (cut) {
        repaired->m_avi = target;
        repaired->m_stream_offset = 0;
        repaired->m_stream_size = 0;
        duration = StreamDuration(*cutter, *repaired);
    }
    if (duration <= 0) {
        MainLog().Printf("Video segment %s could not be repaired\n",
                         segment.m_avi.toUtf8().constData());
        QFile::remove(target);
        return false;
    }
    MainLog().Printf("Video segment %s repaired into %s\n", segment.m_avi.toUtf8().constData(),
                     target.toUtf8().constData());
    if (lacking > 0) {
        MainLog().Printf("The repaired copy lacks %lld samples its writer refused\n",
                         static_cast<long long>(lacking));
        Message(FormatResString(IDS_REPAIRED_VIDEO_LACKS, segment.m_avi, lacking), MB_OK | MB_ICONWARNING);
    }
    segment.Copy(*repaired);
    SetEnd(segment, duration);
    return true;
}
