/*
 * Runs a local camera on up to two capture threads that feed one sink, from which the owner pulls
 * pictures and sound. Start finds the device, builds the sink, opens the inputs and only then
 * starts the threads, since these use all of them without a lock. Sound comes either from a media
 * input or from a sound card. Stop reverses this: it wakes and joins the threads before it frees
 * what they use. Either thread can report the loss of the device, and the owner hears of the first
 * report only.
 */
#include "capture/VideoCamera.h"

#include "capture/VideoCameraLog.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "platform/media/CameraInput.h"
#include "platform/sound/SoundDevice.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

// How long a capture thread sleeps when the device has nothing ready.
constexpr auto kPoll = std::chrono::milliseconds(2);

// The forms a camera's sound card is tried in, the best first.
const WAVEFORMATEX kCardFormats[] = {
    MakePcmFormat(48000, 2, 16), MakePcmFormat(48000, 1, 16), MakePcmFormat(44100, 2, 16),
    MakePcmFormat(44100, 1, 16), MakePcmFormat(32000, 1, 16), MakePcmFormat(16000, 1, 16),
};

} // namespace

VideoCamera::VideoCamera(CameraSystem* system, SoundBackend* sound) : m_system(system), m_soundBackend(sound) {}

VideoCamera::~VideoCamera()
{
    Stop();
}

CameraSystem& VideoCamera::System() const
{
    return m_system ? *m_system : GetCameraSystem();
}

int VideoCamera::Start(CameraDevicePaths& paths, QObject* owner, const QString& deviceName, int camera,
                       DWORD soundRate, bool stereo, const QString& section)
{
    m_section = section;
    m_status.clear();
    VideoCameraLog().Printf("VideoCamera::Start\n");
    // The old threads have to be joined before the owner and the two flags are set anew; a late
    // DeviceLost from the last run would otherwise count against this one.
    Stop();
    m_owner = owner;
    m_lost.store(false);
    m_event.store(0);

    const QString name = StripDeviceNameSuffix(deviceName);
    if (FindDevice(paths, name, camera, DeviceCategory::VideoInput, &m_device, &System()) != 0) {
        m_status = QStringLiteral("Can't create device %1").arg(name);
        VideoCameraLog().Printf("%s\n", qPrintable(m_status));
        return 0;
    }
    const CaptureFormat format = m_override.IsValid() ? m_override : LoadCaptureFormat(section, name);
    // Sound needs both a rate and a sound device of the camera's own. If either is missing the
    // sink is made with rate 0 and no sound thread starts.
    const int kinds = soundRate ? (m_device.soundDevice.isEmpty() ? 0 : kDeviceHasSound) : 0;
    m_sink = std::make_unique<DsFilter>(owner, (kinds & kDeviceHasSound) ? soundRate : 0, stereo);
    RestoreCrossbar(m_device, section, &System());

    m_video = std::make_unique<CameraInput>();
    QString error;
    const int opened = m_video->Open(System().VideoRequest(m_device, format), &error);
    if (opened != 0) {
        m_status = opened == CameraInput::kNoDecoder
                       ? QStringLiteral("Can't render stream")
                       : QStringLiteral("Can't start video. Error %1").arg(quint32(opened), 0, 16).toUpper();
        VideoCameraLog().Printf("VideoCamera: %s opens not: %s\n", qPrintable(m_device.node), qPrintable(error));
        m_video.reset();
        return 0;
    }
    if (!m_video->IsVideo()) {
        m_status = QStringLiteral("Can't render stream");
        m_video.reset();
        return 0;
    }
    // A valid sound request is read through a second media input, otherwise the sound card is
    // opened on the sound thread. Failing sound is logged and does not fail the start: the
    // pictures run without it.
    if (kinds & kDeviceHasSound) {
        if (m_device.soundRequest.IsValid()) {
            m_sound = std::make_unique<CameraInput>();
            if (m_sound->Open(m_device.soundRequest, &error) != 0) {
                VideoCameraLog().Printf("VideoCamera: no sound from %s: %s\n", qPrintable(m_device.soundDevice),
                                        qPrintable(error));
                m_sound.reset();
            } else {
                m_soundThread = std::jthread([this](std::stop_token stop) { CaptureSound(stop); });
            }
        } else {
            m_soundThread = std::jthread([this](std::stop_token stop) { CaptureSoundCard(stop); });
        }
    }
    m_filters.clear();
    if (!System().Controls(m_device).isEmpty())
        m_filters.append(m_device.name);
    m_videoThread = std::jthread([this](std::stop_token stop) { CaptureVideo(stop); });
    return 1;
}

void VideoCamera::Stop()
{
    VideoCameraLog().Printf("VideoCamera::Stop\n");
    // Both threads are asked to stop before either is joined, so they wind down side by side. The
    // interrupts are for reads that block, which would not look at the stop token. With nothing
    // started all of this does nothing, so Stop can be called repeatedly.
    m_videoThread.request_stop();
    m_soundThread.request_stop();
    if (m_video)
        m_video->Interrupt();
    if (m_sound)
        m_sound->Interrupt();
    if (m_videoThread.joinable())
        m_videoThread.join();
    if (m_soundThread.joinable())
        m_soundThread.join();
    // Inputs and sink go only after the joins, as the capture loops use them through plain
    // pointers. The status text stays, so a failed start can still be explained.
    m_video.reset();
    m_sound.reset();
    m_sink.reset();
    m_filters.clear();
}

