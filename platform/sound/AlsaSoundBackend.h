#pragma once
// Sound devices through ALSA: the devices its name hints list, streams in
// non-blocking mode woken by poll. The system mixer is never touched.

#include "platform/sound/SoundDevice.h"

class AlsaSoundBackend final : public SoundBackend
{
public:
    QList<SoundDeviceInfo> Devices(SoundDirection direction) override;
    std::unique_ptr<SoundStream> Open(SoundDirection direction, const QString& device,
                                      const WAVEFORMATEX& format, DWORD periodFrames,
                                      QString* error) override;
};
