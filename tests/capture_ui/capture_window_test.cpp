// The capture window on generated cameras: what it writes while recording
// reaches the view as segments, and a camera that goes away comes back.

#include "capture/ui/CWndCapture2.h"
#include "core/messages/AppMessages.h"
#include "core/settings/Profile.h"
#include "model/AppServices.h"
#include "simulators/SimCameraSystem.h"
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
