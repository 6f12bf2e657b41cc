// The sound stimulator's settings page, driven offscreen.

#include "acquisition/sound/CSoundStim.h"
#include "acquisition/ui/CSoundDlg.h"
#include "core/messages/CScriptedPrompts.h"
#include "tests/support/FakeSoundBackend.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Each test runs on its own stimulus over a fake sound backend. Tests put their settings into stim
// before Open, because the page fills its controls from them on opening; what the page changes is
// then read back from the same stim.
class SoundPageTest : public ::testing::Test
{
protected:
    vmtest::FakeSoundBackend backend;
    CSoundStim stim{&backend};
    int toggles = 0;
    // Declared last so that it is destroyed first: the page works on stim, and its callback
    // captures this fixture.
    std::unique_ptr<CSoundDlg> page;

    CSoundDlg& Open()
    {
        page = std::make_unique<CSoundDlg>(stim, [this] { ++toggles; });
        page->show();
        return *page;
    }
    template <class T>
    T* Get(int id)
    {
        T* control = page->Control<T>(id);
        // A missing control is reported with its id. ASSERT_NE returns without a value, so it
        // cannot be used in a function that returns one.
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
};

TEST_F(SoundPageTest, TheEarsCanNeverBothBeOff)
{
    stim.Application = CSoundStim::kLeft;
    Open();
    auto* left = Get<QCheckBox>(CSoundDlg::IDC_LEFT);
    auto* right = Get<QCheckBox>(CSoundDlg::IDC_RIGHT);
    struct Step {
        QCheckBox* box;
        int application;
    };
    // Bit 1 is the left ear and bit 2 the right, and the walk starts at 1. Clicking off the only
    // ear switches to the other one: left at 1 gives 2, not 0. Clicking an ear that is off adds
    // it, 2 to 3, and clicking one of two removes it, 3 to 1.
    const Step steps[] = {{left, 2}, {left, 3}, {right, 1}, {right, 3}, {right, 1}, {left, 2}};
    for (const Step& step : steps) {
        QTest::mouseClick(step.box, Qt::LeftButton);
        EXPECT_EQ(stim.Application, step.application);
        EXPECT_EQ(left->isChecked(), bool(step.application & 1));
        EXPECT_EQ(right->isChecked(), bool(step.application & 2));
    }
}

TEST_F(SoundPageTest, ControlsShowTheSettingsAndSetThem)
{
    stim.Freq = 4000;
    stim.Intensity = 35;
    // Tone rates are kept in tenths of a hertz, so 7 shows as 0.7 Hz.
    stim.ToneRate = 7;
    stim.ToneDuration = 300; // in no list
    stim.Rise = 15;          // between 10 and 20: the first
    stim.ToneAmount = 12;
    Open();
    EXPECT_EQ(Get<QComboBox>(CSoundDlg::IDC_FREQ)->currentText(), QStringLiteral("4 kHz"));
    EXPECT_EQ(Get<QComboBox>(CSoundDlg::IDC_INTENSITY)->currentText(), QStringLiteral("35 dB"));
    EXPECT_EQ(Get<QComboBox>(CSoundDlg::IDC_TONE_RATE)->currentText(), QStringLiteral("0.7 Hz"));
    EXPECT_EQ(Get<QComboBox>(CSoundDlg::IDC_TONE_LENGTH)->currentIndex(), -1);
    EXPECT_EQ(Get<QComboBox>(CSoundDlg::IDC_RISE)->currentText(), QStringLiteral("10 %"));
    // Opening the page is enough to write the snapped rise back to the stimulus; no edit is
    // needed.
    EXPECT_EQ(stim.Rise, 10);
    EXPECT_EQ(Get<QLineEdit>(CSoundDlg::IDC_TONE_AMOUNT)->text(), QStringLiteral("12"));
    EXPECT_EQ(Get<QComboBox>(CSoundDlg::IDC_TONE_RATE)->count(), 34);
    EXPECT_EQ(Get<QComboBox>(CSoundDlg::IDC_TONE_RATE)->itemText(33), QStringLiteral("25 Hz"));

    // Values beyond the ends are held there (-5 gives 0, 100 gives 50), and one halfway between
    // two entries takes the lower, as 35 gives 30.
    for (const auto& [rise, snapped] : {std::pair{-5, 0}, {3, 2}, {35, 30}, {45, 40}, {100, 50}, {7, 5}})
        EXPECT_EQ(CSoundDlg::SnapRise(rise), snapped) << rise;

    auto* frequency = Get<QComboBox>(CSoundDlg::IDC_FREQ);
    frequency->setCurrentIndex(0);
    // Qt keeps activated for a choice made by the user, and setCurrentIndex does not emit it, so
    // the test does. The same goes for setText and editingFinished below.
    Q_EMIT frequency->activated(0);
    EXPECT_EQ(stim.Freq, 125);
    auto* amount = Get<QLineEdit>(CSoundDlg::IDC_TONE_AMOUNT);
    amount->setText(QStringLiteral("-4"));
    Q_EMIT amount->editingFinished();
    EXPECT_EQ(stim.ToneAmount, 0);
    EXPECT_EQ(amount->text(), QStringLiteral("0"));
}

TEST_F(SoundPageTest, OnlyTheChosenKindsControlsShow)
{
    Open();
    const int tone[] = {253, 257, CSoundDlg::IDC_FREQ, CSoundDlg::IDC_RISE, CSoundDlg::IDC_TONE_AMOUNT};
    const int clicks[] = {258, 260, CSoundDlg::IDC_RAREFACTION, CSoundDlg::IDC_BIPOLAR, CSoundDlg::IDC_CLICK_RATE};
    const int file[] = {262, 263, CSoundDlg::IDC_FILE_NAME, CSoundDlg::IDC_BROWSE, CSoundDlg::IDC_FILE_AMOUNT};
    const auto visible = [&](const auto& ids) {
        bool all = true;
        bool none = true;
        for (const int id : ids) {
            const bool shown = Get<QWidget>(id)->isVisible();
            all = all && shown;
            none = none && !shown;
        }
        // A group shown only in part gives -1, which matches neither expected value. isVisible
        // also needs the page itself to be shown, which Open does.
        return all ? 1 : none ? 0 : -1;
    };
    for (const int type : {CSoundDlg::IDC_CLICKS, CSoundDlg::IDC_FILE, CSoundDlg::IDC_TONE}) {
        Get<QRadioButton>(type)->click();
        // The ids of the three buttons must follow one another in the order of the Type values, as
        // the type is the distance from IDC_TONE.
        EXPECT_EQ(stim.Type, type - CSoundDlg::IDC_TONE);
        EXPECT_EQ(visible(tone), type == CSoundDlg::IDC_TONE ? 1 : 0) << type;
        EXPECT_EQ(visible(clicks), type == CSoundDlg::IDC_CLICKS ? 1 : 0) << type;
        EXPECT_EQ(visible(file), type == CSoundDlg::IDC_FILE ? 1 : 0) << type;
    }
    Get<QRadioButton>(CSoundDlg::IDC_CLICKS)->click();
    Get<QRadioButton>(CSoundDlg::IDC_RAREFACTION)->click();
    Get<QRadioButton>(CSoundDlg::IDC_BIPOLAR)->click();
    EXPECT_EQ(stim.Compression, 0);
    EXPECT_EQ(stim.Bipolar, 1);
}

TEST_F(SoundPageTest, BrowseStoresTheChosenFileAndTheButtonToggles)
{
    Open();
    Get<QRadioButton>(CSoundDlg::IDC_FILE)->click();
    // Must exist before the click, since it answers the file dialog that the Browse button opens.
    CScriptedPrompts prompts;
    prompts.ExpectOpenFile(QStringLiteral("/data/beep.wav"));
    QTest::mouseClick(Get<QPushButton>(CSoundDlg::IDC_BROWSE), Qt::LeftButton);
    ASSERT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(prompts.History().back().request.filter, QStringLiteral("Sound files (*.wav);;All files (*.*)"));
    EXPECT_EQ(stim.File, QStringLiteral("/data/beep.wav"));
    EXPECT_EQ(Get<QLineEdit>(CSoundDlg::IDC_FILE_NAME)->text(), stim.File);

    auto* on = Get<QPushButton>(CSoundDlg::IDC_SOUND_ON);
    EXPECT_EQ(on->size(), QSize(24, 22));
    QTest::mouseClick(on, Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(on->isChecked()) << "the button shows the stimulus, which did not start";
}

} // namespace
