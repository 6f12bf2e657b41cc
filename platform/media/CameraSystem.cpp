/*
 * Finds the machine's cameras and sound sources, reads and sets their formats, controls and inputs
 * through V4L2 ioctls, and turns a chosen format into a request that CameraInput can open. The
 * methods that talk to a device open its node anew and close it on return, so no descriptor is
 * held between calls. Callers reach all this through GetCameraSystem, which hands out a registered
 * replacement if there is one. Free functions convert formats and analog standards to and from
 * their stored forms and match a camera with its USB sound card.
 */
#include "platform/media/CameraSystem.h"

#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Null means that the machine's own system is used. The pointer is not owned: nothing here deletes
// it, so a registered system must outlive its use.
std::atomic<CameraSystem*> g_registered{nullptr};

// Has to run before a device format is looked up, since av_find_input_format does not find
// unregistered ones.
void RegisterDevices()
{
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

// The sources libavdevice lists for an input format, as (name, description).
QList<QPair<QString, QString>> ListSources(const char* format)
{
    RegisterDevices();
    QList<QPair<QString, QString>> sources;
    const AVInputFormat* input = av_find_input_format(format);
    AVDeviceInfoList* list = nullptr;
    // A format that is not built in, a failed listing and a missing list all end as an empty
    // result.
    if (!input || avdevice_list_input_sources(input, nullptr, nullptr, &list) < 0 || !list)
        return sources;
    for (int i = 0; i < list->nb_devices; ++i) {
        const AVDeviceInfo* info = list->devices[i];
        sources.append({QString::fromUtf8(info->device_name ? info->device_name : ""),
                        QString::fromUtf8(info->device_description ? info->device_description : "")});
    }
    // The names were copied into QStrings above, so the list can go.
    avdevice_free_list_devices(&list);
    return sources;
}

// The code's lowest byte is the first letter: 0x47504A4D gives 0x4D, 0x4A, 0x50, 0x47, which reads
// "MJPG".
QString FourccText(quint32 code)
{
    QString text;
    for (int i = 0; i < 4; ++i)
        text += QChar(char((code >> (8 * i)) & 0xFF));
    return text;
}

// The length is bounded by the field's size, because a text that fills its field need not end in a
// zero.
QString FixedText(const __u8* text, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text), int(strnlen(reinterpret_cast<const char*>(text), size)));
}

// Repeats a call that a signal broke off, so callers see a negative result for real failures
// alone.
int Ioctl(int fd, unsigned long request, void* arg)
{
    int result;
    do
        result = ::ioctl(fd, request, arg);
    while (result < 0 && errno == EINTR);
    return result;
}

