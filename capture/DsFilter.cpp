/*
 * Takes in what the capture threads deliver, holds it for a reader and posts a message to the
 * owner so that it comes to fetch it. Pictures pass through a ring steered by two counters that
 * only grow: ReceiveVideo advances m_written, Get advances m_read, and a counter modulo kFrames
 * gives the slot. The mutex covers slots, counters and stream form together, while sound bypasses
 * it and relies on the sound ring's own lock.
 */
#include "capture/DsFilter.h"

#include "capture/VideoCameraLog.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "model/AppServices.h"

#include <cstring>

DsFilter::DsFilter(QObject* owner, DWORD soundRate, bool stereo)
    : m_owner(owner), m_soundRate(soundRate), m_stereo(stereo)
{
    VideoCameraLog().Printf("DsFilter::DsFilter\n");
    if (soundRate)
        m_sound = std::make_unique<DsSoundRing>();
}

DsFilter::~DsFilter()
{
    VideoCameraLog().Printf("DsFilter::~DsFilter\n");
}

void DsFilter::ReceiveVideo(QByteArray picture, int width, int height)
{
    const FrameFormat format{width, height};
    if (width <= 0 || height <= 0)
        return;
    COleDateTime stamp;
    GetAppTime(stamp);
    {
        std::lock_guard lock(m_mutex);
        // A width of zero marks a stream without a form yet, which is why sizes that aren't
        // positive are turned away above.
        if (m_format.width == 0)
            m_format = format;
        if (!(format == m_format)) {
            m_dropped.fetch_add(1, std::memory_order_acq_rel);
            VideoCameraLog().Printf("DsFilter::ReceiveVideo - a frame of %dx%d dropped, the stream's are %dx%d\n",
                                    width, height, m_format.width, m_format.height);
            return;
        }
        const qsizetype size = m_format.ImageSize();
        if (picture.size() != size) {
            // Only what the picture holds is copied; the rest stays black.
            QByteArray whole(size, '\0');
            std::memcpy(whole.data(), picture.constData(), size_t(std::min(size, picture.size())));
            picture = whole;
        }
        const LONGLONG written = m_written.load(std::memory_order_relaxed);
        Slot& slot = m_slots[size_t(written % kFrames)];
        slot.frame = std::move(picture);
        slot.stamp = stamp;
        m_written.store(written + 1, std::memory_order_release);
    }
    // Posted after the lock is released, so an owner that reacts at once doesn't wait for this
    // thread.
    postAppMessage(m_owner, WM_CAMERA_FRAME, 0, 0);
}

void DsFilter::ReceiveSound(const WAVEFORMATEX& format, const short* samples, size_t count)
{
    if (!m_sound)
        return;
    // m_soundFormat starts zeroed, so the first real block differs from it and sets up the ring
    // before anything is pushed.
    if (format.nSamplesPerSec != m_soundFormat.nSamplesPerSec || format.nChannels != m_soundFormat.nChannels) {
        m_soundFormat = format;
        m_sound->SetFormat(format, m_soundRate, m_stereo);
        VideoCameraLog().Printf("New Wave Format %u\n", unsigned(format.nSamplesPerSec));
        postAppMessage(m_owner, WM_AUDIO_FORMAT, 0, 0);
    }
    m_sound->Push(samples, count);
    postAppMessage(m_owner, WM_AUDIO_BLOCK, WPARAM(static_cast<WaveIn*>(m_sound.get())), 0);
}

QByteArray DsFilter::Get(COleDateTime& stamp)
{
    std::lock_guard lock(m_mutex);
    const LONGLONG written = m_written.load(std::memory_order_acquire);
    LONGLONG read = m_read.load(std::memory_order_relaxed);
    if (read >= written)
        return {};
    // With 40 written and 5 read, 35 are outstanding and frames 0 to 7 are overwritten; reading
    // resumes at 8.
    if (written - read > kFrames) {
        VideoCameraLog().Printf("DsFilter::Get - Video Camera UnderRun %lld %lld\n", (long long)written, (long long)read);
        read = written - kFrames;
    }
    const Slot& slot = m_slots[size_t(read % kFrames)];
    stamp = slot.stamp;
    VideoCameraLog().Printf("g%lld(%lld)\n", (long long)read, (long long)(written - read));
    m_read.store(read + 1, std::memory_order_release);
    // The array shares its data with the slot; a later picture replaces the slot's array instead
    // of writing into it, so the caller's frame stays intact.
    return slot.frame;
}

FrameFormat DsFilter::GetFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_format;
}
