/*
 * Builds, seals and reads back journal entries, and keeps the header that says how much of the
 * journal counts after a restart. BuildEntry seals the image and ends the entry with its own start
 * offset; ReadEntry accepts an entry only when its lengths fit and that offset matches.
 * ReadEntries chains such reads from the front, and FindLastEntry takes the last result. ReadEntry
 * does not call Unseal, so the digest check is left to whoever takes the image out of the block.
 */
#include "storage/JournalFormat.h"

#include "platform/CFile.h"
#include "platform/CMemFile.h"
#include "platform/Cp1251.h"
#include "storage/SideFileBytes.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

namespace journal {

namespace {

using sidefile::ReadValueAt;

// A u32 count and that many bytes at \a position, within \a limit; moves
// \a position past them.
bool ReadText(CFile& file, ULONGLONG& position, ULONGLONG limit, QString& text)
{
    DWORD length = 0;
    // With position past limit the unsigned difference would wrap to a huge number, so that test
    // comes first.
    if (position > limit || limit - position < sizeof length
        || !ReadValueAt(file, position, length))
        return false;
    position += sizeof length;
    // Checked before the buffer is made, so that a torn count cannot ask for gigabytes.
    if (length > limit - position)
        return false;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (file.ReadAt(position, bytes.data(), length) != qint64(length))
        return false;
    position += length;
    text = cp1251::toUnicode(bytes);
    return true;
}

const char kSealMark[] = "JSUM";
constexpr qsizetype kDigestSize = 8;
constexpr qsizetype kSealSize = kDigestSize + 4;

QByteArray Digest(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).left(kDigestSize);
}

// The header of \a file, when it has one.
bool ReadHeader(CFile& file, char (&header)[kHeaderSize])
{
    // A journal without a header starts with a kind of 0 to 2, so its first byte cannot be the
    // tag's V.
    return file.GetLength() >= kHeaderSize && file.ReadAt(0, header, sizeof header) == qint64(sizeof header)
           && std::memcmp(header, kHeaderTag, sizeof kHeaderTag) == 0;
}

QByteArray CurrentBoot()
{
    return CFile::BootNote(qsizetype(kClaimOffset - kBootOffset));
}

} // namespace

QByteArray BuildHeader()
{
    QByteArray header(kHeaderTag, sizeof kHeaderTag);
    header.append(CurrentBoot());
    // The first claim is 32, the header itself: after a restart ReadEntries starts at its own
    // limit and returns nothing.
    sidefile::Put(header, kHeaderSize);
    return header;
}

ULONGLONG FirstEntryStart(CFile& file)
{
    char header[kHeaderSize];
    return ReadHeader(file, header) ? kHeaderSize : 0;
}

ULONGLONG ReadClaim(CFile& file)
{
    char header[kHeaderSize];
    if (!ReadHeader(file, header))
        return file.GetLength();
    ULONGLONG claim = 0;
    std::memcpy(&claim, header + kClaimOffset, sizeof claim);
    return claim;
}

// Needs a journal with a header: without one, bytes 24 to 31 belong to the first entry and would
// be overwritten. JournalWriter tests for this before it calls.
void WriteClaim(CFile& file, ULONGLONG length)
{
    file.WriteDurablyAt(kClaimOffset, &length, sizeof length);
}

void WriteBoot(CFile& file)
{
    const QByteArray boot = CurrentBoot();
    file.WriteAt(kBootOffset, boot.constData(), boot.size());
}

QByteArray Seal(const QByteArray& image)
{
    return image + Digest(image) + QByteArray(kSealMark, 4);
}

bool Unseal(QByteArray& image)
{
    if (image.size() < kSealSize || !image.endsWith(kSealMark))
        return true;
    // Of 112 sealed bytes the first 100 are hashed, the next 8 compared, and the last 4 are the
    // mark. On a mismatch the image keeps its seal.
    const qsizetype size = image.size() - kSealSize;
    if (Digest(QByteArrayView(image).first(size)) != image.mid(size, kDigestSize))
        return false;
    image.truncate(size);
    return true;
}

QByteArray BuildEntry(ULONGLONG start, int kind, const QString& path, const QString& name,
                      const QByteArray& image, ULONGLONG* blockOffset)
{
    QByteArray entry;
    sidefile::Put(entry, LONG(kind));
    sidefile::PutString(entry, path);
    sidefile::PutString(entry, name);
    // At start 32, with a 10-byte path and a 4-byte name, 4 + 14 + 8 = 26 bytes come first and the
    // block begins at 58.
    if (blockOffset)
        *blockOffset = start + ULONGLONG(entry.size());
    CMemFile block;
    container::WriteContentBlock(block, Seal(image));
    entry.append(block.data());
    sidefile::Put(entry, LONGLONG(start));
    return entry;
}

bool ReadEntry(CFile& file, ULONGLONG start, Entry* entry)
{
    const ULONGLONG size = file.GetLength();
    LONG kind = -1;
    if (start >= size || !ReadValueAt(file, start, kind) || kind < kRecoveryPoint
        || kind > kAfterAction)
        return false;
    Entry found;
    found.start = start;
    found.kind = kind;
    ULONGLONG position = start + sizeof kind;
    if (!ReadText(file, position, size, found.path) || !ReadText(file, position, size, found.name))
        return false;
    if (container::CheckContentBlock(file, position, &found.block) != container::BlockCheck::ok)
        return false;
    LONGLONG back = -1;
    if (found.end() > size || !ReadValueAt(file, found.block.end(), back)
        || back != LONGLONG(start))
        return false;
    // Filled only after every check has passed, so a failed read leaves the caller's entry as it
    // was; null just asks whether the entry is whole.
    if (entry)
        *entry = found;
    return true;
}

std::vector<Entry> ReadEntries(CFile& file)
{
    std::vector<Entry> entries;
    ULONGLONG limit = file.GetLength();
    ULONGLONG position = 0;
    char header[kHeaderSize];
    if (ReadHeader(file, header)) {
        position = kHeaderSize;
        // Another boot: pages that never reached the disk may read as
        // anything, also as a trailer.
        if (!CFile::IsThisBoot(QByteArrayView(header + kBootOffset, qsizetype(kClaimOffset - kBootOffset)))) {
            ULONGLONG claim = 0;
            std::memcpy(&claim, header + kClaimOffset, sizeof claim);
            limit = std::min(limit, claim);
        }
    }
    Entry found;
    // With entries ending at 300, 600 and 900 and a claim of 600, another boot keeps two. The walk
    // stops at the first bad entry, because the next one's start is known only from its end.
    for (; position < limit && ReadEntry(file, position, &found) && found.end() <= limit; position = found.end())
        entries.push_back(found);
    return entries;
}

bool FindLastEntry(CFile& file, Entry* entry)
{
    const std::vector<Entry> entries = ReadEntries(file);
    if (entries.empty())
        return false;
    if (entry)
        *entry = entries.back();
    return true;
}

} // namespace journal
