// The stimulator settings window offscreen: its starting page, the photic
// button of a driver without a stimulator, the keys of the program's
// tables while it has the focus, and Escape.

#include "acquisition/CPhoticProgram.h"
#include "acquisition/CVmDrv.h"
#include "acquisition/sound/CSoundStim.h"
#include "acquisition/ui/CPhoticDlg.h"
#include "acquisition/ui/CSoundDlg.h"
#include "acquisition/ui/CStimulDlg.h"
#include "core/keys/CAccelTable.h"
#include "core/keys/ShortcutTables.h"
#include "core/messages/CCmdTarget.h"
#include "tests/support/FakeSoundBackend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// A driver that answers the photic query as told.
class StimDriver final : public CVmDrv
{
public:
    // Takes the reference that the fixture's destructor gives back with Release.
    explicit StimDriver(int photic) : CVmDrv(nullptr, nullptr), m_photic(photic) { AddRef(); }
    int GetOverscaleMask(int*) override { return 0; }
    double GetLowCut() const override { return 0.5; }
    double GetHighCut() const override { return 70.0; }
    void Reconfigure() override {}
    int Stimulate(int, int, int, int) override { return 1; }
    int SetCalibrator(int, const ImpedanceValue**) override { return 0; }
    int Query(DWORD code) override { return code == DRV_QUERY_PHOTIC ? m_photic : 0; }

private:
    int m_photic;
};

// Keeps the commands it is given.
class Commands final : public CCmdTarget
{
public:
    bool OnCommand(UINT id) override
    {
        // Only records the id and reports the command as handled, so a test can compare which
        // commands a key sent and in what order.
        done.push_back(id);
        return true;
    }
    bool HasCommandHandler(UINT) const override { return true; }
    std::vector<UINT> done;
};

class StimulatorSheetTest : public ::testing::Test
{
protected:
    StimulatorSheetTest()
    {
        settings.LoadSettings();
        g_ViewShortcuts.BuildAccelTable(viewKeys);
    }
    ~StimulatorSheetTest() override
    {
        // The window goes before the drivers, because its services query them. If it has already
        // deleted itself, the QPointer is null and the delete does nothing.
        delete sheet.data();
        for (StimDriver* d : {withPhotic, withoutPhotic})
            d->Release();
    }

    CStimulDlg* Open(int page, CVmDrv* driver)
    {
        CStimulDlg::Services services;
        services.photic = &settings;
        services.sound = &stim;
        services.hasPhotic = [this, driver] {
            ++photicAsked;
            // Looked up at each call, so setting replacement changes the answer of a window that
            // is already open. Without one, the driver given to Open counts, and a null driver
            // means no photic stimulator.
            CVmDrv* now = replacement ? replacement : driver;
            return now && now->Query(DRV_QUERY_PHOTIC) != 0;
        };
        services.isPhoticOn = [this] { return photicOn; };
        services.togglePhotic = [this] { photicOn = !photicOn; };
        services.toggleSound = [this] { ++soundToggles; };
        services.keys = {&viewKeys};
        services.route = [this]() -> CCmdTarget* { return &commands; };
        sheet = new CStimulDlg(page, std::move(services), &owner);
        return sheet;
    }
    // No event loop runs in these tests, so a delete that Qt has put off until later must be sent
    // by hand. Otherwise the window would outlast close and the QPointer would not turn null.
    static void FinishDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    vmtest::FakeSoundBackend backend;
    CSoundStim stim{&backend};
    CPhoticProgram settings;
    CAccelTable viewKeys;
    Commands commands;
    QWidget owner;
    QPointer<CStimulDlg> sheet;
    StimDriver* withPhotic = new StimDriver(1);
    StimDriver* withoutPhotic = new StimDriver(0);
    bool photicOn = false;
    int soundToggles = 0;
    int photicAsked = 0;
    CVmDrv* replacement = nullptr; // the driver in force after the window opened
};

