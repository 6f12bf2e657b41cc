#pragma once
// The local cameras of the machine: Video4Linux2 capture nodes and ALSA
// capture devices, what each camera offers (formats, controls, TV standard
// and input of capture cards) and how libavdevice opens it. The machine's
// own system reads the kernel; tests and VELMORA_SIMULATE put a system of
// their own in its place.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

/// Packets made in the program (a simulated camera) in place of a device's:
/// read on the capture thread and decoded as a device's are.
class CameraPacketSource
{
public:
    virtual ~CameraPacketSource() = default;
    /// FFmpeg's decoder of the packets, and the pictures' size and raw
    /// pixel format.
    virtual QString Codec() const = 0;
    virtual QString PixelFormat() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    /// Waits for the next packet: true with it, false once \a stop is set.
    virtual bool Next(QByteArray& packet, const std::atomic<bool>& stop) = 0;
};

/// How libavdevice opens a source: its input format ("video4linux2",
/// "lavfi"), the address and the input's options; or the packets of a
/// source made in the program.
struct CameraOpenRequest
{
    QString inputFormat;
    QString url;
    QList<QPair<QString, QString>> options;
    std::shared_ptr<CameraPacketSource> packets;

    bool IsValid() const { return !inputFormat.isEmpty() && !url.isEmpty(); }
};

struct CameraDeviceInfo
{
    QString name;    // the card's name, as the user sees it
    QString node;    // "/dev/video0"
    QString busInfo; // where the camera is plugged in: stays with the port
    // The ALSA capture device on the camera's own USB parent, empty when
    // it has none.
    QString soundDevice;
    // A generated camera's sound, opened through libavdevice in place of
    // the sound layer; invalid for a real camera.
    CameraOpenRequest soundRequest;
};

/// One picture form a camera offers: a pixel format with a size and a
/// frame interval (seconds = num / den).
struct CaptureFormat
{
    QString fourcc; // "MJPG", "YUYV"
    int width = 0;
    int height = 0;
    int intervalNum = 0;
    int intervalDen = 0;

    bool IsValid() const
    {
        return fourcc.size() == 4 && width > 0 && height > 0 && intervalNum > 0 && intervalDen > 0;
    }
    bool operator==(const CaptureFormat&) const = default;
    /// "WxH@num/den:FOURCC", as stored.
    QString ToText() const;
    /// The format of a stored text; invalid for anything malformed.
    static CaptureFormat FromText(const QString& text);
};

/// A pixel format of a camera with its description and the forms in it.
struct CaptureFormatGroup
{
    QString fourcc;
    QString description;
    QList<CaptureFormat> formats; // every size with every interval
};

/// A control of a camera (brightness, contrast...).
struct CameraControl
{
    quint32 id = 0;
    QString name;
    enum Kind { Integer, Boolean, Menu } kind = Integer;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    QStringList menu; // Menu: the text of each value from minimum on
};

/// Analog TV standard and input of a capture card; a webcam has neither.
struct CameraCrossbar
{
    bool hasStandard = false;
    std::uint64_t standard = 0; // v4l2_std_id
    int inputs = 0;             // more than one: the card can switch
    int input = 0;
};

class CameraSystem
{
public:
    virtual ~CameraSystem() = default;

    /// The capture nodes in the kernel's order (one per camera).
    virtual QList<CameraDeviceInfo> VideoDevices() = 0;
    /// The ALSA capture devices.
    virtual QStringList SoundDevices() = 0;
    /// The forms the camera offers, by pixel format.
    virtual QList<CaptureFormatGroup> Formats(const CameraDeviceInfo& device) = 0;
    virtual QList<CameraControl> Controls(const CameraDeviceInfo& device) = 0;
    /// False when the camera refused the value.
    virtual bool SetControl(const CameraDeviceInfo& device, quint32 id, int value) = 0;
    virtual CameraCrossbar GetCrossbar(const CameraDeviceInfo& device) = 0;
    /// Sets what the card has of \a crossbar: the standard when it has
    /// standards, the input when it has more than one.
    virtual void SetCrossbar(const CameraDeviceInfo& device, const CameraCrossbar& crossbar) = 0;
    /// How to open the camera's pictures in \a format (the camera's
    /// current form when invalid).
    virtual CameraOpenRequest VideoRequest(const CameraDeviceInfo& device,
                                           const CaptureFormat& format) = 0;
};

/// The Video4Linux2 and ALSA devices of the machine.
CameraSystem& MachineCameraSystem();
/// The system the workstation uses: the registered one, else the machine's.
CameraSystem& GetCameraSystem();
/// Registers \a system in place of the machine's (null: the machine's
/// again); the caller keeps ownership.
void SetCameraSystem(CameraSystem* system);

/// The ALSA capture devices ("hw:CARD=id") whose card sits on the same USB
/// device as the capture node \a videoNode ("video0") in the sysfs tree
/// below \a sysfsRoot ("/sys").
QStringList SoundCardsBesideCamera(const QString& sysfsRoot, const QString& videoNode);

/// libavdevice's name of a pixel format's FOURCC ("MJPG" -> "mjpeg"), empty
/// when unknown.
QString CaptureInputFormatName(const QString& fourcc);

/// The Video4Linux2 standard of a stored "AnalogVideoStandard" (its bits:
/// 0x20 PAL D, 0x1 NTSC M...); 0 for none known.
std::uint64_t V4l2StandardFromAnalog(quint32 analog);
/// The stored form of a Video4Linux2 standard; 0 for none known.
quint32 AnalogStandardFromV4l2(std::uint64_t standard);
