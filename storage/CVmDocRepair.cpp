// The document's consistency check after a recovery or an open: events
// outside the record and video segments that cannot be played go, the user
// told of a stream without a picture. A segment's length is the span of its
// stream's samples, whatever the stream's header states; a header that
// disagrees with them (its writer was killed) is repaired in a copy, beside
// the file or elsewhere, and a segment whose copy cannot be written stays on
// its file as recorded, the user told why.

#include "storage/CVmDoc.h"

#include "core/log/CLogFile.h"
#include "core/strings/ResFormat.h"
#include "core/strings/StringTable.h"
#include "model/AppServices.h"
#include "platform/media/MediaInput.h"
#include "storage/CFileRangeStream.h"
#include "storage/CFileRangeStreamInput.h"
#include "storage/ClipCutter.h"
#include "storage/StorageStrings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A file of at most this many bytes holds no frame worth a repair.
constexpr ULONGLONG kSmallestRepairable = 512;
constexpr double kUnitsPerSecond = 1e7;
constexpr LONGLONG kUnitsPerMs = 10000;
// A header whose length lies this close to where the samples end agrees
// with them: our writer states the end of its last sample.
constexpr LONGLONG kLengthTolerance = 1000 * kUnitsPerMs;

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

COleDateTime RecordEnd(const CChunkPtrArr& chunks)
{
    COleDateTime end;
    for (qsizetype i = 0; i < chunks.GetSize(); ++i)
        end = std::max(end, chunks[i]->m_timeEnd);
    return end;
}

bool OpenStream(CFileRangeStream& stream, const CVideoSegment& segment)
{
    return stream.Open(segment.m_avi, segment.m_stream_offset, segment.m_stream_size) == 0;
}

// Whether the segment's stream lies in the record's container \a
// container, which the document holds open.
bool StoredIn(const CVideoSegment& segment, const CFile* container)
{
    return container && segment.m_stream_size != 0 && segment.m_avi == container->GetFilePath();
}

// Whether the stream's writer finished it. One stored in the record's
// container takes a single read; a stream that cannot be read tells
// nothing and counts as finished.
bool IsFinished(ClipCutter& cutter, const CVideoSegment& segment, const CFile* container)
{
    if (StoredIn(segment, container)) {
        MediaHeldFileInput head(*container, segment.m_stream_offset, segment.m_stream_size);
        return cutter.IsFinished(head);
    }
    CFileRangeStream stream;
    if (!OpenStream(stream, segment))
        return true;
    CFileRangeStreamInput head(stream);
    return cutter.IsFinished(head);
}

QString EndsBeforeStream(ULONGLONG fileSize, ULONGLONG offset)
{
    return QStringLiteral("The file ends at byte %1, before the stream at byte %2").arg(fileSize).arg(offset);
}

// Whether a picture of the segment's stream can be read; \a why tells why
// not. A stream that cannot be opened (its file is gone, and may come back)
// tells nothing and counts as holding one.
bool HoldsPicture(ClipCutter& cutter, const CVideoSegment& segment, QString* why)
{
    CFileRangeStream stream;
    if (!OpenStream(stream, segment))
        return true;
    const ULONGLONG fileSize = ULONGLONG(QFileInfo(segment.m_avi).size());
    if (segment.m_stream_offset != 0 && segment.m_stream_offset >= fileSize) {
        *why = EndsBeforeStream(fileSize, segment.m_stream_offset);
        return false;
    }
    if (cutter.HoldsPicture(stream))
        return true;
    *why = cutter.GetErrorText();
    if (why->isEmpty())
        *why = LoadStr(IDS_VIDEO_NO_PICTURE);
    return false;
}

StreamLength LengthOf(ClipCutter& cutter, const CVideoSegment& segment)
{
    CFileRangeStream stream;
    if (!OpenStream(stream, segment))
        return {};
    return cutter.GetStreamLength(stream);
}

// A finished header that states where the samples end.
bool HeaderAgrees(const StreamLength& length)
{
    return length.finished && length.packets > 0
           && std::llabs(length.stated - length.packets) <= kLengthTolerance;
}

