// A local camera through the real capture code on generated cameras: frames
// of the stored form, upright and in BGR order, stamped in order; the
// camera's own sound; a camera that goes away; one that is not there.

#include "capture/VideoCamera.h"
#include "simulators/SimCameraSystem.h"
#include "simulators/SimFlashCamera.h"
#include "tests/capture/CameraTestSupport.h"
#include "tests/support/ClockApp.h"

#include "core/settings/CRegistryKey.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using cameratest::Messages;

class VideoCameraTest : public ::testing::Test
{
protected:
    // Reads the sound as it comes until \a wanted samples were taken.
    bool TakeSound(WaveIn& sound, qsizetype wanted)
    {
        qsizetype samples = 0;
        return owner.PumpUntil([&] {
            COleDateTime stamp;
            for (QByteArray run = sound.Get(stamp); !run.isEmpty(); run = sound.Get(stamp))
                samples += run.size() / 2;
            return samples >= wanted;
        });
    }

    SimCameraSystem system;
    CameraDevicePaths paths;
    Messages owner;
};

TEST_F(VideoCameraTest, FramesOfTheStoredFormUprightInBgrOrder)
{
    system.AddCamera({.name = "Cam", .sound = false});
    StoreCaptureFormat("VideoCapture", "Cam", {"RGB3", 320, 240, 1, 25});
    VideoCamera camera(&system);
    ASSERT_EQ(camera.Start(paths, &owner, "Cam", 0, 0, false, "VideoCapture"), 1);
    QString status;
    EXPECT_FALSE(camera.GetStatus(status));
    EXPECT_EQ(camera.GetAudioSource(), nullptr);

    int frames = 0;
    COleDateTime first;
    COleDateTime previous;
    QByteArray last;
    owner.PumpUntil(
        [&] {
            COleDateTime stamp;
            for (QByteArray frame = camera.Get(stamp); !frame.isNull(); frame = camera.Get(stamp)) {
                if (frames++ > 0)
                    EXPECT_GE(stamp, previous);
                else
                    first = stamp;
                previous = stamp;
                last = frame;
            }
            return frames >= 40;
        },
        30000);
    EXPECT_GE(frames, 40);
    EXPECT_GT(previous, first);
    EXPECT_EQ(camera.GetFormat(), (FrameFormat{320, 240}));
    ASSERT_EQ(last.size(), 320 * 240 * 3);
    // The band along the top is red: blue, green, red in that order.
    const auto* top = reinterpret_cast<const uchar*>(last.constData());
    EXPECT_LT(top[0], 30);
    EXPECT_LT(top[1], 30);
    EXPECT_GT(top[2], 220);
    const auto* bottom = top + 239 * 320 * 3 + 10 * 3;
    EXPECT_FALSE(bottom[0] < 30 && bottom[1] < 30 && bottom[2] > 220);
    EXPECT_GT(owner.counts[WM_CAMERA_FRAME], 0);
    EXPECT_EQ(camera.GetFilterNames(), QStringList({"Cam"}));
    camera.Stop();
    COleDateTime stamp;
    EXPECT_TRUE(camera.Get(stamp).isNull());
}

TEST_F(VideoCameraTest, WithoutStoredFormTheDefaultAndAMalformedOneIsIgnored)
{
    system.AddCamera({.name = "Cam", .sound = false});
    CRegistryKey section("VideoCapture_1");
    CRegistryKey(QStringLiteral("Cam"), section.GetKey()).SetString("CaptureFormat", "320x240@1/25");
    VideoCamera camera(&system);
    ASSERT_EQ(camera.Start(paths, &owner, "Cam (00000001)", 0, 0, false, "VideoCapture_1"), 1);
    EXPECT_TRUE(owner.PumpUntil([&] { return camera.GetFormat().width != 0; }));
    EXPECT_EQ(camera.GetFormat(), (FrameFormat{640, 480}));
}

TEST_F(VideoCameraTest, TheCamerasOwnSoundAtTheWantedRate)
{
    system.AddCamera({.name = "Cam"});
    VideoCamera camera(&system);
    ASSERT_EQ(camera.Start(paths, &owner, "Cam", 0, 8000, false, "VideoCapture"), 1);
    WaveIn* sound = camera.GetAudioSource();
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(TakeSound(*sound, 4000));
    EXPECT_EQ(sound->GetFormat().nSamplesPerSec, 8000u);
    EXPECT_EQ(sound->GetFormat().nChannels, 1);
    EXPECT_EQ(owner.counts[WM_AUDIO_FORMAT], 1);
    EXPECT_EQ(owner.lastWParam[WM_AUDIO_BLOCK], WPARAM(sound));
}

