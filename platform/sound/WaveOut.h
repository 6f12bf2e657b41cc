#pragma once
// Playback of time-stamped blocks of PCM. Feed queues a block (at most 32
// wait); a thread writes them to the device; GetTime answers, from the
// device's played position, which time stamp is being heard now. Volumes
// up to 0xFFFF attenuate, the scale above it is digital gain up to 96 dB;
// the system mixer is never touched.

#include "platform/sound/AudioClock.h"
#include "platform/sound/SoundDevice.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class WaveOut : public AudioClock
{
public:
    static constexpr int kBlocks = 32;
    static constexpr DWORD kFullVolume = 0xFFFF;
    static constexpr DWORD kMaxVolume = 0x1FFFE; // 96 dB of gain

    // \a backend: where devices come from; null for the program's (ALSA).
    explicit WaveOut(SoundBackend* backend = nullptr);
    ~WaveOut() override;
    WaveOut(const WaveOut&) = delete;
    WaveOut& operator=(const WaveOut&) = delete;

    // Closes a running device first (its thread joined, pending blocks
    // dropped). With a format, opens \a device (else the default one) at
    // the format's rate × \a speed, which the device's rate conversion
    // plays; true when a device is open.
    bool Open(const WAVEFORMATEX* format, double speed = 1.0, const QString& device = {});
    // Queues \a length bytes (whole frames) stamped with \a time, the time of
    // their first sample (zero when null). Dropped when 32 blocks wait or
    // no device is open.
    void Feed(const void* samples, DWORD length, const COleDateTime* time = nullptr);
    // Drops every pending block.
    void Flush();
    // The time stamp being heard; the end of the last block when all have
    // played; zero without a device or before the first block.
    COleDateTime GetTime() override;
    bool IsPlaying() const;
    // True when a device is open for \a format at the speed of the open.
    bool HasFormat(const WAVEFORMATEX& format) const;
    void SetVolume(DWORD volume);
    DWORD GetVolume() const;

    // The device's format (its rate carries the speed).
    const WAVEFORMATEX& GetFormat() const { return m_format; }
    // Blocks queued, and blocks dropped because 32 were waiting.
    LONGLONG GetFedBlocks() const { return LONGLONG(m_written.load(std::memory_order_acquire)); }
    LONGLONG GetDroppedBlocks() const { return m_dropped; }
    // Bytes queued since the device opened or was flushed.
    LONGLONG GetFedBytes() const { return m_fedBytes; }
    // Blocks queued and not yet played.
    int GetPendingBlocks() const
    {
        return int(m_written.load(std::memory_order_relaxed) - m_done.load(std::memory_order_acquire));
    }

private:
    struct Block {
        QByteArray data;
        COleDateTime time;
        LONGLONG start = 0; // bytes fed before it since the open or flush
    };

    // How the thread waits after a pass: up to ms (-1: until woken), and
    // with device also until the device takes more.
    struct Wake {
        int ms = -1;
        bool device = false;
    };

    void Close();
    void Play(std::stop_token stop);
    // One pass of the thread under m_io: writes what the device takes and
    // retires the blocks it has played.
    Wake Pump();
    double SecondsOf(LONGLONG bytes) const;

    SoundBackend& m_backend;
    std::unique_ptr<SoundStream> m_stream;
    WAVEFORMATEX m_format;
    std::array<Block, kBlocks> m_blocks;
    double m_gain = 1.0;          // digital gain above full volume
    DWORD m_deviceVolume = kFullVolume;
    double m_speed = 1.0;
    // Blocks queued by Feed and blocks played; pending = written - done.
    std::atomic<ULONGLONG> m_written{0};
    std::atomic<ULONGLONG> m_done{0};
    LONGLONG m_fedBytes = 0;
    LONGLONG m_dropped = 0;
    // Held by the thread while it works on the device, and by Flush.
    std::mutex m_io;
    // Under m_io: the block being written, bytes of it written, whether the
    // device was full with more to write, and whether it went away.
    ULONGLONG m_writeBlock = 0;
    LONGLONG m_writeOffset = 0;
    bool m_backlog = false;
    bool m_gone = false;
    std::jthread m_thread;
};

// Scales 8- or 16-bit samples by \a factor when it differs from 1 by 0.01
// or more (clipped to ±32767, truncated toward zero), else copies them.
QByteArray ScaleSamples(const void* samples, DWORD length, WORD bits, double factor);