// The frame table goes on past the segment's length: a build that took
// the first few ms of a killed writer's file for its length saved it so.
bool TableOutlastsLength(const CVideoSegment& segment)
{
    return !segment.IsRelativeTiming()
           && segment.m_frame_times.back() > segment.m_ref_start + segment.m_ref_length;
}

// The segment spans its stream's samples from \a start to \a end; one the
// user kept a part of keeps that part, as far as the samples go.
void TakeSpan(CVideoSegment& segment, LONGLONG start, LONGLONG end)
{
    segment.m_duration = end;
    if (segment.IsTrimmed()) {
        const LONGLONG left = std::max<LONGLONG>(end - segment.m_ref_start, 0);
        if (segment.m_ref_length <= left)
            return;
        segment.m_ref_length = left;
    } else {
        segment.m_recorded_length = end;
        segment.m_ref_start = std::min(start, end);
        segment.m_ref_length = end - segment.m_ref_start;
    }
    segment.m_end = segment.m_begin
                    + COleDateTimeSpan(double(segment.m_ref_length) / kUnitsPerSecond / 86400.0);
}

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Its writer never handed its frame times over: the file holds each
// frame's time, so every frame keeps its place on the EEG.
void RestoreTiming(CVideoSegment& segment)
{
    if (segment.IsRelativeTiming() && SUCCEEDED(segment.RestoreAbsTiming())
        && !segment.IsRelativeTiming())
        segment.SmoothFrameTimes();
}

// No video plays past the record's end, whatever its samples' times.
void BoundByRecord(CVideoSegment& segment, const COleDateTime& recordEnd)
{
    if (recordEnd.m_dt != 0.0)
        segment.TrimEnd(recordEnd);
}

QString AbsoluteFolder(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}

} // namespace

bool CVmDoc::CheckAndRepair()
{
    if (IsEmpty())
        return false;
    bool changed = false;
    for (qsizetype i = m_Events.GetSize() - 1; i >= 0; --i) {
        if (!InSomeChunk(m_Chunks, m_Events[i]->m_time)) {
            MainLog().Printf("Event \"%s\" lies in no chunk; dropped\n",
                             m_Events[i]->m_strLabel.toUtf8().constData());
            m_Events.RemoveAt(i);
            changed = true;
        }
    }

    const AppServices* app = GetAppServices();
    ClipCutter* cutter = app ? app->GetClipCutter() : nullptr;
    const COleDateTime recordEnd = RecordEnd(m_Chunks);
    QStringList told;
    for (qsizetype i = 0; i < m_Videos.GetSize();) {
        CVideoSegment* segment = m_Videos[i];
        // Its place in the list, which a repair names its copy after; a
        // segment dropped before it has moved it up already.
        segment->m_index = int(i);
        if (segment->m_begin.m_dt == 0.0) {
            MainLog().Printf("Video segment %s without a start; dropped\n",
                             segment->m_avi.toUtf8().constData());
            m_Videos.RemoveAt(i);
            changed = true;
            continue;
        }
        // Without a reader nothing can be told about it: it stays.
        const VideoCheck check = cutter ? CheckVideoSegment(*cutter, *segment, recordEnd, told)
                                        : VideoCheck::kept;
        if (check == VideoCheck::dropped) {
            m_Videos.RemoveAt(i);
            changed = true;
            continue;
        }
        changed |= check == VideoCheck::changed;
        ++i;
    }
    if (!told.isEmpty())
        Message(told.join(QStringLiteral("\n\n")), MB_OK | MB_ICONWARNING);
    return changed;
}

