// The capture window on generated cameras: what it writes while recording
// reaches the view as segments, and a camera that goes away comes back. On
// a simulated network camera: recording waits for the stream to settle and
// takes the camera's sound, a camera that goes away ends its file and a new
// one follows, and the login loop of a camera that refuses.

#include "capture/NetworkCameraSource.h"
#include "capture/WM_Writer.h"
#include "capture/ui/CCameraLoginDlg.h"
#include "capture/ui/CWndCapture2.h"
#include "tests/capture_ui/CaptureWindowTestSupport.h"
#include "core/messages/AppMessages.h"
#include "core/settings/Profile.h"
#include "core/strings/ResFormat.h"
#include "model/AppServices.h"
#include "platform/DurableQueue.h"
#include "platform/media/MediaReader.h"
#include "playback/MediaClipCutter.h"
#include "simulators/SimCameraSystem.h"
#include "simulators/SimNetCamera.h"
#include "storage/CVmDoc.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/support/FakeSoundBackend.h"
#include "tests/support/HeldFileCalls.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using capturetest::Services;
using capturetest::View;

class CaptureWindowTest : public ::testing::Test
{
protected:
    void Use(const QString& camera)
    {
        WriteProfileString(QStringLiteral("VideoCapture"), QStringLiteral("VideoDeviceName"), camera);
    }

    QString m_cache = vmtest::MakeTempFolder();
    Services m_services{m_cache};
    SimCameraSystem m_system;
    View m_view;
};

TEST_F(CaptureWindowTest, RecordingGivesTheViewAReadableSegment)
{
    m_system.AddCamera({.name = "Flash camera", .sound = false, .flash = true});
    Use(QStringLiteral("Flash camera"));
    CWndCapture2 window(0, &m_system);
    ASSERT_TRUE(window.Create(&m_view));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Flash camera"));
    EXPECT_TRUE(window.GetStatusText().isEmpty());
    window.SetRecord(true);
    EXPECT_TRUE(window.IsRecording());
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return window.Session().GetFramesPushed() >= 25; }));
    EXPECT_EQ(m_view.started.size(), 1u);
    window.SetRecord(false);
    EXPECT_FALSE(window.IsRecording());
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return !window.Session().HasFinishing() && m_view.stopped.size() == 1; }));
    CVideoSegment& segment = *m_view.stopped.front();
    EXPECT_EQ(&segment, m_view.started.front().get());
    EXPECT_TRUE(segment.m_avi.startsWith(m_cache));
    EXPECT_TRUE(segment.m_avi.endsWith(QStringLiteral("_(0).wmv")));
    EXPECT_GE(segment.m_frame_times.size(), 25u);
    EXPECT_GT(segment.m_end, segment.m_begin);
    // The close box asks the view to toggle the window.
    window.close();
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return !m_view.commands.empty(); }));
    EXPECT_EQ(m_view.commands.front(), 33032u);
}

TEST_F(CaptureWindowTest, ARecordSavedRightAfterTheStopHoldsTheFrameTimes)
{
    m_system.AddCamera({.name = "Flash camera", .sound = false, .flash = true});
    Use(QStringLiteral("Flash camera"));
    const QString path = m_cache + QStringLiteral("/rec.tarvik_eeg");
    std::vector<LONGLONG> times;
    {
        CVmDoc doc;
        documenttest::FillRecorded(doc, m_cache);
        CWndCapture2 window(0, &m_system);
        ASSERT_TRUE(window.Create(&m_view));
        window.SetRecord(true);
        ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return window.Session().GetFramesPushed() >= 25; }));
        ASSERT_EQ(m_view.started.size(), 1u);
        doc.m_Videos.Add(m_view.started.front().get());
        // The writer's thread is still ending the file when the save starts.
        window.SetRecord(false);
        ASSERT_TRUE(doc.OnSaveDocument4(path));
        ASSERT_EQ(doc.m_Videos.GetSize(), 1);
        times = doc.m_Videos[0]->m_frame_times;
        EXPECT_GE(times.size(), 25u);
    }
    CVmDoc reopened;
    ASSERT_TRUE(reopened.OpenContainer(path));
    ASSERT_EQ(reopened.m_Videos.GetSize(), 1);
    EXPECT_FALSE(reopened.m_Videos[0]->IsRelativeTiming());
    EXPECT_EQ(reopened.m_Videos[0]->m_frame_times, times);
}

