/*
 * Follows a driver's output ring frame by frame from another thread. Attach notes the channels,
 * the chain number and a starting frame; Read copies from there and moves on, and after a -1 the
 * caller must attach again. The ring and hookup are touched only inside ReadOutput's callback,
 * while the reader's own fields have no lock, so one reader belongs to one thread at a time.
 */
#include "server/LiveFrameReader.h"

#include "core/signal/CStreamStage.h"
#include "storage/Recorder.h"

#include <algorithm>

namespace {

std::vector<LiveFrameReader::Channel> ChannelsOf(const CHookup& hookup, qsizetype count)
{
    std::vector<LiveFrameReader::Channel> channels;
    // A count beyond the hookup is cut to its size; a negative one yields an empty list.
    count = std::min(count, hookup.GetSize());
    channels.reserve(size_t(std::max<qsizetype>(count, 0)));
    for (qsizetype i = 0; i < count; ++i) {
        const CElectrode* e = hookup.GetAt(i);
        channels.push_back({e->m_strName, float(e->m_dGain), float(e->m_dOffset), e->m_nGridCol, e->m_nGridRow});
    }
    return channels;
}

} // namespace

std::vector<LiveFrameReader::Channel> LiveFrameReader::HookupChannels(CVmDrv& driver, bool activeOnly)
{
    std::vector<Channel> channels;
    driver.ReadOutput([&](const CStreamStage*, const CHookup& hookup, std::uint64_t) {
        channels = ChannelsOf(hookup, activeOnly ? hookup.ActiveSize : hookup.GetSize());
    });
    return channels;
}

bool LiveFrameReader::Attach(CDrvPtr driver)
{
    Detach();
    if (!driver)
        return false;
    bool ok = false;
    driver->ReadOutput([&](const CStreamStage* ring, const CHookup& hookup, std::uint64_t chain) {
        const int channels = ring ? ring->GetChannels() : 0;
        // The ring must carry exactly the active electrodes, so that value i of a frame belongs to
        // channel i.
        if (channels <= 0 || channels != hookup.ActiveSize || hookup.GetSize() < channels)
            return;
        m_channels = ChannelsOf(hookup, channels);
        m_chain = chain;
        const std::int64_t end = m_limit == Limit::Written ? ring->GetWritePos() : ring->GetReadPos();
        // Ring positions count single values. With 8 channels, position 8005 gives frame 1000,
        // which Read leaves alone until all its values are there.
        m_next = end / channels;
        ok = true;
    });
    if (!ok) {
        m_channels.clear();
        return false;
    }
    m_rate = driver->GetSampleRate();
    m_lost = 0;
    m_driver = std::move(driver);
    return true;
}

void LiveFrameReader::Detach()
{
    m_driver = CDrvPtr();
    m_channels.clear();
}

int LiveFrameReader::Read(std::vector<float>& out, int maxFrames)
{
    if (!m_driver)
        return 0;
    int read = 0;
    bool replaced = false;
    m_driver->ReadOutput([&](const CStreamStage* ring, const CHookup&, std::uint64_t chain) {
        const int channels = GetChannelCount();
        if (!ring || chain != m_chain || ring->GetChannels() != channels) {
            replaced = true;
            return;
        }
        const std::int64_t end =
            (m_limit == Limit::Written ? ring->GetWritePos() : ring->GetReadPos()) / channels;
        const std::int64_t oldest = Recorder::OldestFrame(*ring, channels);
        // If frame 100 is due but the oldest held is 140, 40 frames are counted as lost and
        // reading resumes at 140.
        if (m_next < oldest) {
            m_lost += oldest - m_next;
            m_next = oldest;
        }
        if (end <= m_next || maxFrames <= 0)
            return;
        // The minimum is taken in 64 bits, so a long backlog cannot overflow the int.
        const int frames = int(std::min<std::int64_t>(end - m_next, maxFrames));
        out.resize(size_t(frames) * size_t(channels));
        ring->CopyOut(m_next * channels, out.data(), std::int64_t(frames) * channels);
        // A producer that does not take the driver's lock may have reached
        // them meanwhile: they are dropped, and the next read resumes at
        // the oldest frame then held.
        if (ring->GetLost(m_next * channels) > 0)
            return;
        // Advances only once the copy is known to be intact; a dropped copy is counted as lost by
        // the next call.
        m_next += frames;
        read = frames;
    });
    if (replaced)
        return -1;
    // Leaves the buffer empty when nothing was read or the copy was dropped, so overwritten values
    // do not reach the caller.
    out.resize(size_t(read) * m_channels.size());
    return read;
}