// An open capture node, closed when it goes.
class Node
{
public:
    // Opened without blocking and not inherited by child processes. A failed open leaves -1, which
    // callers check through fd().
    explicit Node(const QString& path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
    ~Node()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had gone to
    // another file.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// The cameras of this machine. It keeps no fields, so each answer reflects the devices as they are
// at the time of the call.
class MachineCameras final : public CameraSystem
{
public:
    // Nodes that cannot be opened, do not answer or do not capture video are left out. An empty
    // card name falls back to libavdevice's description, an empty bus name to the node's path.
    QList<CameraDeviceInfo> VideoDevices() override
    {
        QList<CameraDeviceInfo> devices;
        for (const auto& [path, description] : ListSources("video4linux2")) {
            Node node(path);
            v4l2_capability caps{};
            if (node.fd() < 0 || Ioctl(node.fd(), VIDIOC_QUERYCAP, &caps) < 0)
                continue;
            // One driver may serve several nodes. Its capabilities field then covers the whole
            // device and device_caps this node alone, so a camera's metadata node would pass as a
            // capture node if the first were used.
            const quint32 have = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
            if (!(have & V4L2_CAP_VIDEO_CAPTURE))
                continue;
            CameraDeviceInfo device;
            device.node = path;
            device.name = FixedText(caps.card, sizeof caps.card);
            if (device.name.isEmpty())
                device.name = description;
            device.busInfo = FixedText(caps.bus_info, sizeof caps.bus_info);
            if (device.busInfo.isEmpty())
                device.busInfo = path;
            const QStringList cards = SoundCardsBesideCamera(QStringLiteral("/sys"), QFileInfo(path).fileName());
            // With several cards on the same USB device, the first in name order is taken.
            if (!cards.isEmpty())
                device.soundDevice = cards.first();
            devices.append(device);
        }
        return devices;
    }

    QStringList SoundDevices() override
    {
        QStringList names;
        for (const auto& source : ListSources("alsa"))
            names.append(source.first);
        return names;
    }

    // Builds one group for each pixel format, with an entry for each pairing of size and interval:
    // 3 sizes with 2 intervals each give 6 entries. A node that does not open gives an empty list.
    QList<CaptureFormatGroup> Formats(const CameraDeviceInfo& device) override
    {
        QList<CaptureFormatGroup> groups;
        Node node(device.node);
        if (node.fd() < 0)
            return groups;
        v4l2_fmtdesc desc{};
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The driver ends the listing by failing the call; the limit of 64 stops one that never
        // does.
        for (desc.index = 0; Ioctl(node.fd(), VIDIOC_ENUM_FMT, &desc) == 0 && desc.index < 64; ++desc.index) {
            CaptureFormatGroup group;
            group.fourcc = FourccText(desc.pixelformat);
            group.description = FixedText(desc.description, sizeof desc.description);
            for (const auto& [w, h] : Sizes(node.fd(), desc.pixelformat)) {
                // Intervals returns at least one entry, so no size found by Sizes is lost here.
                for (const auto& [num, den] : Intervals(node.fd(), desc.pixelformat, w, h))
                    group.formats.append({group.fourcc, w, h, num, den});
            }
            groups.append(group);
        }
        return groups;
    }

    QList<CameraControl> Controls(const CameraDeviceInfo& device) override
    {
        QList<CameraControl> controls;
        Node node(device.node);
        if (node.fd() < 0)
            return controls;
        v4l2_queryctrl query{};
        // With this flag the driver returns the first control whose id is above the given one, so
        // starting from a bare flag finds the lowest.
        query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
        while (Ioctl(node.fd(), VIDIOC_QUERYCTRL, &query) == 0 && controls.size() < 256) {
            // Controls that are disabled or read-only, and types other than integer, boolean and
            // menu, are skipped but still stepped over.
            const bool usable = !(query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY))
                                && (query.type == V4L2_CTRL_TYPE_INTEGER || query.type == V4L2_CTRL_TYPE_BOOLEAN
                                    || query.type == V4L2_CTRL_TYPE_MENU);
            if (usable) {
                CameraControl control;
                control.id = query.id;
                control.name = FixedText(query.name, sizeof query.name);
                control.kind = query.type == V4L2_CTRL_TYPE_BOOLEAN ? CameraControl::Boolean
                               : query.type == V4L2_CTRL_TYPE_MENU  ? CameraControl::Menu
                                                                    : CameraControl::Integer;
                control.minimum = query.minimum;
                control.maximum = query.maximum;
                // A step of 0 or less becomes 1, so users of the control can count on a positive
                // step.
                control.step = query.step > 0 ? query.step : 1;
                control.defaultValue = query.default_value;
                v4l2_control current{query.id, 0};
                // When the current value cannot be read, the default stands in for it.
                control.value = Ioctl(node.fd(), VIDIOC_G_CTRL, &current) == 0 ? current.value : query.default_value;
                if (control.kind == CameraControl::Menu) {
                    // An entry without a name gets its number as text instead of being skipped, so
                    // that position k keeps meaning value minimum + k. In a menu from 0 to 3 where
                    // 2 is missing, the third text is "2". At most 64 entries are read.
                    for (int i = query.minimum; i <= query.maximum && i - query.minimum < 64; ++i) {
                        v4l2_querymenu item{};
                        item.id = query.id;
                        item.index = quint32(i);
                        control.menu.append(Ioctl(node.fd(), VIDIOC_QUERYMENU, &item) == 0
                                                ? FixedText(item.name, sizeof item.name)
                                                : QString::number(i));
                    }
                }
                controls.append(control);
            }
            // The driver has replaced the id with that of the control it found and dropped the
            // flag. Without setting it again, the next query would return the same control and the
            // loop would not advance.
            query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        }
        return controls;
    }

    // The value is passed on as given, with no check against the control's range here. False means
    // that the node did not open or that the driver refused.
    bool SetControl(const CameraDeviceInfo& device, quint32 id, int value) override
    {
        Node node(device.node);
        v4l2_control control{id, value};
        return node.fd() >= 0 && Ioctl(node.fd(), VIDIOC_S_CTRL, &control) == 0;
    }

    // Reads the analog side of a capture card: its video standard, number of inputs and current
    // input. Devices without standards fail the first query, which leaves hasStandard false and
    // the standard 0.
    CameraCrossbar GetCrossbar(const CameraDeviceInfo& device) override
    {
        CameraCrossbar crossbar;
        Node node(device.node);
        if (node.fd() < 0)
            return crossbar;
        v4l2_std_id standard = 0;
        crossbar.hasStandard = Ioctl(node.fd(), VIDIOC_G_STD, &standard) == 0;
        crossbar.standard = standard;
        v4l2_input input{};
        // Inputs are counted by asking for index 0, 1, 2 and so on until the driver refuses, up to
        // 32.
        for (input.index = 0; Ioctl(node.fd(), VIDIOC_ENUMINPUT, &input) == 0 && input.index < 32; ++input.index)
            ++crossbar.inputs;
        int current = 0;
        if (Ioctl(node.fd(), VIDIOC_G_INPUT, &current) == 0)
            crossbar.input = current;
        return crossbar;
    }

    // Compares the wish with what the device has now, so a stored setting from another device does
    // no more than apply where it fits. A lone input is left alone, and so is the standard when
    // the stored one is 0.
    void SetCrossbar(const CameraDeviceInfo& device, const CameraCrossbar& crossbar) override
    {
        Node node(device.node);
        if (node.fd() < 0)
            return;
        const CameraCrossbar now = GetCrossbar(device);
        // The input goes first because V4L2 ties the available standards to the selected input,
        // and switching may change the current one.
        if (now.inputs > 1 && crossbar.input >= 0 && crossbar.input < now.inputs) {
            int input = crossbar.input;
            Ioctl(node.fd(), VIDIOC_S_INPUT, &input);
        }
        if (now.hasStandard && crossbar.standard) {
            v4l2_std_id standard = crossbar.standard;
            Ioctl(node.fd(), VIDIOC_S_STD, &standard);
        }
    }

    // An invalid format leaves the options empty, and the device then opens with its own settings.
    // A pixel format with no known name still asks for size and rate.
    CameraOpenRequest VideoRequest(const CameraDeviceInfo& device, const CaptureFormat& format) override
    {
        CameraOpenRequest request{QStringLiteral("video4linux2"), device.node, {}};
        if (format.IsValid()) {
            const QString input = CaptureInputFormatName(format.fourcc);
            if (!input.isEmpty())
                request.options.append({QStringLiteral("input_format"), input});
            request.options.append({QStringLiteral("video_size"),
                                    QStringLiteral("%1x%2").arg(format.width).arg(format.height)});
            // A rate is the inverse of an interval, hence the swapped order: an interval of 1/30
            // second is written as "30/1".
            request.options.append({QStringLiteral("framerate"),
                                    QStringLiteral("%1/%2").arg(format.intervalDen).arg(format.intervalNum)});
        }
        return request;
    }

private:
    // Lists the frame sizes for one pixel format. Drivers answer either with single sizes, one for
    // each index, or with one range.
    static QList<QPair<int, int>> Sizes(int fd, quint32 pixelformat)
    {
        QList<QPair<int, int>> sizes;
        v4l2_frmsizeenum size{};
        size.pixel_format = pixelformat;
        for (size.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0 && size.index < 64; ++size.index) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                sizes.append({int(size.discrete.width), int(size.discrete.height)});
                continue;
            }
            // A range: the common sizes within it, and its largest.
            const auto& s = size.stepwise;
            static const int kCommon[][2] = {{160, 120}, {320, 240}, {640, 480}, {800, 600}, {1280, 720}, {1920, 1080}};
            for (const auto& c : kCommon) {
                if (quint32(c[0]) >= s.min_width && quint32(c[0]) <= s.max_width && quint32(c[1]) >= s.min_height
                    && quint32(c[1]) <= s.max_height)
                    sizes.append({c[0], c[1]});
            }
            // For a range from 160x120 to 1280x960 the list is 160x120, 320x240, 640x480, 800x600
            // and 1280x720, followed by 1280x960.
            sizes.append({int(s.max_width), int(s.max_height)});
            // A range is described in a single answer, so there is no further index to ask for.
            break;
        }
        return sizes;
    }

    // Lists frame intervals, in seconds as numerator and denominator, for one size. Fractions with
    // a zero part are dropped, as they stand for no usable rate.
    static QList<QPair<int, int>> Intervals(int fd, quint32 pixelformat, int width, int height)
    {
        QList<QPair<int, int>> intervals;
        v4l2_frmivalenum ival{};
        ival.pixel_format = pixelformat;
        ival.width = quint32(width);
        ival.height = quint32(height);
        for (ival.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &ival) == 0 && ival.index < 64; ++ival.index) {
            if (ival.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                if (ival.discrete.numerator && ival.discrete.denominator)
                    intervals.append({int(ival.discrete.numerator), int(ival.discrete.denominator)});
                continue;
            }
            const auto& s = ival.stepwise;
            if (s.min.numerator && s.min.denominator)
                intervals.append({int(s.min.numerator), int(s.min.denominator)});
            // Of a range the two ends are offered, or just one when both are written alike.
            if (s.max.numerator && s.max.denominator && (s.max.numerator != s.min.numerator || s.max.denominator != s.min.denominator))
                intervals.append({int(s.max.numerator), int(s.max.denominator)});
            break;
        }
        // Some drivers name no intervals. An assumed 1/25 second keeps the size selectable, since
        // Formats adds nothing for a size without an interval.
        if (intervals.isEmpty())
            intervals.append({1, 25});
        return intervals;
    }
};