// A window closed while its writer still ends its file on a disk that
// holds every sync: the window goes at once, without waiting for the disk,
// and the file is ended on the durable queue, whole once the disk lets go.
TEST_F(CaptureWindowTest, AWindowClosedWhileItsWriterWaitsForTheDiskGoesAtOnce)
{
    m_system.AddCamera({.name = "Flash camera", .sound = false, .flash = true});
    Use(QStringLiteral("Flash camera"));
    {
        auto window = std::make_unique<CWndCapture2>(0, &m_system);
        ASSERT_TRUE(window->Create(&m_view));
        window->SetRecord(true);
        ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return window->Session().GetFramesPushed() >= 25; }));
        // Let go by itself at the latest after a minute, so that a close that
        // waits for it fails instead of hanging.
        vmtest::HeldFileCalls held(
            [](CFile::Fault fault, const QString& path) {
                return (fault == CFile::Fault::Flush || fault == CFile::Fault::FolderFlush)
                       && (path.endsWith(u".wmv") || QFileInfo(path).isDir());
            },
            std::chrono::seconds(60));
        window->SetRecord(false);
        held.WaitUntilHolding();
        window.reset();
        EXPECT_TRUE(held.IsHolding()) << "the window waited for the disk as it closed";
        held.LetGo();
    }
    m_services.GetDurableQueue()->Wait();
    ASSERT_EQ(m_view.started.size(), 1u);
    MediaReader reader;
    ASSERT_EQ(reader.Open(m_view.started.front()->m_avi), MediaStatus::ok);
    EXPECT_GT(reader.GetDuration(), 0) << "the writer finished the file";
}

TEST_F(CaptureWindowTest, ARebuiltRecordTakesTheFrameTimesFromTheFile)
{
    m_system.AddCamera({.name = "Flash camera", .sound = false, .flash = true});
    Use(QStringLiteral("Flash camera"));
    {
        CWndCapture2 window(0, &m_system);
        ASSERT_TRUE(window.Create(&m_view));
        window.SetRecord(true);
        ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return window.Session().GetFramesPushed() >= 25; }));
        window.SetRecord(false);
        ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return !window.Session().HasFinishing() && m_view.stopped.size() == 1; }));
    }
    const CVideoSegment& written = *m_view.stopped.front();
    ASSERT_GE(written.m_frame_times.size(), 25u);

    // What the journal holds of a segment whose recording was killed: its
    // file and its first frame's date.
    MediaClipCutter cutter;
    m_services.cutter = &cutter;
    CVmDoc doc;
    documenttest::FillRecorded(doc, m_cache);
    auto* image = new CVideoSegment;
    image->m_avi = written.m_avi;
    image->m_begin = image->m_end = written.m_begin;
    doc.m_Videos.Add(image);
    doc.CheckAndRepair();
    m_services.cutter = nullptr;
    ASSERT_EQ(doc.m_Videos.GetSize(), 1);
    EXPECT_FALSE(doc.m_Videos[0]->IsRelativeTiming());
    EXPECT_EQ(doc.m_Videos[0]->m_frame_times, written.m_frame_times);
    EXPECT_NEAR((doc.m_Videos[0]->m_end - written.m_end).GetTotalSeconds(), 0.0, 0.05);
}

TEST_F(CaptureWindowTest, LostCameraShowsWhyAndComesBackWithinASecond)
{
    m_system.AddCamera({.name = "Short", .sound = false, .seconds = 1.0});
    Use(QStringLiteral("Short"));
    CWndCapture2 window(0, &m_system);
    ASSERT_TRUE(window.Create(&m_view));
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return window.GetStatusText() == CWndCapture2::kDisconnected; }));
    EXPECT_TRUE(window.Session().GetLastFrame().bgr.isEmpty());
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return !window.Session().GetLastFrame().bgr.isEmpty(); }));
    EXPECT_LT(back.elapsed(), 2500);
    EXPECT_TRUE(window.GetStatusText().isEmpty());
}

// Answers every login dialog that comes up with \a answer (true: OK after
// typing \a password), counting them.
class LoginAnswers
{
public:
    LoginAnswers(std::function<bool(int)> answer, QString password) : m_answer(std::move(answer)), m_password(std::move(password))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* login = dynamic_cast<CCameraLoginDlg*>(dialog);
            if (!login || !login->isVisible())
                return;
            const bool ok = m_answer(++shown);
            if (ok) {
                login->PasswordEdit()->setText(m_password);
                login->accept();
            } else {
                login->reject();
            }
        });
        m_timer.start(20);
    }
    int shown = 0;