CVmDoc::VideoCheck CVmDoc::CheckVideoSegment(ClipCutter& cutter, CVideoSegment& segment,
                                             const COleDateTime& recordEnd, QStringList& told)
{
    const QByteArray name = segment.m_avi.toUtf8();
    const bool noEnd = segment.m_end.m_dt == 0.0 || segment.m_end == segment.m_begin;
    // A stream without a picture plays nothing, and a save would store its
    // bytes as a video: it goes, and the user hears which.
    const auto leaveOut = [&](const QString& why) {
        if (!m_bQuiet)
            told << FormatResString(IDS_VIDEO_UNREADABLE_DROPPED, segment.m_avi, why);
        MainLog().Printf("Video segment %s cannot be read (%s); dropped\n", name.constData(),
                         why.toUtf8().constData());
        return VideoCheck::dropped;
    };
    // One read of a header for a segment that looks whole, so that a
    // record needing no repair opens fast; a record opened for the file
    // index is never repaired. A stream in the record is as its save
    // stored it; a file of its own, whose header may be whole while the
    // rest is not (or which is no media file at all), needs a picture.
    const CFile* container = m_ContainerFile.get();
    QString why;
    if (!noEnd && (m_bQuiet || (!TableOutlastsLength(segment) && IsFinished(cutter, segment, container)))) {
        if (m_bQuiet || StoredIn(segment, container) || HoldsPicture(cutter, segment, &why))
            return VideoCheck::kept;
        return leaveOut(why);
    }
    if (!HoldsPicture(cutter, segment, &why))
        return leaveOut(why);
    const StreamLength length = LengthOf(cutter, segment);
    if (length.packets == 0)
        return leaveOut(LoadStr(IDS_VIDEO_NO_PICTURE));
    if (HeaderAgrees(length)) {
        if (!noEnd)
            return VideoCheck::kept;
        TakeSpan(segment, length.start, length.packets);
        RestoreTiming(segment);
        BoundByRecord(segment, recordEnd);
        return VideoCheck::changed;
    }

    if (!m_bQuiet && RepairVideoSegment(cutter, segment, length, &why)) {
        RestoreTiming(segment);
        BoundByRecord(segment, recordEnd);
        return VideoCheck::changed;
    }
    if (length.packets < 0) {
        if (noEnd)
            return leaveOut(why);
        if (!m_bQuiet)
            told << FormatResString(IDS_VIDEO_NOT_REPAIRED, segment.m_avi, why);
        return VideoCheck::kept;
    }
    // Its samples play from the file as it is.
    MainLog().Printf("Video segment %s kept unrepaired: its samples end at %lld ms, its header states %lld ms\n",
                     name.constData(), static_cast<long long>(length.packets / kUnitsPerMs),
                     static_cast<long long>(length.stated / kUnitsPerMs));
    // Its samples from where they start, however the header moved them.
    TakeSpan(segment, length.start, length.packets);
    RestoreTiming(segment);
    BoundByRecord(segment, recordEnd);
    if (!m_bQuiet)
        told << FormatResString(IDS_VIDEO_NOT_REPAIRED, segment.m_avi, why);
    return VideoCheck::changed;
}

QStringList CVmDoc::RepairTargets(const CVideoSegment& segment) const
{
    const QFileInfo info(segment.m_avi);
    // Streams in one container, and parts of one stream, each have a copy
    // of their own.
    const bool shared = segment.m_stream_offset != 0 || segment.m_stream_size != 0 || segment.IsTrimmed();
    const QString suffix = QStringLiteral("_recovery")
                           + (shared ? QStringLiteral("_%1").arg(segment.m_index) : QString());
    // Beside the file; else in the record cache, under a name no other
    // file of that name shares and that the trim takes for a video; else
    // beside the record.
    QStringList folders{AbsoluteFolder(segment.m_avi)};
    QStringList targets{folders.front() + u'/' + info.fileName() + suffix};
    const AppServices* app = GetAppServices();
    const QString cache = app && !app->GetRecCachePath().isEmpty()
                              ? QDir::cleanPath(QFileInfo(app->GetRecCachePath()).absoluteFilePath())
                              : QString();
    if (!cache.isEmpty() && !folders.contains(cache)) {
        folders << cache;
        const QByteArray key = QCryptographicHash::hash(info.absoluteFilePath().toUtf8(),
                                                        QCryptographicHash::Sha1).toHex().left(8);
        targets << cache + u'/' + info.completeBaseName() + u'-' + QString::fromLatin1(key)
                       + QStringLiteral(".wmv") + suffix;
    }
    const QString record = GetPathName().isEmpty() ? QString() : AbsoluteFolder(GetPathName());
    if (!record.isEmpty() && !folders.contains(record))
        targets << record + u'/' + info.fileName() + suffix;
    return targets;
}

