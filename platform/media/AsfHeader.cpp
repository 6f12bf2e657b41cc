#include "platform/media/AsfHeader.h"

#include "platform/media/MediaInput.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace {

// The objects' identifiers as they lie in the file.
constexpr unsigned char kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr unsigned char kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                               0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr unsigned char kDataObject[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

constexpr qint64 kObjectHead = 24;     // identifier and size
constexpr qint64 kHeaderHead = 30;     // and the count of objects, two reserved bytes
constexpr qint64 kFilePropertiesSize = 104;
constexpr qint64 kDataHead = 50;       // the data object before its first packet
// What one read of the file's start takes in; a larger header is read
// again whole, up to kLargestHeader.
constexpr qint64 kFirstRead = 4096;
constexpr qint64 kLargestHeader = 1 << 20;
constexpr quint32 kBroadcastFlag = 1;

quint64 U64(const char* at)
{
    return qFromLittleEndian<quint64>(at);
}

quint32 U32(const char* at)
{
    return qFromLittleEndian<quint32>(at);
}

bool Is(const char* at, const unsigned char (&id)[16])
{
    return std::memcmp(at, id, sizeof id) == 0;
}

QByteArray ReadStart(MediaInput& input, qint64 count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    const qint64 got = input.ReadAt(0, bytes.data(), count);
    bytes.resize(got > 0 ? got : 0);
    return bytes;
}

void TakeFileProperties(const char* p, AsfHeader& header)
{
    header.fileSize = U64(p + 40);
    header.packetCount = U64(p + 56);
    header.playDuration = U64(p + 64);
    header.sendDuration = U64(p + 72);
    header.prerollMs = U64(p + 80);
    header.broadcast = (U32(p + 88) & kBroadcastFlag) != 0;
    const quint32 smallest = U32(p + 92);
    const quint32 largest = U32(p + 96);
    header.packetSize = smallest == largest ? largest : 0;
}

} // namespace

bool AsfHeader::IsFinished(qint64 inputSize) const
{
    // A preroll too large for the units holds no duration beyond it.
    quint64 preroll = 0;
    if (__builtin_mul_overflow(prerollMs, quint64(10000), &preroll))
        return false;
    return !broadcast && fileSize == quint64(inputSize) && packetCount > 0 && dataEnd > dataStart
           && dataEnd <= inputSize && playDuration > preroll;
}

bool ReadAsfHeader(MediaInput& input, AsfHeader& header)
{
    header = {};
    QByteArray bytes = ReadStart(input, kFirstRead);
    if (bytes.size() < kHeaderHead || !Is(bytes.constData(), kHeaderObject))
        return false;
    const quint64 size = U64(bytes.constData() + 16);
    if (size < quint64(kHeaderHead) || size > quint64(kLargestHeader))
        return false;
    const qint64 headerSize = qint64(size);
    // The data object's head follows the header.
    if (headerSize + kDataHead > bytes.size()) {
        bytes = ReadStart(input, headerSize + kDataHead);
        if (bytes.size() < headerSize + kDataHead)
            return false;
    }
    const char* data = bytes.constData();
    bool properties = false;
    for (qint64 at = kHeaderHead; at + kObjectHead <= headerSize;) {
        const quint64 objectSize = U64(data + at + 16);
        if (objectSize < quint64(kObjectHead) || objectSize > quint64(headerSize - at))
            return false;
        if (Is(data + at, kFileProperties) && qint64(objectSize) >= kFilePropertiesSize) {
            TakeFileProperties(data + at, header);
            properties = true;
        }
        at += qint64(objectSize);
    }
    if (!properties || !Is(data + headerSize, kDataObject))
        return false;
    header.dataStart = headerSize + kDataHead;
    // A writer states the data object's size when it finishes the file.
    const quint64 dataSize = U64(data + headerSize + 16);
    if (dataSize > quint64(kDataHead) && dataSize <= quint64(input.GetSize() - headerSize))
        header.dataEnd = headerSize + qint64(dataSize);
    return true;
}
