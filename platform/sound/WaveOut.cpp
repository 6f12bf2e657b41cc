/*
 * Plays blocks of sound and tells which time stamp is being heard. Feed puts a scaled copy of the
 * samples into a ring; a thread runs Pump, which writes the blocks to the stream and moves m_done
 * past those the device has finished. Each block's start is a byte count from the same zero as the
 * stream's position, and GetTime uses this to find the block being heard. Feed, Flush and Close
 * share unguarded counts and must not overlap; m_io keeps Flush and Pump apart.
 */
#include "platform/sound/WaveOut.h"

#include "core/log/CLogFile.h"
#include "core/text/TextFormat.h"
#include "platform/sound/WaveLog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The longest the thread sleeps while blocks play, so that done blocks
// are noticed in good time.
constexpr int kRetireWaitMs = 20;
// The longest wait for a full device to take more.
constexpr int kWriteWaitMs = 100;
// Device periods per second.
constexpr DWORD kPeriodsPerSecond = 50;

// A negative speed gives the same rate as a positive one: 8000 at -2 is 16000. The sign lives on
// in m_speed, where it makes SecondsOf count backwards. Speed 0 gives rate 0, which Open refuses.
DWORD rateAtSpeed(DWORD rate, double speed)
{
    return DWORD(std::llabs(static_cast<long long>(double(rate) * speed)));
}

template <class T>
T clampSample(double value, double limit)
{
    return T(std::clamp(value, -limit, limit)); // the cast truncates toward zero
}

} // namespace

QByteArray ScaleSamples(const void* samples, DWORD length, WORD bits, double factor)
{
    QByteArray out(static_cast<const char*>(samples), qsizetype(length));
    // A factor within a hundredth of 1 leaves the samples as they are, as does any depth but 8 or
    // 16 bits.
    if (std::fabs(factor - 1.0) < 0.01)
        return out;
    if (bits == 16) {
        for (qsizetype i = 0; i + 1 < out.size(); i += 2) {
            std::int16_t sample;
            std::memcpy(&sample, out.constData() + i, 2);
            sample = clampSample<std::int16_t>(sample * factor, 32767.0);
            std::memcpy(out.data() + i, &sample, 2);
        }
    } else if (bits == 8) {
        // 8-bit samples are unsigned around 128: 200 at factor 2 is 72 * 2 = 144, held at 127 and
        // stored as 255.
        for (char& byte : out)
            byte = char(clampSample<int>((BYTE(byte) - 128) * factor, 127.0) + 128);
    }
    return out;
}

WaveOut::WaveOut(SoundBackend* backend) : m_backend(backend ? *backend : DefaultSoundBackend()) {}

WaveOut::~WaveOut()
{
    Close();
}

bool WaveOut::Open(const WAVEFORMATEX* format, double speed, const QString& device)
{
    Close();
    if (!format)
        return false;
    m_format = *format;
    m_format.nSamplesPerSec = rateAtSpeed(format->nSamplesPerSec, speed);
    NormalizePcmFormat(m_format);
    m_speed = speed;
    if (!IsPlayablePcmFormat(m_format)) {
        WaveLog().Printf("WaveOut::Open refused %d Hz, %d channels, %d bits\n",
                         int(m_format.nSamplesPerSec), int(m_format.nChannels),
                         int(m_format.wBitsPerSample));
        return false;
    }
    const QString name = MatchSoundDevice(m_backend.Devices(SoundDirection::Playback), device);
    QString error;
    m_stream = m_backend.Open(SoundDirection::Playback, name, m_format,
                              m_format.nSamplesPerSec / kPeriodsPerSecond, &error);
    if (!m_stream) {
        WaveLog().Printf("WaveOut::Open failed: %s\n", qPrintable(error));
        return false;
    }
    m_thread = std::jthread([this](std::stop_token stop) { Play(stop); });
    return true;
}

