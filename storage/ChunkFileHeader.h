#pragma once
// The header of a chunk file, followed by the sample frames:
//   u32 1, f64 start time (the stop time once closed normally), u64 file
//   size, u32 n, n bytes of the archived chunk.
// While recording the size is the part of the file made durable so far (0
// before the first periodic sync); the stop time replaces the start time
// only when the file is closed.
// The n bytes end, after the archive and zeros up to a multiple of 8 in
// the file, in a note of the boot the file was written in: the tag
// "BootId" and two zeros, and the machine's 16-byte boot id (zeros when
// it was not known); then a note of the sync file's durable size: the tag
// "SyncSize" and a u64 (0 before the first claim; all ones, never
// claimed, in files of earlier builds). Readers load the
// chunk from the archive and find the frames after the n bytes, as before;
// a file of a run a restart of the machine ended, and its sync file, are
// read up to the sizes the header claims (a power cut may have left pages
// of zeros past them). Files written before the boot note came are judged
// by their time of change.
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
// The note of the sync file's size: tag and size, the last n bytes.
constexpr char kSyncSizeTag[8] = {'S', 'y', 'n', 'c', 'S', 'i', 'z', 'e'};
constexpr ULONGLONG kSyncSizeNote = 16;
constexpr ULONGLONG kNoSyncSize = ~ULONGLONG(0);
// The note of the boot, just before the sync size's.
constexpr char kBootIdTag[8] = {'B', 'o', 'o', 't', 'I', 'd', '\0', '\0'};
constexpr ULONGLONG kBootIdSize = 16;
constexpr ULONGLONG kBootIdNote = 8 + kBootIdSize;

/// The header bytes for \a chunk as it stands (the caller sets length,
/// end time and offset to their stored values first).
QByteArray Build(CChunk& chunk);
/// Puts the stop time and the file size into the header at \a headerPos.
void Patch(CFile& file, ULONGLONG headerPos, const COleDateTime& stopTime, ULONGLONG size);
/// Puts the size of a file being recorded made durable so far into its
/// header at \a headerPos, the claim durable as it returns; the stop time
/// stays the start time.
void PatchDurableSize(CFile& file, ULONGLONG headerPos, ULONGLONG size);
/// Puts the size of its sync file made durable so far into the header
/// whose frames begin at \a dataOffset, the claim durable as it returns.
void PatchDurableSyncSize(CFile& file, ULONGLONG dataOffset, ULONGLONG syncSize);
/// Puts the sync file's durable size into the header whose frames begin
/// at \a dataOffset.
void PatchSyncSize(CFile& file, ULONGLONG dataOffset, ULONGLONG syncSize);
/// The bytes of the sync file \a syncPath, \a syncLength long, that hold
/// what the recorder wrote: up to the size the header of the chunk file
/// \a chunkPath claims, unless the file was written in the machine's
/// current boot or the header claims nothing (a file from elsewhere, or
/// none claimed yet).
ULONGLONG TrustedSyncSize(const QString& chunkPath, const QString& syncPath, ULONGLONG syncLength);

/// The bytes of the chunk file \a file (header at 0) that hold what the
/// recorder wrote: the stored size of a closed file; of a file a run left
/// open, the whole file when it was written in the machine's current boot,
/// else only the size the recorder made durable (pages that never reached
/// the disk may read as zeros). Never more than the file. \a closed tells
/// whether the recorder closed the file.
ULONGLONG TrustedSize(CFile& file, bool* closed = nullptr);
/// A new chunk described by the header of the chunk file \a path, with its
/// length measured from the file (a partial last frame left out), or null
/// when the file is missing, still being written, or not a chunk file.
CChunk* Read(const QString& path);

} // namespace ChunkFileHeader
