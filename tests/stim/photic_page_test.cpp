// The photic settings page and the program editor, driven offscreen: what
// is typed and chosen lands in the settings, is held to its bounds, and is
// in the store at once.

#include "acquisition/CPhoticProgram.h"
#include "acquisition/ui/CPhoticDlg.h"
#include "acquisition/ui/CPhoticProgramDlg.h"
#include "core/settings/Profile.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {

const QString kVisual = QStringLiteral("Visual Stimulation");
const QString kProgram = QStringLiteral("PhotoProgram");

// The page works on the fixture's own settings, so the tests read results there and in the profile
// store. settings is declared before page and outlives it.
class PhoticPageTest : public ::testing::Test
{
protected:
    PhoticPageTest() { settings.LoadSettings(); }

    CPhoticDlg& Open()
    {
        CPhoticDlg::Hooks hooks;
        // The hooks let the test play the program around the page: on is the state that the button
        // toggles and asks for.
        hooks.toggle = [this] { on = !on; };
        hooks.isOn = [this] { return on; };
        hooks.editPrograms = [this](CPhoticProgram& s) {
            // The editor is built on the same settings but not run as a dialog; a test sets edit
            // to drive it, and without one nothing is changed.
            CPhoticProgramDlg editor(s);
            if (edit)
                edit(editor);
        };
        page = std::make_unique<CPhoticDlg>(settings, std::move(hooks));
        page->show();
        return *page;
    }
    template <class T>
    T* Get(int id)
    {
        T* control = page->Control<T>(id);
        // EXPECT, since ASSERT can only be used in functions that return void.
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // Types \a text into the edit and leaves it.
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->setText(text);
        // setText alone does not send editingFinished, which Qt sends when a user leaves the edit
        // or presses Enter.
        Q_EMIT edit->editingFinished();
    }

    CPhoticProgram settings;
    std::unique_ptr<CPhoticDlg> page;
    bool on = false;
    std::function<void(CPhoticProgramDlg&)> edit;
};

TEST_F(PhoticPageTest, FrequencyAndEnergyFollowTheTableAndAreSavedAsTheyChange)
{
    settings.Program = 0;
    // Freq counts tenths of a hertz, so 50 is 5 Hz. The energy slider counts downwards from the
    // top: 1 is 250 mJ, 2 is 200 mJ.
    settings.Freq = 50;
    settings.Energy = 250;
    Open();
    EXPECT_EQ(Get<QLineEdit>(CPhoticDlg::IDC_FREQ)->text(), QStringLiteral("5 Hz"));
    EXPECT_EQ(Get<QSlider>(CPhoticDlg::IDC_ENERGY_SLIDER)->value(), 1) << "the highest energy, on top";
    EXPECT_EQ(Get<QSlider>(CPhoticDlg::IDC_FREQ_SLIDER)->maximum(), 320);

    // 12.34 becomes 12.3 Hz, stored as 123. That is too fast for 250 mJ, which goes up to 10.0 Hz,
    // so the energy falls to 200 as well.
    Type(Get<QLineEdit>(CPhoticDlg::IDC_FREQ), QStringLiteral("12.34"));
    EXPECT_EQ(std::pair(settings.Freq, settings.Energy), std::pair(123, 200));
    EXPECT_EQ(Get<QLineEdit>(CPhoticDlg::IDC_FREQ)->text(), QStringLiteral("12.3 Hz"));
    EXPECT_EQ(Get<QLineEdit>(CPhoticDlg::IDC_ENERGY)->text(), QStringLiteral("200 mJ"));
    EXPECT_EQ(Get<QSlider>(CPhoticDlg::IDC_FREQ_SLIDER)->value(), 123);
    EXPECT_EQ(Get<QSlider>(CPhoticDlg::IDC_ENERGY_SLIDER)->value(), 2);
    EXPECT_EQ(GetProfileInt(kVisual, QStringLiteral("Freq"), 0), 123);
    EXPECT_EQ(GetProfileInt(kVisual, QStringLiteral("Energy"), 0), 200);

    // The energy slider's top: 250 mJ, which lowers 12.3 Hz to 10.0 Hz.
    Get<QSlider>(CPhoticDlg::IDC_ENERGY_SLIDER)->setValue(1);
    EXPECT_EQ(std::pair(settings.Freq, settings.Energy), std::pair(100, 250));
    // 140 is not one of the energy steps and lands on 150, which the present 10.0 Hz allows.
    Type(Get<QLineEdit>(CPhoticDlg::IDC_ENERGY), QStringLiteral("140 mJ"));
    EXPECT_EQ(settings.Energy, 150);
    // 30.0 Hz is more than 150 mJ allows, so the energy follows down to 100.
    Get<QSlider>(CPhoticDlg::IDC_FREQ_SLIDER)->setValue(300);
    EXPECT_EQ(std::pair(settings.Freq, settings.Energy), std::pair(300, 100));
    EXPECT_EQ(GetProfileInt(kVisual, QStringLiteral("Energy"), 0), 100);
}

