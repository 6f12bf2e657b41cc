// The capture window's face: what it paints (the picture through the
// brightness table, the blinking " REC ", the blue
// screen), its toolbar strip, its menus for both kinds of camera, the
// volume, and how the mouse, the wheel and the keys steer a network camera
// (a control that keeps the requests stands in for the camera's).

#include "capture/CaptureLayout.h"
#include "capture/ui/CWndCapture2.h"
#include "capture/ui/CapturePainting.h"
#include "core/drawing/CDibDC.h"
#include "core/messages/CCmdUI.h"
#include "core/settings/Profile.h"
#include "core/ui/CPictureButton.h"
#include "core/ui/CommandActions.h"
#include "core/ui/VolumeSlider.h"
#include "simulators/SimCameraSystem.h"
#include "tests/capture/FakePtzControl.h"
#include "tests/capture_ui/CaptureWindowTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using capturetest::FakePtzControl;
using namespace CaptureLayout;

// Drops the alpha byte, so that a pixel compares equal to a plain 0xRRGGBB number.
QRgb At(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// A w x h picture of one grey value, or of the given BGR pixels.
CaptureFrame Frame(int w, int h, uchar grey)
{
    // Three bytes a pixel with no padding between rows; the width is widened first so that the
    // product is not computed in int.
    return {QByteArray(qsizetype(w) * h * 3, char(grey)), COleDateTime(), FrameFormat{w, h}};
}

// Each call paints on a fresh DC and scratch image, so no picture carries over from an earlier
// one. The copy cuts the result to exactly w x h, whatever size the DC's own image has.
QImage Paint(const CaptureScene& scene, int w, int h)
{
    CDibDC dc;
    dc.EnsureSize(w, h);
    QImage scratch;
    PaintCaptureScene(dc, w, h, scene, scratch);
    return dc.GetImage().copy(0, 0, w, h);
}

TEST(CapturePainting, BrightnessAndContrastTable)
{
    CaptureFrame frame;
    frame.format = {4, 1};
    // Four grey pixels of 0, 50, 100 and 255. The length is given because the literal holds zero
    // bytes, at which a plain C string would end.
    frame.bgr = QByteArray("\x00\x00\x00\x32\x32\x32\x64\x64\x64\xFF\xFF\xFF", 12);
    CaptureScene scene;
    scene.frame = &frame;
    scene.toolbar = false;
    // One pixel of border on each side leaves 4 x 1 of the 6 x 3 for the picture, so source pixel
    // i lands unscaled at x = i + 1, y = 1.
    const QImage neutral = Paint(scene, 6, 3);
    EXPECT_EQ(At(neutral, 1, 1), 0x000000u);
    EXPECT_EQ(At(neutral, 3, 1), 0x646464u);
    // i x 3^((60 - 128) / 128) + (200 - 128) x 2, within 0..255.
    const PictureLut lut = MakePictureLut(200, 60);
    scene.lut = &lut;
    const QImage adjusted = Paint(scene, 6, 3);
    // The factor is about 0.558 and the offset 144. So 0 gives 144 (0x90), 50 gives 171.9, cut to
    // 171 (0xAB), 100 gives 199.8, cut to 199 (0xC7), and 255 gives 286, held at 255.
    const std::pair<int, QRgb> spots[] = {{1, 0x909090u}, {2, 0xABABABu}, {3, 0xC7C7C7u}, {4, 0xFFFFFFu}};
    for (const auto& [x, colour] : spots)
        EXPECT_EQ(At(adjusted, x, 1), colour) << x;
    // Shrunk into a smaller area, the same table.
    CaptureFrame wide = Frame(8, 2, 0);
    // A row is 24 bytes, so offsets 12 and 36 are the fifth pixel of the first and of the second
    // row: the right half of both rows becomes 100. Halving 8 x 2 to 4 x 1 then merges only equal
    // pixels, and the expected colours are exact.
    wide.bgr.replace(12, 12, QByteArray(12, char(100)));
    wide.bgr.replace(36, 12, QByteArray(12, char(100)));
    scene.frame = &wide;
    const QImage shrunk = Paint(scene, 6, 3);
    const std::pair<int, QRgb> halves[] = {{1, 0x909090u}, {2, 0x909090u}, {3, 0xC7C7C7u}, {4, 0xC7C7C7u}};
    for (const auto& [x, colour] : halves)
        EXPECT_EQ(At(shrunk, x, 1), colour) << x;
}

TEST(CapturePainting, RecordingLabelBlinksWhileAWriterRuns)
{
    const CaptureFrame frame = Frame(200, 100, 64);
    CaptureScene scene;
    scene.frame = &frame;
    scene.toolbar = false;
    scene.recording = true;
    CDibDC dc;
    // 202 x 102 is the 200 x 100 frame plus the border, so the picture is painted without scaling.
    dc.EnsureSize(202, 102);
    // The label's box is measured on this DC, so it needs the scene's font first; with another
    // font the box would not match the label that Paint draws.
    dc.SelectFont(CFont(scene.font));
    const QRect box = RecLabelRect(dc, PictureArea(202, 102, false));
    ASSERT_FALSE(box.isEmpty());
    // Column 201 is the right border, which the label must not reach.
    EXPECT_LT(box.right(), 201);
    struct Case
    {
        bool writing;
        qint64 tick;
        int red, green; // blue as green
    };
    // Opacities 256, 128 and 0 over the grey of 64; none while only asked.
    const Case cases[] = {{true, 0, 255, 0}, {true, 250, 159, 32}, {true, 500, 64, 64}, {false, 0, 64, 64}};
    // The label's ground is pure red, mixed over the grey by opacity / 256. At tick 250 the
    // opacity is 128: red is (255 + 64) / 2, about 159, and green and blue are 64 / 2 = 32. At
    // tick 500 nothing of the label is left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        // The scene's recording flag stays true through all cases; in the last one only the
        // missing writer keeps the label away.
        scene.writing = c.writing;
        scene.tick = c.tick;
        const QImage image = Paint(scene, 202, 102);
        // The label's leading blank leaves its left edge free of glyphs.
        const QColor colour = QColor::fromRgb(image.pixel(box.left() + 1, box.center().y()));
        // One step of tolerance leaves room for rounding in the blend.
        EXPECT_NEAR(colour.red(), c.red, 1);
        EXPECT_NEAR(colour.green(), c.green, 1);
        EXPECT_NEAR(colour.blue(), c.green, 1);
    }
    scene.recording = false;
    EXPECT_EQ(At(Paint(scene, 202, 102), box.left() + 1, box.center().y()), 0x404040u);
}