private:
    std::function<bool(int)> m_answer;
    QString m_password;
    QTimer m_timer;
};

class CaptureWindowNetcamTest : public ::testing::Test
{
protected:
    void Use(const QString& address, const QString& password = {})
    {
        const QString section = QStringLiteral("VideoCapture");
        WriteProfileString(section, QStringLiteral("VideoDeviceName"), address);
        WriteProfileString(section, QStringLiteral("AudioDeviceName"), address);
        WriteProfileString(section, QStringLiteral("ImageResolution"), QStringLiteral("160x120"));
        WriteProfileString(section, QStringLiteral("user_name"), QStringLiteral("root"));
        WriteProfileString(section, QStringLiteral("password"), CaptureSettings::ScramblePassword(password));
        WriteProfileInt(section, QStringLiteral("Listen"), 0);
    }
    static SimNetCamera::Options Camera(int port = 0)
    {
        SimNetCamera::Options options;
        options.port = port;
        options.width = 160;
        options.height = 120;
        options.auth = SimNetCamera::Auth::Digest;
        options.password = QStringLiteral("secret");
        return options;
    }

    QString m_cache = vmtest::MakeTempFolder();
    Services m_services{m_cache};
    View m_view;
};

TEST_F(CaptureWindowNetcamTest, RecordsFromThe38thPictureWithTheCamerasSound)
{
    auto camera = std::make_unique<SimNetCamera>(Camera());
    Use(camera->Address(), QStringLiteral("secret"));
    CWndCapture2 window(0);
    ASSERT_TRUE(window.Create(&m_view));
    ASSERT_TRUE(window.IsNetworkCamera());
    window.SetRecord(true);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return window.Session().GetFramesPushed() >= 20; }));
    NetworkCameraSource& source = *window.GetNetworkCamera();
    EXPECT_FALSE(source.IsSecondKind());
    EXPECT_GE(source.GetFramesSinceStart() - window.Session().GetFramesPushed(), 37);
    EXPECT_EQ(window.Session().GetSoundSource(), &source.SoundIn());
    ASSERT_EQ(m_view.started.size(), 1u);

    // The camera goes away mid-file: the file ends with what came, and a new
    // one begins once a camera answers at that address again and settles.
    const int port = camera->Port();
    const CRefPtr<WM_Writer> writer(window.Session().GetCurrentWriter());
    ASSERT_TRUE(writer);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return source.SoundIn().GetWritten() >= 2400; }));
    ASSERT_EQ(window.Session().GetCurrentWriter(), writer.get());
    const qint64 before = window.Session().GetFramesPushed();
    camera.reset();
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return m_view.stopped.size() == 1; }));
    EXPECT_FALSE(window.GetStatusText().isEmpty());
    const CRefPtr<CVideoSegment> first = m_view.stopped.front();
    camera = std::make_unique<SimNetCamera>(Camera(port));
    ASSERT_TRUE(camera->IsListening());
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return m_view.started.size() == 2 && window.Session().GetFramesPushed() >= 5; }));
    window.SetRecord(false);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return !window.Session().HasFinishing() && m_view.stopped.size() == 2; }));
    // On a busy machine the writer may leave out the oldest of a backlog
    // (its counters hold sound blocks too), never the newest: the file ends
    // with the last picture pushed.
    EXPECT_EQ(qint64(first->m_frame_times.size()), writer->GetFramesWritten());
    EXPECT_GE(writer->GetFramesWritten() + writer->GetSkipped() + writer->GetRefused() + writer->GetDropped(), before);
    ASSERT_FALSE(first->m_frame_times.empty());
    EXPECT_NEAR(double(first->m_frame_times.back()),
                (first->m_end - first->m_begin).GetTotalDays() * CVideoSegment::kUnitsPerDay,
                double(kMediaUnitsPerMs));
    EXPECT_LT(first->m_end, m_view.started[1]->m_begin);

    MediaReader reader;
    ASSERT_EQ(reader.Open(first->m_avi), MediaStatus::ok) << qPrintable(reader.GetErrorText());
    const MediaStreamInfo* sound = reader.GetStream(reader.GetAudioStream());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->codec, QStringLiteral("pcm_s16le"));
    EXPECT_EQ(sound->sampleRate, 8000);
    EXPECT_EQ(sound->channels, 1);
}

