// The spectral page: how band frequencies show and read back, the grid's
// range, the epoch choice, and Apply's order: the values, then the views.

#include "core/messages/CScriptedPrompts.h"
#include "core/messages/UpdateHints.h"
#include "core/strings/StringTable.h"
#include "shell/CAppSettings.h"
#include "shell/SettingsText.h"
#include "shell/ui/CCustDlg.h"
#include "shell/ui/CCustFft.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Runs the spectral page against a settings object of the fixture's own and two callbacks that
// write their arguments into one list of strings. A test builds the page from Services(), finds
// controls by their number, changes them, and applies either on the page itself or through a
// sheet. Settings and the list are then compared, and since both callbacks write to the same list,
// their order shows too. The test of the band texts needs neither page nor fixture and calls the
// two text functions directly.
class SpectralPage : public ::testing::Test
{
protected:
    // The test of the grid's range ends in Russian, and an ASSERT can leave a test early, so
    // English is put back here and not in the tests.
    void TearDown() override { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); }

    // The callbacks capture the fixture and the page gets a pointer to its settings, so a page
    // made from these services must not outlive the test.
    CCustFft::Services Services()
    {
        CCustFft::Services s;
        s.settings = &settings;
        // Writes the five numbers in the order of the parameters: epoch power 10 and window 4
        // become the second and third numbers of "params 0 10 4 0 1".
        s.setSpectrumParams = [this](int gridType, int epochPow, int window, int normPow, int absMaps) {
            calls.append(QStringLiteral("params %1 %2 %3 %4 %5").arg(gridType).arg(epochPow).arg(window).arg(normPow).arg(absMaps));
        };
        s.updateAllViews = [this](int hint) { calls.append(QStringLiteral("hint %1").arg(hint)); };
        return s;
    }

    CAppSettings settings;
    QStringList calls;
};

// The controls carry their decimal id as object name. An id the page lacks gives null, and the
// callers use the result unchecked.
QLineEdit* BandEdit(QWidget* page, int id)
{
    return page->findChild<QLineEdit*>(QString::number(id));
}

} // namespace

TEST(BandFrequency, ShowsTenthsCutAndReadsAsFarAsANumberGoes)
{
    // 99.99 is the case that tells cutting from rounding: rounded it would be "100.0". Anything
    // below a tenth, negative values included, shows as an empty box and not as "0.0".
    const struct {
        double hz;
        const char* shown;
    } shown[] = {{8, "8.0"}, {12.25, "12.2"}, {0, ""}, {0.09, ""}, {0.1, "0.1"}, {99.99, "99.9"}, {120.5, "120.5"},
                 {-3, ""}};
    for (const auto& c : shown)
        EXPECT_EQ(SettingsText::FormatBandFrequency(c.hz), QString::fromLatin1(c.shown)) << c.hz;
    // Reading skips leading blanks and stops where the number stops, so "7,5" gives 7 and " 13.0
    // Hz" gives 13. Text without a number and negative numbers give 0, and 1e9 is held at 100000.
    const struct {
        const char* typed;
        double hz;
    } read[] = {{"7,5", 7}, {"7.5", 7.5}, {" 13.0 Hz", 13}, {"", 0}, {"abc", 0}, {"-4", 0}, {"1e9", 100000}};
    // Kept as a lambda because the same cases run twice, before and after the locale is changed.
    const auto check = [&] {
        for (const auto& c : read)
            EXPECT_DOUBLE_EQ(SettingsText::ParseBandFrequency(QString::fromLatin1(c.typed)), c.hz) << c.typed;
    };
    check();
    // Russian writes a decimal comma. A parser that followed the locale would now read "7,5" as
    // 7.5 and stop at the point in "7.5".
    const vmtest::ScopedLocale russian("ru_RU.UTF-8", QLocale(QLocale::Russian, QLocale::Russia));
    // If the locale could not be set, the second run would only repeat the first and prove
    // nothing.
    ASSERT_TRUE(russian.IsSet());
    check();
}