bool CVmDoc::RepairVideoSegment(ClipCutter& cutter, CVideoSegment& segment, const StreamLength& length,
                                QString* why)
{
    const QFileInfo info(segment.m_avi);
    if (!info.isFile()) {
        *why = SystemText(info.exists() ? EISDIR : ENOENT);
        return false;
    }
    // The segment's own bytes: a whole file, or a run inside a container.
    const ULONGLONG fileSize = ULONGLONG(info.size());
    if (segment.m_stream_offset >= fileSize) {
        *why = EndsBeforeStream(fileSize, segment.m_stream_offset);
        return false;
    }
    const ULONGLONG size = segment.m_stream_size != 0
                               ? std::min(segment.m_stream_size, fileSize - segment.m_stream_offset)
                               : fileSize - segment.m_stream_offset;
    if (size <= kSmallestRepairable) {
        *why = QStringLiteral("The stream holds %1 bytes, too few for a picture").arg(size);
        return false;
    }
    for (const QString& target : RepairTargets(segment)) {
        if (TakeUpRepairedCopy(cutter, segment, target, length))
            return true;
        QString error;
        if (CutRepairedCopy(cutter, segment, target, length, &error))
            return true;
        if (why->isEmpty())
            *why = error;
    }
    return false;
}

bool CVmDoc::TakeUpRepairedCopy(ClipCutter& cutter, CVideoSegment& segment, const QString& target,
                                const StreamLength& source) const
{
    // A copy made by an earlier open that was not saved: of the whole
    // stream, finished, as long as the stream's samples and no older than
    // it. Its times count from where the stream's samples start.
    const QFileInfo copy(target);
    if (segment.IsTrimmed() || source.packets <= 0 || !copy.isFile()
        || copy.lastModified() < QFileInfo(segment.m_avi).lastModified())
        return false;
    CFileRangeStream stream;
    if (stream.Open(target, 0, 0) != 0)
        return false;
    const StreamLength length = cutter.GetStreamLength(stream);
    if (!HeaderAgrees(length) || std::llabs(length.packets - (source.packets - source.start)) > kUnitsPerMs)
        return false;
    MainLog().Printf("Video segment %s: its repaired copy %s is taken up\n",
                     segment.m_avi.toUtf8().constData(), target.toUtf8().constData());
    segment.m_avi = target;
    segment.m_stream_offset = 0;
    segment.m_stream_size = 0;
    TakeSpan(segment, 0, length.packets);
    return true;
}

bool CVmDoc::CutRepairedCopy(ClipCutter& cutter, CVideoSegment& segment, const QString& target,
                             const StreamLength& length, QString* error)
{
    CFileRangeStream source;
    if (const int err = source.Open(segment.m_avi, segment.m_stream_offset, segment.m_stream_size)) {
        *error = SystemText(err);
        return false;
    }
    const CRefPtr<CVideoSegment> repaired(new CVideoSegment);
    repaired->Copy(segment);
    // Every sample the writer got out, whatever length was stored, unless
    // the user kept a part of them.
    const bool whole = !segment.IsTrimmed();
    if (whole) {
        repaired->m_ref_start = length.start;
        repaired->m_ref_length = 0;
    }
    // A copy short of a few samples the writer refused beats dropping the
    // whole video; the user is told what it lacks.
    qint64 lacking = 0;
    const bool cut = cutter.ClipCut(source, target, *repaired, &lacking);
    source.Close();
    StreamLength copied;
    if (cut) {
        repaired->m_avi = target;
        repaired->m_stream_offset = 0;
        repaired->m_stream_size = 0;
        copied = LengthOf(cutter, *repaired);
    }
    if (!cut || copied.packets <= 0) {
        *error = cut ? QStringLiteral("The repaired copy cannot be read") : cutter.GetErrorText();
        MainLog().Printf("Video segment %s could not be repaired into %s: %s\n",
                         segment.m_avi.toUtf8().constData(), target.toUtf8().constData(),
                         error->toUtf8().constData());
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
    if (whole)
        TakeSpan(segment, repaired->m_ref_start, copied.packets);
    return true;
}