QByteArray VideoCamera::Get(COleDateTime& stamp)
{
    return m_sink ? m_sink->Get(stamp) : QByteArray();
}

FrameFormat VideoCamera::GetFormat() const
{
    return m_sink ? m_sink->GetFormat() : FrameFormat{};
}

WaveIn* VideoCamera::GetAudioSource()
{
    return m_sink ? m_sink->GetSoundRing() : nullptr;
}

bool VideoCamera::GetStatus(QString& text) const
{
    text = m_status;
    return !m_status.isEmpty();
}

long VideoCamera::GetGraphEvent()
{
    // Reading and clearing are one step, so an event stored by a capture thread meanwhile is
    // neither lost nor given twice.
    return m_event.exchange(0);
}

void VideoCamera::DeviceLost(const char* what)
{
    // Pictures and sound may end at the same moment on two threads; the exchange lets one of them
    // through.
    if (m_lost.exchange(true))
        return;
    VideoCameraLog().Printf("VideoCamera: the %s of %s ended: the device is lost\n", what,
                            qPrintable(m_device.name));
    // Stored before the message is posted, so that the owner finds the event when it handles the
    // message.
    m_event.store(kDeviceLost);
    postAppMessage(m_owner, WM_GRAPH_NOTIFY, 0, 0);
}

template <class Read, class Deliver>
void VideoCamera::RunCapture(const std::stop_token& stop, const char* what, Read read, Deliver deliver)
{
    // Only "again" sleeps; after "nothing" the next read follows at once. "ended" reports the
    // device as lost, while "stopped" leaves quietly, as that end was asked for.
    while (!stop.stop_requested()) {
        switch (read()) {
        case CameraRead::data:
            deliver();
            break;
        case CameraRead::nothing:
            break;
        case CameraRead::again:
            std::this_thread::sleep_for(kPoll);
            break;
        case CameraRead::ended:
            DeviceLost(what);
            return;
        case CameraRead::stopped:
            return;
        }
    }
}

void VideoCamera::CaptureVideo(std::stop_token stop)
{
    CameraPicture picture;
    RunCapture(
        stop, "pictures", [&] { return m_video->ReadVideo(picture); },
        [&] {
            // The pixels are moved into the sink, so the picture is reset before the next read
            // fills it.
            m_sink->ReceiveVideo(std::move(picture.bgr), picture.width, picture.height);
            picture = {};
        });
}

void VideoCamera::CaptureSound(std::stop_token stop)
{
    CameraSound sound;
    RunCapture(
        stop, "sound", [&] { return m_sound->ReadSound(sound); },
        [&] {
            // The sink takes a count of 16-bit samples over all channels: 1920 bytes are 960
            // samples, or 480 stereo frames.
            m_sink->ReceiveSound(MakePcmFormat(DWORD(sound.rate), WORD(sound.channels), 16),
                                 reinterpret_cast<const short*>(sound.pcm.constData()), size_t(sound.pcm.size() / 2));
        });
}

void VideoCamera::CaptureSoundCard(std::stop_token stop)
{
    SoundBackend& backend = m_soundBackend ? *m_soundBackend : DefaultSoundBackend();
    std::unique_ptr<SoundStream> stream;
    WAVEFORMATEX format{};
    QString error;
    // The first form that opens is used. The buffer is asked for in fiftieths of a second: 48000
    // Hz gives 960 frames.
    for (const WAVEFORMATEX& candidate : kCardFormats) {
        stream = backend.Open(SoundDirection::Capture, m_device.soundDevice, candidate,
                              candidate.nSamplesPerSec / 50, &error);
        if (stream) {
            format = candidate;
            break;
        }
    }
    if (!stream) {
        VideoCameraLog().Printf("VideoCamera: no sound from %s: %s\n", qPrintable(m_device.soundDevice),
                                qPrintable(error));
        return;
    }
    // Stop reaches this stream through the callback, as m_sound is empty here. If the stop came
    // already, the callback runs at once. Declared after the stream, it is destroyed first, so it
    // never meets a freed stream.
    std::stop_callback wake(stop, [&stream] { stream->Interrupt(); });
    const LONGLONG frames = format.nSamplesPerSec / 50;
    std::vector<short> block(size_t(frames) * format.nChannels);
    while (!stop.stop_requested()) {
        const SoundIo io = stream->Read(block.data(), frames);
        // Only a device that is gone ends the loop. After another error without frames the thread
        // waits and reads again.
        if (io.error && IsSoundDeviceGone(io.error)) {
            DeviceLost("sound");
            return;
        }
        if (io.frames > 0)
            m_sink->ReceiveSound(format, block.data(), size_t(io.frames) * format.nChannels);
        else
            stream->Wait(100, true);
    }
}
