// The application with its main window: the driver it starts on, the first
// record window, the photic program paced by the window's timer, and what
// shut-down keeps of the window.

#include "acquisition/ui/CPhoticDlg.h"
#include "acquisition/ui/CStimulDlg.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "model/CVmEvent.h"
#include "shell/CAppSettings.h"
#include "shell/ShellCommandIds.h"
#include "shell/ToolbarLayout.h"
#include "shell/ui/CMainFrame.h"
#include "tests/shell_ui/FrameTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace frametest;
using namespace shelltest;

TEST(AppDevices, StartsOnTheDemoDriverWithANewRecordWindow)
{
    // Written before the application exists, because start-up picks the driver by this number; 140
    // gives the driver that calls itself "Demo".
    WriteProfileInt(kProductSection, QStringLiteral("DriverNumber"), 140);
    {
        CVmApp app; // the real drivers
        ASSERT_TRUE(app.InitInstance({}));
        ASSERT_NE(app.GetDriver(), nullptr);
        EXPECT_EQ(app.GetDriver()->GetDeviceName(), QStringLiteral("Demo"));
        EXPECT_TRUE(app.IsDeviceReady());
        EXPECT_FALSE(app.QueryDriverFlag());
        COleDateTime now;
        GetAppTime(now);
        // A DATE counts days, so 1.0 / 86400 is one second. The two clocks are read one after the
        // other and cannot be expected to match exactly.
        EXPECT_NEAR(DATE(now), DATE(app.GetDriver()->GetCurrentTime()), 1.0 / 86400) << "the driver's clock";

        const QList<QMdiSubWindow*> windows = app.GetMdiArea()->subWindowList();
        ASSERT_EQ(windows.size(), 1);
        // A new record, captioned as records are.
        EXPECT_TRUE(windows[0]->windowTitle().startsWith(QStringLiteral("New EEG ")))
            << windows[0]->windowTitle().toStdString();
        CMainFrame* frame = app.GetMainFrame();
        QToolBar* view = frame->GetToolBar(ToolbarLayout::kViewToolbar);
        // Spin only handles what is pending and does not wait for events as RunLoop does, so each
        // pass calls UpdateStatusBar itself before it looks at the toolbar. It returns at the
        // first success; the 2000 ms matter only to a failure.
        EXPECT_TRUE(Spin(2000, [&] {
            frame->UpdateStatusBar();
            return view->isVisible();
        })) << "the record window's view asks for the view toolbar";
        // Looked at only after the view toolbar has come up, when the choice between the two bars
        // has been made.
        EXPECT_FALSE(frame->GetToolBar(ToolbarLayout::kMainToolbar)->isVisible());
        EXPECT_EQ(frame->GetMenuId(), CMainFrame::IDR_RECORD);

        app.OnNewRecord();
        ASSERT_EQ(app.GetMdiArea()->subWindowList().size(), 2);
        EXPECT_TRUE(app.GetMdiArea()->subWindowList().last()->windowTitle().startsWith(
            QStringLiteral("New EEG ")));
        app.ExitInstance();
    }
    // Reloaded once the application is gone, so that the checks below see what shut-down saved.
    RegistryStore::Instance().Reload();
    // The default of -1 is neither shown nor hidden, so a value that was not saved fails here too.
    EXPECT_EQ(GetProfileInt(kProductSection, QStringLiteral("ToolbarVisible"), -1), 1);
    QByteArray state;
    EXPECT_TRUE(GetProfileBinary(QStringLiteral("BarState61"), QStringLiteral("State"), state));
    EXPECT_FALSE(state.isEmpty());
}

TEST(AppDevices, PhoticProgramPacedByTheMainWindow)
{
    WriteProfileInt(kProductSection, QStringLiteral("DriverNumber"), 140);
    const QString program = QStringLiteral("PhotoProgram");
    // From 20 to 60 in steps of 40 the program has two rates, 20 and 60. With 0.2 s of flashes at
    // each and the 0.1 s delay it is over in well under a second.
    WriteProfileInt(program, QStringLiteral("Start"), 20);
    WriteProfileInt(program, QStringLiteral("End"), 60);
    WriteProfileInt(program, QStringLiteral("Step"), 40);
    WriteProfileInt(program, QStringLiteral("Duration"), 2); // 0.2 s
    WriteProfileInt(program, QStringLiteral("Delay"), 1);    // 0.1 s
    FrameApp app;
    ASSERT_TRUE(app.InitInstance({}));
    FakeDriver* driver = app.Factory().last;
    ASSERT_NE(driver, nullptr);
    // The fake driver has no stimulator until this is set, so it has to come before SetPhotic.
    driver->photic = 1;
    app.SetPhotic(true);
    EXPECT_TRUE(app.IsPhoticOn());
    EXPECT_TRUE(app.GetMainFrame()->IsPhoticTimerActive());
    EXPECT_TRUE(Spin(5000, [&] { return !app.IsPhoticOn(); }));
    // Two rates give four calls: on at 20, one between, on at 60, and a last one with mode 0 that
    // leaves the stimulator off. The size is asserted because the lines below index the list.
    ASSERT_EQ(driver->calls.size(), 4u);
    EXPECT_EQ(driver->calls[0], (StimulateCall{3, 150, 20, 0}));
    EXPECT_EQ(driver->calls[2], (StimulateCall{3, 150, 60, 0}));
    EXPECT_EQ(driver->calls[3].mode, 0);
    EXPECT_FALSE(app.GetMainFrame()->IsPhoticTimerActive());
    app.ExitInstance();
}

