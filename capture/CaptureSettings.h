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

    static QString SectionOf(int camera);
    /// Every value of the camera's section, with the defaults.
    static CaptureSettings Load(int camera);
};