// Canonical folder of the USB device above a class device's "device" link:
// the link names the USB interface, its parent the device.
QString UsbParent(const QString& classDevice)
{
    // For a camera the link may resolve to .../1-2/1-2:1.0 and for its microphone to
    // .../1-2/1-2:1.2; the parent of both is .../1-2, which marks them as one device. A link that
    // leads nowhere gives an empty path.
    const QString iface = QFileInfo(classDevice + QStringLiteral("/device")).canonicalFilePath();
    if (iface.isEmpty())
        return {};
    return QFileInfo(iface).path();
}

} // namespace

// Writes for example "640x480@1/30:YUYV", with the interval and not the rate. The fourcc is filled
// in last, so a percent sign in it cannot be taken for a place marker.
QString CaptureFormat::ToText() const
{
    return QStringLiteral("%1x%2@%3/%4:%5").arg(width).arg(height).arg(intervalNum).arg(intervalDen).arg(fourcc);
}

// Reads back what ToText writes. Text of another shape, or values that fail IsValid, give a
// default format.
CaptureFormat CaptureFormat::FromText(const QString& text)
{
    // The digit limits keep toInt from overflowing: the largest number let through, 999999999,
    // fits in 32 bits.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})@(\\d{1,9})/(\\d{1,9}):(.{4})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    CaptureFormat format{match.captured(5), match.captured(1).toInt(), match.captured(2).toInt(),
                         match.captured(3).toInt(), match.captured(4).toInt()};
    return format.IsValid() ? format : CaptureFormat{};
}