void WaveOut::Close()
{
    StopSoundThread(m_thread, m_stream.get());
    m_stream.reset();
    for (Block& block : m_blocks)
        block = Block();
    m_written.store(0, std::memory_order_relaxed);
    m_done.store(0, std::memory_order_relaxed);
    m_fedBytes = 0;
    m_dropped = 0;
    m_writeBlock = 0;
    m_writeOffset = 0;
    m_backlog = false;
    m_gone = false;
}

void WaveOut::Feed(const void* samples, DWORD length, const COleDateTime* time)
{
    if (!m_stream)
        return;
    const ULONGLONG written = m_written.load(std::memory_order_relaxed);
    const ULONGLONG pending = written - m_done.load(std::memory_order_acquire);
    // A full ring refuses the new block before m_fedBytes moves, so the starts of later blocks
    // still match the device's position.
    if (pending >= ULONGLONG(kBlocks)) {
        ++m_dropped;
        return;
    }
    length -= length % m_format.nBlockAlign;
    Block& block = m_blocks[written % kBlocks];
    // Volume is worked into the samples here, so a change is heard only from the next block fed.
    block.data = ScaleSamples(samples, length, m_format.wBitsPerSample,
                              m_gain * m_deviceVolume / double(kFullVolume));
    block.time = time ? *time : COleDateTime();
    block.start = m_fedBytes;
    m_fedBytes += length;
    // The block must be complete before the count shows it to the thread, and the wake-up is
    // needed because an idle thread waits without limit.
    m_written.store(written + 1, std::memory_order_release);
    m_stream->Interrupt();
    WaveLog().Printf("WaveIn::Feed of %d bytes, %d blocks\t at %s\n", int(length), int(pending + 1),
                     qPrintable(FormatTimeHMS(block.time, 3)));
}

void WaveOut::Flush()
{
    WaveLog().Printf("%cWaveOut FLASH\n", 0x81);
    if (!m_stream)
        return;
    // Without the lock Pump could write the rest of an old block after the drop. The position
    // restarts at 0, so m_fedBytes must too.
    std::lock_guard lock(m_io);
    m_stream->Drop();
    const ULONGLONG written = m_written.load(std::memory_order_relaxed);
    m_done.store(written, std::memory_order_release);
    m_writeBlock = written;
    m_writeOffset = 0;
    m_backlog = false;
    m_fedBytes = 0;
    m_stream->Interrupt();
}

COleDateTime WaveOut::GetTime()
{
    const ULONGLONG written = m_written.load(std::memory_order_relaxed);
    if (!m_stream || written == 0)
        return COleDateTime();
    const LONGLONG played = m_stream->Position() * m_format.nBlockAlign;
    ULONGLONG index = m_done.load(std::memory_order_acquire);
    if (index == written) {
        const Block& last = m_blocks[(written - 1) % kBlocks];
        return COleDateTime(last.time.m_dt + SecondsOf(last.data.size()) / 24.0 / 3600.0);
    }
    // The thread may not have retired every block the device finished.
    while (index + 1 < written &&
           m_blocks[index % kBlocks].start + m_blocks[index % kBlocks].data.size() <= played)
        ++index;
    // With blocks starting at 0 and 1600 bytes and 2000 played, this is the second block, 400
    // bytes in; at 8000 Hz, 16-bit mono and speed 1 that adds 0.025 s. Stamps count in days, hence
    // the division.
    const Block& block = m_blocks[index % kBlocks];
    const LONGLONG into = std::clamp<LONGLONG>(played - block.start, 0, block.data.size());
    const COleDateTime time(block.time.m_dt + SecondsOf(into) / 24.0 / 3600.0);
    WaveLog().Printf("GetTime %s\n", qPrintable(FormatTimeHMS(time, 3)));
    return time;
}

bool WaveOut::IsPlaying() const
{
    return m_written.load(std::memory_order_relaxed) != m_done.load(std::memory_order_acquire);
}

bool WaveOut::HasFormat(const WAVEFORMATEX& format) const
{
    // m_format holds the device's rate, so the asked rate is put through the speed first: 8000
    // matches a stream opened at speed 2 and running at 16000.
    return m_stream && format.nChannels == m_format.nChannels &&
           format.wBitsPerSample == m_format.wBitsPerSample &&
           rateAtSpeed(format.nSamplesPerSec, m_speed) == m_format.nSamplesPerSec;
}

