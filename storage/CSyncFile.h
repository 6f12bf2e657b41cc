#pragma once
// The sync file beside a chunk file: no header, an append-only run of typed
// little-endian records (sync marks, events, video segments), each one
// written with a single write. Writes do nothing while the file is closed.
//
// Record types, after a u32 type word:
//   0 sync mark:     f32 position in frames from the chunk's start frame
//   1 event:         f64 time, i32 group, i32 value, str label, str comment
//   2 video segment: f64 begin, f64 end, str path, i64 stream offset,
//                    i64 stream size, i64 start offset, i64 length; the
//                    camera is read from the file's name
// A str is a u32 byte count and that many Windows-1251 bytes.

#include "platform/CFile.h"
#include "platform/COleDateTime.h"

#include <QByteArray>
#include <QString>

#include <vector>

class CEventPtrArr;
class CVideoSegment;
class CVideoSegmentArray;
class CVmEvent;

class CSyncFile : public CFile
{
public:
    enum RecordType : DWORD { kSyncMark = 0, kEvent = 1, kVideoSegment = 2 };

    CSyncFile() = default;

    // Typed writes; nothing happens while the file is closed, a failed
    // write throws CFileException.
    void WriteDword(DWORD value);
    void WriteFloat(float value);
    void WriteTime(const COleDateTime& time);
    void WriteInt64(LONGLONG value);
    void WriteString(const QString& text);

    // Typed reads; false when the file ends before the value does. A
    // string longer than what is left is not read.
    bool ReadDword(DWORD& value);
    bool ReadFloat(float& value);
    bool ReadTime(COleDateTime& time);
    bool ReadInt64(LONGLONG& value);
    bool ReadString(QString& text);

    void WriteSyncMark(float position);
    void WriteEvent(const CVmEvent* event);
    void WriteVideoSegment(const CVideoSegment* segment);

    /// Reads one record into the lists: marks are appended, events inserted
    /// in time order, and a segment replaces an earlier one of the same
    /// path. Returns 0 at the end of the file or at a record cut short
    /// there (the position then stays at that record), else 1. A type word
    /// of another kind is skipped alone.
    int ReadRecords(std::vector<float>& marks, CEventPtrArr& events, CVideoSegmentArray& videos);

    /// The sync file of a chunk file: its folder, its title, ".sync".
    static QString PathForChunk(const QString& chunkPath);
    /// Reads end at \a length bytes: what follows is not trusted.
    void LimitReading(ULONGLONG length) { m_nReadLimit = length; }

private:
    void WriteRecord(const QByteArray& record);
    template <class T>
    void WriteValue(T value);
    bool ReadExact(void* data, qint64 size);

    ULONGLONG m_nReadLimit = ~ULONGLONG(0);
};

/// Reads the sync file of the chunk file \a chunkPath: empties \a marks,
/// then adds every whole record to the three lists. A missing or damaged
/// file ends the reading quietly with what was read; after a restart only
/// the part the chunk's header claims durable is read.
void ReadSyncFile(const QString& chunkPath, std::vector<float>& marks, CEventPtrArr& events,
                  CVideoSegmentArray& videos);
