/*
 * Lists and finds local devices through a CameraSystem and keeps their settings in the registry.
 * EnumDeviceNames and FindDevice pass names through the same ShownName, so a listed name can be
 * searched for as it stands. MakeDeviceNamesUnique and StripDeviceNameSuffix add and remove the
 * suffix for equal names. The format is stored per device under the section, but the crossbar
 * values lie in the section itself.
 */
#include "capture/CaptureDevices.h"

#include "capture/VideoCameraLog.h"
#include "core/log/CLogFile.h"
#include "core/settings/CRegistryKey.h"
#include "platform/net/HttpConnection.h"

namespace {

constexpr int kPalD = 32;

// A null system selects the one from GetCameraSystem, which is what the default arguments rely on.
CameraSystem& Use(CameraSystem* system)
{
    return system ? *system : GetCameraSystem();
}

// Used for listing and for searching alike; with the placeholder in only one of them, a nameless
// device could be listed but not found.
QString ShownName(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("-?-?-?-?-") : name;
}

int StreamKindsOf(const CameraDeviceInfo& device)
{
    return device.soundDevice.isEmpty() ? 0 : kDeviceHasSound;
}

} // namespace

void EnumDeviceNames(DeviceCategory category, QStringList& names, CameraSystem* system)
{
    QList<int> unused;
    EnumDeviceNames(category, names, unused, system);
}

void EnumDeviceNames(DeviceCategory category, QStringList& names, QList<int>& streamKinds, CameraSystem* system)
{
    // Both lists are emptied and then filled in step, so one index serves both.
    names.clear();
    streamKinds.clear();
    if (category == DeviceCategory::VideoInput) {
        for (const CameraDeviceInfo& device : Use(system).VideoDevices()) {
            names.append(ShownName(device.name));
            streamKinds.append(StreamKindsOf(device));
        }
    } else if (category == DeviceCategory::AudioInput) {
        for (const QString& name : Use(system).SoundDevices()) {
            names.append(ShownName(name));
            streamKinds.append(0);
        }
    }
}

int FindDevice(CameraDevicePaths& paths, const QString& name, int camera, DeviceCategory category,
               CameraDeviceInfo* device, CameraSystem* system)
{
    QList<CameraDeviceInfo> devices;
    if (category == DeviceCategory::VideoInput) {
        devices = Use(system).VideoDevices();
    } else if (category == DeviceCategory::AudioInput) {
        for (const QString& sound : Use(system).SoundDevices())
            devices.append({sound, {}, sound, {}, {}});
    }
    // Tested before the name, so an empty name also gives -2 when there are no devices.
    if (devices.isEmpty())
        return -2;
    if (name.isEmpty())
        return -1;
    const bool remember = camera == 0 || camera == 1;
    for (const CameraDeviceInfo& candidate : devices) {
        if (ShownName(candidate.name) != name)
            continue;
        if (remember) {
            // With two cameras "Cam" on buses a and b, camera 0 takes a; camera 1 then finds a in
            // path[0], passes over it and takes b. With a alone, camera 1 gets -1. An empty path
            // excludes nothing.
            const QString& other = paths.path[1 - camera];
            if (!other.isEmpty() && other == candidate.busInfo)
                continue;
            paths.path[camera] = candidate.busInfo;
        }
        if (device)
            *device = candidate;
        return 0;
    }
    return -1;
}

int GetDeviceStreamKinds(const QString& name, CameraSystem* system)
{
    CameraDevicePaths unused;
    CameraDeviceInfo device;
    // Camera -1 switches the remembering off, so the first device of that name decides.
    if (FindDevice(unused, name, -1, DeviceCategory::VideoInput, &device, system) != 0)
        return 0;
    return StreamKindsOf(device);
}

bool IsNetworkCameraName(const QString& name)
{
    HttpAddress unused;
    return name.contains(QLatin1Char('.')) && HttpAddress::Parse(name, unused);
}

