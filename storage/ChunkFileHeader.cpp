#include "storage/ChunkFileHeader.h"

#include "core/log/CLogFile.h"
#include "model/CChunk.h"
#include "platform/CArchive.h"
#include "platform/CFile.h"
#include "platform/CMemFile.h"
#include "storage/ChunkTime.h"
#include "storage/SideFileBytes.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cstring>

namespace ChunkFileHeader {

namespace {

using sidefile::Put;

template <class T>
T Get(const char* data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

enum class Boot { current, earlier, untold };

// The boot the file whose header holds \a n bytes after the fixed part was
// written in, by its note: untold by a file written before the note came.
Boot BootOfHeader(const CFile& file, DWORD n)
{
    if (n < kSyncSizeNote + kBootIdNote)
        return Boot::untold;
    char note[kBootIdNote];
    if (file.ReadAt(kFixedSize + n - kSyncSizeNote - kBootIdNote, note, sizeof note) != qint64(sizeof note)
        || std::memcmp(note, kBootIdTag, sizeof kBootIdTag) != 0)
        return Boot::untold;
    // An id not known when written, or not known now, is no match.
    return CFile::IsThisBoot(QByteArrayView(note + sizeof kBootIdTag, qsizetype(kBootIdSize))) ? Boot::current
                                                                                              : Boot::earlier;
}

// True when what was written to the file since the header was made is all
// in it, durable or not: it was written in this boot of the machine. A
// file without the note is judged by \a timed's time of change.
bool WrittenThisBoot(const CFile& file, DWORD n, const QString& timed)
{
    switch (BootOfHeader(file, n)) {
    case Boot::current: return true;
    case Boot::earlier: return false;
    case Boot::untold: break;
    }
    return CFile::ChangedSinceBoot(timed);
}

} // namespace

QByteArray Build(CChunk& chunk)
{
    CMemFile memory;
    {
        CArchive ar(&memory, CArchive::store, 4096);
        chunk.Serialize(ar);
        ar.Close();
    }
    QByteArray archived = memory.Detach();
    // The note's size aligned, so that no sector boundary tears it.
    const qsizetype padding = (8 - (qsizetype(kFixedSize) + archived.size()) % 8) % 8;
    archived.append(QByteArray(padding, '\0'));
    archived.append(kBootIdTag, sizeof kBootIdTag);
    archived.append(CFile::BootNote(qsizetype(kBootIdSize)));
    archived.append(kSyncSizeTag, sizeof kSyncSizeTag);
    // Nothing of the sync file yet: durable with the header, no claim of
    // its own.
    Put(archived, ULONGLONG(0));
    QByteArray header;
    header.reserve(qsizetype(kFixedSize) + archived.size());
    Put(header, kMark);
    Put(header, chunk.m_timeStart.m_dt);
    Put(header, ULONGLONG(0));
    Put(header, DWORD(archived.size()));
    header.append(archived);
    return header;
}

void Patch(CFile& file, ULONGLONG headerPos, const COleDateTime& stopTime, ULONGLONG size)
{
    char fields[16];
    std::memcpy(fields, &stopTime.m_dt, 8);
    std::memcpy(fields + 8, &size, 8);
    file.WriteAt(headerPos + kStopTimeOffset, fields, sizeof fields);
}

// Each claim holds alone: a cut may keep either. Durable each as it is
// written, not with the frames written since the sync it follows.
void PatchDurableSize(CFile& file, ULONGLONG headerPos, ULONGLONG size)
{
    file.WriteDurablyAt(headerPos + kSizeOffset, &size, sizeof size);
}

void PatchDurableSyncSize(CFile& file, ULONGLONG dataOffset, ULONGLONG syncSize)
{
    file.WriteDurablyAt(dataOffset - sizeof syncSize, &syncSize, sizeof syncSize);
}

void PatchSyncSize(CFile& file, ULONGLONG dataOffset, ULONGLONG syncSize)
{
    file.WriteAt(dataOffset - sizeof syncSize, &syncSize, sizeof syncSize);
}

ULONGLONG TrustedSyncSize(const QString& chunkPath, const QString& syncPath, ULONGLONG syncLength)
{
    CFile file;
    if (!file.Open(chunkPath, CFile::modeRead | CFile::shareDenyNone))
        return syncLength;
    try {
        const ULONGLONG actual = file.GetLength();
        char fixed[kFixedSize];
        if (actual < kFixedSize || file.ReadAt(0, fixed, sizeof fixed) != qint64(sizeof fixed))
            return syncLength;
        const DWORD n = Get<DWORD>(fixed + 20);
        char note[kSyncSizeNote];
        if (n < kSyncSizeNote || n > actual - kFixedSize
            || file.ReadAt(kFixedSize + n - kSyncSizeNote, note, sizeof note) != qint64(sizeof note)
            || std::memcmp(note, kSyncSizeTag, sizeof kSyncSizeTag) != 0)
            return syncLength;
        if (WrittenThisBoot(file, n, syncPath))
            return syncLength;
        const ULONGLONG claimed = Get<ULONGLONG>(note + sizeof kSyncSizeTag);
        return claimed == kNoSyncSize ? syncLength : std::min(claimed, syncLength);
    } catch (const CException&) {
        return syncLength;
    }
}

ULONGLONG TrustedSize(CFile& file, bool* closed)
{
    const ULONGLONG actual = file.GetLength();
    char fixed[kFixedSize];
    if (closed)
        *closed = false;
    if (actual < kFixedSize || file.ReadAt(0, fixed, sizeof fixed) != qint64(sizeof fixed))
        return actual;
    const ULONGLONG size = Get<ULONGLONG>(fixed + kSizeOffset);
    const DWORD n = Get<DWORD>(fixed + 20);
    // The archived chunk holds the start time: a stop time still equal to
    // it means the recorder never closed the file.
    bool open = true;
    if (size != 0 && n <= actual - kFixedSize) {
        QByteArray archived(qsizetype(n), Qt::Uninitialized);
        if (file.ReadAt(kFixedSize, archived.data(), n) == qint64(n)) {
            try {
                CChunk chunk;
                CMemFile memory(archived);
                CArchive ar(&memory, CArchive::load);
                chunk.Serialize(ar);
                open = chunk.m_timeStart.m_dt == Get<double>(fixed + kStopTimeOffset);
            } catch (const CException&) {
            }
        }
    }
    if (closed)
        *closed = size != 0 && !open;
    if (size != 0 && !open)
        return std::min(size, actual);
    if (n <= actual - kFixedSize && WrittenThisBoot(file, n, file.GetFilePath()))
        return actual;
    // After a restart only what was made durable is the recorder's.
    return std::min(std::max(size, ULONGLONG(kFixedSize) + n), actual);
}

CChunk* Read(const QString& path)
{
    CFile file;
    // Denying writers fails while the recorder still writes the file.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return nullptr;
    try {
        const ULONGLONG actual = file.GetLength();
        char fixed[kFixedSize];
        if (actual < kFixedSize || file.Read(fixed, sizeof fixed) != qint64(sizeof fixed))
            return nullptr;
        const DWORD n = Get<DWORD>(fixed + 20);
        if (n > actual - kFixedSize)
            return nullptr;
        if (Get<ULONGLONG>(fixed + kSizeOffset) == 0)
            MainLog().Printf("sz_bytes_file == 0 instead of %d\n", int(DWORD(actual)));
        // Frames the file no longer holds, or that a power cut may have
        // left as zeros, are not claimed.
        const ULONGLONG size = TrustedSize(file);
        QByteArray archived(qsizetype(n), Qt::Uninitialized);
        if (file.Read(archived.data(), archived.size()) != archived.size())
            return nullptr;

        auto chunk = std::make_unique<CChunk>();
        CMemFile memory(archived);
        CArchive ar(&memory, CArchive::load);
        ar.m_strFileName = path;
        chunk->Serialize(ar);

        const LONGLONG bytesPerFrame = (chunk->m_b32Bit ? 4 : 2) * LONGLONG(chunk->m_hookup.ActiveSize);
        if (bytesPerFrame <= 0)
            return nullptr;
        const LONGLONG frames =
            size > kFixedSize + n ? LONGLONG(size - kFixedSize - n) / bytesPerFrame : 0;
        chunk->m_nLength = int(std::min<LONGLONG>(frames, INT_MAX));
        chunk->m_nBytesPerSample = int(bytesPerFrame);
        if (chunk->m_nLeftMargin < 0 || chunk->m_nLeftMargin > chunk->m_nLength)
            return nullptr;
        chunk->m_timeEnd = ChunkEndTime(*chunk);
        chunk->m_strFileName = path;
        chunk->m_nFileOffset = LONGLONG(kFixedSize + n);

        return chunk.release();
    } catch (const CException&) {
        return nullptr;
    }
}

} // namespace ChunkFileHeader
