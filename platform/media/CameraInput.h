#pragma once
// One source of a camera opened through libavdevice (a Video4Linux2 node,
// an ALSA device, a generated lavfi graph), read packet by packet on the
// caller's thread and decoded: pictures into top-down BGR24, sound into
// interleaved 16-bit PCM. Interrupt ends a blocked read from any thread.

#include "platform/media/CameraSystem.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

struct CameraPicture
{
    QByteArray bgr; // width x 3 bytes a row, top-down
    int width = 0;
    int height = 0;
};

struct CameraSound
{
    int rate = 0;
    int channels = 0;
    QByteArray pcm; // 16-bit, channels interleaved
};

/// What a read ended with.
enum class CameraRead {
    data,    // a picture or sound was decoded
    nothing, // a packet that gave nothing yet (or could not be decoded)
    again,   // the device has nothing ready; read again
    ended,   // the source ended or the device went away
    stopped, // Interrupt was called
};

/// Decodes one stream's packets. Takes any bytes: what cannot be decoded
/// gives nothing.
class CameraDecoder
{
public:
    CameraDecoder();
    ~CameraDecoder();
    CameraDecoder(const CameraDecoder&) = delete;
    CameraDecoder& operator=(const CameraDecoder&) = delete;

    /// A video decoder of FFmpeg's \a codec ("mjpeg", "rawvideo") for
    /// pictures of \a width x \a height in \a pixelFormat (raw video only).
    bool OpenVideo(const QString& codec, int width, int height, const QString& pixelFormat = {});
    /// A sound decoder of FFmpeg's \a codec ("pcm_s16le", "pcm_f32le") at
    /// \a rate with \a channels.
    bool OpenSound(const QString& codec, int rate, int channels);

    /// Decodes a packet; true when a picture came out.
    bool DecodeVideo(const void* data, int size, CameraPicture& picture);
    /// Decodes a packet; true when sound came out.
    bool DecodeSound(const void* data, int size, CameraSound& sound);

private:
    friend class CameraInput;
    struct Private;
    std::unique_ptr<Private> d;
};

class CameraInput
{
public:
    CameraInput();
    ~CameraInput();
    CameraInput(const CameraInput&) = delete;
    CameraInput& operator=(const CameraInput&) = delete;

    /// Opens the source and the decoder of its first stream: 0, or a
    /// negative error code with the reason in \a error (kNoDecoder when
    /// the stream cannot be decoded).
    int Open(const CameraOpenRequest& request, QString* error);
    static const int kNoDecoder;
    void Close();
    bool IsVideo() const;
    int GetWidth() const;
    int GetHeight() const;
    /// FFmpeg's name of the stream's codec.
    QString GetCodecName() const;

    CameraRead ReadVideo(CameraPicture& picture);
    CameraRead ReadSound(CameraSound& sound);
    /// The undecoded packet's bytes of the last read (for measuring).
    CameraRead ReadPacket(QByteArray& packet);
    /// Ends the current read and every later one.
    void Interrupt();

private:
    CameraRead Read();

    struct Private;
    std::unique_ptr<Private> d;
    std::atomic<bool> m_stop{false};
};
