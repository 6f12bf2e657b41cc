/*
 * Captures sound on a thread that fills a ring of blocks, while the reader takes them out through
 * Get. Two counts join the sides: during a capture only Capture advances m_finished and only Get
 * advances m_read, and a count modulo kBlocks is the slot. Open sets up stream, counts and memory
 * before it starts the thread, and Close joins the thread before it frees them. Get must not
 * overlap Open or Close, which replace the memory it reads.
 */
#include "platform/sound/WaveIn.h"

#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "model/AppServices.h"
#include "platform/sound/WaveLog.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
// The code of the device's open notice, logged as the old callback did.
constexpr UINT kOpenNotice = 0x3BE;
// The longest wait for the device: a bound for a device that stops
// answering without an error.
constexpr int kWaitMs = 100;
} // namespace

WaveIn::WaveIn(SoundBackend* backend) : m_backend(backend ? *backend : DefaultSoundBackend()) {}

WaveIn::~WaveIn()
{
    Close();
}

bool WaveIn::Open(const WAVEFORMATEX* format, QObject* owner, DWORD blockLength, const QString& device)
{
    Close();
    m_owner = owner;
    if (!format)
        return false;
    m_format = *format;
    NormalizePcmFormat(m_format);
    // 1602 becomes 1600. A multiple of 4 holds whole frames in every format accepted below, whose
    // frames are 1, 2 or 4 bytes.
    m_blockLength = blockLength & ~DWORD(3);
    if (!IsPlayablePcmFormat(m_format) || m_blockLength == 0) {
        WaveLog().Printf("WaveIn::Open refused %d Hz, %d channels, %d bits, blocks of %u bytes\n",
                         int(m_format.nSamplesPerSec), int(m_format.nChannels),
                         int(m_format.wBitsPerSample), unsigned(m_blockLength));
        return false;
    }
    const QString name = MatchSoundDevice(m_backend.Devices(SoundDirection::Capture), device);
    const DWORD periodFrames = m_blockLength / m_format.nBlockAlign;
    QString error;
    m_stream = m_backend.Open(SoundDirection::Capture, name, m_format, periodFrames, &error);
    if (!m_stream) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_stream = m_backend.Open(SoundDirection::Capture, name, m_format, periodFrames, &error);
    }
    if (!m_stream) {
        WaveLog().Printf("WaveIn::Open failed: %s\n", qPrintable(error));
        return false;
    }
    // The totals of dropped blocks and lost frames are not reset here and run on across opens.
    m_positionZero = 0;
    m_read.store(0, std::memory_order_relaxed);
    m_finished.store(0, std::memory_order_relaxed);
    m_dropRun = 0;
    m_memory.assign(size_t(kBlocks) * m_blockLength, 0);
    m_scratch.assign(m_blockLength, 0);
    m_closed.store(0, std::memory_order_release);
    WaveLog().Printf("Wave_In_CallBack %x\n", kOpenNotice);
    m_thread = std::jthread([this](std::stop_token stop) { Capture(stop); });
    return true;
}

void WaveIn::Close()
{
    StopSoundThread(m_thread, m_stream.get());
    m_stream.reset();
    m_memory.clear();
    m_scratch.clear();
    m_closed.store(1, std::memory_order_release);
}

// At 44100 Hz the divisor is 44, so 44100 frames read as 1002 ms. Accepted rates start at 1000,
// which keeps the divisor above 0. With no stream the raw position counts as 0.
LONG WaveIn::GetPosition()
{
    if (!m_stream)
        return -m_positionZero;
    const ULONGLONG bytes = ULONGLONG(m_stream->Position()) * m_format.nBlockAlign;
    // The rate in thousands, truncated, as the device's position always was.
    return LONG(bytes / m_format.nBlockAlign / (m_format.nSamplesPerSec / 1000)) - m_positionZero;
}

QByteArray WaveIn::Get(COleDateTime& time)
{
    if (m_closed.load(std::memory_order_acquire))
        return {};
    const ULONGLONG read = m_read.load(std::memory_order_relaxed);
    if (read >= m_finished.load(std::memory_order_acquire))
        return {};
    // A copy: the slot is the device's again once the count moves on.
    const BYTE* slot = m_memory.data() + (read % kBlocks) * m_blockLength;
    QByteArray block(reinterpret_cast<const char*>(slot), qsizetype(m_blockLength));
    m_read.store(read + 1, std::memory_order_release);
    GetAppTime(time);
    return block;
}

void WaveIn::ResetTime()
{
    WaveLog().Printf("REestTime\n");
    // GetPosition is already relative to the zero, so adding it moves the zero to the raw
    // position: raw 1500 and zero 500 give 1000, and the new zero is 1500.
    m_positionZero += GetPosition();
}

void WaveIn::Capture(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        const ULONGLONG finished = m_finished.load(std::memory_order_relaxed);
        // The slot may still hold an unread block: with 40 finished and 8 read, slot 8 holds block
        // 8, the next one Get takes.
        BYTE* slot = m_memory.data() + (finished % kBlocks) * m_blockLength;
        const auto ringFull = [&] {
            return finished - m_read.load(std::memory_order_acquire) >= ULONGLONG(kBlocks);
        };
        // A reader a whole ring behind keeps its blocks: the new one goes
        // aside, and is dropped when the reader is still behind once it is
        // complete, so that no stamp lies.
        const bool aside = ringFull();
        if (!ReadBlock(aside ? m_scratch.data() : slot, stop))
            break;
        if (aside) {
            if (ringFull()) {
                ++m_dropRun;
                m_dropped.fetch_add(1, std::memory_order_release);
                continue;
            }
            // The reader took a block while this one was being captured, so the slot is free now.
            std::memcpy(slot, m_scratch.data(), m_blockLength);
        }
        LogDropRun();
        // The count moves only once the slot is full, and the message follows the count, so an
        // owner that answers it finds the block ready.
        m_finished.store(finished + 1, std::memory_order_release);
        if (m_owner)
            postAppMessage(m_owner, WM_AUDIO_BLOCK, WPARAM(this), 0);
    }
    LogDropRun();
}

bool WaveIn::ReadBlock(BYTE* block, const std::stop_token& stop)
{
    const LONGLONG frames = m_blockLength / m_format.nBlockAlign;
    LONGLONG done = 0;
    while (done < frames) {
        if (stop.stop_requested())
            return false;
        // A read may bring only part of the block; the loop goes on where it ended. After an
        // overrun the block is filled on, so it can hold sound from both sides of the gap.
        const SoundIo io = m_stream->Read(block + done * m_format.nBlockAlign, frames - done);
        done += io.frames;
        if (io.error == -EPIPE) {
            m_lostFrames.fetch_add(io.lostFrames, std::memory_order_release);
            WaveLog().Printf("WaveIn overrun, %lld frames lost\n", static_cast<long long>(io.lostFrames));
        } else if (IsSoundDeviceGone(io.error)) {
            WaveLog().Printf("WaveIn device lost: %s\n", std::strerror(-io.error));
            m_closed.store(1, std::memory_order_release);
            return false;
        } else if (io.frames == 0) {
            m_stream->Wait(kWaitMs, true);
        }
    }
    return true;
}

// One log line covers a whole run of dropped blocks, written when a block is kept again or the
// capture ends.
void WaveIn::LogDropRun()
{
    if (m_dropRun == 0)
        return;
    WaveLog().Printf("WaveIn dropped %lld blocks: the reader was %d blocks behind\n",
                     static_cast<long long>(m_dropRun), kBlocks);
    m_dropRun = 0;
}
