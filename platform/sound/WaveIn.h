#pragma once
// Sound capture in fixed blocks. A thread reads the device into a ring of
// 32 blocks and announces each filled block to the owner with
// WM_AUDIO_BLOCK (wParam: this source); Get hands the blocks out in order,
// stamped with the application clock when taken. Also the interface of the
// other sound sources (a network camera's, the capture sink's ring), so the
// capture window reads every source alike.

#include "platform/COleDateTime.h"
#include "platform/sound/SoundDevice.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QObject;

class WaveIn
{
public:
    static constexpr int kBlocks = 32;

    // \a backend: where devices come from; null for the program's (ALSA).
    explicit WaveIn(SoundBackend* backend = nullptr);
    virtual ~WaveIn();
    WaveIn(const WaveIn&) = delete;
    WaveIn& operator=(const WaveIn&) = delete;

    // Stops a running capture first (its thread joined). With a format
    // (8- or 16-bit PCM, one or two channels), opens the device that
    // \a device names (else the default one) and starts capture in blocks
    // of \a blockLength bytes, rounded down to a multiple of 4; true when
    // capture runs. A refused device is tried once more after 10 ms.
    // \a owner, when set, receives WM_AUDIO_BLOCK and must outlive the
    // capture (close it before the owner goes).
    bool Open(const WAVEFORMATEX* format, QObject* owner, DWORD blockLength,
              const QString& device = {});

    // Milliseconds captured since the open or the last ResetTime.
    virtual LONG GetPosition();
    // A copy of the next filled block with the application clock now in
    // \a time; null when no block is ready or the device has closed.
    virtual QByteArray Get(COleDateTime& time);
    // Counts the position from now.
    virtual void ResetTime();
    virtual WAVEFORMATEX GetFormat() const { return m_format; }

    DWORD GetBlockLength() const { return m_blockLength; }
    // Blocks not kept because the reader was a whole ring behind.
    LONGLONG GetDroppedBlocks() const { return m_dropped.load(std::memory_order_acquire); }
    // Frames lost to device overruns.
    LONGLONG GetLostFrames() const { return m_lostFrames.load(std::memory_order_acquire); }

private:
    void Close();
    void Capture(std::stop_token stop);
    // Fills \a block from the device; false when capture is to end.
    bool ReadBlock(BYTE* block, const std::stop_token& stop);
    void LogDropRun();

    SoundBackend& m_backend;
    QObject* m_owner = nullptr;
    LONG m_positionZero = 0;
    // 1 when no device runs: before the first open, after a close and when
    // the device went away.
    std::atomic<int> m_closed{1};
    std::unique_ptr<SoundStream> m_stream;
    WAVEFORMATEX m_format;
    std::vector<BYTE> m_memory; // kBlocks blocks of m_blockLength bytes
    std::vector<BYTE> m_scratch; // where blocks that cannot be kept go
    // Blocks filled by the thread and blocks taken by Get; a block is
    // ready while read < finished, and the thread fills no block of the
    // ring that is still unread.
    std::atomic<ULONGLONG> m_finished{0};
    std::atomic<ULONGLONG> m_read{0};
    DWORD m_blockLength = 0;
    std::atomic<LONGLONG> m_dropped{0};
    std::atomic<LONGLONG> m_lostFrames{0};
    LONGLONG m_dropRun = 0; // the thread's: blocks dropped since the last one kept
    std::jthread m_thread;
};
