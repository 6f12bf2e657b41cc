/*
 * Lists the chunk files of a record cache folder and describes the ones a user picks. Read fills
 * m_chunks and remembers the folder; the text getters and Collect then take row numbers into that
 * list, which must be valid and may differ from positions in the folder, as unreadable files are
 * skipped. Collect gathers copies with their events and videos, and InfoText sums up such a
 * selection.
 */
#include "storage/RecordCacheListing.h"

#include "core/CFilePath.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "storage/CSyncFile.h"
#include "storage/Recorder.h"
#include "storage/SaveProgress.h"
#include "storage/StorageStrings.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

constexpr qint64 kBytesPerMegabyte = qint64(1) << 20;

// A span in whole seconds, after rounding to the millisecond, so that a
// span of exactly ten seconds is not shown as nine.
long long WholeSeconds(const COleDateTimeSpan& span)
{
    // 9.9996 seconds become 10000 milliseconds and show as 10, while 10.999 stays 10 because the
    // division cuts off.
    return std::llround(span.GetTotalSeconds() * 1000.0) / 1000;
}

} // namespace

QString GroupDigits(qint64 value)
{
    // The sign is taken off first, so that it does not count as a digit: -123456 gives -123 456.
    const QString digits = QString::number(value < 0 ? -value : value);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A space goes in where the digits left are a multiple of three: in 1234567 before the 2
        // and the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u' ';
        grouped += digits[i];
    }
    return value < 0 ? u'-' + grouped : grouped;
}

void CRecordCacheListing::Read(const QString& folder, CSaveProgress* progress)
{
    m_folder = folder;
    m_chunks.RemoveAll();
    const QDir dir(folder);
    const QStringList names = folder.isEmpty()
                                  ? QStringList()
                                  : dir.entryList({QStringLiteral("*.chunk")}, QDir::Files, QDir::Name);
    // A short list is read without progress; the null pointer switches off each progress call
    // below.
    if (names.size() < kProgressFrom)
        progress = nullptr;
    if (progress)
        progress->Start(LoadStr(IDS_READING_RECORD_CACHE), double(names.size()));
    for (const QString& name : names) {
        // Null for a file still being recorded or not a chunk file.
        const CRefPtr<CChunk> chunk(Recorder::ReadChunkHeader(dir.filePath(name)));
        if (chunk)
            m_chunks.Add(chunk.get());
        // A true result ends the reading early. The chunks read so far stay listed, and Finish
        // still runs.
        if (progress && progress->Step(1.0))
            break;
    }
    if (progress)
        progress->Finish();
}

QString CRecordCacheListing::GetFileName(qsizetype row) const
{
    return QFileInfo(m_chunks[row]->m_strFileName).fileName();
}

QString CRecordCacheListing::GetStartText(qsizetype row) const
{
    return m_chunks[row]->m_timeStart.FormatForUser();
}

QString CRecordCacheListing::GetDurationText(qsizetype row) const
{
    const CChunk* chunk = m_chunks[row];
    const long long seconds = WholeSeconds(chunk->m_timeEnd - chunk->m_timeStart);
    // 3725 seconds give 1:02:05; the hours are not wrapped at a day.
    return FormatString("%lld:%02d:%02d", seconds / 3600, int(seconds / 60 % 60), int(seconds % 60));
}

// Adds to the selection without clearing it, so a row given twice is collected twice.
void CRecordCacheListing::Collect(const std::vector<qsizetype>& rows, RecordCacheSelection& out) const
{
    for (const qsizetype row : rows) {
        const CRefPtr<CChunk> copy(new CChunk);
        copy->Copy(*m_chunks[row]);
        // The sync values go into the copy, which leaves the listed chunk unchanged.
        ReadSyncFile(copy->m_strFileName, copy->m_syncValues, out.events, out.videos);
        out.chunks.Add(copy.get());
    }
    // Runs backwards because RemoveAt shifts the later segments down.
    for (qsizetype i = out.videos.GetSize() - 1; i >= 0; --i) {
        CVideoSegment* segment = out.videos[i];
        if (QFileInfo(segment->m_avi).isFile())
            continue;
        // A video missing at its recorded path is looked for by file name beside the chunks, as
        // after the folder was moved; found nowhere, it leaves the selection.
        const QString here = m_folder + u'/' + CFilePath(segment->m_avi).GetFileName();
        if (QFileInfo(here).isFile())
            segment->m_avi = here;
        else
            out.videos.RemoveAt(i);
    }
}

QString CRecordCacheListing::InfoText(const RecordCacheSelection& selection)
{
    if (selection.chunks.GetSize() == 0)
        return {};
    COleDateTimeSpan span;
    qint64 bytes = 0;
    for (qsizetype i = 0; i < selection.chunks.GetSize(); ++i) {
        const CChunk* chunk = selection.chunks[i];
        // Each chunk adds its own length, so pauses between chunks do not count.
        span += chunk->m_timeEnd - chunk->m_timeStart;
        // Widened to 64 bits before multiplying, or a long chunk could overflow. A length of
        // 1000000 with an ActiveSize of 32 and 2 bytes each gives 64000000 bytes, shown as 61
        // megabytes.
        bytes += qint64(chunk->m_nLength) * chunk->m_hookup.ActiveSize * (chunk->m_b32Bit ? 4 : 2);
    }
    qint64 videoBytes = 0;
    for (qsizetype i = 0; i < selection.videos.GetSize(); ++i)
        videoBytes += QFileInfo(selection.videos[i]->m_avi).size();
    // Whole hours: a selection may well last longer than a day.
    const long long seconds = WholeSeconds(span);
    const QString duration =
        FormatString("%02lld:%02d:%02d", seconds / 3600, int(seconds / 60 % 60), int(seconds % 60));
    QString text = FormatResString(IDS_RECORD_CACHE_INFO, duration, GroupDigits(bytes / kBytesPerMegabyte));
    if (videoBytes > 0)
        text += FormatResString(IDS_RECORD_CACHE_VIDEO_SIZE, GroupDigits(videoBytes / kBytesPerMegabyte));
    return text;
}
