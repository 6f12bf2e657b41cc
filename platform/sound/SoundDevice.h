#pragma once
// The sound devices under WaveIn and WaveOut: a backend lists the devices
// and opens streams on them. ALSA in the program, a fake in tests.

#include "platform/sound/WaveFormat.h"

#include <QList>
#include <QString>

#include <memory>
#include <thread>

enum class SoundDirection { Playback, Capture };

struct SoundDeviceInfo {
    QString name;        // what opens the device ("null", "hw:CARD=PCH,DEV=0")
    QString description; // the first line of its description; may be empty
};

// What one transfer did.
struct SoundIo {
    LONGLONG frames = 0;     // frames moved; 0 when the device is not ready
    int error = 0;           // 0, or a negative errno (see SoundStream)
    LONGLONG lostFrames = 0; // with -EPIPE: frames lost to the overrun, or
                             // the length of the underrun's gap, as far as known
};

// One open stream. Transfers never block; a worker waits with Wait, which
// any thread ends with Interrupt. Errors: -EPIPE an overrun or underrun,
// already recovered (the stream runs again); -ENODEV, -EIO and the rest:
// the device is gone and the stream is of no further use.
class SoundStream
{
public:
    virtual ~SoundStream() = default;

    virtual SoundIo Read(void* data, LONGLONG frames) = 0;
    virtual SoundIo Write(const void* data, LONGLONG frames) = 0;
    // Frames captured by the device, or played (written less those still
    // queued), since the stream opened or was last dropped. Any thread.
    virtual LONGLONG Position() = 0;
    // Playback: discards what is queued; the position starts again at 0.
    virtual void Drop() = 0;
    // Waits up to timeoutMs (negative: without limit) until Interrupt is
    // called, and with \a device also until a transfer can move frames.
    virtual void Wait(int timeoutMs, bool device) = 0;
    // Ends the current Wait, or the next one when none runs. Any thread.
    virtual void Interrupt() = 0;
};

class SoundBackend
{
public:
    virtual ~SoundBackend() = default;

    virtual QList<SoundDeviceInfo> Devices(SoundDirection direction) = 0;
    // A stream on \a device in \a format, moving \a periodFrames frames per
    // wake-up; null (and the reason in \a error) when the device refuses.
    virtual std::unique_ptr<SoundStream> Open(SoundDirection direction, const QString& device,
                                              const WAVEFORMATEX& format, DWORD periodFrames,
                                              QString* error) = 0;
};

// The ALSA backend of the program.
SoundBackend& DefaultSoundBackend();

// The device that a stored name opens: the first device whose name or
// description agrees with it in the first 31 characters, else "default"
// (the system's chosen device), also for an empty name.
QString MatchSoundDevice(const QList<SoundDeviceInfo>& devices, const QString& name);

// Ends a worker of \a stream: asks it to stop, wakes it from its wait and
// joins it (nothing when none runs).
void StopSoundThread(std::jthread& thread, SoundStream* stream);

// True for the errors after which a stream is of no further use.
bool IsSoundDeviceGone(int error);