// Translates a V4L2 code into the name that libavdevice's input_format option takes. Different
// codes may share a name, so it cannot be turned back, and an unknown code gives an empty text,
// which makes VideoRequest leave the option out.
QString CaptureInputFormatName(const QString& fourcc)
{
    static const char* const kNames[][2] = {
        {"MJPG", "mjpeg"},   {"JPEG", "mjpeg"},  {"YUYV", "yuyv422"}, {"UYVY", "uyvy422"},
        {"YU12", "yuv420p"}, {"NV12", "nv12"},   {"H264", "h264"},    {"RGB3", "rgb24"},
        {"BGR3", "bgr24"},   {"GREY", "gray"},   {"YV12", "yuv420p"},
    };
    for (const auto& entry : kNames) {
        if (fourcc == QLatin1String(entry[0]))
            return QString::fromLatin1(entry[1]);
    }
    return {};
}

// Finds the sound cards on the same USB device as the video node and names them as ALSA devices. A
// node whose device link does not resolve has none.
QStringList SoundCardsBesideCamera(const QString& sysfsRoot, const QString& videoNode)
{
    QStringList cards;
    const QString parent = UsbParent(sysfsRoot + QStringLiteral("/class/video4linux/") + videoNode);
    if (parent.isEmpty())
        return cards;
    const QDir sound(sysfsRoot + QStringLiteral("/class/sound"));
    // Sorted as text, so "card10" comes before "card2"; the order matters because VideoDevices
    // takes the first match.
    for (const QString& entry : sound.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString card = sound.filePath(entry);
        if (UsbParent(card) != parent)
            continue;
        QFile idFile(card + QStringLiteral("/id"));
        QString id = idFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(idFile.readAll()).trimmed() : QString();
        // Without a readable id the card's number serves, as ALSA accepts either: "card2" becomes
        // "hw:CARD=2".
        if (id.isEmpty())
            id = entry.mid(4);
        cards.append(QStringLiteral("hw:CARD=") + id);
    }
    return cards;
}

