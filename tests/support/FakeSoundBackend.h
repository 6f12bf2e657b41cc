#pragma once
// A sound backend for tests: capture takes what the test pushes, playback
// keeps what is written, and the device position is what the test sets.

#include "platform/sound/SoundDevice.h"
#include "tests/support/TestEnv.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vmtest {

// What the test drives and sees of the stream opened last.
struct FakeSoundState {
    // A capture item: bytes, or an error of the next read.
    struct Input {
        QByteArray bytes;
        int error = 0;
        LONGLONG lostFrames = 0;
    };

    std::mutex mutex;
    std::condition_variable changed;
    QString device;
    WAVEFORMATEX format;
    DWORD periodFrames = 0;
    std::deque<Input> input;     // capture
    QByteArray output;           // playback: every byte written
    std::deque<SoundIo> writeErrors; // playback: what the next writes fail with
    LONGLONG writeRoom = -1;     // frames the device still takes; -1 no limit
    LONGLONG position = 0;
    int drops = 0;
    bool interrupted = false;
    bool closed = false;
};

class FakeSoundBackend : public SoundBackend
{
public:
    QList<SoundDeviceInfo> Devices(SoundDirection direction) override;
    std::unique_ptr<SoundStream> Open(SoundDirection direction, const QString& device,
                                      const WAVEFORMATEX& format, DWORD periodFrames,
                                      QString* error) override;

    QList<SoundDeviceInfo> captureDevices;
    QList<SoundDeviceInfo> playbackDevices;
    int refusals = 0; // opens still to refuse
    LONGLONG writeRoom = -1; // of the streams still to open
    int opens = 0;    // opens asked for
    std::shared_ptr<FakeSoundState> last;

    // On the stream opened last:
    void Push(const QByteArray& bytes);
    void PushError(int error, LONGLONG lostFrames = 0);
    void FailWrite(int error, LONGLONG lostFrames = 0);
    void SetPosition(LONGLONG frames);
    QByteArray Output() const;
    // True when the stream has read everything pushed.
    bool InputTaken() const;
};

} // namespace vmtest
