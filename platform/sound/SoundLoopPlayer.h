#pragma once
// Plays one buffer a given number of times on a thread of its own and
// reports the end once the device has played the last loop (stimuli).

#include "platform/sound/SoundDevice.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class SoundLoopPlayer
{
public:
    // Called on the player's thread with the number Start returned, after
    // the last loop has played or the device went away; never after Stop.
    using EndHandler = std::function<void(ULONGLONG playing)>;

    // \a backend: where devices come from; null for the program's (ALSA).
    explicit SoundLoopPlayer(SoundBackend* backend = nullptr);
    ~SoundLoopPlayer();
    SoundLoopPlayer(const SoundLoopPlayer&) = delete;
    SoundLoopPlayer& operator=(const SoundLoopPlayer&) = delete;

    // Stops what plays, then plays \a samples \a loops times on \a device
    // (opened by that name as it stands). A number for this playing, which
    // the end report carries, so that a late report is told from a newer
    // playing's; 0 when nothing plays (the reason in \a error).
    ULONGLONG Start(const QString& device, const WAVEFORMATEX& format, const QByteArray& samples,
                    LONGLONG loops, EndHandler onEnd, QString* error = nullptr);
    // Stops at once; the thread is joined and reports nothing.
    void Stop();
    bool IsPlaying() const { return m_playing.load(std::memory_order_acquire); }
    // Whole loops the device has played so far.
    LONGLONG GetLoopsPlayed() const { return m_loopsPlayed.load(std::memory_order_acquire); }

private:
    void Play(std::stop_token stop, ULONGLONG playing, EndHandler onEnd);

    SoundBackend& m_backend;
    std::unique_ptr<SoundStream> m_stream;
    QByteArray m_samples;
    LONGLONG m_frames = 0; // in one loop
    LONGLONG m_loops = 0;
    WORD m_align = 1;
    ULONGLONG m_lastNumber = 0;
    std::atomic<bool> m_playing{false};
    std::atomic<LONGLONG> m_loopsPlayed{0};
    std::jthread m_thread;
};
