#pragma once
// The local capture devices as the settings page and the capture window see
// them: listed by name, found again by name (two cameras of one name each
// keep their own device), told apart by a suffix, with the stored picture
// form, TV standard and input of each.

#include "platform/WinTypes.h"
#include "platform/media/CameraSystem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class DeviceCategory { None, VideoInput, AudioInput };

/// Where cameras 0 and 1 were found last (their bus information), held by
/// the application for the run, never saved.
struct CameraDevicePaths
{
    QString path[2];
};

/// Stream kinds of a device: bit 1 when it has sound of its own.
constexpr int kDeviceHasSound = 2;

/// The names of the category's devices in the system's order; a device
/// without a name is listed as "-?-?-?-?-". The None category lists none.
void EnumDeviceNames(DeviceCategory category, QStringList& names, CameraSystem* system = nullptr);
/// As above, with each device's stream kinds (GetDeviceStreamKinds) at its
/// position: two cameras of one name each have their own. Sound devices
/// have kinds 0.
void EnumDeviceNames(DeviceCategory category, QStringList& names, QList<int>& streamKinds,
                     CameraSystem* system = nullptr);

/// 0 when found (the device in \a device), -1 when \a name is empty or no
/// device has it, -2 when the category has no device at all. Cameras 0 and
/// 1 remember the device they take in \a paths and pass over the one the
/// other camera took; camera -1 remembers nothing.
int FindDevice(CameraDevicePaths& paths, const QString& name, int camera, DeviceCategory category,
               CameraDeviceInfo* device, CameraSystem* system = nullptr);

/// kDeviceHasSound when the named camera has sound of its own (bit 0, a
/// combined sound and picture stream, is never set); 0 when not found.
int GetDeviceStreamKinds(const QString& name, CameraSystem* system = nullptr);

/// Whether a camera's name is a network camera's address: it holds a "."
/// and reads as a host name or IPv4 address with an optional ":port".
bool IsNetworkCameraName(const QString& name);

/// Gives every name that occurs more than once the suffix " (%08x)" of
/// WeightedByteSum(position, key at the position).
void MakeDeviceNamesUnique(QStringList& names, const QStringList& keys);
/// seed + the sum of i x byte[i], bytes signed, in 32-bit arithmetic.
DWORD WeightedByteSum(DWORD seed, const QByteArray& bytes, int length);
/// The name before its first "(" without trailing blanks when it holds
/// " ("; otherwise the name.
QString StripDeviceNameSuffix(const QString& name);

/// The picture form stored under section\device name ("CaptureFormat");
/// invalid when none or malformed.
CaptureFormat LoadCaptureFormat(const QString& section, const QString& deviceName);
void StoreCaptureFormat(const QString& section, const QString& deviceName, const CaptureFormat& format);

/// Sets a capture card's TV standard ("AnalogVideoStandard", PAL D when
/// not stored) and input ("V4l2Input") from the section; a webcam has
/// neither and is left alone.
void RestoreCrossbar(const CameraDeviceInfo& device, const QString& section, CameraSystem* system = nullptr);
/// Stores what the card has of the two in the section.
void SaveCrossbar(const CameraDeviceInfo& device, const QString& section, CameraSystem* system = nullptr);
