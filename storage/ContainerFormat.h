#pragma once
// The record container's framing. A container has no header: first the data
// runs (chunk frames, whole video files), then the "Content" blocks that
// saves appended, each
//
//   i16 7 | "Content" | i32 N | N bytes of document image | i32 B
//
// with B = -(17 + N); a B of 0 or more is the block's own start (read only).
// The last four bytes of the file are the B of the current block.

#include "platform/WinTypes.h"

#include <QByteArray>

#include <vector>

class CFile;

namespace container {

inline constexpr char kContentTag[] = "Content";
inline constexpr int kContentTagLength = 7;
/// Bytes of a block besides its image.
inline constexpr qint64 kBlockFraming = 2 + kContentTagLength + 4 + 4;

/// A block found in a file; every offset is absolute.
struct ContentBlock {
    ULONGLONG start = 0;
    qint64 imageSize = 0;
    ULONGLONG imageOffset() const { return start + ULONGLONG(kBlockFraming) - 4; }
    /// Just past the back-offset.
    ULONGLONG end() const { return start + ULONGLONG(kBlockFraming) + ULONGLONG(imageSize); }
};

enum class BlockCheck { ok, badTag, bad };

/// A 16-bit length and the bytes, no terminator.
void WriteShortString(CFile& file, const QByteArray& text);
/// Reads a short string at the file's position into a buffer of
/// \a bufferSize bytes: a longer text gives its first bufferSize - 1 bytes
/// (only those are read), a length below 1 nothing.
QByteArray ReadShortString(CFile& file, int bufferSize);

/// Writes a block holding \a image at the file's position; returns the
/// position after it. \a durable: the block is made durable before its
/// back-offset is written, and that after, so that a power cut never leaves
/// a framed block whose image did not reach the disk.
ULONGLONG WriteContentBlock(CFile& file, const QByteArray& image, bool durable = false);
/// Checks the framing of the block at \a start without reading its image:
/// the tag, an image length that fits in the file, and a back-offset that
/// leads back to \a start.
BlockCheck CheckContentBlock(CFile& file, ULONGLONG start, ContentBlock* block);
/// The start of the block whose back-offset ends at \a end (normally the
/// file's length); false when there is none or it points outside the file.
bool BlockStartBefore(CFile& file, ULONGLONG end, ULONGLONG* start);
/// The image of a checked block.
QByteArray ReadContentImage(CFile& file, const ContentBlock& block);
/// Every well-framed block of the file that starts at or after \a from, in
/// file order: the recovery scan.
std::vector<ContentBlock> FindContentBlocks(CFile& file, ULONGLONG from = 0);
/// Where the file's last complete block ends: the file's length when its
/// trailer is the back-offset of a block that ends there, else the end of
/// the last well-framed block (looked for from \a from on, then from the
/// start); 0 when the file holds no block. What lies past it is what a save
/// that never finished wrote.
ULONGLONG LastBlockEnd(CFile& file, ULONGLONG from = 0);

} // namespace container
