/*
 * Reads a stream's header through a MediaReader and writes what it states into a property tree as
 * text. DumpWMProfile drives the rest: the codec list comes first, then the file's attributes,
 * then one child per stream, and each helper fills only the node it is handed. No sample is
 * fetched, so no range or stream selection is set.
 */
#include "playback/MediaProfileDump.h"

#include "core/xml/CXmlNode.h"
#include "platform/media/MediaReader.h"
#include "storage/CFileRangeStream.h"
#include "storage/CFileRangeStreamInput.h"

#include <memory>

namespace {

// Two hex digits and a space per byte, the last byte included. The cast to quint8 matters where
// char is signed: without it 0xFF would print as ffffffff.
QString Bytes(const QByteArray& bytes)
{
    QString text;
    for (const char byte : bytes)
        text += QString::asprintf("%02x ", unsigned(quint8(byte)));
    return text;
}

QString Number(qint64 value)
{
    return QString::number(value);
}

// What the file states of the coded form: for video the four-character
// code, for sound the format tag.
QByteArray CodecInfo(const MediaStreamInfo& info)
{
    QByteArray bytes;
    const int size = info.kind == MediaKind::video ? 4 : 2;
    // Lowest byte first, so a sound tag of 0x0161 becomes 61 01; whatever lies above its low 16
    // bits is dropped.
    for (int i = 0; i < size; ++i)
        bytes.append(char((info.codecTag >> (8 * i)) & 0xFF));
    return bytes;
}

void DumpCodecs(const MediaReader& reader, CXmlNode* node)
{
    // Counts only the streams written here, so it can differ from the position in DumpWMProfile:
    // behind one leading stream of another kind, codec 0 belongs to stream 1.
    int index = 0;
    for (const MediaStreamInfo& info : reader.GetStreams()) {
        if (info.kind == MediaKind::other)
            continue;
        const char* type = info.kind == MediaKind::audio ? "WMT_CODECINFO_AUDIO" : "WMT_CODECINFO_VIDEO";
        CXmlNode* codec = node->NewChild(QString::asprintf("%d %s", index++, type));
        codec->NewAttribute(QStringLiteral("name"), info.codec);
        // A zero tag counts as not stated here, while DumpAudio and DumpVideo still write it as 0.
        if (info.codecTag != 0)
            codec->NewAttribute(QStringLiteral("CodecInfo"), Bytes(CodecInfo(info)));
    }
}

void DumpExtraBytes(const MediaStreamInfo& info, CXmlNode* node)
{
    if (!info.extraData.isEmpty())
        node->NewAttribute(QStringLiteral("ExtraBytes"), Bytes(info.extraData));
}

void DumpAudio(const MediaStreamInfo& info, CXmlNode* node)
{
    CXmlNode* format = node->NewChild(QStringLiteral("WaveFormatEx"));
    format->NewAttribute(QStringLiteral("wFormatTag"), Number(info.codecTag));
    format->NewAttribute(QStringLiteral("nChannels"), Number(info.channels));
    format->NewAttribute(QStringLiteral("nSamplesPerSec"), Number(info.sampleRate));
    if (info.bitRate > 0)
        format->NewAttribute(QStringLiteral("nAvgBytesPerSec"), Number(info.bitRate / 8));
    if (info.blockAlign > 0)
        format->NewAttribute(QStringLiteral("nBlockAlign"), Number(info.blockAlign));
    if (info.bitsPerSample > 0)
        format->NewAttribute(QStringLiteral("wBitsPerSample"), Number(info.bitsPerSample));
    // Written even when 0. It counts the raw bytes, whose hex text goes on the stream's node
    // rather than into this child.
    format->NewAttribute(QStringLiteral("cbSize"), Number(info.extraData.size()));
    DumpExtraBytes(info, node);
}

void DumpVideo(const MediaStreamInfo& info, CXmlNode* node)
{
    node->NewAttribute(QStringLiteral("formattype"), QStringLiteral("WMFORMAT_VideoInfo"));
    if (info.bitRate > 0)
        node->NewAttribute(QStringLiteral("bitrate"), Number(info.bitRate));
    // The spacing our writer keeps; the file does not state it.
    node->NewAttribute(QStringLiteral("MaxKeyFrameSpacing(ms)"), QStringLiteral("8000"));
    CXmlNode* header = node->NewChild(QStringLiteral("WMVIDEOINFOHEADER"));
    const QString rect = QString::asprintf("%d,%d,%d,%d", 0, 0, info.width, info.height);
    header->NewAttribute(QStringLiteral("rcSource"), rect);
    header->NewAttribute(QStringLiteral("rcTarget"), rect);
    if (info.bitRate > 0)
        header->NewAttribute(QStringLiteral("dwBitRate"), Number(info.bitRate));
    CXmlNode* bitmap = header->NewChild(QStringLiteral("bmiHeader"));
    // The bare size of a BITMAPINFOHEADER; the extra bytes are shown apart and not counted in.
    bitmap->NewAttribute(QStringLiteral("biSize"), QStringLiteral("40"));
    bitmap->NewAttribute(QStringLiteral("biWidth"), Number(info.width));
    bitmap->NewAttribute(QStringLiteral("biHeight"), Number(info.height));
    bitmap->NewAttribute(QStringLiteral("biPlanes"), QStringLiteral("1"));
    // The decimal form of the tag whose bytes DumpCodecs shows: 57 4d 56 33 there is 861293911
    // here.
    bitmap->NewAttribute(QStringLiteral("biCompression"), Number(info.codecTag));
    DumpExtraBytes(info, node);
}

} // namespace

void DumpHeaderAttributes(const MediaAttributes& attributes, CXmlNode* node)
{
    CXmlNode* child = node->NewChild(QStringLiteral("Header Attributes"));
    for (const auto& [name, value] : attributes)
        child->NewAttribute(name, value);
}

void DumpWMProfile(CFileRangeStream& source, CXmlNode* node)
{
    MediaReader reader;
    // Returns before the first child is made, so a failed open leaves the node untouched and the
    // caller is not told.
    if (reader.Open(std::make_unique<CFileRangeStreamInput>(source)) != MediaStatus::ok)
        return;
    DumpCodecs(reader, node);
    // A copy, so that Duration can go in front of the reader's own list. It counts 100 ns units:
    // 10 s reads 100000000.
    MediaAttributes attributes = reader.GetAttributes();
    if (reader.GetDuration() > 0)
        attributes.prepend({QStringLiteral("Duration"), Number(reader.GetDuration())});
    DumpHeaderAttributes(attributes, node);
    int index = 0;
    for (const MediaStreamInfo& info : reader.GetStreams()) {
        const int i = index++;
        switch (info.kind) {
        case MediaKind::audio: {
            CXmlNode* stream = node->NewChild(QString::asprintf("%d Audio, stream number %d", i, info.number));
            DumpAudio(info, stream);
            DumpHeaderAttributes(info.attributes, stream);
            break;
        }
        case MediaKind::video: {
            CXmlNode* stream = node->NewChild(QString::asprintf("%d Video, stream number %d", i, info.number));
            DumpVideo(info, stream);
            DumpHeaderAttributes(info.attributes, stream);
            break;
        }
        case MediaKind::other:
            // The child stays bare: not even the stream's own attributes are written.
            node->NewChild(QString::asprintf("%d Stream number %d", i, info.number));
            break;
        }
    }
}
