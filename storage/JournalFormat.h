#pragma once
// The undo journal's framing. A journal is a header, then a run of entries
// appended one after the other, each
//
//   i32 kind | u32 n, n bytes of path | u32 n, n bytes of name |
//   one "Content" block (as a container holds it) | i64 entry start
//
// so the last eight bytes of a whole journal locate its last entry. An
// entry is written whole at once: a crash of the program keeps it. The
// header is the tag "VMJrnl", two zeros, the machine's 16-byte boot id when
// the journal was written (zeros when not known) and the u64 length of the
// journal claimed durable, always at an entry's end. In the boot it was
// written in, a journal holds every entry written to it; after a restart
// of the machine only those the claim covers, which reached the disk
// before it (a journal entry that names a chunk file is claimed only after
// the chunk's own claims). Journals of older builds have no header: their
// entries start at 0, and each trailer was written only once the rest was
// durable. The document image in the block ends in a seal (8 bytes of its
// digest, then "JSUM") that readers of the image alone never reach: an
// entry torn inside is told from a whole one. Kind 1
// is an image taken before an action, 2 one taken after it, 0 a recovery
// point only. Texts are Windows-1251.

#include "platform/WinTypes.h"
#include "storage/ContainerFormat.h"

#include <QByteArray>
#include <QString>

#include <vector>

class CFile;

namespace journal {

inline constexpr int kRecoveryPoint = 0;
inline constexpr int kBeforeAction = 1;
inline constexpr int kAfterAction = 2;

inline constexpr char kHeaderTag[8] = {'V', 'M', 'J', 'r', 'n', 'l', '\0', '\0'};
inline constexpr ULONGLONG kHeaderSize = 32;
inline constexpr ULONGLONG kBootOffset = 8;
inline constexpr ULONGLONG kClaimOffset = 24;

/// The header of a new journal: this boot, nothing of it claimed.
QByteArray BuildHeader();
/// Where the entries of \a file begin: past its header, or at 0 in a
/// journal of an older build.
ULONGLONG FirstEntryStart(CFile& file);
/// The journal's length claimed durable; its whole length for a journal of
/// an older build (each entry was whole on disk before its trailer).
ULONGLONG ReadClaim(CFile& file);
/// Claims the journal durable up to \a length, durably as it returns (a
/// journal of an older build claims nothing).
void WriteClaim(CFile& file, ULONGLONG length);
/// Puts the machine's current boot into the header of \a file, which this
/// boot takes up; not made durable.
void WriteBoot(CFile& file);

/// \a image with its seal.
QByteArray Seal(const QByteArray& image);
/// Checks and takes off the seal of \a image; false when the image does
/// not match it. An image without a seal (an older journal) passes.
bool Unseal(QByteArray& image);

/// One whole entry found in a journal.
struct Entry {
    ULONGLONG start = 0;
    int kind = kRecoveryPoint;
    QString path; // the document's path when the entry was written
    QString name; // the undo step's name
    container::ContentBlock block;
    /// Just past the entry's trailing start.
    ULONGLONG end() const { return block.end() + 8; }
};

/// The bytes of an entry that starts at \a start of its journal; \a blockOffset
/// gets the absolute position of its content block.
QByteArray BuildEntry(ULONGLONG start, int kind, const QString& path, const QString& name,
                      const QByteArray& image, ULONGLONG* blockOffset = nullptr);

/// Reads the entry at \a start: every length must fit the file, the block
/// must be framed, and the trailer must lead back to \a start.
bool ReadEntry(CFile& file, ULONGLONG start, Entry* entry);

/// Every whole entry of a journal that holds what was written, in file
/// order: in another boot than the journal's, those the claim covers. What
/// follows the last of them was torn, or not durable when the machine
/// stopped.
std::vector<Entry> ReadEntries(CFile& file);

/// The last entry ReadEntries gives; false when there is none.
bool FindLastEntry(CFile& file, Entry* entry);

} // namespace journal