TEST_F(PhoticPageTest, ProgramSwitchShowsItsControlsAndProgramValuesAreHeld)
{
    settings.Program = 1;
    Open();
    // isHidden tells what was done to the control itself; isVisible would also depend on its
    // parents.
    const auto shown = [this](int id) { return !Get<QWidget>(id)->isHidden(); };
    EXPECT_TRUE(shown(CPhoticDlg::IDC_PROGRAM_LIST) && shown(CPhoticDlg::IDC_DURATION) &&
                shown(CPhoticDlg::IDC_EDIT_PROGRAMS) && shown(CPhoticDlg::IDC_START_LABEL + 4));
    EXPECT_FALSE(shown(CPhoticDlg::IDC_FREQ) || shown(CPhoticDlg::IDC_FREQ_SLIDER));
    EXPECT_TRUE(shown(CPhoticDlg::IDC_ENERGY));
    QTest::mouseClick(Get<QCheckBox>(CPhoticDlg::IDC_PROGRAM), Qt::LeftButton);
    EXPECT_EQ(settings.Program, 0);
    // The default of -1 tells a stored 0 from a missing entry.
    EXPECT_EQ(GetProfileInt(kVisual, QStringLiteral("Program"), -1), 0);
    EXPECT_FALSE(shown(CPhoticDlg::IDC_PROGRAM_LIST) || shown(CPhoticDlg::IDC_DURATION));
    EXPECT_TRUE(shown(CPhoticDlg::IDC_FREQ) && shown(CPhoticDlg::IDC_ENERGY));

    struct Case {
        int id;
        const char* typed;
        const char* shown;
        int stored;
    };
    // Values are kept in tenths. Zero and text without a number both end at the least step, 1, and
    // 70 s is held to 60.0 s. A unit typed after the number is accepted.
    const Case cases[] = {
        {CPhoticDlg::IDC_STEP, "0", "0.1 Hz", 1},        {CPhoticDlg::IDC_STEP, "abc", "0.1 Hz", 1},
        {CPhoticDlg::IDC_DURATION, "50", "50.0 s", 500}, {CPhoticDlg::IDC_DURATION, "70", "60.0 s", 600},
        {CPhoticDlg::IDC_START, "2.3", "2.3 Hz", 23},   {CPhoticDlg::IDC_DELAY, "1.5 s", "1.5 s", 15},
    };
    for (const Case& c : cases) {
        auto* edit = Get<QLineEdit>(c.id);
        Type(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown)) << c.typed;
    }
    // Duration was typed twice, so the later 600 counts, not 500.
    EXPECT_EQ(std::tuple(settings.Step, settings.Duration, settings.Start, settings.Delay),
              std::tuple(1, 600, 23, 15));
    EXPECT_EQ(GetProfileInt(kProgram, QStringLiteral("Duration"), 0), 600);
    EXPECT_EQ(GetProfileInt(kProgram, QStringLiteral("Step"), 0), 1);
}

