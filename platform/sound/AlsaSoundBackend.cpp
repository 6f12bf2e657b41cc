/*
 * Plays and records PCM sound through ALSA devices opened in non-blocking mode. Open configures a
 * device and returns a stream; the caller moves frames with Read or Write and sleeps in Wait when
 * nothing could be moved, until the device is ready, the time runs out or Interrupt is called.
 * Both transfers end in Finish, which counts frames and restarts the device after an overrun or
 * underrun. Position is worked out from these counts and what the device still holds.
 */
#include "platform/sound/AlsaSoundBackend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Periods in the device's buffer: room for the thread to be late.
constexpr snd_pcm_uframes_t kPeriods = 8;

// A mutex guards the transfers, Position and Drop. Wait and Interrupt leave it alone, so a
// sleeping thread does not hold up the others.
class AlsaSoundStream final : public SoundStream
{
public:
    // Takes over pcm, which the destructor closes. If the descriptors cannot be had, the list
    // stays empty and Wait ends only by Interrupt or its time-out.
    AlsaSoundStream(snd_pcm_t* pcm, SoundDirection direction, DWORD rate)
        : m_pcm(pcm), m_direction(direction), m_rate(rate)
    {
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        const int count = snd_pcm_poll_descriptors_count(pcm);
        if (count > 0) {
            m_pcmFds.resize(size_t(count));
            if (snd_pcm_poll_descriptors(pcm, m_pcmFds.data(), unsigned(count)) < 0)
                m_pcmFds.clear();
        }
    }

    ~AlsaSoundStream() override
    {
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
        if (m_wake >= 0)
            ::close(m_wake);
    }

    bool IsUsable() const { return m_wake >= 0; }

    SoundIo Read(void* data, LONGLONG frames) override
    {
        std::lock_guard lock(m_mutex);
        return Finish(snd_pcm_readi(m_pcm, data, snd_pcm_uframes_t(frames)));
    }

    SoundIo Write(const void* data, LONGLONG frames) override
    {
        std::lock_guard lock(m_mutex);
        return Finish(snd_pcm_writei(m_pcm, data, snd_pcm_uframes_t(frames)));
    }

    // Capture counts the frames waiting in the device as recorded: 4800 read and 480 waiting give
    // 5280. Playback takes off those not yet heard: 4800 written with a delay of 960 give 3840.
    // The delay is capped at m_moved, so the position cannot fall below m_base.
    LONGLONG Position() override
    {
        std::lock_guard lock(m_mutex);
        if (m_direction == SoundDirection::Capture) {
            const snd_pcm_sframes_t avail = snd_pcm_avail(m_pcm);
            return m_base + m_moved + (avail > 0 ? avail : 0);
        }
        // A stream that ran dry (an underrun, or the natural end) played all.
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(m_pcm, &delay) < 0 || delay < 0)
            delay = 0;
        return m_base + m_moved - std::min<LONGLONG>(delay, m_moved);
    }

    // Discards what the device holds and counts again from 0. Capture is started again at once;
    // playback starts with the next Write, through the start threshold of 1 that Open sets.
    void Drop() override
    {
        std::lock_guard lock(m_mutex);
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
        if (m_direction == SoundDirection::Capture)
            snd_pcm_start(m_pcm);
        m_base = m_moved = 0;
    }

    // With device false, only Interrupt or the time-out ends the wait. The wake descriptor must
    // stay first in the list, as its result is read from index 0.
    void Wait(int timeoutMs, bool device) override
    {
        std::vector<pollfd> fds{{m_wake, POLLIN, 0}};
        if (device)
            fds.insert(fds.end(), m_pcmFds.begin(), m_pcmFds.end());
        if (::poll(fds.data(), nfds_t(fds.size()), timeoutMs) > 0 && (fds[0].revents & POLLIN)) {
            eventfd_t value;
            // Reading resets the counter, so several Interrupts merge into one wake-up. One that
            // came before Wait is not lost: it ends the next Wait at once.
            eventfd_read(m_wake, &value);
        }
    }

    void Interrupt() override { eventfd_write(m_wake, 1); }

private:
    // Turns ALSA's result, a frame count or a negative error, into a SoundIo. After a restart the
    // error is still reported, and the interrupted transfer is not repeated here.
    SoundIo Finish(snd_pcm_sframes_t result)
    {
        SoundIo io;
        if (result >= 0) {
            io.frames = result;
            m_moved += result;
        } else if (result == -EAGAIN) {
            // Not ready: the caller waits.
        } else if (result == -EPIPE || result == -ESTRPIPE) {
            // A suspended device is reported like an overrun or underrun, so the caller has one
            // code for a restarted stream; -EIO means that the restart failed.
            io.error = -EPIPE;
            // Has to come before the recovery, which resets the state and times that it reads.
            io.lostFrames = LostToXrun();
            // The delay after a restart concerns new frames only, so the older ones move to
            // m_base. Lost frames are not added to the position; they are only reported in
            // lostFrames.
            m_base += m_moved;
            m_moved = 0;
            if (snd_pcm_recover(m_pcm, int(result), 1) < 0)
                io.error = -EIO;
            else if (m_direction == SoundDirection::Capture)
                snd_pcm_start(m_pcm);
        } else {
            io.error = int(result);
        }
        return io;
    }

    // The frames the device held when it stopped (a capture's are dropped
    // by the restart) and those it missed since.
    LONGLONG LostToXrun()
    {
        snd_pcm_status_t* status;
        snd_pcm_status_alloca(&status);
        if (snd_pcm_status(m_pcm, status) < 0)
            return 0;
        snd_htimestamp_t now, stop;
        snd_pcm_status_get_htstamp(status, &now);
        snd_pcm_status_get_trigger_htstamp(status, &stop);
        // At 48000 Hz, a capture that stopped one second ago with 3840 frames held gives 48000 +
        // 3840 = 51840 lost. A stop time that is not in the past counts as nothing missed.
        const double seconds = double(now.tv_sec - stop.tv_sec) + double(now.tv_nsec - stop.tv_nsec) * 1e-9;
        const LONGLONG missed = seconds > 0.0 ? LONGLONG(seconds * m_rate) : 0;
        const LONGLONG held = m_direction == SoundDirection::Capture ? snd_pcm_status_get_avail(status) : 0;
        return missed + held;
    }

    std::mutex m_mutex; // every call on the PCM, and the two counts
    snd_pcm_t* m_pcm;
    SoundDirection m_direction;
    DWORD m_rate;
    int m_wake = -1;
    std::vector<pollfd> m_pcmFds;
    LONGLONG m_base = 0;  // frames moved before the last restart
    LONGLONG m_moved = 0; // frames moved since
};

