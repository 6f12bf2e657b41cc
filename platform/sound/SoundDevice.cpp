/*
 * Finds the device a stored name means, sorts stream errors into passing and final ones, and ends
 * worker threads.
 */
#include "platform/sound/SoundDevice.h"

#include <cerrno>

namespace {
// Device names of the old interface held 31 characters.
constexpr int kNameLength = 31;
} // namespace

QString MatchSoundDevice(const QList<SoundDeviceInfo>& devices, const QString& name)
{
    const QString wanted = name.left(kNameLength);
    if (!wanted.isEmpty()) {
        for (const SoundDeviceInfo& device : devices) {
            if (device.name.left(kNameLength) == wanted ||
                (!device.description.isEmpty() && device.description.left(kNameLength) == wanted))
                return device.name;
        }
    }
    return QStringLiteral("default");
}

bool IsSoundDeviceGone(int error)
{
    // -EPIPE is already recovered by the stream, and -EAGAIN only means not ready.
    return error != 0 && error != -EPIPE && error != -EAGAIN;
}

void StopSoundThread(std::jthread& thread, SoundStream* stream)
{
    if (!thread.joinable())
        return;
    // The flag goes first: a worker woken by Interrupt must already see the stop, or it could go
    // back to waiting.
    thread.request_stop();
    if (stream)
        stream->Interrupt();
    thread.join();
}
