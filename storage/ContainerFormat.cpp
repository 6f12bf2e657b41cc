/*
 * Writes, checks and locates the framed image blocks that follow a container's data runs. A reader
 * can work back from a trailing offset with BlockStartBefore, verify the frame from its front with
 * CheckContentBlock, then fetch the bytes with ReadContentImage. FindContentBlocks needs no valid
 * trailer, since it searches for the tag itself; LastBlockEnd falls back on it when the file's
 * tail fails the check. Writing starts at the file's current position, which the caller must set
 * first.
 */
#include "storage/ContainerFormat.h"

#include "platform/CFile.h"
#include "storage/SideFileBytes.h"

#include <algorithm>
#include <cstring>

namespace container {

namespace {

using sidefile::ReadValueAt;

// Where the back-offset \a b found just before \a end says its block starts;
// -1 when that is outside [0, end).
LONGLONG ResolveStart(LONG b, ULONGLONG end)
{
    // Widened to 64 bits before adding: with end 1117, a b of -117 gives 1000, while a b of 1000
    // is taken as it stands.
    const LONGLONG start = b < 0 ? LONGLONG(end) + b : LONGLONG(b);
    return start >= 0 && ULONGLONG(start) < end ? start : -1;
}

// The first tag in [first, last), or null. Its first letter is rare in
// sample data, so the search runs at the speed of memchr.
const char* FindTag(const char* first, const char* last)
{
    while (last - first >= kContentTagLength) {
        // The search stops 6 bytes short of last, so that memcmp never reads past it: of 10 bytes
        // only the first 4 are tried.
        const auto* c = static_cast<const char*>(
            std::memchr(first, kContentTag[0], size_t(last - first - kContentTagLength + 1)));
        if (!c)
            return nullptr;
        if (std::memcmp(c, kContentTag, kContentTagLength) == 0)
            return c;
        first = c + 1;
    }
    return nullptr;
}

} // namespace

void WriteShortString(CFile& file, const QByteArray& text)
{
    const short length = short(text.size());
    file.Write(&length, sizeof length);
    file.Write(text.constData(), length);
}

QByteArray ReadShortString(CFile& file, int bufferSize)
{
    short length = 0;
    if (file.Read(&length, sizeof length) != qint64(sizeof length) || length < 1)
        return {};
    const int wanted = length >= bufferSize ? bufferSize - 1 : length;
    QByteArray text(wanted, Qt::Uninitialized);
    text.resize(qsizetype(file.Read(text.data(), wanted)));
    return text;
}

ULONGLONG WriteContentBlock(CFile& file, const QByteArray& image, bool durable)
{
    const ULONGLONG start = file.GetPosition();
    WriteShortString(file, QByteArray(kContentTag));
    const LONG size = LONG(image.size());
    file.Write(&size, sizeof size);
    file.Write(image.constData(), image.size());
    if (durable)
        file.Flush();
    // The 4 counts the back-offset itself, not yet written: for a block at 1000 with a 100-byte
    // image the position here is 1113, so 1000 - 1113 - 4 = -117, which is -(17 + 100).
    const LONG back = LONG(LONGLONG(start) - LONGLONG(file.GetPosition()) - 4);
    file.Write(&back, sizeof back);
    if (durable)
        file.Flush();
    return file.GetPosition();
}

BlockCheck CheckContentBlock(CFile& file, ULONGLONG start, ContentBlock* block)
{
    const ULONGLONG fileSize = file.GetLength();
    if (start >= fileSize)
        return BlockCheck::bad;
    file.Seek(LONGLONG(start), CFile::begin);
    if (ReadShortString(file, 256) != kContentTag)
        return BlockCheck::badTag;
    // The length lies 9 bytes in, after the two length bytes and the tag. Testing it against
    // fileSize - start first keeps the unsigned subtraction that follows from wrapping.
    LONG size = 0;
    // The image must fit in the file before anything is allocated for it.
    if (!ReadValueAt(file, start + kBlockFraming - 8, size) || size < 0
        || ULONGLONG(size) > fileSize - start
        || fileSize - start - ULONGLONG(size) < ULONGLONG(kBlockFraming))
        return BlockCheck::bad;
    ContentBlock found{start, size};
    LONG back = 0;
    if (!ReadValueAt(file, found.end() - 4, back))
        return BlockCheck::bad;
    // Both forms of back-offset are accepted; the sum is taken in 64 bits, so a large size can't
    // overflow it.
    const bool framed = back < 0 ? LONGLONG(back) + size + kBlockFraming == 0
                                 : ULONGLONG(back) == start;
    if (!framed)
        return BlockCheck::bad;
    if (block)
        *block = found;
    return BlockCheck::ok;
}

// Reads the trailer only: the tag and length at the resulting start are unchecked, so
// CheckContentBlock must follow. On false, start is left as it was.
bool BlockStartBefore(CFile& file, ULONGLONG end, ULONGLONG* start)
{
    LONG back = 0;
    if (end < 4 || !ReadValueAt(file, end - 4, back))
        return false;
    const LONGLONG resolved = ResolveStart(back, end);
    if (resolved < 0)
        return false;
    *start = ULONGLONG(resolved);
    return true;
}

QByteArray ReadContentImage(CFile& file, const ContentBlock& block)
{
    QByteArray image(qsizetype(block.imageSize), Qt::Uninitialized);
    if (file.ReadAt(block.imageOffset(), image.data(), block.imageSize) != block.imageSize)
        return {};
    return image;
}

std::vector<ContentBlock> FindContentBlocks(CFile& file, ULONGLONG from)
{
    std::vector<ContentBlock> blocks;
    const ULONGLONG fileSize = file.GetLength();
    constexpr qint64 kPiece = 1 << 20;
    constexpr qint64 kOverlap = kContentTagLength - 1;
    QByteArray buffer;
    ULONGLONG bufferStart = 0; // file offset of buffer[0]
    // The tag follows the block's two length bytes.
    for (ULONGLONG next = from + 2; next < fileSize;) {
        // Keep the tail of the last piece: a tag may straddle two pieces.
        const qsizetype keep = std::min<qsizetype>(buffer.size(), kOverlap);
        // Six bytes are one fewer than the tag has, so a tag already found in the last piece can't
        // be found again.
        buffer = buffer.right(keep);
        bufferStart = next - ULONGLONG(keep);
        const qint64 want = qint64(std::min<ULONGLONG>(kPiece, fileSize - next));
        buffer.resize(keep + want);
        const qint64 got = file.ReadAt(next, buffer.data() + keep, want);
        buffer.resize(keep + got);
        if (got <= 0)
            break;
        next += ULONGLONG(got);

        const char* const first = buffer.constData();
        const char* const last = first + buffer.size();
        for (const char* found = FindTag(first, last); found; found = FindTag(found + 1, last)) {
            const ULONGLONG tagPos = bufferStart + ULONGLONG(found - first);
            if (tagPos < 2)
                continue;
            const ULONGLONG start = tagPos - 2;
            // Sample data or an image may hold the tag's letters by chance, so a hit counts only
            // when the length before it, the size after it and the back-offset all agree.
            short tagLength = 0;
            LONG size = 0;
            if (!ReadValueAt(file, start, tagLength) || tagLength != kContentTagLength
                || !ReadValueAt(file, tagPos + kContentTagLength, size) || size < 0)
                continue;
            const ContentBlock block{start, size};
            LONG back = 0;
            if (block.end() > fileSize || !ReadValueAt(file, block.end() - 4, back))
                continue;
            if (ResolveStart(back, block.end()) == LONGLONG(start))
                blocks.push_back(block);
        }
    }
    return blocks;
}

ULONGLONG LastBlockEnd(CFile& file, ULONGLONG from)
{
    const ULONGLONG size = file.GetLength();
    ULONGLONG start = 0;
    ContentBlock block;
    if (BlockStartBefore(file, size, &start) && CheckContentBlock(file, start, &block) == BlockCheck::ok
        && block.end() == size)
        return size;
    // Blocks come in ascending order of start, so back() is the last. The second pass, over the
    // whole file, runs only when the first found nothing and didn't already begin at 0.
    for (const ULONGLONG scanFrom : {from, ULONGLONG(0)}) {
        const std::vector<ContentBlock> blocks = FindContentBlocks(file, scanFrom);
        if (!blocks.empty())
            return blocks.back().end();
        if (scanFrom == 0)
            break;
    }
    return 0;
}

} // namespace container
