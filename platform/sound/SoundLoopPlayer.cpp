/*
 * Start opens a stream and launches a thread whose Play writes the buffer round and round, follows
 * the device's position and calls the end handler. The stream, samples and loop count are plain
 * fields, so Start sets them before the thread exists and Stop frees the stream only after joining
 * it. The end handler must not call Start or Stop, since it runs on the thread they join.
 */
#include "platform/sound/SoundLoopPlayer.h"

#include "core/log/CLogFile.h"
#include "platform/sound/WaveLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
// Waits while the last loop plays, and for a full device to take more.
constexpr int kLoopWaitMs = 20;
constexpr int kLoopWriteWaitMs = 100;
} // namespace

SoundLoopPlayer::SoundLoopPlayer(SoundBackend* backend)
    : m_backend(backend ? *backend : DefaultSoundBackend())
{
}

SoundLoopPlayer::~SoundLoopPlayer()
{
    Stop();
}

ULONGLONG SoundLoopPlayer::Start(const QString& device, const WAVEFORMATEX& format,
                                 const QByteArray& samples, LONGLONG loops, EndHandler onEnd,
                                 QString* error)
{
    Stop();
    WAVEFORMATEX pcm = format;
    NormalizePcmFormat(pcm);
    m_align = pcm.nBlockAlign;
    // Whole frames only: a trailing part of a frame is not played.
    m_frames = m_align ? samples.size() / m_align : 0;
    if (m_frames == 0 || loops <= 0) {
        if (error)
            *error = QStringLiteral("nothing to play");
        return 0;
    }
    m_stream = m_backend.Open(SoundDirection::Playback, device, pcm,
                              std::max<DWORD>(pcm.nSamplesPerSec / 50, 1), error);
    if (!m_stream)
        return 0;
    m_samples = samples;
    m_loops = loops;
    m_loopsPlayed.store(0, std::memory_order_release);
    m_playing.store(true, std::memory_order_release);
    const ULONGLONG number = ++m_lastNumber;
    m_thread = std::jthread([this, number, onEnd = std::move(onEnd)](std::stop_token stop) {
        Play(stop, number, onEnd);
    });
    return number;
}

void SoundLoopPlayer::Stop()
{
    StopSoundThread(m_thread, m_stream.get());
    m_stream.reset();
    m_playing.store(false, std::memory_order_release);
}

void SoundLoopPlayer::Play(std::stop_token stop, ULONGLONG playing, EndHandler onEnd)
{
    const LONGLONG total = m_frames * m_loops;
    LONGLONG written = 0;
    while (!stop.stop_requested()) {
        const LONGLONG played = std::min(m_stream->Position(), total);
        m_loopsPlayed.store(played / m_frames, std::memory_order_release);
        if (played >= total)
            break;
        // Everything is queued but not yet heard; only the position matters now, so the wait
        // ignores whether the device has room.
        if (written == total) {
            m_stream->Wait(kLoopWaitMs, false);
            continue;
        }
        // With 1000 frames and 3 loops, 2500 written gives at 500 and 500 frames to go: a write
        // never crosses the buffer's end.
        const LONGLONG at = written % m_frames;
        const LONGLONG frames = std::min(m_frames - at, total - written);
        const SoundIo io = m_stream->Write(m_samples.constData() + at * m_align, frames);
        written += io.frames;
        if (io.error == -EPIPE) {
            WaveLog().Printf("SoundLoopPlayer underrun, %lld frames of silence\n",
                             static_cast<long long>(io.lostFrames));
        } else if (IsSoundDeviceGone(io.error)) {
            WaveLog().Printf("SoundLoopPlayer device lost: %s\n", std::strerror(-io.error));
            break;
        } else if (io.frames < frames) {
            m_stream->Wait(kLoopWriteWaitMs, true);
        }
    }
    if (stop.stop_requested())
        return;
    // The flag falls before the handler runs, so the handler sees IsPlaying false, also after a
    // lost device.
    m_playing.store(false, std::memory_order_release);
    if (onEnd)
        onEnd(playing);
}