// The sound toggle plays the stimulus on the device "AudioDevice" names
// (ALSA's null device plays without a sound card); the end of its last loop
// comes back as the toggle and stops it. Both events reach the recorder, and
// the stimulator's and calibrator's settings come back after a restart.
TEST(AppDevices, TheSoundStimulusEndsByItselfAndItsSettingsSurviveARestart)
{
    WriteProfileInt(kProductSection, QStringLiteral("DriverNumber"), 140);
    WriteProfileString(kProductSection, QStringLiteral("AudioDevice"), QStringLiteral("null"));
    {
        CVmApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CSoundStim& stim = app.m_SoundStim;
        // Set on the application's own object and not through a settings window, so only the
        // saving at exit can carry these values to the second application.
        stim.Type = CSoundStim::kClicks;
        stim.ClickRate = 250;
        stim.ClickAmount = 2;
        stim.Intensity = 15;
        stim.Application = CSoundStim::kRight;
        app.m_Calibrator.Amp = 300;
        CMainFrame* frame = app.GetMainFrame();
        ASSERT_TRUE(frame->GetRouter().OnCommand(ID_EEG_SOUND));
        // No second command is sent: the wait ends only if the sound stops by itself. The 30 s are
        // a bound, not the expected length.
        ASSERT_TRUE(Spin(30000, [&] { return !stim.IsPlaying(); }));
        const CEventPtrArr& events = app.m_Recorder.GetEvents();
        ASSERT_EQ(events.GetSize(), 2);
        EXPECT_EQ(events[0]->m_nStateGroup, CVmEvent::kSound);
        EXPECT_EQ(events[0]->m_nStateValue, 1);
        // The rate is kept in tenths of a hertz: 250 reads as 25.0Hz. The intensity of 15 and
        // kRight give "15dB right"; the parts not set above come from the values the stimulator
        // started with.
        EXPECT_EQ(events[0]->m_strComment, QStringLiteral("Clicks cond mon 1/4ms 25.0Hz 15dB right"));
        EXPECT_EQ(events[1]->m_nStateValue, -1);
        EXPECT_EQ(events[1]->m_strComment, QStringLiteral("Sound OFF"));
        app.ExitInstance();
    }
    // The first application has ended and been destroyed with its block, so this one can get the
    // values only from the saved settings.
    CVmApp app;
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(app.m_SoundStim.Type, CSoundStim::kClicks);
    EXPECT_EQ(app.m_SoundStim.ClickRate, 250);
    EXPECT_EQ(app.m_SoundStim.ClickAmount, 2);
    EXPECT_EQ(app.m_SoundStim.Intensity, 15);
    EXPECT_EQ(app.m_SoundStim.Application, CSoundStim::kRight);
    EXPECT_EQ(app.m_Calibrator.Amp, 300);
    app.ExitInstance();
}

// The stimulator settings window of the application: one at a time, on the
// page the command asks for; F4 in it plays the sound, Escape closes it; the
// photic settings set in it are there after a restart.
TEST(AppDevices, TheStimulatorWindowTakesTheKeysAndItsSettingsSurviveARestart)
{
    WriteProfileString(kProductSection, QStringLiteral("AudioDevice"), QStringLiteral("null"));
    {
        FrameApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = app.GetMainFrame();
        ASSERT_TRUE(frame->GetRouter().OnCommand(ID_STIMULATOR_SETTINGS));
        CStimulDlg* sheet = app.GetStimulDlg();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->GetActiveIndex(), CStimulDlg::kPhoticPage);
        EXPECT_FALSE(sheet->PhoticPage()->OnOffButton()->isEnabled()) << "the driver has no stimulator";
        ASSERT_TRUE(frame->GetRouter().OnCommand(ID_SOUND_SETTINGS));
        EXPECT_EQ(app.GetStimulDlg(), sheet) << "one window, switched to the page";
        EXPECT_EQ(sheet->GetActiveIndex(), CStimulDlg::kSoundPage);

        // The sound command left the window on the other page; the energy field is on this one.
        sheet->SetActivePage(CStimulDlg::kPhoticPage);
        // A widget gets the keyboard focus only in the active window, so the sheet is activated
        // before setFocus.
        QApplication::setActiveWindow(sheet);
        auto* energy = sheet->PhoticPage()->Control<QLineEdit>(CPhoticDlg::IDC_ENERGY);
        energy->setFocus();
        // The key goes to the edit field and not to the sheet, which shows that the window's keys
        // work while a field has the focus.
        QTest::keyClick(energy, Qt::Key_F4);
        EXPECT_TRUE(app.m_SoundStim.IsPlaying());
        QTest::keyClick(energy, Qt::Key_F4);
        EXPECT_FALSE(app.m_SoundStim.IsPlaying());

        energy->setText(QStringLiteral("250"));
        // setText does not emit editingFinished, which the user's Enter or leaving the field
        // would, so the test emits it.
        Q_EMIT energy->editingFinished();
        QTest::keyClick(energy, Qt::Key_Escape);
        // The closed window is deleted later, and no event loop runs here to do it. After this
        // line sheet and energy point to deleted objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(app.GetStimulDlg(), nullptr);
        EXPECT_EQ(app.m_PhoticProgram.Energy, 250);
        // Changed with the window gone, so no page had a part in these two; Energy came through
        // the field.
        app.m_PhoticProgram.Program = 0;
        app.m_PhoticProgram.Freq = 70;
        app.ExitInstance();
    }
    FrameApp app;
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(app.m_PhoticProgram.Energy, 250);
    EXPECT_EQ(app.m_PhoticProgram.Program, 0) << "saved at exit";
    EXPECT_EQ(app.m_PhoticProgram.Freq, 70);
    app.ExitInstance();
}
