#pragma once
// The header of a chunk file, followed by the sample frames:
//   u32 1, f64 start time (the stop time once closed normally), u64 file
//   size, u32 n, n bytes of the archived chunk.
// While recording the size is the part of the file made durable so far (0
// before the first periodic sync); the stop time replaces the start time
// only when the file is closed.
// The archived chunk is stored as at its start: length 1, end time equal to
// the start time, data offset equal to the header's own position. A reader
// takes length and end time from the file's size.

#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

class CChunk;
class CFile;

namespace ChunkFileHeader {

constexpr DWORD kMark = 1;
constexpr ULONGLONG kStopTimeOffset = 4;
constexpr ULONGLONG kSizeOffset = 12;
// Bytes before the archived chunk.
constexpr ULONGLONG kFixedSize = 24;

/// The header bytes for \a chunk as it stands (the caller sets length,
/// end time and offset to their stored values first).
QByteArray Build(CChunk& chunk);
/// Puts the stop time and the file size into the header at \a headerPos.
void Patch(CFile& file, ULONGLONG headerPos, const COleDateTime& stopTime, ULONGLONG size);
/// Puts the size made durable so far into the header of a file being
/// recorded; the stop time stays the start time.
void PatchDurableSize(CFile& file, ULONGLONG headerPos, ULONGLONG size);

/// The bytes of the chunk file \a file (header at 0) that hold what the
/// recorder wrote: the stored size of a closed file; of a file a run left
/// open, the whole file when the machine kept running since it was last
/// written, else only the size the recorder made durable (pages that
/// never reached the disk may read as zeros). Never more than the file.
/// \a closed tells whether the recorder closed the file.
ULONGLONG TrustedSize(CFile& file, bool* closed = nullptr);
/// A new chunk described by the header of the chunk file \a path, with its
/// length measured from the file (a partial last frame left out), or null
/// when the file is missing, still being written, or not a chunk file.
CChunk* Read(const QString& path);

} // namespace ChunkFileHeader
