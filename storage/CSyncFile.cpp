/*
 * Writes and reads the typed records of a sync file. Each writer gathers a whole record in a byte
 * array and passes it to WriteRecord, so its fields reach the file in a single Write. On the way
 * back ReadExact checks the values against the read limit, ReadRecords assembles one record from
 * them, and ReadSyncFile repeats that until it returns 0. The field order in the writers and in
 * ReadRecords must stay the same, as nothing in a record names its fields.
 */
#include "storage/CSyncFile.h"

#include "core/FileUtils.h"
#include "model/CEventPtrArr.h"
#include "model/CVideoSegmentArray.h"
#include "platform/Cp1251.h"
#include "storage/ChunkFileHeader.h"
#include "storage/SideFileBytes.h"

#include <algorithm>

using sidefile::Put;
using sidefile::PutString;

void CSyncFile::WriteRecord(const QByteArray& record)
{
    if (IsOpen())
        Write(record.constData(), record.size());
}

// The type of T decides how many bytes are written, so callers must pass exactly the type that the
// matching read expects.
template <class T>
void CSyncFile::WriteValue(T value)
{
    QByteArray b;
    Put(b, value);
    WriteRecord(b);
}

void CSyncFile::WriteDword(DWORD value)
{
    WriteValue(value);
}

void CSyncFile::WriteFloat(float value)
{
    WriteValue(value);
}

void CSyncFile::WriteTime(const COleDateTime& time)
{
    WriteValue(time.m_dt);
}

void CSyncFile::WriteInt64(LONGLONG value)
{
    WriteValue(value);
}

void CSyncFile::WriteString(const QString& text)
{
    QByteArray b;
    PutString(b, text);
    WriteRecord(b);
}

bool CSyncFile::ReadExact(void* data, qint64 size)
{
    const ULONGLONG position = GetPosition();
    // Testing the position first keeps the subtraction from wrapping. With a limit of 100 and the
    // position at 96, four bytes pass and eight are refused.
    if (position > m_nReadLimit || ULONGLONG(size) > m_nReadLimit - position)
        return false;
    // A short read counts as failure but may have moved the position; ReadRecords seeks back for
    // that reason.
    return Read(data, size) == size;
}

bool CSyncFile::ReadDword(DWORD& value)
{
    return ReadExact(&value, sizeof value);
}

bool CSyncFile::ReadFloat(float& value)
{
    return ReadExact(&value, sizeof value);
}

bool CSyncFile::ReadTime(COleDateTime& time)
{
    // Read into a local first, so the caller's time is untouched on failure.
    DATE date = 0;
    if (!ReadExact(&date, sizeof date))
        return false;
    time = COleDateTime(date);
    return true;
}

bool CSyncFile::ReadInt64(LONGLONG& value)
{
    return ReadExact(&value, sizeof value);
}

bool CSyncFile::ReadString(QString& text)
{
    DWORD length = 0;
    if (!ReadDword(length))
        return false;
    const ULONGLONG size = std::min(GetLength(), m_nReadLimit);
    const ULONGLONG position = GetPosition();
    // The length comes from the file and may be damaged, so it is checked before any memory is
    // taken: 0xFFFFFFFF would otherwise ask for 4 GB. With 10 bytes left, a length of 11 is
    // refused.
    if (position > size || length > size - position)
        return false;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (!ReadExact(bytes.data(), bytes.size()))
        return false;
    text = cp1251::toUnicode(bytes);
    return true;
}

void CSyncFile::WriteSyncMark(float position)
{
    QByteArray b;
    Put(b, DWORD(kSyncMark));
    Put(b, position);
    WriteRecord(b);
}

void CSyncFile::WriteEvent(const CVmEvent* event)
{
    QByteArray b;
    Put(b, DWORD(kEvent));
    Put(b, event->m_time.m_dt);
    // The casts fix the stored width, whatever the type of the members; ReadRecords reads both
    // back as LONG.
    Put(b, LONG(event->m_nStateGroup));
    Put(b, LONG(event->m_nStateValue));
    PutString(b, event->m_strLabel);
    PutString(b, event->m_strComment);
    WriteRecord(b);
}