TEST_F(VideoCameraTest, TheSoundCardBesideACameraAtItsOwnRate)
{
    cameratest::CameraLogFile log;
    system.AddCamera({.name = "Cam", .soundCard = true});
    vmtest::FakeSoundBackend cards;
    cards.refusals = 1; // 48,000 Hz stereo refused: mono it is
    VideoCamera camera(&system, &cards);
    ASSERT_EQ(camera.Start(paths, &owner, "Cam", 0, 8000, false, "VideoCapture"), 1);
    ASSERT_TRUE(vmtest::WaitUntil([&] { return cards.opens == 2; })) << qPrintable(log.Text());
    EXPECT_EQ(cards.last->device, "hw:CARD=Sim0");
    EXPECT_EQ(cards.last->format.nSamplesPerSec, 48000u);
    EXPECT_EQ(cards.last->format.nChannels, 1);
    cards.Push(QByteArray(48000 * 2 / 2, '\0')); // half a second
    WaveIn* sound = camera.GetAudioSource();
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(TakeSound(*sound, 3900));
    EXPECT_EQ(sound->GetFormat().nSamplesPerSec, 8000u);
    // The card pulled out: told once, the pictures go on.
    cards.PushError(-ENODEV);
    EXPECT_TRUE(owner.PumpUntil([&] { return owner.counts[WM_GRAPH_NOTIFY] > 0; }));
    EXPECT_EQ(camera.GetGraphEvent(), VideoCamera::kDeviceLost);
}

TEST_F(VideoCameraTest, ACameraThatGoesAwayIsToldOnce)
{
    system.AddCamera({.name = "Cam", .seconds = 0.5});
    VideoCamera camera(&system);
    EXPECT_EQ(camera.GetGraphEvent(), 0);
    ASSERT_EQ(camera.Start(paths, &owner, "Cam", 0, 8000, false, "VideoCapture"), 1);
    EXPECT_TRUE(owner.PumpUntil([&] { return owner.counts[WM_GRAPH_NOTIFY] > 0; }));
    // The sound goes on; only the pictures ended, and one notice came.
    owner.PumpUntil([] { return false; }, 300);
    EXPECT_EQ(owner.counts[WM_GRAPH_NOTIFY], 1);
    EXPECT_EQ(camera.GetGraphEvent(), VideoCamera::kDeviceLost);
    EXPECT_EQ(camera.GetGraphEvent(), 0);
}

TEST_F(VideoCameraTest, UnknownCamerasAreRefusedWithTheirName)
{
    system.AddCamera({.name = "Cam", .sound = false});
    VideoCamera camera(&system);
    EXPECT_EQ(camera.Start(paths, &owner, "Nobody (0000abcd)", 0, 0, false, "VideoCapture"), 0);
    QString status;
    EXPECT_TRUE(camera.GetStatus(status));
    EXPECT_EQ(status, "Can't create device Nobody");
    EXPECT_EQ(camera.GetAudioSource(), nullptr);
    COleDateTime stamp;
    EXPECT_TRUE(camera.Get(stamp).isNull());

    // The machine's own cameras: none by this name on any machine.
    VideoCamera machine(&MachineCameraSystem());
    EXPECT_EQ(machine.Start(paths, &owner, "No Such Camera 4711", 0, 8000, false, "VideoCapture"), 0);
    EXPECT_TRUE(machine.GetStatus(status));
    EXPECT_EQ(status, "Can't create device No Such Camera 4711");
}

TEST(CameraTool, GrabsFromTheGeneratedCamera)
{
    const QString out = vmtest::MakeTempFolder() + "/sound.raw";
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELMORA_SIMULATE", "camera");
    tool.setProcessEnvironment(environment);
    tool.start(VMTOOL_PATH, {"camera", "list"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardOutput()).contains("video Generated Camera\n"));

    tool.start(VMTOOL_PATH, {"camera", "grab", "--device", "Generated Camera", "--seconds", "1", "--size", "320x240",
                             "--sound", "8000", "--sound-out", out});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_EQ(tool.exitCode(), 0) << qPrintable(QString::fromUtf8(tool.readAllStandardError()));
    EXPECT_GE(text.count("frame 320x240 "), 15) << qPrintable(text);
    EXPECT_TRUE(text.contains("sound 8000 1\n")) << qPrintable(text);
    EXPECT_GT(QFileInfo(out).size(), 8000);

    tool.start(VMTOOL_PATH, {"camera", "grab", "--device", "Nobody"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_NE(tool.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardError()).contains("Can't create device Nobody"));
}

} // namespace

