#pragma once
// The header of a chunk file, followed by the sample frames:
//   u32 1, f64 start time (the stop time once closed normally), u64 file
//   size (0 while recording or after a crash), u32 n, n bytes of the
//   archived chunk.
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
/// A new chunk described by the header of the chunk file \a path, with its
/// length measured from the file (a partial last frame left out), or null
/// when the file is missing, still being written, or not a chunk file.
CChunk* Read(const QString& path);

} // namespace ChunkFileHeader
