/*
 * Carries a camera's recording values between the profile and the settings page, and builds the
 * page's list of sound sources. Loading goes through CaptureSettings, while storing writes the
 * profile keys directly into the section that CaptureSettings names. Typed numbers are brought
 * within limits by the two text functions; Load and Store pass values on without checking them.
 */
#include "shell/VideoRecSettings.h"

#include "capture/CaptureSettings.h"
#include "core/settings/Profile.h"
#include "core/text/TextParse.h"

#include <algorithm>

namespace {

// Store writes under these keys and Load reads by way of CaptureSettings, so a key changed on one
// side alone would lose the stored value.
const QString kVideoDeviceName = QStringLiteral("VideoDeviceName");
const QString kAudioDeviceName = QStringLiteral("AudioDeviceName");
const QString kVideoQuality = QStringLiteral("VideoQuality");
const QString kByteSec = QStringLiteral("kByteSec");
const QString kVbr = QStringLiteral("bVBR");
const QString kAudioFs = QStringLiteral("AudioFS");
const QString kAudioStereo = QStringLiteral("AudioStereo");
const QString kDeinterlace = QStringLiteral("Deinterlace");

// Clamps while the number is still a long long, so that a very large one ends at the maximum
// instead of wrapping in the cast to int. Text without a leading number counts as 0 and is then
// raised to the minimum.
int LeadingNumberWithin(const QString& text, int minimum, int maximum)
{
    return int(std::clamp<long long>(ParseLeadingInteger(text).value_or(0), minimum, maximum));
}

// Ignores case, and the stable sort keeps names that differ only in case in the order they came.
void SortAsListed(QStringList& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

} // namespace

VideoRecSettings VideoRecSettings::Load(int camera)
{
    const CaptureSettings stored = CaptureSettings::Load(camera);
    VideoRecSettings s;
    s.videoDeviceName = stored.videoDeviceName;
    s.audioDeviceName = stored.audioDeviceName;
    // The choice is the reverse of the stored flag: any nonzero flag means quality (0), and Store
    // writes that back as 1.
    s.rateChoice = stored.vbr != 0 ? 0 : 1;
    s.quality = stored.videoQuality;
    s.streamSize = stored.kByteSec;
    s.deinterlace = stored.deinterlace;
    s.sampleRate = stored.audioFS;
    s.stereo = stored.audioStereo;
    return s;
}

void VideoRecSettings::Store(int camera) const
{
    const QString section = CaptureSettings::SectionOf(camera);
    WriteProfileString(section, kVideoDeviceName, videoDeviceName);
    WriteProfileString(section, kAudioDeviceName, audioDeviceName);
    WriteProfileInt(section, kVideoQuality, quality);
    WriteProfileInt(section, kByteSec, streamSize);
    WriteProfileInt(section, kVbr, rateChoice == 0 ? 1 : 0);
    WriteProfileInt(section, kAudioFs, sampleRate);
    WriteProfileInt(section, kAudioStereo, stereo);
    WriteProfileInt(section, kDeinterlace, deinterlace);
}

int VideoRecSettings::QualityOfText(const QString& text)
{
    // "95" passes the first limit and is cut to 90; "abc" counts as 0 and gives 10.
    return std::min(LeadingNumberWithin(text, kMinQuality, 100), kMaxQuality);
}

int VideoRecSettings::StreamSizeOfText(const QString& text)
{
    // "5000" becomes 3000 and then 300.
    return std::min(LeadingNumberWithin(text, kMinStreamSize, 3000), kMaxStreamSize);
}

NetCameraPicture NetCameraPicture::Load(const QString& section)
{
    NetCameraPicture p;
    // Each member's initial value serves as the default for its key, so the defaults stand only in
    // the struct.
    p.compression = GetProfileString(section, QStringLiteral("ImageCompression"), p.compression);
    p.rotation = GetProfileString(section, QStringLiteral("ImageRotation"), p.rotation);
    p.resolution = GetProfileString(section, QStringLiteral("ImageResolution"), p.resolution);
    p.micLevel = GetProfileInt(section, QStringLiteral("DoctorMicLevel"), p.micLevel);
    return p;
}

void NetCameraPicture::Store(const QString& section) const
{
    WriteProfileString(section, QStringLiteral("ImageCompression"), compression);
    WriteProfileString(section, QStringLiteral("ImageRotation"), rotation);
    WriteProfileString(section, QStringLiteral("ImageResolution"), resolution);
    WriteProfileInt(section, QStringLiteral("DoctorMicLevel"), micLevel);
}

SoundSourceList MakeSoundSourceList(const QStringList& soundDevices, const QString& videoDeviceName,
                                    int videoStreamKinds, const QString& preferred, const QString& current)
{
    SoundSourceList list;
    list.soundDeviceName = preferred.isEmpty() ? current : preferred;
    list.entries = soundDevices;
    list.entries.append(QString::fromLatin1(VideoRecSettings::kNoAudio));
    if (videoStreamKinds != 0)
        list.entries.append(videoDeviceName);
    SortAsListed(list.entries);
    // Searched after sorting, since sorting moves the entries. The match is exact, case included,
    // unlike the sort order.
    list.selected = int(list.entries.indexOf(list.soundDeviceName));
    if (list.selected >= 0)
        return list;
    // A preferred device that is not listed, perhaps unplugged, is kept as an entry, and a second
    // sort puts it in its place before its index is taken.
    if (!preferred.isEmpty()) {
        list.entries.append(preferred);
        SortAsListed(list.entries);
        list.selected = int(list.entries.indexOf(preferred));
        list.soundDeviceName = preferred;
    } else {
        // The list holds at least the "no audio" entry, so there is a front. With the sole device
        // "Mic" and an unlisted current name, "Mic" is chosen.
        list.selected = 0;
        list.soundDeviceName = list.entries.front();
    }
    return list;
}
