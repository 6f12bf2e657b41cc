/*
 * Turns incoming 16-bit sound into a lower-rate stream and buffers it for a reader. SetFormat
 * picks the filter chain and must come before Push, which does nothing while the buffer is empty.
 * Push optionally mixes two channels into one, runs the samples through the stages and stores the
 * result; Get hands it out in contiguous runs. The read and write counters grow without wrapping
 * to the ring size, and their difference is the number of unread samples.
 */
#include "capture/DsSoundRing.h"

#include "capture/SoundDecimators.h"
#include "core/signal/CFirDecimatorStage.h"
#include "model/AppServices.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples pushed into the first stage between two passes through the
// chain, well within a stage's ring.
constexpr size_t kPushRun = 4096;

} // namespace

DsSoundRing::DsSoundRing() = default;
// Defined here because the header only declares CStreamStage, and destroying the stage pointers
// needs the whole type.
DsSoundRing::~DsSoundRing() = default;

void DsSoundRing::Clear()
{
    std::lock_guard lock(m_mutex);
    m_stages.clear();
    m_buffer.clear();
    m_written.store(0);
    m_read.store(0);
    m_output = {};
    m_mixDown = false;
}

void DsSoundRing::SetFormat(const WAVEFORMATEX& source, DWORD wantedRate, bool stereo)
{
    std::lock_guard lock(m_mutex);
    m_stages.clear();
    m_mixDown = source.nChannels == 2 && !stereo;
    const DWORD rate = source.nSamplesPerSec;
    const ULONGLONG r = wantedRate;
    std::vector<const CFirRecord*> designs;
    DWORD outRate = rate;
    // The largest divisor that doesn't take the rate below the wanted one wins. For 8000 wanted,
    // 48000 is divided by 6 to give 8000, while 44100 is divided by 4 to give 11025, so readers
    // must take the real rate from GetFormat. The 64-bit r keeps the products from overflowing.
    if (r > 0 && rate >= 6 * r) {
        designs = {&g_firSound21Div3, &g_firSound64Div2};
        outRate = rate / 6;
    } else if (r > 0 && rate >= 4 * r) {
        designs = {&g_firSound15Div2, &g_firSound64Div2};
        outRate = rate / 4;
    } else if (r > 0 && rate >= 3 * r) {
        designs = {&g_firSound64Div3};
        outRate = rate / 3;
    } else if (r > 0 && rate >= 2 * r) {
        designs = {&g_firSound64Div2};
        outRate = rate / 2;
    }
    for (const CFirRecord* design : designs) {
        auto stage = std::make_unique<CFirDecimatorStage>();
        stage->Init(*design, kStageRing);
        m_stages.push_back(std::move(stage));
    }
    // A plain stage at the end collects what the last decimator puts out. Without decimators the
    // list stays empty and Push stores samples directly.
    if (!m_stages.empty()) {
        auto last = std::make_unique<CStreamStage>();
        last->AllocRing(kStageRing);
        m_stages.push_back(std::move(last));
    }
    const WORD channels = stereo && source.nChannels >= 1 ? source.nChannels : 1;
    m_output = MakePcmFormat(outRate, channels, 16);
    double stageRate = rate;
    int stageChannels = channels;
    for (auto& stage : m_stages)
        stage->Configure(stageRate, stageChannels);
    m_buffer.assign(kSamples, 0);
    m_written.store(0);
    m_read.store(0);
}

void DsSoundRing::Store(short value)
{
    const ULONGLONG w = m_written.load(std::memory_order_relaxed);
    // The mask works as a modulo because kSamples is a power of two: position 131073 lands at
    // index 1.
    m_buffer[w & (kSamples - 1)] = value;
    m_written.store(w + 1, std::memory_order_release);
}

void DsSoundRing::Push(const short* samples, size_t count)
{
    std::lock_guard lock(m_mutex);
    if (m_buffer.empty())
        return;
    // From here on count means mono samples. The sum is made in int, as 30000 + 30000 doesn't fit
    // a short.
    if (m_mixDown) {
        count /= 2;
        m_mixed.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_mixed[i] = short((int(samples[2 * i]) + int(samples[2 * i + 1])) / 2);
        samples = m_mixed.data();
    }
    if (m_stages.empty()) {
        for (size_t i = 0; i < count; ++i)
            Store(samples[i]);
        return;
    }
    CStreamStage& last = *m_stages.back();
    const int channels = std::max(1, last.GetChannels());
    // Long blocks go in pieces so the first stage's ring isn't overrun: 10000 samples make runs of
    // 4096, 4096 and 1808.
    for (size_t done = 0; done < count;) {
        const size_t run = std::min(kPushRun, count - done);
        for (size_t i = 0; i < run; ++i)
            m_stages.front()->Push(float(samples[done + i]));
        done += run;
        for (size_t s = 0; s + 1 < m_stages.size(); ++s)
            m_stages[s]->Process(m_stages[s + 1].get());
        std::int64_t read = last.GetReadPos();
        // Only complete channel groups are taken. With two channels, read at 10 and write at 15,
        // whole is 14, and the odd sample waits for its partner.
        const std::int64_t whole = last.GetWritePos() - (last.GetWritePos() - read) % channels;
        for (; read < whole; ++read) {
            Store(SaturateSample(last.GetAt(read)));
        }
        last.SetReadPos(read);
    }
}

short DsSoundRing::SaturateSample(float value)
{
    // -32767, not -32768: the range stays symmetric.
    if (!(value > -32767.0f))
        return -32767;
    return value >= 32767.0f ? short(32767) : short(std::trunc(value));
}

QByteArray DsSoundRing::Get(COleDateTime& time)
{
    std::lock_guard lock(m_mutex);
    if (m_buffer.empty())
        return {};
    const ULONGLONG written = m_written.load(std::memory_order_acquire);
    ULONGLONG read = m_read.load(std::memory_order_relaxed);
    if (written - read > ULONGLONG(kSamples))
        read = written - kSamples;
    if (read == written)
        return {};
    const ULONGLONG start = read & (kSamples - 1);
    // A run stops at the buffer's end. With 131000 read and 131200 written, this call returns 72
    // samples and the next one 128.
    const ULONGLONG count = std::min<ULONGLONG>(written - read, kSamples - start);
    QByteArray run(reinterpret_cast<const char*>(m_buffer.data() + start), qsizetype(count * 2));
    m_read.store(read + count, std::memory_order_release);
    GetAppTime(time);
    return run;
}

WAVEFORMATEX DsSoundRing::GetFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_output;
}

std::vector<int> DsSoundRing::GetFactors() const
{
    std::lock_guard lock(m_mutex);
    std::vector<int> factors;
    for (const auto& stage : m_stages) {
        // The collecting stage at the end isn't a decimator and is left out.
        if (const auto* fir = dynamic_cast<const CFirDecimatorStage*>(stage.get()))
            factors.push_back(fir->GetFactor());
    }
    return factors;
}
