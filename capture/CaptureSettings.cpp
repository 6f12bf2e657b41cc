/*
 * Reads one camera's settings from its own profile section and writes its login back there. Load
 * picks the section by camera number and falls back to a default for numbers that are not stored.
 * Latencies are stored per device, under value names built from the device name. The password is
 * scrambled in the profile and plain in the struct, and the same function converts both ways.
 */
#include "capture/CaptureSettings.h"

#include "capture/CaptureDevices.h"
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
    // The device names must be loaded before this, as they form part of the latency value names.
    s.videoLatency = GetProfileInt(s.section, VideoLatencyName(s.videoDeviceName), 0);
    s.audioLatency = GetProfileInt(s.section, AudioLatencyName(s.audioDeviceName), 0);
    s.imageRotation = GetProfileString(s.section, QStringLiteral("ImageRotation"));
    s.imageCompression = GetProfileString(s.section, QStringLiteral("ImageCompression"), QStringLiteral("10"));
    s.imageResolution = GetProfileString(s.section, QStringLiteral("ImageResolution"), QStringLiteral("704x576"));
    s.irCutFilter = value("IrCutFilter", 2);
    s.userName = GetProfileString(s.section, QStringLiteral("user_name"));
    s.password = ScramblePassword(GetProfileString(s.section, QStringLiteral("password")));
    return s;
}

bool CaptureSettings::IsNetworkCamera(const QString& videoDeviceName)
{
    return IsNetworkCameraName(videoDeviceName);
}

QString CaptureSettings::VideoLatencyName(const QString& device)
{
    return QStringLiteral("VideoLatency ") + device;
}

QString CaptureSettings::AudioLatencyName(const QString& device)
{
    return QStringLiteral("AudioLatency ") + device;
}

QString CaptureSettings::ScramblePassword(const QString& text)
{
    QString out = text;
    // XOR with the same position value undoes itself, so a second pass restores the text: "abc"
    // becomes "aca" and then "abc" again. Characters at positions 0, 16 and so on stay unchanged.
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(char16_t(out[i].unicode() ^ (i & 15)));
    return out;
}

// Uses the section that Load filled in; no other setting is written.
void CaptureSettings::StoreLogin() const
{
    WriteProfileString(section, QStringLiteral("user_name"), userName);
    WriteProfileString(section, QStringLiteral("password"), ScramblePassword(password));
}