DWORD WeightedByteSum(DWORD seed, const QByteArray& bytes, int length)
{
    DWORD sum = seed;
    for (int i = 0; i < length && i < bytes.size(); ++i)
        sum += DWORD(i) * DWORD(qint32(qint8(bytes[i])));
    return sum;
}

void MakeDeviceNamesUnique(QStringList& names, const QStringList& keys)
{
    // Counted in an unchanged copy: once the first of two equal names had its suffix, the second
    // would look unique in the list being changed.
    const QStringList original = names;
    for (int i = 0; i < original.size(); ++i) {
        if (original.count(original[i]) < 2)
            continue;
        // A position without a key gives the plain index: two "Cam" become "Cam (00000000)" and
        // "Cam (00000001)".
        const QByteArray key = i < keys.size() ? keys[i].toUtf8() : QByteArray();
        names[i] = original[i]
                   + QStringLiteral(" (%1)").arg(WeightedByteSum(DWORD(i), key, int(key.size())), 8, 16, QLatin1Char('0'));
    }
}

QString StripDeviceNameSuffix(const QString& name)
{
    if (!name.contains(QLatin1String(" (")))
        return name;
    // Cuts at the first bracket, so a name with brackets of its own loses them too: "Cam (Rear)
    // (0000002a)" becomes "Cam".
    QString stripped = name.left(name.indexOf(QLatin1Char('(')));
    while (!stripped.isEmpty() && stripped.back().isSpace())
        stripped.chop(1);
    return stripped;
}

CaptureFormat LoadCaptureFormat(const QString& section, const QString& deviceName)
{
    if (deviceName.isEmpty())
        return {};
    const CRegistryKey sectionKey(section);
    const CRegistryKey key(deviceName, sectionKey.GetKey());
    const QString text = key.GetString(QStringLiteral("CaptureFormat"));
    const CaptureFormat format = CaptureFormat::FromText(text);
    // Nothing stored is normal and stays silent; only text that does not parse is logged. Either
    // way the caller gets an invalid format and must test IsValid.
    if (!text.isEmpty() && !format.IsValid())
        VideoCameraLog().Printf("VideoCamera: the stored format \"%s\" of %s is ignored\n", qPrintable(text),
                                qPrintable(deviceName));
    return format;
}

void StoreCaptureFormat(const QString& section, const QString& deviceName, const CaptureFormat& format)
{
    // An invalid format is not written, so it cannot replace a good one stored earlier.
    if (deviceName.isEmpty() || !format.IsValid())
        return;
    const CRegistryKey sectionKey(section);
    CRegistryKey key(deviceName, sectionKey.GetKey());
    key.SetString(QStringLiteral("CaptureFormat"), format.ToText());
}

void RestoreCrossbar(const CameraDeviceInfo& device, const QString& section, CameraSystem* system)
{
    const CRegistryKey key(section);
    CameraCrossbar crossbar;
    // Values missing from the section fall back to PAL D and input 0, and these are passed to the
    // device as well.
    crossbar.standard = V4l2StandardFromAnalog(quint32(key.GetInt(QStringLiteral("AnalogVideoStandard"), kPalD)));
    crossbar.input = key.GetInt(QStringLiteral("V4l2Input"), 0);
    Use(system).SetCrossbar(device, crossbar);
}

void SaveCrossbar(const CameraDeviceInfo& device, const QString& section, CameraSystem* system)
{
    const CameraCrossbar crossbar = Use(system).GetCrossbar(device);
    CRegistryKey key(section);
    if (crossbar.hasStandard) {
        const quint32 analog = AnalogStandardFromV4l2(crossbar.standard);
        // A standard without an analog counterpart gives 0 and leaves the stored value as it was.
        if (analog)
            key.SetInt(QStringLiteral("AnalogVideoStandard"), int(analog));
    }
    // With a single input there is no choice to keep, so an earlier stored input stays untouched.
    if (crossbar.inputs > 1)
        key.SetInt(QStringLiteral("V4l2Input"), crossbar.input);
}