// Created on the first call and kept until the program ends; C++ makes this safe when several
// threads call at once.
CameraSystem& MachineCameraSystem()
{
    static MachineCameras machine;
    return machine;
}

CameraSystem& GetCameraSystem()
{
    // Pairs with the release in SetCameraSystem, so a thread that sees the pointer also sees the
    // finished object behind it.
    CameraSystem* system = g_registered.load(std::memory_order_acquire);
    return system ? *system : MachineCameraSystem();
}

// Null brings back the machine's own system. The caller keeps ownership.
void SetCameraSystem(CameraSystem* system)
{
    g_registered.store(system, std::memory_order_release);
}

namespace {

// Stored standards, one bit each, against the kernel's.
const struct {
    // Bits without a row, such as 0x00000008, are lost in conversion, and so are kernel bits that
    // no row names.
    quint32 analog;
    std::uint64_t v4l2;
} kStandards[] = {
    {0x00000001, V4L2_STD_NTSC_M},    {0x00000002, V4L2_STD_NTSC_M_JP}, {0x00000004, V4L2_STD_NTSC_443},
    {0x00000010, V4L2_STD_PAL_B},     {0x00000020, V4L2_STD_PAL_D},     {0x00000040, V4L2_STD_PAL_G},
    {0x00000080, V4L2_STD_PAL_H},     {0x00000100, V4L2_STD_PAL_I},     {0x00000200, V4L2_STD_PAL_M},
    {0x00000400, V4L2_STD_PAL_N},     {0x00000800, V4L2_STD_PAL_60},    {0x00001000, V4L2_STD_SECAM_B},
    {0x00002000, V4L2_STD_SECAM_D},   {0x00004000, V4L2_STD_SECAM_G},   {0x00008000, V4L2_STD_SECAM_H},
    {0x00010000, V4L2_STD_SECAM_K},   {0x00020000, V4L2_STD_SECAM_K1},  {0x00040000, V4L2_STD_SECAM_L},
    {0x00080000, V4L2_STD_SECAM_LC},  {0x00100000, V4L2_STD_PAL_Nc},
};

} // namespace

// Gathers the kernel's bits for each stored one: 0x00000030 gives PAL_B and PAL_D together. 0
// stays 0, which SetCrossbar takes as no wish.
std::uint64_t V4l2StandardFromAnalog(quint32 analog)
{
    std::uint64_t standard = 0;
    for (const auto& entry : kStandards) {
        if (analog & entry.analog)
            standard |= entry.v4l2;
    }
    return standard;
}

// The reverse, with a row counted when all its kernel bits are set. V4L2_STD_PAL_BG gives
// 0x00000050, from PAL_B and PAL_G; its PAL_B1 bit has no row and drops out.
quint32 AnalogStandardFromV4l2(std::uint64_t standard)
{
    quint32 analog = 0;
    for (const auto& entry : kStandards) {
        if ((standard & entry.v4l2) == entry.v4l2)
            analog |= entry.analog;
    }
    return analog;
}
