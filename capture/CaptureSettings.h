#pragma once
// The settings of one camera's capture window: section "VideoCapture" for
// camera 0, "VideoCapture_%d" for the others.

#include <QString>

struct CaptureSettings
{
    QString section;
    int listen = 1;
    int videoQuality = 80;
    int kByteSec = 300;
    int vbr = 1;
    int deinterlace = 0;
    int audioVolume = 40960;
    int audioStereo = 0;
    int audioFS = 8000;
    QString videoDeviceName;
    QString audioDeviceName;
    int videoLatency = 0; // "VideoLatency " + the video device's name, ms
    int audioLatency = 0; // "AudioLatency " + the sound device's name, ms
    // A network camera's picture request, day/night mode and login (the
    // password as typed).
    QString imageRotation;
    QString imageCompression = QStringLiteral("10");
    QString imageResolution = QStringLiteral("704x576");
    int irCutFilter = 2;
    QString userName;
    QString password;

    static QString SectionOf(int camera);
    /// True when "VideoDeviceName" names a network camera: a host name or
    /// IPv4 address (it holds a ".") with an optional ":port".
    static bool IsNetworkCamera(const QString& videoDeviceName);
    /// The stored form of a password and back: each character's code XOR
    /// its position AND 15.
    static QString ScramblePassword(const QString& text);
    /// The value names of the latencies of a device: "VideoLatency " and
    /// "AudioLatency " followed by its name.
    static QString VideoLatencyName(const QString& device);
    static QString AudioLatencyName(const QString& device);
    /// Stores "user_name" and the scrambled "password" in the section.
    void StoreLogin() const;
    /// Every value of the camera's section, with the defaults.
    static CaptureSettings Load(int camera);
};
