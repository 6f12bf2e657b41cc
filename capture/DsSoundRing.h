#pragma once
// The capture sink's sound: what a camera's sound brings is mixed down to
// one channel (unless stereo is wanted), decimated toward the wanted rate
// through FIR stages and kept in a ring of 131072 samples, read like any
// other sound source. The streaming thread pushes and rebuilds the ring;
// the user-interface thread reads it: one lock keeps a rebuild from
// racing a read.

#include "platform/sound/WaveIn.h"

#include <atomic>
#include <mutex>
#include <vector>

class CStreamStage;

class DsSoundRing : public WaveIn
{
public:
    static constexpr int kSamples = 0x20000;
    static constexpr int kStageRing = 65536;

    DsSoundRing();
    ~DsSoundRing() override;

    /// Rebuilds the ring for sound of \a source (16-bit PCM): stages for
    /// \a wantedRate (a rate of at least 6, 4, 3 or 2 times it is divided
    /// by that), one channel unless \a stereo; nothing unread is kept.
    void SetFormat(const WAVEFORMATEX& source, DWORD wantedRate, bool stereo);
    /// Drops the stages and the buffer: nothing is stored until SetFormat.
    void Clear();
    /// Stores \a count 16-bit samples of the source format (channels
    /// interleaved) through the stages.
    void Push(const short* samples, size_t count);

    /// The unread samples up to the newest or the buffer's end, as one run,
    /// stamped with the application clock now; null when none is unread.
    /// A reader more than a ring behind loses the oldest samples.
    QByteArray Get(COleDateTime& time) override;
    WAVEFORMATEX GetFormat() const override;
    /// A filtered value as stored: clamped to +-32767, truncated.
    static short SaturateSample(float value);
    /// The decimation factor of each stage, in order.
    std::vector<int> GetFactors() const;

private:
    void Store(short value);

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CStreamStage>> m_stages;
    std::vector<short> m_buffer;
    std::vector<short> m_mixed;
    std::atomic<ULONGLONG> m_written{0};
    std::atomic<ULONGLONG> m_read{0};
    bool m_mixDown = false;
    WAVEFORMATEX m_output;
};
