/*
 * Builds WAV files in memory and records what a stimulator reports. MakeWav turns a WavLayout into
 * bytes, writing the header's numbers through Le, and WriteFile puts them on disk. A layout can
 * state a false block size or data length. RecordingHost takes the host's place: events are
 * appended as they come, while end notices pass through a lock.
 */
#pragma once
// What the stimulator tests share: WAV files made to measure and a host
// that keeps the events and end notices the stimulator hands it.

#include "acquisition/sound/SoundStimHost.h"
#include "model/CVmEvent.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

namespace stimtest {

// A RIFF/WAVE file; \a dataSize and \a align override the true values.
struct WavLayout {
    int tag = 1;
    int channels = 1;
    int rate = 8000;
    int bits = 16;
    int align = -1;
    QByteArray data;
    qint64 dataSize = -1;
};

// Puts the lowest byte first: Le(8000, 4) is 40 1F 00 00.
inline QByteArray Le(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

inline QByteArray MakeWav(const WavLayout& layout)
{
    // A negative align means the true value: 2 channels of 16 bits give 4 bytes.
    const int align = layout.align >= 0 ? layout.align : layout.channels * layout.bits / 8;
    QByteArray body = "WAVEfmt " + Le(16, 4) + Le(quint32(layout.tag), 2) + Le(quint32(layout.channels), 2) +
                      Le(quint32(layout.rate), 4) + Le(quint32(layout.rate * align), 4) + Le(quint32(align), 2) +
                      Le(quint32(layout.bits), 2) + "data" +
                      Le(quint32(layout.dataSize >= 0 ? layout.dataSize : layout.data.size()), 4) + layout.data;
    // The RIFF length counts the bytes truly there, even when the data length is overridden.
    return "RIFF" + Le(quint32(body.size()), 4) + body;
}

inline QByteArray Words(const std::vector<std::int16_t>& values)
{
    // Copies the values as they lie in memory, which is WAV byte order on a little-endian host.
    return QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * 2));
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

struct KeptEvent {
    int group;
    int value;
    QString comment;
};

class RecordingHost final : public SoundStimHost
{
public:
    void AddStimulusEvent(CVmEvent& event) override
    {
        events.push_back({event.m_nStateGroup, event.m_nStateValue, event.m_strComment});
    }
    void PostStimulusEnd(ULONGLONG stimulus) override
    {
        std::lock_guard lock(mutex);
        ends.push_back(stimulus);
    }
    std::vector<ULONGLONG> Ends()
    {
        std::lock_guard lock(mutex);
        return ends;
    }

    std::vector<KeptEvent> events;

private:
    // Guards ends alone; events has no lock, so it must not be read while one is being added.
    std::mutex mutex;
    std::vector<ULONGLONG> ends;
};

} // namespace stimtest
