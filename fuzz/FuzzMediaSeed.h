#pragma once
// What the media fuzz targets read: any bytes, or a small file of the
// writer cut short and with bits flipped.
//
// The first byte chooses: odd, the input is the file; even, bytes 1..4 cut
// the writer's file and each further 5 bytes flip one bit of it.

#include "fuzz/FuzzScratch.h"
#include "platform/media/MediaWriter.h"

#include <QByteArray>
#include <QFile>

#include <cstring>
#include <vector>

// A second of small pictures and sound from the writer.
inline QByteArray MakeMediaSeed()
{
    const QString path = ScratchFolder() + QStringLiteral("/seed.wmv");
    MediaWriterSettings settings;
    settings.width = 32;
    settings.height = 32;
    settings.sampleRate = 8000;
    MediaWriter writer;
    writer.SetLog([](const QString&) {});
    if (writer.Open(path, settings) != MediaStatus::ok)
        return {};
    std::vector<uint8_t> picture(32 * 32 * 3);
    std::vector<int16_t> sound(320);
    for (int frame = 0; frame < 25; ++frame) {
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = uint8_t(i * 7 + size_t(frame) * 13);
        for (size_t i = 0; i < sound.size(); ++i)
            sound[i] = int16_t((i + size_t(frame)) * 97);
        writer.WriteAudio(sound.data(), qsizetype(sound.size() * 2), frame * 400000LL);
        writer.WriteVideo(picture.data(), 32 * 3, frame * 400000LL + 10000 * (frame % 3));
    }
    writer.Close();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline uint32_t Word(const uint8_t* data)
{
    uint32_t value = 0;
    std::memcpy(&value, data, 4);
    return value;
}

/// The input \a data made into media bytes over \a seed.
inline QByteArray FuzzedMedia(const QByteArray& seed, const uint8_t* data, size_t size)
{
    QByteArray bytes;
    if (data[0] % 2 == 1 || size < 5 || seed.isEmpty()) {
        bytes = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    } else {
        bytes = seed.left(qsizetype(Word(data + 1) % uint32_t(seed.size() + 1)));
        for (size_t at = 5; at + 5 <= size && !bytes.isEmpty(); at += 5) {
            const uint32_t position = Word(data + at) % uint32_t(bytes.size());
            bytes[qsizetype(position)] = char(bytes[qsizetype(position)] ^ (1 << (data[at + 4] % 8)));
        }
    }
    return bytes;
}
