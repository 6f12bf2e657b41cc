// The picture form and camera settings dialogs on generated cameras.

#include "capture/VideoCamera.h"
#include "capture/ui/CCameraControlsDlg.h"
#include "capture/ui/CCaptureFormatDlg.h"
#include "simulators/SimCameraSystem.h"

#include <QComboBox>
#include <QMenu>
#include <QSlider>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

namespace {

// GetFormat is read before either box is touched, so the stored form has to come from the initial
// selection; later the form must follow the boxes.
TEST(CaptureFormatDlg, OffersTheCamerasFormsAndStartsOnTheStoredOne)
{
    SimCameraSystem system;
    system.AddCamera({.name = "Cam", .sound = false});
    const CameraDeviceInfo device = system.VideoDevices().first();
    // The last two numbers are the frame interval as a fraction of a second: 1 and 15 mean 15
    // frames a second.
    const CaptureFormat stored{"RGB3", 1280, 720, 1, 15};
    CCaptureFormatDlg dialog(system.Formats(device), stored);
    EXPECT_EQ(dialog.GetFormat(), stored);
    EXPECT_EQ(dialog.Sizes()->count(), 3);
    EXPECT_EQ(dialog.Rates()->count(), 2);
    dialog.Sizes()->setCurrentIndex(0);
    dialog.Rates()->setCurrentIndex(0);
    EXPECT_EQ(dialog.GetFormat(), (CaptureFormat{"RGB3", 320, 240, 1, 25}));
    EXPECT_EQ(dialog.Rates()->itemText(0), "25 frames a second");

    // A stored form the camera lacks: its first form.
    CCaptureFormatDlg fresh(system.Formats(device), CaptureFormat{});
    EXPECT_EQ(fresh.GetFormat(), (CaptureFormat{"RGB3", 320, 240, 1, 25}));
    // No camera of the system is called Nobody, so there is nothing to configure and the result is
    // 0.
    EXPECT_EQ(ConfigureCaptureFormat("Nobody", nullptr, "VideoCapture", &system), 0);
}

// Values are read back from the system, not from the dialog's editors, which shows that a moved
// slider reaches the camera at once, without an OK.
TEST(CameraControlsDlg, ChangesGoToTheCameraAndDefaultsComeBack)
{
    SimCameraSystem system;
    system.AddCamera({.name = "Cam", .sound = false});
    const CameraDeviceInfo device = system.VideoDevices().first();
    CCameraControlsDlg dialog(system, device);
    auto* brightness = qobject_cast<QSlider*>(dialog.Editor(V4L2_CID_BRIGHTNESS));
    auto* mains = qobject_cast<QComboBox*>(dialog.Editor(V4L2_CID_POWER_LINE_FREQUENCY));
    // qobject_cast gives null for a missing editor or one of another widget class, so the test
    // stops here before using either.
    ASSERT_TRUE(brightness && mains);
    brightness->setValue(200);
    mains->setCurrentIndex(2);
    const auto value = [&](quint32 id) {
        for (const CameraControl& control : system.Controls(device)) {
            if (control.id == id)
                return control.value;
        }
        // Neither expected value is negative, so -1 marks a control the camera does not list.
        return -1;
    };
    EXPECT_EQ(value(V4L2_CID_BRIGHTNESS), 200);
    EXPECT_EQ(value(V4L2_CID_POWER_LINE_FREQUENCY), 2);
    dialog.RestoreDefaults();
    EXPECT_EQ(value(V4L2_CID_BRIGHTNESS), 128);
    EXPECT_EQ(value(V4L2_CID_POWER_LINE_FREQUENCY), 1);
    EXPECT_TRUE(ShowFilterPropertyPages(nullptr, system, device, true));
}

TEST(CameraControlsDlg, TheRunningCamerasPagesInTheMenu)
{
    SimCameraSystem system;
    system.AddCamera({.name = "Cam", .sound = false});
    VideoCamera camera(&system);
    QMenu menu;
    EXPECT_FALSE(AppendFilterMenu(&menu, camera, 500));
    CameraDevicePaths paths;
    ASSERT_EQ(camera.Start(paths, nullptr, "Cam", 0, 0, false, "VideoCapture"), 1);
    EXPECT_TRUE(AppendFilterMenu(&menu, camera, 500));
    // One entry after two calls: the call before Start added nothing.
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "Cam");
    EXPECT_EQ(menu.actions()[0]->data().toInt(), 500);
    ShowFilterPage(nullptr, camera, 5); // outside the list: nothing
}

} // namespace
