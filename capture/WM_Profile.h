#pragma once
// What a media file is written with: its streams, numbered from 1, and how
// each is coded. Built by MakeProfile for a capture window and by the clip
// export from the stream helpers; the writer turns it into the media
// writer's settings.

#include "platform/HResult.h"
#include "platform/media/MediaTypes.h"
#include "platform/media/MediaWriter.h"

#include <QString>

#include <vector>

struct WM_StreamConfig
{
    int number = 0;   // 1, 2, ...
    QString name;     // the number as text
    MediaKind kind = MediaKind::other;
    qint64 bitRate = 0;     // bits per second
    int bufferWindowMs = 0;
    // Video.
    int width = 0;
    int height = 0;
    double framesPerSecond = 0; // not always whole: a clip may run at 12.5
    int quality = 0;
    LONGLONG maxKeyFrameSpacing = 0; // stream units
    bool vbr = false;
    int vbrMode = 0;    // 0 off, 1 quality, 2 constrained, 3 unconstrained
    int vbrQuality = 0; // 0..100, mode 1
    int passes = 0;
    qint64 maxBitRate = 0;     // mode 2
    int maxBufferWindowMs = 0; // mode 2
    // Sound.
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int blockAlign = 0;
};

struct WM_Profile
{
    std::vector<WM_StreamConfig> streams;

    /// The first stream of \a kind; null when there is none.
    const WM_StreamConfig* GetStream(MediaKind kind) const;
    /// The media writer's settings for these streams.
    MediaWriterSettings WriterSettings() const;
};

/// The video bit rate of the "kByteSec" setting: × 8192, or 100,000 for 0.
qint64 VideoBitRateOf(int kBytesPerSecond);

/// Builds the capture profile for pictures of \a width × \a height (each
/// rounded down to even): WMV8 video as stream 1 at 25 frames per second,
/// a 3000 ms buffer, quality 80, a key frame at least every 8 s, constant
/// quality \a vbrQuality with \a vbr, else the bit rate of \a
/// kBytesPerSecond; 16-bit PCM at \a soundRate (0: none) as stream 2.
/// E_UNEXPECTED when the media libraries cannot write (LoadWmvCoreLibrary).
HRESULT MakeProfile(int width, int height, WM_Profile& profile, bool vbr, int vbrQuality,
                    int kBytesPerSecond, int soundRate, bool stereo);

/// Adds a video stream to \a profile and gives its configuration in \a
/// out. E_FAIL for an unknown VBR mode, E_INVALIDARG for odd or missing
/// sizes or no frame rate.
HRESULT CreateVideoStream(WM_StreamConfig& out, WM_Profile& profile, qint64 bitRate,
                          int bufferWindowMs, int width, int height, double framesPerSecond,
                          int quality, int secondsPerKeyFrame, bool vbr, int vbrMode,
                          int vbrQuality, qint64 maxBitRate, int maxBufferWindowMs);
/// Adds an uncompressed PCM stream to \a profile. E_INVALIDARG for a rate,
/// channel count or sample size it cannot hold.
HRESULT CreatePcmAudioStream(WM_StreamConfig& out, WM_Profile& profile, int sampleRate,
                             int channels, int bitsPerSample);

/// Checks once that the media libraries can write ASF with WMV8 video and
/// logs what is missing; the result is kept for IsWmvCoreReady. True when
/// everything is there.
bool LoadWmvCoreLibrary();
/// The result of the last LoadWmvCoreLibrary; false before the first.
bool IsWmvCoreReady();