// A loudspeaker that takes no sound is told along the picture's foot,
// while the pictures go on and the window's status stays empty.
TEST_F(CaptureWindowNetcamTest, TellsWhenTheLoudspeakerGetsNoSound)
{
    SimNetCamera camera(Camera());
    camera.SetDenied({QStringLiteral("/axis-cgi/audio/transmit.cgi")});
    Use(camera.Address(), QStringLiteral("secret"));
    CWndCapture2 window(0);
    ASSERT_TRUE(window.Create(&m_view));
    const QString refused = FormatResString(CWndCapture2::IDS_NO_SOUND_TO_CAMERA, QStringLiteral("HTTP_STATUS_DENIED"));
    ASSERT_EQ(refused, QStringLiteral("No sound to the camera's loudspeaker: HTTP_STATUS_DENIED"));
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return window.GetSpeakerStatusText() == refused; }))
        << qPrintable(window.GetSpeakerStatusText());
    const qint64 frames = window.GetFramesSinceStart();
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return window.GetFramesSinceStart() > frames + 5; }));
    EXPECT_TRUE(window.GetStatusText().isEmpty()) << qPrintable(window.GetStatusText());

    camera.SetDenied({});
    EXPECT_TRUE(vmtest::PumpEventsUntil([&] { return window.GetSpeakerStatusText().isEmpty(); }))
        << qPrintable(window.GetSpeakerStatusText());
}

TEST_F(CaptureWindowNetcamTest, TypedLoginIsKeptAndStoredScrambled)
{
    SimNetCamera::Options options = Camera();
    const QString password = QStringLiteral("abcdefghijklmnopqrst"); // 20 characters
    options.password = password;
    SimNetCamera camera(options);
    Use(camera.Address(), QStringLiteral("wrong"));
    // The probe's refusal asks once; OK with the right password goes on.
    LoginAnswers answers([](int) { return true; }, password);
    CWndCapture2 window(0);
    ASSERT_TRUE(window.Create(&m_view));
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return !window.Session().GetLastFrame().bgr.isEmpty(); }));
    EXPECT_EQ(answers.shown, 1);
    // Only a login the picture receiver asked for is stored.
    EXPECT_EQ(GetProfileString(QStringLiteral("VideoCapture"), QStringLiteral("password")),
              CaptureSettings::ScramblePassword(QStringLiteral("wrong")));

    // A login refused later (the camera's password changed) is asked for,
    // stored scrambled and used.
    const QString stored = CaptureSettings::ScramblePassword(password);
    EXPECT_EQ(stored.size(), 20);
    for (int i : {0, 16})
        EXPECT_EQ(stored[i], password[i]);
    for (int i : {1, 17})
        EXPECT_EQ(stored[i].unicode(), password[i].unicode() ^ 1);
    EXPECT_EQ(CaptureSettings::ScramblePassword(stored), password);
    postAppMessage(&window, WM_CAMERA_DENIED, WPARAM(&window.GetNetworkCamera()->Camera()), 0);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return answers.shown == 2; }));
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] {
        return GetProfileString(QStringLiteral("VideoCapture"), QStringLiteral("password")) == stored;
    }));
    EXPECT_EQ(CaptureSettings::Load(0).password, password);
    EXPECT_EQ(GetProfileString(QStringLiteral("VideoCapture"), QStringLiteral("user_name")), QStringLiteral("root"));
}

TEST_F(CaptureWindowNetcamTest, CancelledLoginClosesTheWindowThroughTheView)
{
    SimNetCamera camera(Camera());
    Use(camera.Address(), QStringLiteral("wrong"));
    LoginAnswers answers([](int) { return false; }, {});
    CWndCapture2 window(0);
    ASSERT_TRUE(window.Create(&m_view));
    // The probe's question is cancelled, the picture receiver is refused and
    // asks again; that Cancel closes the window.
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return !m_view.commands.empty(); }));
    EXPECT_EQ(answers.shown, 2);
    EXPECT_EQ(m_view.commands.front(), 33032u);
    EXPECT_TRUE(vmtest::PumpEventsUntil([&] { return window.GetStatusText() == QStringLiteral("HTTP_STATUS_DENIED"); }));
}

} // namespace
