#pragma once
// The undo journal's framing. A journal is a run of entries appended one
// after the other from offset 0, each
//
//   i32 kind | u32 n, n bytes of path | u32 n, n bytes of name |
//   one "Content" block (as a container holds it) | i64 entry start
//
// so the last eight bytes of a whole journal locate its last entry. The
// document image in the block ends in a seal (8 bytes of its digest, then
// "JSUM") that readers of the image alone never reach: an entry torn
// inside by a power cut is told from a whole one. Kind 1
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
/// gets the absolute position of its content block. The last 8 bytes (the
/// trailing start) are written only once the rest is durable: an entry
/// whose trailer is found was whole on disk.
QByteArray BuildEntry(ULONGLONG start, int kind, const QString& path, const QString& name,
                      const QByteArray& image, ULONGLONG* blockOffset = nullptr);

/// Reads the entry at \a start: every length must fit the file, the block
/// must be framed, and the trailer must lead back to \a start.
bool ReadEntry(CFile& file, ULONGLONG start, Entry* entry);

/// Every whole entry of a journal, in file order; what follows the last
/// of them was torn.
std::vector<Entry> ReadEntries(CFile& file);

/// The last whole entry of a journal. When the journal's tail was torn (a
/// crash inside an append), it is the last whole entry before the tear.
/// False when the journal holds none.
bool FindLastEntry(CFile& file, Entry* entry);

} // namespace journal
