/*
 * Describes the streams of a media file and turns them into the settings the media writer takes.
 * The two Create functions check their values, number the stream and append it; MakeProfile uses
 * them for the capture's fixed choices. WriterSettings later reads back the first video and the
 * first sound stream. LoadWmvCoreLibrary has to succeed before MakeProfile, which otherwise
 * refuses.
 */
#include "capture/WM_Profile.h"

#include "core/log/CLogFile.h"

#include <atomic>

namespace {

std::atomic<bool> s_ready{false};

constexpr int kCaptureFramesPerSecond = 25;
constexpr int kCaptureBufferWindowMs = 3000;
constexpr int kCaptureQuality = 80;
constexpr int kSecondsPerKeyFrame = 8;

// A stream of \a kind numbered after the profile's last.
WM_StreamConfig NewStream(const WM_Profile& profile, MediaKind kind)
{
    // The number comes from the current count: an empty profile gives 1, the next stream 2.
    // Nothing is appended yet, so a stream has to be added before another is made.
    WM_StreamConfig stream;
    stream.number = int(profile.streams.size()) + 1;
    stream.name = QString::number(stream.number);
    stream.kind = kind;
    return stream;
}

HRESULT AddStream(WM_StreamConfig& out, WM_Profile& profile, const WM_StreamConfig& stream)
{
    profile.streams.push_back(stream);
    // The caller gets a copy; changing it later does not change the profile.
    out = stream;
    return S_OK;
}

} // namespace

const WM_StreamConfig* WM_Profile::GetStream(MediaKind kind) const
{
    for (const WM_StreamConfig& stream : streams) {
        if (stream.kind == kind)
            return &stream;
    }
    return nullptr;
}

MediaWriterSettings WM_Profile::WriterSettings() const
{
    MediaWriterSettings settings;
    if (const WM_StreamConfig* video = GetStream(MediaKind::video)) {
        settings.width = video->width;
        settings.height = video->height;
        settings.frameRate = video->framesPerSecond;
        // Only mode 1 is written as constant quality. Modes 2 and 3 reach the writer as a plain
        // bit rate, and their maximum rate and buffer are not passed on.
        settings.vbr = video->vbr && video->vbrMode == 1;
        settings.quality = video->vbrQuality;
        settings.bitRate = video->bitRate;
    }
    if (const WM_StreamConfig* audio = GetStream(MediaKind::audio)) {
        settings.sampleRate = audio->sampleRate;
        settings.channels = audio->channels;
    }
    return settings;
}

qint64 VideoBitRateOf(int kBytesPerSecond)
{
    // 50 gives 409,600 bits per second. The product is taken in 64 bits, as an int would overflow
    // from 262,144 up. Negative values count as 0.
    return kBytesPerSecond > 0 ? qint64(kBytesPerSecond) * 8192 : 100000;
}

HRESULT CreateVideoStream(WM_StreamConfig& out, WM_Profile& profile, qint64 bitRate,
                          int bufferWindowMs, int width, int height, double framesPerSecond,
                          int quality, int secondsPerKeyFrame, bool vbr, int vbrMode,
                          int vbrQuality, qint64 maxBitRate, int maxBufferWindowMs)
{
    static constexpr int kPasses[] = {0, 1, 2, 2};
    // This range check also guards the index into kPasses. The checks all come before the stream
    // is made, so a refusal leaves the profile unchanged; the negated frame rate test refuses a
    // NaN too.
    if (vbrMode < 0 || vbrMode > 3)
        return E_FAIL;
    // The encoder takes even sizes only.
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0 || !(framesPerSecond > 0))
        return E_INVALIDARG;
    WM_StreamConfig stream = NewStream(profile, MediaKind::video);
    stream.bitRate = bitRate;
    stream.bufferWindowMs = bufferWindowMs;
    stream.width = width;
    stream.height = height;
    stream.framesPerSecond = framesPerSecond;
    stream.quality = quality;
    // Widened before the product, which could exceed an int.
    stream.maxKeyFrameSpacing = LONGLONG(secondsPerKeyFrame) * kMediaUnitsPerSecond;
    stream.vbr = vbr;
    stream.vbrMode = vbrMode;
    stream.passes = vbr ? kPasses[vbrMode] : 0;
    stream.vbrQuality = vbrQuality;
    stream.maxBitRate = maxBitRate;
    stream.maxBufferWindowMs = maxBufferWindowMs;
    return AddStream(out, profile, stream);
}

HRESULT CreatePcmAudioStream(WM_StreamConfig& out, WM_Profile& profile, int sampleRate,
                             int channels, int bitsPerSample)
{
    // The writer stores 16-bit sound of one or two channels.
    if (sampleRate <= 0 || sampleRate > 192000 || channels < 1 || channels > 2
        || bitsPerSample != 16)
        return E_INVALIDARG;
    WM_StreamConfig stream = NewStream(profile, MediaKind::audio);
    stream.sampleRate = sampleRate;
    stream.channels = channels;
    stream.bitsPerSample = bitsPerSample;
    // Bytes of one sample over all channels: 16-bit stereo gives 2 * 16 / 8 = 4, and at 48000 Hz a
    // rate of 1,536,000 bits per second.
    stream.blockAlign = channels * bitsPerSample / 8;
    stream.bitRate = qint64(sampleRate) * channels * bitsPerSample;
    return AddStream(out, profile, stream);
}

HRESULT MakeProfile(int width, int height, WM_Profile& profile, bool vbr, int vbrQuality,
                    int kBytesPerSecond, int soundRate, bool stereo)
{
    // Emptied first, so an old profile does not survive a refusal.
    profile = {};
    if (!IsWmvCoreReady())
        return E_UNEXPECTED;
    WM_StreamConfig stream;
    // Clearing the lowest bit makes 641 into 640. A size of 1 becomes 0 and is refused.
    HRESULT result = CreateVideoStream(stream, profile, VideoBitRateOf(kBytesPerSecond),
                                       kCaptureBufferWindowMs, width & ~1, height & ~1,
                                       kCaptureFramesPerSecond, kCaptureQuality,
                                       kSecondsPerKeyFrame, vbr, vbr ? 1 : 0, vbrQuality, 0, 0);
    // If the sound is refused the video stream is already in the profile, so callers must go by
    // the result.
    if (SUCCEEDED(result) && soundRate != 0)
        result = CreatePcmAudioStream(stream, profile, soundRate, stereo ? 2 : 1, 16);
    return result;
}

bool LoadWmvCoreLibrary()
{
    const QStringList missing = MediaWriter::MissingParts();
    if (!missing.isEmpty())
        MainLog().Printf("Video files cannot be written: no %s\n",
                         missing.join(QStringLiteral(", no ")).toUtf8().constData());
    s_ready.store(missing.isEmpty());
    return missing.isEmpty();
}

bool IsWmvCoreReady()
{
    return s_ready.load();
}