// The string belongs to the caller and is released with free. A hint the entry lacks comes back
// null and becomes an empty text.
QString hint(void* entry, const char* id)
{
    char* value = snd_device_name_get_hint(entry, id);
    const QString text = value ? QString::fromLocal8Bit(value) : QString();
    std::free(value);
    return text;
}

void fail(QString* error, const QString& device, int code)
{
    if (error)
        *error = device + QStringLiteral(": ") + QString::fromLocal8Bit(snd_strerror(code));
}

} // namespace

QList<SoundDeviceInfo> AlsaSoundBackend::Devices(SoundDirection direction)
{
    QList<SoundDeviceInfo> devices;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0)
        return devices;
    const QString wanted = direction == SoundDirection::Capture ? QStringLiteral("Input")
                                                                : QStringLiteral("Output");
    for (void** entry = hints; *entry; ++entry) {
        const QString io = hint(*entry, "IOID");
        // An entry without an IOID serves both directions, so it is listed for either.
        if (!io.isEmpty() && io != wanted)
            continue;
        SoundDeviceInfo device;
        device.name = hint(*entry, "NAME");
        // The description may span several lines; the first is kept.
        device.description = hint(*entry, "DESC").section(QLatin1Char('\n'), 0, 0);
        if (!device.name.isEmpty())
            devices.append(device);
    }
    snd_device_name_free_hint(hints);
    return devices;
}

// On any failure the result is null and error, when given, holds the reason. Samples that are not
// 8 bits wide are opened as signed 16-bit little-endian, so the format check has to come first.
std::unique_ptr<SoundStream> AlsaSoundBackend::Open(SoundDirection direction, const QString& device,
                                                    const WAVEFORMATEX& format, DWORD periodFrames,
                                                    QString* error)
{
    if (!IsPlayablePcmFormat(format)) {
        if (error)
            *error = QStringLiteral("unsupported sound format");
        return nullptr;
    }
    const bool capture = direction == SoundDirection::Capture;
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, device.toLocal8Bit().constData(),
                          capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        fail(error, device, rc);
        return nullptr;
    }
    // Made right after opening, so that every early return below also closes the device.
    auto stream = std::make_unique<AlsaSoundStream>(pcm, direction, format.nSamplesPerSec);

    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    // A request for 480 frames gives a buffer of 3840, or 80 ms at 48000 Hz. The device may settle
    // on nearby sizes, which are written back to both variables; the rate, in contrast, must match
    // exactly.
    snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(periodFrames, 16);
    snd_pcm_uframes_t buffer = period * kPeriods;
    int dir = 0;
    // Any rate the device lacks is converted by the plug layer, where the
    // device name passes through one.
    if ((rc = snd_pcm_hw_params_any(pcm, hw)) < 0 ||
        (rc = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (rc = snd_pcm_hw_params_set_format(pcm, hw, format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8
                                                                              : SND_PCM_FORMAT_S16_LE)) < 0 ||
        (rc = snd_pcm_hw_params_set_channels(pcm, hw, format.nChannels)) < 0 ||
        (rc = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) < 0 ||
        (rc = snd_pcm_hw_params_set_rate(pcm, hw, format.nSamplesPerSec, 0)) < 0 ||
        (rc = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir)) < 0 ||
        (rc = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0 ||
        (rc = snd_pcm_hw_params(pcm, hw)) < 0) {
        fail(error, device, rc);
        return nullptr;
    }
    snd_pcm_sw_params_t* sw;
    // Like the hardware parameters, this lives on the stack, so the early returns have nothing to
    // release. The minimum set below makes the device report ready once a whole period can be
    // moved.
    snd_pcm_sw_params_alloca(&sw);
    // Playback starts with its first frames; capture is started below.
    if ((rc = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
        (rc = snd_pcm_sw_params_set_avail_min(pcm, sw, period)) < 0 ||
        (!capture && (rc = snd_pcm_sw_params_set_start_threshold(pcm, sw, 1)) < 0) ||
        (rc = snd_pcm_sw_params(pcm, sw)) < 0 || (capture && (rc = snd_pcm_start(pcm)) < 0)) {
        fail(error, device, rc);
        return nullptr;
    }
    if (!stream->IsUsable()) {
        fail(error, device, -errno);
        return nullptr;
    }
    return stream;
}

// Built at the first call and shared by all callers; the language makes that first construction
// happen once, even with several threads.
SoundBackend& DefaultSoundBackend()
{
    static AlsaSoundBackend backend;
    return backend;
}