TEST_F(PhoticPageTest, TheFirstProgramChosenReopensAsChosen)
{
    Open();
    auto* combo = Get<QComboBox>(CPhoticDlg::IDC_PROGRAM_LIST);
    ASSERT_EQ(combo->count(), 4) << "an empty entry, then the programs";
    EXPECT_EQ(combo->currentIndex(), 0);
    combo->setCurrentIndex(3);
    // setCurrentIndex does not send activated, which Qt keeps for a user's choice, so it is sent
    // by hand.
    Q_EMIT combo->activated(3);
    EXPECT_EQ(Get<QLineEdit>(CPhoticDlg::IDC_DURATION)->text(), QStringLiteral("6.0 s"));
    combo->setCurrentIndex(1);
    Q_EMIT combo->activated(1);
    EXPECT_EQ(Get<QLineEdit>(CPhoticDlg::IDC_DURATION)->text(), QStringLiteral("2.0 s"));
    // The empty entry shifts the list by one: entry 1 is program 0.
    EXPECT_EQ(GetProfileInt(kProgram, QStringLiteral("ProgIndexMinusOne"), -1), 0);
    EXPECT_EQ(GetProfileString(kProgram, QStringLiteral("ProgTitle")), settings.Programs()[0].Title);

    // The next start: the store read anew.
    page.reset();
    settings = CPhoticProgram();
    settings.LoadSettings();
    Open();
    EXPECT_EQ(Get<QComboBox>(CPhoticDlg::IDC_PROGRAM_LIST)->currentIndex(), 1);
    EXPECT_EQ(Get<QLineEdit>(CPhoticDlg::IDC_DURATION)->text(), QStringLiteral("2.0 s"));

    // The empty entry: no program, the values as stored.
    Q_EMIT Get<QComboBox>(CPhoticDlg::IDC_PROGRAM_LIST)->activated(0);
    EXPECT_EQ(std::pair(settings.Title, settings.Index), std::pair(QString(), 0));
    // The default "x" would come back if the title were missing rather than stored empty.
    EXPECT_EQ(GetProfileString(kProgram, QStringLiteral("ProgTitle"), QStringLiteral("x")), QString());
}

TEST_F(PhoticPageTest, TheEditorChangesTheSelectedProgramAndSavesIt)
{
    // This runs inside the click on the edit button below, by way of the editPrograms hook.
    edit = [](CPhoticProgramDlg& editor) {
        // Three programs only: the editor's list has no empty entry, so row 1 is Programs()[1].
        ASSERT_EQ(editor.List()->count(), 3);
        EXPECT_EQ(editor.List()->currentRow(), 0);
        // Edit 3 holds the duration and edit 0 the start, as the values checked after the click
        // show.
        EXPECT_EQ(editor.ValueEdit(3)->text(), QStringLiteral("2.0 s"));
        editor.List()->setCurrentRow(1);
        EXPECT_EQ(editor.ValueEdit(3)->text(), QStringLiteral("4.0 s"));
        editor.ValueEdit(3)->setText(QStringLiteral("80"));
        Q_EMIT editor.ValueEdit(3)->editingFinished();
        EXPECT_EQ(editor.ValueEdit(3)->text(), QStringLiteral("60.0 s"));
        editor.ValueEdit(0)->setText(QStringLiteral("5"));
        Q_EMIT editor.ValueEdit(0)->editingFinished();
    };
    Open();
    QTest::mouseClick(Get<QPushButton>(CPhoticDlg::IDC_EDIT_PROGRAMS), Qt::LeftButton);
    EXPECT_EQ(std::pair(settings.Programs()[1].Duration, settings.Programs()[1].Start), std::pair(600, 50));
    // The sections count from 1, so Programs()[1] is saved under 2.
    const QString section = QStringLiteral("PhotoStimulationProgram 2");
    EXPECT_EQ(GetProfileInt(section, QStringLiteral("Duration"), 0), 600);
    EXPECT_EQ(GetProfileInt(section, QStringLiteral("Start"), 0), 50);
    EXPECT_EQ(settings.Duration, 20) << "the page's own values stay until a program is chosen";
}

TEST_F(PhoticPageTest, TheOnOffButtonRunsTheToggleAndShowsTheState)
{
    Open();
    auto* button = Get<QToolButton>(CPhoticDlg::IDC_PHOTIC_ON);
    EXPECT_EQ(button->size(), QSize(24, 22));
    EXPECT_FALSE(button->icon().isNull());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(on);
    // The click flipped on through the toggle hook, and the button must agree with it.
    EXPECT_TRUE(button->isChecked());
    // Changed without the page's knowledge, so OnSetActive has to ask isOn again.
    on = false;
    page->OnSetActive();
    EXPECT_FALSE(button->isChecked());
}

} // namespace