void WaveOut::SetVolume(DWORD volume)
{
    volume = std::min(volume, kMaxVolume);
    if (volume < kFullVolume) {
        m_gain = 1.0;
        m_deviceVolume = volume;
        return;
    }
    // Above full volume every 96th part of full adds a whole decibel of gain, fractions dropped; 6
    // dB make a factor of about 2.
    const int decibels = int((volume - kFullVolume) * 96 / kFullVolume);
    m_gain = std::pow(10.0, decibels / 20.0);
    m_deviceVolume = kFullVolume;
}

DWORD WaveOut::GetVolume() const
{
    if (m_gain > 1.0)
        return DWORD(20.0 * std::log10(m_gain) / 96.0 * 65535.0 + 65535.0);
    return m_deviceVolume;
}

double WaveOut::SecondsOf(LONGLONG bytes) const
{
    // m_speed turns heard time into recorded time: 32000 bytes of 16-bit mono at a device rate of
    // 16000 are one second heard, and two of the recording at speed 2.
    return double(bytes) * m_speed / m_format.nBlockAlign / m_format.nSamplesPerSec;
}

void WaveOut::Play(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        Wake wake;
        {
            std::lock_guard lock(m_io);
            wake = Pump();
        }
        // The wait is outside the lock so that Flush can get in. An Interrupt that comes between
        // Pump and Wait ends this wait at once, so no fed block is missed.
        m_stream->Wait(wake.ms, wake.device);
    }
}

WaveOut::Wake WaveOut::Pump()
{
    const ULONGLONG written = m_written.load(std::memory_order_acquire);
    const DWORD align = m_format.nBlockAlign;
    while (!m_gone && m_writeBlock < written) {
        const Block& block = m_blocks[m_writeBlock % kBlocks];
        const LONGLONG left = (block.data.size() - m_writeOffset) / align;
        // The block is fully written, or was empty from the start.
        if (left == 0) {
            ++m_writeBlock;
            m_writeOffset = 0;
            continue;
        }
        const SoundIo io = m_stream->Write(block.data.constData() + m_writeOffset, left);
        m_writeOffset += io.frames * align;
        if (io.error == -EPIPE) {
            // Running dry after the last block is the natural end, not a fault.
            if (m_backlog)
                WaveLog().Printf("WaveOut underrun, %lld frames of silence\n",
                                 static_cast<long long>(io.lostFrames));
            m_backlog = false;
        } else if (IsSoundDeviceGone(io.error)) {
            WaveLog().Printf("WaveOut device lost: %s\n", std::strerror(-io.error));
            m_gone = true;
        } else if (io.frames < left) {
            // The device is full with sound still to write. An underrun met while this flag is set
            // is a real gap, and clearing the flag there logs it once.
            m_backlog = true;
            return {kWriteWaitMs, true};
        }
    }
    m_backlog = false;
    if (m_gone) {
        // Playback ends as if every block had played.
        m_writeBlock = written;
        // Blocks fed later end here as well, since m_gone stays set until Close.
        m_done.store(written, std::memory_order_release);
        return {-1, false};
    }
    const LONGLONG played = m_stream->Position() * align;
    ULONGLONG done = m_done.load(std::memory_order_relaxed);
    while (done < written) {
        const Block& block = m_blocks[done % kBlocks];
        if (block.start + block.data.size() > played)
            break;
        ++done;
    }
    m_done.store(done, std::memory_order_release);
    if (done == written)
        return {-1, false};
    const Block& playing = m_blocks[done % kBlocks];
    // 80 bytes left at 2 bytes a frame and 8000 Hz are 5 ms; the added 1 covers the truncated
    // fraction, and longer waits are cut to kRetireWaitMs.
    const LONGLONG ms = (playing.start + playing.data.size() - played) / align * 1000 / m_format.nSamplesPerSec;
    return {int(std::clamp<LONGLONG>(ms + 1, 1, kRetireWaitMs)), false};
}