TEST(CapturePainting, BlueScreenCentresTheStatus)
{
    CaptureScene scene;
    scene.status = QStringLiteral("Can't create device Nowhere");
    scene.toolbar = false;
    const QImage image = Paint(scene, 400, 300);
    EXPECT_EQ(At(image, 10, 290), 0x0000FFu);
    // The bounds start inside out, so if no text is found right stays below left and the assertion
    // after the loops fails.
    int left = 400, right = -1, top = 300, bottom = -1;
    // Finds the box around the text by its red, since the blue ground has none. The two outermost
    // pixels on each side are left out to keep the border from counting.
    for (int y = 2; y < 298; ++y)
        for (int x = 2; x < 398; ++x)
            if (qRed(image.pixel(x, y)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GT(right, left);
    // The tolerances allow for glyphs that do not fill their line evenly: the ink's middle can lie
    // a few pixels off the middle of the text's box.
    EXPECT_NEAR((left + right) / 2.0, 200, 4);
    EXPECT_NEAR((top + bottom) / 2.0, 150, 6);
}

// Every test here runs on a camera name that the simulated system does not have, so no frames
// arrive and the picture stays a blue screen. What differs is the control handed to Open: with one
// the window acts as for a network camera, with null as for a local one.
class CaptureControlsTest : public ::testing::Test
{
protected:
    // The name is stored before a test body runs, and so before Open creates a window.
    void SetUp() override
    {
        WriteProfileString(QStringLiteral("VideoCapture"), QStringLiteral("VideoDeviceName"),
                           QStringLiteral("Nowhere"));
    }

    // The window on a camera that is not there, steering \a control.
    std::unique_ptr<CWndCapture2> Open(FakePtzControl* control, int w = 600, int h = 300)
    {
        auto window = std::make_unique<CWndCapture2>(0, &m_system);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(window->Create(&m_view));
        // The control stays the test's own. Each test declares it before the window, so that the
        // window is destroyed first and never holds a dangling pointer.
        window->SetPtzControl(control);
        window->resize(w, h);
        // Shown, so that sizes reach the window at once.
        window->show();
        return window;
    }

    // The items' texts without their keys, joined by "|".
    static std::string Texts(const QMenu& menu)
    {
        // A separator has an empty text and so appears as an empty entry, which the expected lists
        // write as "".
        QStringList texts;
        for (const QAction* action : menu.actions())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
        return texts.join(QLatin1Char('|')).toStdString();
    }

    // The title has to equal the entry's whole text, including any key after a tab; null if no
    // submenu has it.
    static QMenu* Submenu(const QMenu& menu, const QString& title)
    {
        for (const QAction* action : menu.actions())
            if (action->menu() && action->text() == title)
                return action->menu();
        return nullptr;
    }

    static void Key(QWidget& w, QEvent::Type type, int key, bool autoRepeat = false)
    {
        // sendEvent delivers before it returns, so a test can check the effect on its next line
        // without pumping events.
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(&w, &event);
    }

    static void Mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt's buttons state describes the moment after the event, so a release reports no button
        // held.
        QMouseEvent event(type, at, w.mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
    }

    // Declared before the services, which are built from this folder; members are initialised in
    // the order of declaration.
    QString m_cache = vmtest::MakeTempFolder();
    capturetest::Services m_services{m_cache};
    capturetest::View m_view;
    SimCameraSystem m_system;
};

TEST_F(CaptureControlsTest, MenusOfBothKindsOfCamera)
{
    auto local = Open(nullptr);
    QMenu localMenu;
    local->BuildContextMenu(localMenu);
    EXPECT_EQ(Texts(localMenu), capturetest::Joined({"Video size 50%", "Video size 100%", "Audio volume", "Full screen", "",
                                             "Video adjust", "", "Show or hide toolbar"}));
    local.reset();

    FakePtzControl control;
    control.zoom = 4400;
    control.preset = 3;
    auto window = Open(&control);
    // Volume commands are the first id plus the percentage. It is set before the menu is built, so
    // that the 50% entry carries the mark.
    window->OnCommand(CWndCapture2::ID_VOLUME_FIRST + 50);
    QMenu menu;
    window->BuildContextMenu(menu);
    EXPECT_EQ(Texts(menu), capturetest::Joined({"Video size 50%", "Video size 100%", "Zoom", "Audio volume", "Autofocus",
                                        "Day/Night mode", "Microphone", "Go to position", "Save position", "Rotate",
                                        "Full screen", "", "Video adjust", "", "Show or hide toolbar"}));
    // All marked entries are joined, so a second mark in a submenu would fail the comparison too.
    auto checked = [](const QMenu* sub) {
        QStringList texts;
        for (const QAction* action : sub->actions())
            if (action->isChecked())
                texts << action->text().section(QLatin1Char('\t'), 0, 0);
        return texts.join(QLatin1Char('|')).toStdString();
    };
    const QMenu* zoom = Submenu(menu, QStringLiteral("Zoom"));
    ASSERT_NE(zoom, nullptr);
    ASSERT_EQ(zoom->actions().size(), 25);
    // The two Russian texts mean "Farther" and "Nearer"; they frame the list of zoom entries.
    EXPECT_EQ(zoom->actions().front()->text().section(QLatin1Char('\t'), 0, 0), QStringLiteral("Дальше"));
    EXPECT_EQ(zoom->actions().back()->text().section(QLatin1Char('\t'), 0, 0), QStringLiteral("Ближе"));
    // The zoom step nearest to the camera's zoom carries the mark.
    EXPECT_EQ(checked(zoom), capturetest::Joined({"Zoom 4500"}));
    EXPECT_EQ(checked(Submenu(menu, QStringLiteral("Audio volume"))), capturetest::Joined({"50%"}));
    EXPECT_EQ(checked(Submenu(menu, QStringLiteral("Go to position"))), capturetest::Joined({"3"}));
    EXPECT_EQ(checked(Submenu(menu, QStringLiteral("Day/Night mode"))), capturetest::Joined({"Auto"}));
    // Keys of the capture window's table show beside their items.
    EXPECT_TRUE(zoom->actions().back()->text().endsWith(QStringLiteral("\t+")));
}

TEST_F(CaptureControlsTest, VolumeItemSetsTheVolumeAndTheSlider)
{
    auto window = Open(nullptr);
    window->OnCommand(CWndCapture2::ID_VOLUME_FIRST + 50);
    // Half of 65535 in whole numbers: 65535 x 50 / 100 = 32767.
    EXPECT_EQ(window->GetVolume(), 32767);
    EXPECT_EQ(window->GetVolumeSlider()->GetPos(), 32767);
    EXPECT_EQ(GetProfileInt(QStringLiteral("VideoCapture"), QStringLiteral("AudioVolume"), 0), 32767);
    window->OnCommand(CWndCapture2::ID_VOLUME_FIRST);
    EXPECT_EQ(window->GetVolumeSlider()->GetPos(), 0);
    // The state is read first, because the command toggles it and the test does not fix where it
    // starts.
    const bool listening = window->IsListening();
    window->OnCommand(CWndCapture2::ID_AUDIO);
    EXPECT_NE(window->IsListening(), listening);
    // The default of -1 tells a setting that was never stored from a stored 0.
    EXPECT_EQ(GetProfileInt(QStringLiteral("VideoCapture"), QStringLiteral("Listen"), -1), listening ? 0 : 1);
}

TEST_F(CaptureControlsTest, ToolbarStripFitsTheWidthAndHides)
{
    FakePtzControl control;
    auto window = Open(&control, 214, 300);
    // isVisibleTo asks whether a control was hidden within the window, so the answer does not
    // depend on the window itself being on screen. The list comes in the order of the control
    // numbers.
    auto shown = [&] {
        std::vector<int> controls;
        for (int c = 0; c < kControls; ++c)
            if (window->GetControl(c)->isVisibleTo(window.get()))
                controls.push_back(c);
        return controls;
    };
    // At 214 pixels the camera's own buttons give way, and the four that a local camera also has
    // remain.
    EXPECT_EQ(shown(), (std::vector<int>{kVolume, kAudio, kMic, kAdjust}));
    window->resize(600, 300);
    EXPECT_EQ(shown().size(), size_t(kControls));
    // The button covers rows 275 to 298, which leaves the window's last row, 299, as border.
    EXPECT_EQ(window->GetButton(kNight)->geometry(), QRect(241, 275, 24, 24));
    const QImage with = window->Grab();
    EXPECT_NE(At(with, 300, 285), 0x0000FFu);

    window->OnCommand(CWndCapture2::ID_TOOLBAR);
    EXPECT_FALSE(window->IsToolBarOn());
    EXPECT_TRUE(shown().empty());
    // The window gives up the strip's height, so the picture does not grow when the toolbar goes.
    EXPECT_EQ(window->height(), 300 - kStripHeight);
    EXPECT_EQ(window->GetPictureArea(), QRect(1, 1, 598, window->height() - 2));
    const QImage without = window->Grab();
    // Near the foot of the shortened window there is now blue screen instead of the strip.
    EXPECT_EQ(At(without, 300, window->height() - 3), 0x0000FFu);
    EXPECT_EQ(GetProfileInt(QStringLiteral("VideoCapture"), QStringLiteral("ToolBar"), -1), 0);

    // A local camera has no camera buttons.
    window->SetPtzControl(nullptr);
    window->OnCommand(CWndCapture2::ID_TOOLBAR);
    EXPECT_EQ(shown(), (std::vector<int>{kVolume, kAudio, kMic, kAdjust}));
}

TEST_F(CaptureControlsTest, KeysMouseAndWheelSteerTheCamera)
{
    FakePtzControl control;
    auto window = Open(&control, 400, 300);
    // A held up arrow: Qt's repeats come as release and press pairs.
    Key(*window, QEvent::KeyPress, Qt::Key_Up);
    // Only the auto-repeat flag tells these releases from the real one. They must cause no
    // requests: the log shows one start and one stop, otherwise the camera would stutter while the
    // key is held.
    for (int i = 0; i < 3; ++i) {
        Key(*window, QEvent::KeyRelease, Qt::Key_Up, true);
        Key(*window, QEvent::KeyPress, Qt::Key_Up, true);
    }
    Key(*window, QEvent::KeyRelease, Qt::Key_Up);
    EXPECT_EQ(control.Log(), capturetest::Joined({"Move 0 -10", "Move 0 0"}));
    control.calls.clear();

    // 100 pixels at zoom 1000 over 400 are 6.40 degrees.
    Mouse(*window, QEvent::MouseButtonPress, QPoint(100, 100));
    // The move in the middle sends nothing; a single request on release covers the whole way from
    // x = 100 to 200. Dragging the picture to the right turns the camera left, hence the minus.
    Mouse(*window, QEvent::MouseMove, QPoint(150, 100));
    Mouse(*window, QEvent::MouseButtonRelease, QPoint(200, 100));
    // An angle delta of 120 is one notch of an ordinary wheel. Away from the user zooms in and
    // towards the user zooms out, here to 1100 and 900, each counted from 1000.
    QWheelEvent away(QPointF(50, 50), window->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.get(), &away);
    QWheelEvent towards(QPointF(50, 50), window->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.get(), &towards);
    control.zoom = 9000;
    // Two commands, but the log holds SetZoom 10000 only once: the second adds no request.
    window->OnCommand(CameraSteering::ID_ZOOM_IN);
    window->OnCommand(CameraSteering::ID_ZOOM_IN);
    // The ids count from 0 and the camera's positions from 1, so the first id plus 1 asks for
    // preset 2.
    window->OnCommand(CWndCapture2::ID_GOTO_FIRST + 1);
    window->OnCommand(CWndCapture2::ID_DAY);
    EXPECT_EQ(control.Log(), capturetest::Joined({"MoveRelative -6.40 0.00", "SetZoom 1100", "SetZoom 900", "SetZoom 10000",
                                          "GotoPreset 2", "SetIrCutFilter 1", "SetOutput 0"}));
    EXPECT_EQ(GetProfileInt(QStringLiteral("VideoCapture"), QStringLiteral("IrCutFilter"), -1), 1);

    // Enter held talks through the microphone; other keys go to the view.
    Key(*window, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_TRUE(window->IsMicOn());
    Key(*window, QEvent::KeyRelease, Qt::Key_Return);
    EXPECT_FALSE(window->IsMicOn());
}

TEST_F(CaptureControlsTest, TurnedPictureReversesKeysAndDrags)
{
    // Stored before Open, so that the window is created with the turned picture.
    WriteProfileString(QStringLiteral("VideoCapture"), QStringLiteral("ImageRotation"), QStringLiteral("180"));
    FakePtzControl control;
    auto window = Open(&control, 400, 300);
    Key(*window, QEvent::KeyPress, Qt::Key_Up);
    // Up is still held, so Left adds to it and the request moves both axes: 10 10, where an
    // upright picture would give -10 -10.
    Key(*window, QEvent::KeyPress, Qt::Key_Left);
    Mouse(*window, QEvent::MouseButtonPress, QPoint(100, 100));
    // A press and a release with no move between them still count as a drag, measured from the two
    // points.
    Mouse(*window, QEvent::MouseButtonRelease, QPoint(200, 100));
    EXPECT_EQ(control.Log(), capturetest::Joined({"Move 0 10", "Move 10 10", "MoveRelative 6.40 0.00"}));
}

TEST_F(CaptureControlsTest, LocalCameraPassesEveryKeyToTheView)
{
    auto window = Open(nullptr);
    EXPECT_FALSE(window->HasPtz());
    Key(*window, QEvent::KeyPress, Qt::Key_Up);
    Key(*window, QEvent::KeyPress, Qt::Key_Return);
    EXPECT_FALSE(window->IsMicOn());
    // The keys reach the view as messages, so events have to be pumped before they show up there,
    // in the order they were pressed.
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return m_view.keys.size() == 2; }));
    EXPECT_EQ(m_view.keys, (std::vector<int>{Qt::Key_Up, Qt::Key_Return}));
    // The blue screen says why there is no picture.
    EXPECT_TRUE(window->GetStatusText().startsWith(QStringLiteral("Can't create device")));
    EXPECT_EQ(At(window->Grab(), 10, 10 + 30), 0x0000FFu);
}

// A camera with no sound source has no loudspeaker to feed: the microphone
// switch stays off however it is pressed, in the button and in the menu.
TEST_F(CaptureControlsTest, TheMicrophoneSwitchShowsOffForACameraWithoutSound)
{
    auto window = Open(nullptr);
    window->OnCommand(CWndCapture2::ID_MIC);
    EXPECT_TRUE(window->IsMicOn()) << "the wish is kept for a sound source to come";
    EXPECT_FALSE(window->IsMicLive());
    // Called directly, so that the button's state is current when it is checked.
    window->UpdateButtons();
    EXPECT_FALSE(window->GetButton(kMic)->IsPressed());
    CCmdUI ui(CWndCapture2::ID_MIC);
    window->OnUpdateCommand(CWndCapture2::ID_MIC, ui);
    // An item whose check was never set would give -1; the menu has to set it to 0 explicitly,
    // although the wish is on.
    EXPECT_EQ(ui.Check().value_or(-1), 0);
}

} // namespace