TEST_F(SpectralPage, BandsShowInTenthsAndTypedTextIsReadAndShownAgain)
{
    settings.m_Bands[0] = {1, QStringLiteral("Alfa"), 8, 12.25};
    CCustFft page(Services());
    page.EnsureInitialized();
    EXPECT_EQ(BandEdit(&page, CCustFft::IDC_BAND_LOW)->text(), QStringLiteral("8.0"));
    EXPECT_EQ(BandEdit(&page, CCustFft::IDC_BAND_HIGH)->text(), QStringLiteral("12.2"));
    EXPECT_EQ(BandEdit(&page, CCustFft::IDC_BAND_NAME)->text(), QStringLiteral("Alfa"));
    EXPECT_TRUE(page.findChild<QCheckBox*>(QString::number(CCustFft::IDC_BAND_ENABLED))->isChecked());
    // Ids of the bands' boxes follow each other, so + 1 is the second band, which has no frequency
    // set and must show an empty box.
    EXPECT_TRUE(BandEdit(&page, CCustFft::IDC_BAND_LOW + 1)->text().isEmpty());
    // Showing 12.25 as "12.2" loses a digit, yet filling the boxes must not count as a change.
    EXPECT_FALSE(page.IsModified());

    BandEdit(&page, CCustFft::IDC_BAND_LOW)->setText(QStringLiteral("7,5"));
    BandEdit(&page, CCustFft::IDC_BAND_HIGH)->clear();
    // Reads the boxes and writes them again in their own form: "7,5" is read as 7 and comes back
    // as "7.0", while the cleared box is read as 0 and stays empty.
    page.OnChange();
    EXPECT_EQ(BandEdit(&page, CCustFft::IDC_BAND_LOW)->text(), QStringLiteral("7.0"));
    EXPECT_TRUE(BandEdit(&page, CCustFft::IDC_BAND_HIGH)->text().isEmpty());
    EXPECT_TRUE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    EXPECT_DOUBLE_EQ(settings.m_Bands[0].m_fLow, 7);
    EXPECT_DOUBLE_EQ(settings.m_Bands[0].m_fHigh, 0);
    EXPECT_EQ(settings.m_Bands[0].m_strName, QStringLiteral("Alfa"));
}

TEST_F(SpectralPage, AGridOutsideOneToFiftyKeepsTheSheetFromApplyingInBothLanguages)
{
    const struct {
        WORD language;
        const char* message;
    } languages[] = {{LANG_ENGLISH, "Please enter an integer between 1 and 50."},
                     {LANG_RUSSIAN, "Введите целое число от 1 до 50."}};
    for (const auto& l : languages) {
        SetUILanguage(l.language, SUBLANG_DEFAULT);
        CScriptedPrompts prompts(vmtest::FailTest);
        // Made anew for each language, after it is set, so that nothing carries over from the page
        // of the round before.
        auto* page = new CCustFft(Services());
        CCustDlg sheet(CCustDlg::IDD_SPECTRAL, {page});
        // One number below the range, one above it, and a text that is no number: each must bring
        // the same message.
        for (const char* grid : {"0", "60", "x"}) {
            SCOPED_TRACE(grid);
            // The answer has to be queued before OnApply, which shows the box while it runs.
            prompts.ExpectMessageBox(QString::fromUtf8(l.message), IDOK);
            BandEdit(page, CCustFft::IDC_GRID)->setText(QString::fromLatin1(grid));
            EXPECT_FALSE(sheet.OnApply());
        }
        // The refusal comes before the first effect: neither callback has run and the grid still
        // has its default of 10.
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_EQ(settings.m_nSpectrGrid, 10);
        BandEdit(page, CCustFft::IDC_GRID)->setText(QStringLiteral("50"));
        EXPECT_TRUE(sheet.OnApply());
        EXPECT_EQ(settings.m_nSpectrGrid, 50);
        EXPECT_TRUE(prompts.AllAnswered());
        // The settings and the list belong to the fixture and last through both rounds, so the
        // second language needs the grid at 10 and the list empty again.
        settings.m_nSpectrGrid = 10;
        calls.clear();
    }
}

TEST_F(SpectralPage, ApplySetsTheValuesThenTellsEveryView)
{
    CCustFft page(Services());
    page.EnsureInitialized();
    auto* epoch = page.findChild<QComboBox*>(QString::number(CCustFft::IDC_EPOCH));
    // The list begins at power 6, so an entry's index is the power less 6. The entry chosen below
    // is reported as power 10.
    EXPECT_EQ(epoch->currentIndex(), settings.m_nEpochPow - 6);
    epoch->setCurrentIndex(epoch->findText(QStringLiteral("10.24 s  ( 0.1 Hz )")));
    page.findChild<QComboBox*>(QString::number(CCustFft::IDC_WINDOW))->setCurrentIndex(4);
    page.findChild<QComboBox*>(QString::number(CCustFft::IDC_MAPPING))->setCurrentIndex(0);
    page.findChild<QComboBox*>(QString::number(CCustFft::IDC_SCALING))->setCurrentIndex(1);
    page.findChild<QComboBox*>(QString::number(CCustFft::IDC_NORM))->setCurrentIndex(0);
    BandEdit(&page, CCustFft::IDC_MIN)->setText(QStringLiteral("2"));
    BandEdit(&page, CCustFft::IDC_MAX)->setText(QStringLiteral("30"));
    page.OnChange();
    EXPECT_TRUE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    // The whole list is compared, so a second call or the reverse order fails too. Views told
    // first could redraw with the old values.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("params 0 10 4 0 1"), QStringLiteral("hint %1").arg(HINT_SPECTRAL_SETTINGS)}));
    // The limits are not among the callback's five numbers; the page writes them to the settings
    // itself.
    EXPECT_EQ(settings.m_nSpectrMin, 2);
    EXPECT_EQ(settings.m_nSpectrMax, 30);
}