namespace {

TEST(FlashCamera, FlashesOnTheFirstPictureAtOrAfterEachWholeSecond)
{
    struct Case
    {
        qint64 last, now;
        bool flash;
    } const cases[] = {
        {960, 1000, true}, {999, 1039, true}, {1000, 1040, false}, {1960, 1999, false},
        {-40, 0, true},    {-41, -1, false},  {2999, 3001, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimFlashPackets::IsFlash(c.last, c.now), c.flash) << c.last << " " << c.now;
}

TEST(FlashCamera, ALateThreadMakesNoBurstOfPictures)
{
    // On a clock of the test's own, which only the camera's waits move on.
    using std::chrono::milliseconds;
    std::chrono::steady_clock::time_point now;
    SimFlashPackets packets(16, 12, 5, {[&] { return now; }, [&](std::chrono::steady_clock::duration d) { now += d; }});
    const std::atomic<bool> stop{false};
    // The time from the last picture to the next.
    const auto next = [&] {
        const auto from = now;
        QByteArray packet;
        EXPECT_TRUE(packets.Next(packet, stop));
        EXPECT_EQ(packet.size(), 16 * 12 * 3);
        return std::chrono::duration_cast<milliseconds>(now - from).count();
    };
    EXPECT_EQ(next(), 0);
    EXPECT_EQ(next(), 200);

    struct Case
    {
        int heldMs;  // the thread taken up elsewhere after a picture
        int afterMs; // from the late picture to the next
    } const cases[] = {
        {250, 150},  // late within a period: the pictures keep their beat
        {1200, 200}, // five missed: none made up for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heldMs);
        now += milliseconds(c.heldMs);
        EXPECT_EQ(next(), 0) << "the late picture comes at once";
        EXPECT_EQ(next(), c.afterMs);
        EXPECT_EQ(next(), 200);
    }
}

TEST(FlashCamera, WhitePicturesThroughTheCaptureCodeMarkEachSecond)
{
    // The application clock stands still between the test's steps, so that
    // no load can move a stamp: the pictures made before a step over a
    // whole second are dark, the first one made after it is white, and the
    // sink stamps each with the clock as it comes.
    vmtest::ClockApp clock;
    const auto at = [](int second, int ms) {
        return double(DATE(COleDateTime(2024, 3, 5, 10, 0, second))) + ms / 86400000.0;
    };
    clock.now = at(0, 500);
    SimCameraSystem system;
    system.AddCamera({.name = "Flash camera", .sound = false, .flash = true});
    // Few pictures a second: a reader held up on a busy machine still finds
    // the white one in the sink's ring.
    StoreCaptureFormat("VideoCapture", "Flash camera", {"RGB3", 160, 120, 1, 5});
    CameraDevicePaths paths;
    Messages owner;
    VideoCamera camera(&system);
    ASSERT_EQ(camera.Start(paths, &owner, "Flash camera", 0, 0, false, "VideoCapture"), 1);

    struct Picture
    {
        bool white;
        double stamp;
    };
    std::vector<Picture> pictures;
    const auto take = [&](const std::function<bool()>& done) {
        return owner.PumpUntil(
            [&] {
                COleDateTime stamp;
                for (QByteArray frame = camera.Get(stamp); !frame.isNull(); frame = camera.Get(stamp)) {
                    EXPECT_EQ(frame.size(), 160 * 120 * 3);
                    pictures.push_back({frame[100] == SimFlashPackets::kWhite, stamp.m_dt});
                }
                return done();
            },
            30000);
    };
    ASSERT_TRUE(take([&] { return pictures.size() >= 3; }));
    double before = at(0, 500);
    for (const Picture& p : pictures) {
        EXPECT_FALSE(p.white) << "nor the very first one";
        EXPECT_EQ(p.stamp, before);
    }
    for (int second = 1; second <= 2; ++second) {
        SCOPED_TRACE(second);
        const size_t from = pictures.size();
        const double step = at(second, 10);
        clock.now = step;
        const auto white = [](const Picture& p) { return p.white; };
        ASSERT_TRUE(take([&] { return std::any_of(pictures.begin() + std::ptrdiff_t(from), pictures.end(), white); }));
        ASSERT_TRUE(take([&] { return pictures.back().stamp == step && !pictures.back().white; }));
        // Dark ones made before the step, stamped before or after it; the
        // white one in the second it marks; dark ones again after it.
        int whites = 0;
        bool seen = false;
        for (size_t i = from; i < pictures.size(); ++i) {
            const Picture& p = pictures[i];
            EXPECT_TRUE(p.stamp == step || (!seen && p.stamp == before)) << i;
            if (p.white) {
                ++whites;
                EXPECT_EQ(p.stamp, step);
            }
            seen = seen || p.white;
        }
        EXPECT_EQ(whites, 1);
        before = step;
    }
}

} // namespace
