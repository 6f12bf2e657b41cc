// The capture window on generated cameras: what it writes while recording
// reaches the view as segments, and a camera that goes away comes back.

#include "capture/ui/CWndCapture2.h"
#include "core/messages/AppMessages.h"
#include "core/settings/Profile.h"
#include "model/AppServices.h"
#include "playback/MediaClipCutter.h"
#include "simulators/SimCameraSystem.h"
#include "storage/CVmDoc.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/support/FakeSoundBackend.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

class Services final : public AppServices
{
public:
    explicit Services(QString cache) : m_cache(std::move(cache)) { SetAppServices(this); }
    ~Services() override { SetAppServices(nullptr); }
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    QString GetRecCachePath() const override { return m_cache; }
    ClipCutter* GetClipCutter() const override { return cutter; }

    ClipCutter* cutter = nullptr;

private:
    QString m_cache;
};

// The view's part: the segments it is told of.
class View final : public CMessageReceiver<QObject>
{
public:
    View()
    {
        m_messages.On(WM_VIDEOREC_START, [this](const AppMessageEvent& e) {
            started.emplace_back(e.payload<CVideoSegment>());
            return 0;
        });
        m_messages.On(WM_VIDEOREC_STOP, [this](const AppMessageEvent& e) {
            stopped.emplace_back(e.payload<CVideoSegment>());
            return 0;
        });
        m_messages.On(WM_COMMAND, [this](const AppMessageEvent& e) {
            commands.push_back(UINT(e.wParam()));
            return 0;
        });
    }
    std::vector<CRefPtr<CVideoSegment>> started;
    std::vector<CRefPtr<CVideoSegment>> stopped;
    std::vector<UINT> commands;
};

bool Pump(const std::function<bool()>& done, int ms = 20000)
{
    return vmtest::WaitUntil(
        [&] {
            QApplication::processEvents();
            return done();
        },
        ms);
}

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
    ASSERT_TRUE(Pump([&] { return window.Session().GetFramesPushed() >= 25; }));
    EXPECT_EQ(m_view.started.size(), 1u);
    window.SetRecord(false);
    EXPECT_FALSE(window.IsRecording());
    ASSERT_TRUE(Pump([&] { return !window.Session().HasFinishing() && m_view.stopped.size() == 1; }));
    CVideoSegment& segment = *m_view.stopped.front();
    EXPECT_EQ(&segment, m_view.started.front().get());
    EXPECT_TRUE(segment.m_avi.startsWith(m_cache));
    EXPECT_TRUE(segment.m_avi.endsWith(QStringLiteral("_(0).wmv")));
    EXPECT_GE(segment.m_frame_times.size(), 25u);
    EXPECT_GT(segment.m_end, segment.m_begin);
    // The close box asks the view to toggle the window.
    window.close();
    ASSERT_TRUE(Pump([&] { return !m_view.commands.empty(); }));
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
        ASSERT_TRUE(Pump([&] { return window.Session().GetFramesPushed() >= 25; }));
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

TEST_F(CaptureWindowTest, ARebuiltRecordTakesTheFrameTimesFromTheFile)
{
    m_system.AddCamera({.name = "Flash camera", .sound = false, .flash = true});
    Use(QStringLiteral("Flash camera"));
    {
        CWndCapture2 window(0, &m_system);
        ASSERT_TRUE(window.Create(&m_view));
        window.SetRecord(true);
        ASSERT_TRUE(Pump([&] { return window.Session().GetFramesPushed() >= 25; }));
        window.SetRecord(false);
        ASSERT_TRUE(Pump([&] { return !window.Session().HasFinishing() && m_view.stopped.size() == 1; }));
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
    ASSERT_TRUE(Pump([&] { return window.GetStatusText() == CWndCapture2::kDisconnected; }));
    EXPECT_TRUE(window.Session().GetLastFrame().bgr.isEmpty());
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(Pump([&] { return !window.Session().GetLastFrame().bgr.isEmpty(); }));
    EXPECT_LT(back.elapsed(), 2500);
    EXPECT_TRUE(window.GetStatusText().isEmpty());
}

} // namespace
