// Naming, finding and remembering local cameras; their stored form, TV
// standard and input; the sound card beside a camera in sysfs.

#include "capture/CaptureDevices.h"
#include "core/settings/CRegistryKey.h"
#include "simulators/SimCameraSystem.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

namespace {

TEST(CameraNames, WeightedByteSumAndSuffixes)
{
    // Each byte is multiplied by its index and added to the starting value: 2 + 0 * 97 + 1 * 98 =
    // 100.
    EXPECT_EQ(WeightedByteSum(2, "ab", 2), 100u);
    // Bytes count signed: 0xFF is -1.
    EXPECT_EQ(WeightedByteSum(0, QByteArray("\x01\xff", 2), 2), DWORD(-1));

    QStringList names = {"Other", "Cam", "Cam", "Solo"};
    // The second argument is a copy, so names are compared with the original list while the first
    // one is being rewritten.
    MakeDeviceNamesUnique(names, QStringList(names));
    EXPECT_EQ(names[0], "Other");
    EXPECT_EQ(names[3], "Solo");
    ASSERT_TRUE(names[1].startsWith("Cam ("));
    // Skips the five characters of "Cam (" and reads the eight hex digits.
    const uint first = names[1].mid(5, 8).toUInt(nullptr, 16);
    const uint second = names[2].mid(5, 8).toUInt(nullptr, 16);
    EXPECT_EQ(second - first, 1u);
    // With a start of 1 the sum for "Cam" is 1 + 97 + 2 * 109 = 316, so the name becomes "Cam
    // (0000013c)"; the second one gets 317, or 0000013d.
    EXPECT_EQ(names[1], QString("Cam (%1)").arg(WeightedByteSum(1, "Cam", 3), 8, 16, QChar('0')));
}

TEST(CameraNames, StripSuffix)
{
    // A blank before a bracket marks a suffix, but the cut then falls at the first bracket of the
    // name, which is why the first case loses its "(1)" too.
    const struct {
        const char* name;
        const char* stripped;
    } cases[] = {
        {"Cam(1) (0000abcd)", "Cam"},
        {"USB Camera (0000012f)", "USB Camera"},
        {"USB Camera", "USB Camera"},
        {"Cam(1)", "Cam(1)"}, // no " (": left alone
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripDeviceNameSuffix(c.name), c.stripped) << c.name;
}

TEST(CameraNames, NetworkCameraAddresses)
{
    // The port is optional, but one that is given must be possible: 70000 is above the highest
    // port, 65535.
    const struct {
        const char* name;
        bool network;
    } cases[] = {
        {"cam-3.ward.local:8080", true},
        {"127.0.0.1:8090", true},
        {"192.168.0.90", true},
        {"USB Camera", false},
        {"USB Cam v2.0", false},       // a device name with a dot and blanks
        {"localhost:8090", false},     // no dot
        {"cam.local:70000", false},    // no such port
        {"null", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNetworkCameraName(c.name), c.network) << c.name;
}

class CameraDevicesTest : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so cameras added in one are not seen
    // by another.
    SimCameraSystem system;
};

TEST_F(CameraDevicesTest, TwoCamerasOfOneNameTakeTwoDevices)
{
    // Two cameras share a name and differ only in their bus position, which is what has to keep
    // them apart.
    system.AddCamera({.name = "Cam", .busInfo = "usb-1"});
    system.AddCamera({.name = "Other", .busInfo = "usb-2", .sound = false});
    system.AddCamera({.name = "Cam", .busInfo = "usb-3"});
    QStringList names;
    EnumDeviceNames(DeviceCategory::VideoInput, names, &system);
    EXPECT_EQ(names, QStringList({"Cam", "Other", "Cam"}));
    // The list still holds the three names from the call above, so this also checks that old
    // entries are cleared.
    EnumDeviceNames(DeviceCategory::None, names, &system);
    EXPECT_TRUE(names.isEmpty());

    CameraDevicePaths paths;
    CameraDeviceInfo zero, one;
    // The bus position of the device found is remembered under the camera's number. Camera 0 takes
    // usb-1, so camera 1 has to pass over it and take usb-3, although both ask for the same name.
    ASSERT_EQ(FindDevice(paths, "Cam", 0, DeviceCategory::VideoInput, &zero, &system), 0);
    ASSERT_EQ(FindDevice(paths, "Cam", 1, DeviceCategory::VideoInput, &one, &system), 0);
    EXPECT_EQ(zero.busInfo, "usb-1");
    EXPECT_EQ(one.busInfo, "usb-3");
    EXPECT_EQ(paths.path[0], "usb-1");
    EXPECT_EQ(paths.path[1], "usb-3");
    // Started again, each keeps its own.
    ASSERT_EQ(FindDevice(paths, "Cam", 1, DeviceCategory::VideoInput, &one, &system), 0);
    EXPECT_EQ(one.busInfo, "usb-3");
    // Camera -1 remembers nothing and takes the first.
    CameraDevicePaths untouched;
    ASSERT_EQ(FindDevice(untouched, "Cam", -1, DeviceCategory::VideoInput, &one, &system), 0);
    EXPECT_EQ(one.busInfo, "usb-1");
    EXPECT_TRUE(untouched.path[0].isEmpty() && untouched.path[1].isEmpty());

    // The result -1 means that no device of this name exists among those present; a system without
    // devices gives -2 instead.
    EXPECT_EQ(FindDevice(paths, "Missing", 0, DeviceCategory::VideoInput, nullptr, &system), -1);
    EXPECT_EQ(FindDevice(paths, "", 0, DeviceCategory::VideoInput, nullptr, &system), -1);
    // The name is compared exactly.
    EXPECT_EQ(FindDevice(paths, "cam", -1, DeviceCategory::VideoInput, nullptr, &system), -1);

    EXPECT_EQ(GetDeviceStreamKinds("Cam", &system), kDeviceHasSound);
    EXPECT_EQ(GetDeviceStreamKinds("Other", &system), 0);
    // A missing camera gives the same 0 as one without sound, so the result alone cannot tell them
    // apart.
    EXPECT_EQ(GetDeviceStreamKinds("Missing", &system), 0);
    EnumDeviceNames(DeviceCategory::AudioInput, names, &system);
    EXPECT_EQ(names, QStringList({"Cam sound", "Cam sound"}));
}

TEST_F(CameraDevicesTest, NoDeviceAtAll)
{
    CameraDevicePaths paths;
    EXPECT_EQ(FindDevice(paths, "Cam", 0, DeviceCategory::VideoInput, nullptr, &system), -2);
    EXPECT_EQ(FindDevice(paths, "Cam", 0, DeviceCategory::AudioInput, nullptr, &system), -2);
}

TEST(CaptureFormats, StoredTextAndMalformedOnes)
{
    // The text gives the size, the frame interval as a fraction of a second and the four-character
    // code, so 1 and 30 become "@1/30".
    const CaptureFormat format{"MJPG", 640, 480, 1, 30};
    EXPECT_EQ(format.ToText(), "640x480@1/30:MJPG");
    EXPECT_EQ(CaptureFormat::FromText(format.ToText()), format);
    // Covers missing parts, a zero width, a zero in the interval, a code of five characters, a
    // negative size and one that is too large. Each must give an invalid format.
    for (const char* bad : {"", "640x480", "640x480@1/30", "0x480@1/30:MJPG", "640x480@0/30:MJPG",
                            "640x480@1/30:MJPGX", "-640x480@1/30:MJPG", "999999x480@1/30:MJPG"})
        EXPECT_FALSE(CaptureFormat::FromText(bad).IsValid()) << bad;

    const QString section = "VideoCapture_7";
    StoreCaptureFormat(section, "Cam", format);
    EXPECT_EQ(LoadCaptureFormat(section, "Cam"), format);
    EXPECT_FALSE(LoadCaptureFormat(section, "Other").IsValid());
    CRegistryKey sectionKey(section);
    // Overwrites the stored value with text that lacks the interval: damaged settings must load as
    // an invalid format, not as a partly filled one.
    CRegistryKey(QStringLiteral("Cam"), sectionKey.GetKey()).SetString("CaptureFormat", "640x480:MJPG");
    EXPECT_FALSE(LoadCaptureFormat(section, "Cam").IsValid());
    EXPECT_EQ(CaptureInputFormatName("MJPG"), "mjpeg");
    EXPECT_EQ(CaptureInputFormatName("YUYV"), "yuyv422");
    EXPECT_EQ(CaptureInputFormatName("ABCD"), "");
}

TEST_F(CameraDevicesTest, CrossbarOfCardsOnlyAndStandardsTable)
{
    system.AddCamera({.name = "Card", .sound = false, .crossbar = true});
    system.AddCamera({.name = "Webcam", .sound = false});
    const QList<CameraDeviceInfo> devices = system.VideoDevices();
    const QString section = "VideoCapture_8";

    // Nothing stored: PAL D and the first input.
    RestoreCrossbar(devices[0], section, &system);
    EXPECT_EQ(system.GetCrossbar(devices[0]).standard, V4L2_STD_PAL_D);

    CRegistryKey key(section);
    key.SetInt("AnalogVideoStandard", 1); // NTSC M
    key.SetInt("V4l2Input", 1);
    RestoreCrossbar(devices[0], section, &system);
    EXPECT_EQ(system.GetCrossbar(devices[0]).standard, V4L2_STD_NTSC_M);
    EXPECT_EQ(system.GetCrossbar(devices[0]).input, 1);
    // The same stored settings are applied to a device without a crossbar, which must be left as
    // it was.
    RestoreCrossbar(devices[1], section, &system);
    EXPECT_FALSE(system.GetCrossbar(devices[1]).hasStandard);
    EXPECT_EQ(system.GetCrossbar(devices[1]).inputs, 0);

    // The current input is 0 while the stored one is still 1, so the check below fails unless
    // saving overwrites it.
    system.SetCrossbar(devices[0], {true, V4L2_STD_SECAM_D, 2, 0});
    SaveCrossbar(devices[0], section, &system);
    EXPECT_EQ(key.GetInt("AnalogVideoStandard", 0), 0x2000);
    // The default of -1 tells a stored 0 from a missing value.
    EXPECT_EQ(key.GetInt("V4l2Input", -1), 0);
    // A webcam stores nothing.
    const QString other = "VideoCapture_9";
    SaveCrossbar(devices[1], other, &system);
    EXPECT_FALSE(CRegistryKey(other).ValueExists("AnalogVideoStandard"));

    // Tries each single bit from 1 to 0x100000. Values without a V4L2 counterpart are skipped; the
    // others must convert back to the same bit.
    for (quint32 analog = 1; analog <= 0x100000; analog <<= 1) {
        if (V4l2StandardFromAnalog(analog)) {
            EXPECT_EQ(AnalogStandardFromV4l2(V4l2StandardFromAnalog(analog)), analog) << analog;
        }
    }
}

// A fake sysfs: video0 and card1 on one USB device, card0 elsewhere.
TEST(SoundBesideCamera, MatchesTheCardOnTheCameraUsbParent)
{
    const QString root = vmtest::MakeTempFolder("sysfs");
    const QString usb = root + "/devices/pci0000:00/usb1/1-2";
    const QString other = root + "/devices/pci0000:00/0000:00:1f.3";
    // Two interfaces of one USB device, one for the picture and one for the sound. They are
    // different folders, so the match has to be made on their common parent.
    QDir().mkpath(usb + "/1-2:1.0");
    QDir().mkpath(usb + "/1-2:1.3");
    QDir().mkpath(other);
    QDir().mkpath(root + "/class/video4linux/video0");
    QDir().mkpath(root + "/class/sound/card0");
    QDir().mkpath(root + "/class/sound/card1");
    // As in the real sysfs, the class entry holds a link to the device, which has to be followed
    // before the parents can be compared.
    ASSERT_TRUE(QFile::link(usb + "/1-2:1.0", root + "/class/video4linux/video0/device"));
    ASSERT_TRUE(QFile::link(other, root + "/class/sound/card0/device"));
    ASSERT_TRUE(QFile::link(usb + "/1-2:1.3", root + "/class/sound/card1/device"));
    QFile id(root + "/class/sound/card1/id");
    ASSERT_TRUE(id.open(QIODevice::WriteOnly));
    // The id ends with a line break, which must not appear in the resulting card name.
    id.write("Webcam\n");
    id.close();

    // The card is named by its id rather than its number, and card0 is left out because its device
    // lies outside the camera's USB parent.
    EXPECT_EQ(SoundCardsBesideCamera(root, "video0"), QStringList({"hw:CARD=Webcam"}));
    // No entry exists for video1, and the result is an empty list.
    EXPECT_TRUE(SoundCardsBesideCamera(root, "video1").isEmpty());
}

} // namespace