TEST_F(StimulatorSheetTest, StartsOnThePageAskedForAndAnyOtherNumberIsPhotic)
{
    const std::pair<int, int> pages[] = {{0, 0}, {1, 1}, {2, 0}, {-1, 0}};
    for (const auto& [asked, shown] : pages) {
        CStimulDlg* s = Open(asked, withPhotic);
        EXPECT_TRUE(s->isVisible()) << asked;
        EXPECT_EQ(s->GetActiveIndex(), shown) << asked;
        EXPECT_FALSE(s->isModal());
        s->close();
        FinishDeletes();
        EXPECT_TRUE(sheet.isNull()) << "it deletes itself when closed";
    }
    // Opened, closed, and opened again on the sound page.
    Open(0, withPhotic)->close();
    FinishDeletes();
    EXPECT_EQ(Open(1, withPhotic)->GetActiveIndex(), CStimulDlg::kSoundPage);
    // An unknown number falls back to the photic page here as well, even from the sound page.
    sheet->SetActivePage(7);
    EXPECT_EQ(sheet->GetActiveIndex(), CStimulDlg::kPhoticPage);
}

TEST_F(StimulatorSheetTest, ADriverWithoutPhoticStimulationDisablesItsButton)
{
    EXPECT_TRUE(Open(0, withPhotic)->PhoticPage()->OnOffButton()->isEnabled());
    // Open only overwrites the pointer, so without this the first window would live on until owner
    // is destroyed.
    delete sheet.data();
    EXPECT_FALSE(Open(0, withoutPhotic)->PhoticPage()->OnOffButton()->isEnabled());
    delete sheet.data();
    EXPECT_FALSE(Open(0, nullptr)->PhoticPage()->OnOffButton()->isEnabled()) << "no driver at all";
}

// Whether there is a photic stimulator is asked again whenever the window
// shows the stimulators' state: one plugged in or out, or another driver,
// after the window opened.
TEST_F(StimulatorSheetTest, ThePhoticButtonFollowsTheDriverInForceWhileOpen)
{
    QAbstractButton* button = Open(0, withoutPhotic)->PhoticPage()->OnOffButton();
    EXPECT_FALSE(button->isEnabled());
    replacement = withPhotic;
    sheet->UpdateEnableCheck();
    EXPECT_TRUE(button->isEnabled());
    replacement = withoutPhotic;
    sheet->SetActivePage(CStimulDlg::kSoundPage);
    EXPECT_FALSE(button->isEnabled()) << "asked at a change of page too";
    // One query on opening, one for UpdateEnableCheck and one for the change of page. It is a
    // lower bound, as asking more often does no harm.
    EXPECT_GE(photicAsked, 3);
    replacement = nullptr;
}

TEST_F(StimulatorSheetTest, UpdateEnableCheckShowsTheActivePagesStimulator)
{
    Open(0, withPhotic);
    // Changed without telling the window, so the button can only learn of it through
    // UpdateEnableCheck.
    photicOn = true;
    sheet->UpdateEnableCheck();
    EXPECT_TRUE(sheet->PhoticPage()->OnOffButton()->isChecked());
    sheet->SetActivePage(1);
    // The photic stimulus is still on, but this button shows the sound, which was never started.
    EXPECT_FALSE(sheet->SoundPage()->Control<QPushButton>(CSoundDlg::IDC_SOUND_ON)->isChecked());
}

TEST_F(StimulatorSheetTest, TheTablesKeysWorkInItAndEscapeClosesIt)
{
    Open(0, withPhotic);
    // Offscreen, no window manager makes the window active, and the edit gets the focus only in an
    // active window.
    QApplication::setActiveWindow(sheet);
    auto* energy = sheet->PhoticPage()->Control<QLineEdit>(CPhoticDlg::IDC_ENERGY);
    energy->setFocus();
    // The keys are pressed in an edit on purpose: they must reach the table and not be used up by
    // the field.
    QTest::keyClick(energy, Qt::Key_F4);
    QTest::keyClick(energy, Qt::Key_F3);
    EXPECT_EQ(commands.done, (std::vector<UINT>{32826, 32824})) << "F4 sound, F3 photic";

    // Enter is ignored; Escape, also in an edit, closes the window.
    QTest::keyClick(energy, Qt::Key_Return);
    EXPECT_TRUE(sheet && sheet->isVisible());
    QTest::keyClick(energy, Qt::Key_Escape);
    FinishDeletes();
    EXPECT_TRUE(sheet.isNull());
    // The count is still that of F4 and F3, so neither Enter nor Escape was passed on as a
    // command.
    EXPECT_EQ(commands.done.size(), 2u) << "Escape stops nothing here";
}

} // namespace