void CSyncFile::WriteVideoSegment(const CVideoSegment* segment)
{
    QByteArray b;
    Put(b, DWORD(kVideoSegment));
    Put(b, segment->m_begin.m_dt);
    Put(b, segment->m_end.m_dt);
    PutString(b, segment->m_avi);
    // The unsigned offset and size are stored as signed 64-bit values and converted back on
    // reading with the same bits.
    Put(b, LONGLONG(segment->m_stream_offset));
    Put(b, LONGLONG(segment->m_stream_size));
    Put(b, segment->m_ref_start);
    Put(b, segment->m_ref_length);
    WriteRecord(b);
}

int CSyncFile::ReadRecords(std::vector<float>& marks, CEventPtrArr& events,
                           CVideoSegmentArray& videos)
{
    const ULONGLONG start = GetPosition();
    // Returns to the type word of the unfinished record, so that a later call can read it whole
    // once the rest has been written.
    auto cutShort = [&] {
        Seek(LONGLONG(start), CFile::begin);
        return 0;
    };
    DWORD type = 0;
    if (!ReadDword(type))
        return cutShort();

    switch (type) {
    case kSyncMark: {
        float mark = 0;
        if (!ReadFloat(mark))
            return cutShort();
        marks.push_back(mark);
        break;
    }
    case kEvent: {
        const CRefPtr<CVmEvent> event(new CVmEvent);
        LONG group = 0, value = 0;
        // The fields are read in file order and the first failure ends the chain. The event joins
        // the list only after all of them succeed, so a record cut short leaves the lists
        // unchanged.
        if (!ReadTime(event->m_time) || !ReadExact(&group, sizeof group)
            || !ReadExact(&value, sizeof value) || !ReadString(event->m_strLabel)
            || !ReadString(event->m_strComment))
            return cutShort();
        event->m_nStateGroup = group;
        event->m_nStateValue = value;
        events.InsertSorted(event.get());
        break;
    }
    case kVideoSegment: {
        const CRefPtr<CVideoSegment> segment(new CVideoSegment);
        LONGLONG offset = 0, size = 0;
        if (!ReadTime(segment->m_begin) || !ReadTime(segment->m_end)
            || !ReadString(segment->m_avi) || !ReadInt64(offset) || !ReadInt64(size)
            || !ReadInt64(segment->m_ref_start) || !ReadInt64(segment->m_ref_length))
            return cutShort();
        segment->m_stream_offset = ULONGLONG(offset);
        segment->m_stream_size = ULONGLONG(size);
        segment->m_recorded_length = segment->m_ref_length;
        // The record has no camera field; the capture names each file
        // after its camera.
        segment->m_camera_number = CVideoSegment::CameraOfRecordedFile(segment->m_avi);
        // The record written when the segment stopped supersedes the one
        // written when it started.
        for (qsizetype i = 0; i < videos.GetSize(); ++i) {
            // Stops at the first match, which is enough while the list holds one segment per path;
            // going on after RemoveAt would also skip the entry that moved into this place.
            if (videos[i]->m_avi == segment->m_avi) {
                videos.RemoveAt(i);
                break;
            }
        }
        videos.Add(segment.get());
        break;
    }
    default:
        break;
    }
    // Every return of 1 has consumed at least the four-byte type word, so the loop in ReadSyncFile
    // always moves forward.
    return 1;
}

QString CSyncFile::PathForChunk(const QString& chunkPath)
{
    QString folder, title;
    SplitPath(chunkPath, &folder, &title, nullptr);
    // Nothing is put between the parts, so the folder must bring its own trailing separator.
    return folder + title + QStringLiteral(".sync");
}

void ReadSyncFile(const QString& chunkPath, std::vector<float>& marks, CEventPtrArr& events,
                  CVideoSegmentArray& videos)
{
    // Done before opening, so a missing file leaves no marks from an earlier chunk. Events and
    // videos are only added to.
    marks.clear();
    CSyncFile file;
    if (!file.Open(CSyncFile::PathForChunk(chunkPath), CFile::modeRead | CFile::shareDenyNone))
        return;
    try {
        // Must come before the first ReadRecords, since the limit starts at the largest value and
        // would let everything through. It sits inside the try block with the reads, so a
        // CException thrown here ends the reading too.
        file.LimitReading(ChunkFileHeader::TrustedSyncSize(chunkPath, file.GetFilePath(), file.GetLength()));
        while (file.ReadRecords(marks, events, videos)) {
        }
    } catch (const CException&) {
        // A read error ends the reading with what was read so far.
    }
}
