#include "capture/CaptureSettings.h"

#include "core/settings/Profile.h"

QString CaptureSettings::SectionOf(int camera)
{
    return camera == 0 ? QStringLiteral("VideoCapture") : QStringLiteral("VideoCapture_%1").arg(camera);
}

CaptureSettings CaptureSettings::Load(int camera)
{
    CaptureSettings s;
    s.section = SectionOf(camera);
    const auto value = [&](const char* name, int fallback) {
        return GetProfileInt(s.section, QString::fromLatin1(name), fallback);
    };
    s.listen = value("Listen", 1);
    s.videoQuality = value("VideoQuality", 80);
    s.kByteSec = value("kByteSec", 300);
    s.vbr = value("bVBR", 1);
    s.deinterlace = value("Deinterlace", 0);
    s.audioVolume = value("AudioVolume", 40960);
    s.audioStereo = value("AudioStereo", 0);
    s.audioFS = value("AudioFS", 8000);
    s.videoDeviceName = GetProfileString(s.section, QStringLiteral("VideoDeviceName"));
    s.audioDeviceName = GetProfileString(s.section, QStringLiteral("AudioDeviceName"));
    s.videoLatency = GetProfileInt(s.section, QStringLiteral("VideoLatency ") + s.videoDeviceName, 0);
    s.audioLatency = GetProfileInt(s.section, QStringLiteral("AudioLatency ") + s.audioDeviceName, 0);
    return s;
}
