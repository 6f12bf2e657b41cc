#pragma once
// How one camera records, as the video settings page edits it: the values
// of the camera's section ("VideoCapture", "VideoCapture_1") that the
// capture window reads when it opens, with the limits the page keeps them
// in, and the rule of the page's list of sound sources.

#include <QString>
#include <QStringList>

struct VideoRecSettings
{
    /// Quality in percent and stream size in kilobytes a second are stored
    /// within these.
    static constexpr int kMinQuality = 10;
    static constexpr int kMaxQuality = 90;
    static constexpr int kMinStreamSize = 10;
    static constexpr int kMaxStreamSize = 300;
    /// A sampling rate is a whole number of hertz within these (0 would
    /// record no sound without a word).
    static constexpr int kMinSampleRate = 1;
    static constexpr int kMaxSampleRate = 192000;
    /// The stored video device name of no video.
    static constexpr const char* kNoVideo = "null";
    /// The sound list's entry of no sound, stored as an empty name.
    static constexpr const char* kNoAudio = "no audio";

    QString videoDeviceName; // a device's listed name, an address, or "null"
    QString audioDeviceName; // empty: none
    int rateChoice = 0;      // 0 quality, 1 stream size
    int quality = 80;
    int streamSize = 300;
    int deinterlace = 0;
    int sampleRate = 8000;
    int stereo = 0;

    bool operator==(const VideoRecSettings&) const = default;

    /// The camera's values, with the defaults for those not stored.
    static VideoRecSettings Load(int camera);
    /// Writes the eight values the page edits into the camera's section.
    void Store(int camera) const;

    /// A typed quality: its leading whole number (0 when none) within
    /// 10..100, then at most 90.
    static int QualityOfText(const QString& text);
    /// A typed stream size: its leading whole number (0 when none) within
    /// 10..3000, then at most 300.
    static int StreamSizeOfText(const QString& text);
};

/// A network camera's picture request and the doctor's microphone level,
/// kept in the camera's section and edited by the camera setup dialog.
struct NetCameraPicture
{
    QString compression = QStringLiteral("10");
    QString rotation = QStringLiteral("0");
    QString resolution = QStringLiteral("704x576");
    int micLevel = 8;

    static NetCameraPicture Load(const QString& section);
    void Store(const QString& section) const;
};

/// The page's list of a camera's sound sources, sorted as the list shows
/// them, with the entry chosen.
struct SoundSourceList
{
    QStringList entries;
    int selected = -1;
    /// The sound device name the list leaves ("no audio" for none).
    QString soundDeviceName;
};

/// The sound sources: every sound device, "no audio", and the video
/// device's own name when \a videoStreamKinds says it has its own sound. A
/// non-empty \a preferred becomes the sound device name; the entry equal to
/// the sound device name (\a current otherwise) is chosen; when none is, a
/// preferred name is added and chosen, else the first entry.
SoundSourceList MakeSoundSourceList(const QStringList& soundDevices, const QString& videoDeviceName,
                                    int videoStreamKinds, const QString& preferred, const QString& current);
