#pragma once
// Reads whole frames of a driver's output ring on a thread other than the
// driver's, for the live-data servers. It holds a reference to the driver
// and reads under the driver's lock, so a chain the worker replaces is
// never read after it is gone; a reader that falls behind resumes at the
// oldest frame the ring still holds and counts what it missed.

#include "acquisition/CDrvPtr.h"

#include <QString>

#include <cstdint>
#include <vector>

class LiveFrameReader
{
public:
    /// How far a reader may read: every frame written to the ring, or only
    /// those the recorder has drained (what the recorder shows).
    enum class Limit { Written, Drained };

    struct Channel {
        QString name;
        float gain = 1.0f;
        float offset = 0.0f;
        int col = 0;
        int row = 0;
    };

    explicit LiveFrameReader(Limit limit) : m_limit(limit) {}

    /// Takes \a driver, its channels and rate, and starts at its newest
    /// frame (for Drained: the recorder's position). False without an
    /// output ring or channels; the reader is then detached.
    bool Attach(CDrvPtr driver);
    void Detach();
    bool IsAttached() const { return bool(m_driver); }
    CVmDrv* GetDriver() const { return m_driver.get(); }

    /// Up to \a maxFrames new frames into \a out (frames x channels values,
    /// resized); the number read, or -1 when the driver replaced its chain
    /// since Attach (the channels may have changed).
    int Read(std::vector<float>& out, int maxFrames);

    int GetChannelCount() const { return int(m_channels.size()); }
    const std::vector<Channel>& GetChannels() const { return m_channels; }
    /// The output rate in Hz.
    double GetRate() const { return m_rate; }
    /// The next frame to read.
    std::int64_t GetPosition() const { return m_next; }
    /// Frames skipped because the ring had overwritten them.
    std::int64_t GetLostFrames() const { return m_lost; }

    /// The electrodes of \a driver's hookup, as Attach takes them; the
    /// first \a activeOnly ones only when set.
    static std::vector<Channel> HookupChannels(CVmDrv& driver, bool activeOnly);

private:
    const Limit m_limit;
    CDrvPtr m_driver;
    std::uint64_t m_chain = 0;
    std::vector<Channel> m_channels;
    double m_rate = 0.0;
    std::int64_t m_next = 0;
    std::int64_t m_lost = 0;
};
