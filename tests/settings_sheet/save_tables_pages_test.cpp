// The save and tables pages: how typed value lists are tidied (in any
// locale), what Apply writes and hands on, the record cache folder and
// size rules, and whole numbers refused with a message.

#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "shell/CAppSettings.h"
#include "shell/ui/CCustSave.h"
#include "shell/ui/CCustTables.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Types into the edits of the tables and save pages, applies, and reads back what arrived. The
// tables page is judged by the profile strings and by a count of its reload calls. The save page
// is judged by the fixture's settings, its cache functions and the profile. Pages read their start
// values in EnsureInitialized, so stored values have to be in place before it.
// CCustTables::Normalize works on its argument in place; taking the text by value here lets a test
// compare results in one expression.
QString Normalized(QString text)
{
    CCustTables::Normalize(text);
    return text;
}

// Finds an edit by its decimal id as object name; null when the page has none, and the tests use
// the result unchecked.
QLineEdit* Edit(QWidget* page, int id)
{
    return page->findChild<QLineEdit*>(QString::number(id));
}

// Counts down, so the text begins with the largest number: Numbers(1, 3) gives "3 2 1 ". The test
// of the 256-value limit rests on this order.
QString Numbers(int from, int to)
{
    QString text;
    for (int i = to; i >= from; --i)
        text += QString::number(i) + u' ';
    return text;
}

} // namespace

TEST(TablesPage, NormalizeKeepsNumbersAboveZeroAscendingInEveryLocale)
{
    // A comma separates and is no decimal sign, so "60,5" gives 60 and 5. Letters end a number, so
    // "12abc" gives 12. Fractions are cut to three significant digits (3.14159 becomes 3.14),
    // while the whole number 123456 keeps all its digits.
    const struct {
        const char* typed;
        // Every value is followed by one space, the last one too; a text without a usable value
        // becomes empty.
        QString tidy;
    } cases[] = {
        {"30 15 abc 60,5", QStringLiteral("5 15 30 60 ")},
        {"0.15 3 1", QStringLiteral("0.15 1 3 ")},
        // Zero and negatives would be steps the views divide by.
        {"-5 0 2 -0.5", QStringLiteral("2 ")},
        {"abc , ;", QString()},
        {"1.5E1\t7;3=2\r\n\"8 9\"", QStringLiteral("2 3 7 8 15 ")},
        {"12abc 123456 0.001234 3.14159", QStringLiteral("0.001 3.14 12 123456 ")},
        // Shown with three significant digits, it would read as 0.
        {"0.0004 2", QStringLiteral("2 ")},
        {"inf nan 1e999 4", QStringLiteral("4 ")},
    };
    const auto check = [&] {
        for (const auto& c : cases)
            EXPECT_EQ(Normalized(QString::fromUtf8(c.typed)), c.tidy) << c.typed;
        // The first 256 values are kept, then sorted.
        EXPECT_EQ(Normalized(Numbers(1, 300)), Normalized(Numbers(45, 300)));
        // With one space after each value, counting spaces counts values. The 256 typed first are
        // 300 down to 45, which is why the line above compares with Numbers(45, 300).
        EXPECT_EQ(Normalized(Numbers(1, 300)).count(u' '), 256);
    };
    check();
    // Russian writes a decimal comma. The second run shows that "60,5" still falls into two values
    // and "0.15" still reads as one.
    const vmtest::ScopedLocale russian("ru_RU.UTF-8", QLocale(QLocale::Russian, QLocale::Russia));
    // Without the locale the second run would only repeat the first and prove nothing, so the test
    // stops here.
    ASSERT_TRUE(russian.IsSet());
    check();
}

TEST(TablesPage, ApplyWritesTheListsWhenTheyDifferFromTheOpeningAndAgainWithoutEdits)
{
    int reloads = 0;
    // The function counts its calls, one for each Apply that writes.
    CCustTables page({[&] { ++reloads; }});
    page.EnsureInitialized();
    EXPECT_EQ(Edit(&page, CCustTables::IDC_SPEED)->text(), QStringLiteral("15 30 60 120"));
    // Untouched, Apply writes nothing.
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(reloads, 0);
    // The edit shows the default speeds though nothing is stored: showing a default doesn't write
    // it.
    EXPECT_TRUE(GetProfileString(kProductSection, QStringLiteral("x_scale_tab")).isEmpty());

    Edit(&page, CCustTables::IDC_SPEED)->setText(QStringLiteral("30 15 abc 60,5"));
    // QLineEdit::setText emits no editingFinished, so the test calls the handler itself.
    page.OnEditFinished();
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(Edit(&page, CCustTables::IDC_SPEED)->text(), QStringLiteral("5 15 30 60 "));
    // Nothing was typed into this edit, yet it is expected in the tidied form too, with the space
    // at the end.
    EXPECT_EQ(Edit(&page, CCustTables::IDC_HIGHPASS)->text(), QStringLiteral("0.15 0.5 1 1.5 3 "));
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(GetProfileString(kProductSection, QStringLiteral("x_scale_tab")), QStringLiteral("5 15 30 60 "));
    // One changed list is enough for Apply to store the others: the high-pass values are in the
    // profile though only the speeds were typed.
    EXPECT_EQ(GetProfileString(kProductSection, QStringLiteral("hp_scale_tab")), QStringLiteral("0.15 0.5 1 1.5 3 "));

    // The opening texts stay: a second Apply writes all four again.
    WriteProfileString(kProductSection, QStringLiteral("y_scale_tab"), QStringLiteral("9"));
    // The speeds "5 15 30 60 " still differ from the opening "15 30 60 120", so this Apply writes.
    // The 9 just planted in the profile shows it, since the page's own list replaces it.
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(GetProfileString(kProductSection, QStringLiteral("y_scale_tab")),
              QStringLiteral("1 1.5 2 3 5 7 10 15 20 30 50 70 100 150 200 300 500 "));

    // Typed and applied without leaving the edit: tidied all the same.
    Edit(&page, CCustTables::IDC_LOWPASS)->setText(QStringLiteral("35 0 -1 10"));
    // OnEditFinished isn't called this time, so the tidying has to come from Apply: 0 and -1 drop
    // out, and 35 and 10 change places.
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(GetProfileString(kProductSection, QStringLiteral("lp_scale_tab")), QStringLiteral("10 35 "));
}

TEST(TablesPage, RestoreDefaultsShowsTheDefaultLists)
{
    WriteProfileString(kProductSection, QStringLiteral("x_scale_tab"), QStringLiteral("7 "));
    CCustTables page({});
    page.EnsureInitialized();
    EXPECT_EQ(Edit(&page, CCustTables::IDC_SPEED)->text(), QStringLiteral("7 "));
    // click() works on a button that isn't on screen, so the page needn't be shown.
    page.findChild<QPushButton*>(QString::number(CCustTables::IDC_DEFAULTS))->click();
    EXPECT_EQ(Edit(&page, CCustTables::IDC_SPEED)->text(), QStringLiteral("15 30 60 120"));
    EXPECT_TRUE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    // The default list is stored as it stands, without the space that tidied lists end in.
    EXPECT_EQ(GetProfileString(kProductSection, QStringLiteral("x_scale_tab")), QStringLiteral("15 30 60 120"));
}

// Gives the save page services that end in the fixture's members. The settings and the reopen flag
// are passed by address, so Apply changes them directly; the cache folder goes through two
// functions, so a test can see whether a change was asked for.
class SavePage : public ::testing::Test
{
protected:
    CCustSave::Services Services()
    {
        CCustSave::Services s;
        s.settings = &settings;
        s.reopenDocs = &reopen;
        s.recCachePath = [this] { return cache; };
        // Keeps every folder handed over, so the list tells how often the page asked as well as
        // what it asked for.
        s.changeRecCachePath = [this](const QString& folder) {
            cache = folder;
            changes.append(folder);
        };
        return s;
    }

    CAppSettings settings;
    int reopen = 0;
    QString cache = QStringLiteral("/cache");
    QStringList changes;
};

TEST_F(SavePage, ApplyHandsTheValuesToTheApplication)
{
    settings.m_strEegDir = QStringLiteral("/records");
    settings.m_nReservedDiskSpace = 300;
    CCustSave page(Services());
    page.EnsureInitialized();
    EXPECT_EQ(Edit(&page, CCustSave::IDC_EEG_DIR)->text(), QStringLiteral("/records"));
    EXPECT_EQ(Edit(&page, CCustSave::IDC_RESERVE)->text(), QStringLiteral("300"));
    EXPECT_EQ(Edit(&page, CCustSave::IDC_CACHE_DIR)->text(), QStringLiteral("/cache"));
    // This test stores no RecCacheSize, and the field then shows 10.
    EXPECT_EQ(Edit(&page, CCustSave::IDC_CACHE_SIZE)->text(), QStringLiteral("10"));

    Edit(&page, CCustSave::IDC_EEG_DIR)->setText(QStringLiteral("/elsewhere"));
    // Outside 100..4000: stored as typed; the next start clamps it.
    Edit(&page, CCustSave::IDC_RESERVE)->setText(QStringLiteral(" 50 "));
    page.findChild<QComboBox*>(QString::number(CCustSave::IDC_NAME_TEMPLATE))->setCurrentIndex(1);
    page.findChild<QCheckBox*>(QString::number(CCustSave::IDC_REOPEN))->setChecked(true);
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(settings.m_strEegDir, QStringLiteral("/elsewhere"));
    // Blanks around the number are accepted: " 50 " is read as 50.
    EXPECT_EQ(settings.m_nReservedDiskSpace, 50);
    // The index chosen in the box is itself the stored template number.
    EXPECT_EQ(settings.m_nFileNameTemplate, 1);
    EXPECT_EQ(reopen, 1);
    // Nothing of these is written before the program ends.
    EXPECT_TRUE(GetProfileString(kProductSection, QStringLiteral("EegDir")).isEmpty());
}

TEST_F(SavePage, TheCacheFolderIsTakenOnlyWhenItExistsAndTheSizeIsAtLeastTen)
{
    const QString existing = vmtest::MakeTempFolder(QStringLiteral("cache"));
    // A stored size below ten isn't shown as it is: 3 appears as 10 in the field.
    WriteProfileInt(QStringLiteral("Main"), QStringLiteral("RecCacheSize"), 3);
    CCustSave page(Services());
    page.EnsureInitialized();
    EXPECT_EQ(Edit(&page, CCustSave::IDC_CACHE_SIZE)->text(), QStringLiteral("10"));

    Edit(&page, CCustSave::IDC_CACHE_DIR)->setText(existing + QStringLiteral("/missing"));
    Edit(&page, CCustSave::IDC_CACHE_SIZE)->setText(QStringLiteral("5"));
    ASSERT_TRUE(page.OnApply());
    // A missing folder doesn't make Apply fail; the page just doesn't ask for the change.
    EXPECT_TRUE(changes.isEmpty());
    // The typed 5 was raised to 10 without a message. The default of -1 would show up here if
    // nothing had been written.
    EXPECT_EQ(GetProfileInt(QStringLiteral("Main"), QStringLiteral("RecCacheSize"), -1), 10);

    Edit(&page, CCustSave::IDC_CACHE_DIR)->setText(existing);
    Edit(&page, CCustSave::IDC_CACHE_SIZE)->setText(QStringLiteral("25"));
    ASSERT_TRUE(page.OnApply());
    // Comparing the whole list also proves that the folder was handed on just once over both
    // Applies.
    EXPECT_EQ(changes, QStringList{existing});
    EXPECT_EQ(GetProfileInt(QStringLiteral("Main"), QStringLiteral("RecCacheSize"), -1), 25);
}

TEST_F(SavePage, SizesThatAreNoWholeNumberAreRefusedWithAMessage)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    CCustSave page(Services());
    page.EnsureInitialized();
    // "1e3" is a number in floating notation but still refused: only a plain whole number passes.
    for (const char* typed : {"abc", "12.5", "", "1e3"}) {
        for (int id : {CCustSave::IDC_RESERVE, CCustSave::IDC_CACHE_SIZE}) {
            SCOPED_TRACE(typed);
            // One answer is queued for each refusal, four texts in two fields, eight in all. It
            // has to be queued before OnApply opens the box.
            prompts.ExpectMessageBox(QStringLiteral("Please enter an integer."), IDOK);
            const QString before = Edit(&page, id)->text();
            Edit(&page, id)->setText(QString::fromUtf8(typed));
            EXPECT_FALSE(page.OnApply());
            // Puts the good text back so that the next round has a single bad field; otherwise its
            // message could come from the field tried before.
            Edit(&page, id)->setText(before);
        }
    }
    EXPECT_TRUE(prompts.AllAnswered());
    // The size was never written, not even in the rounds where the reserve was the bad field and
    // the cache size was good.
    EXPECT_EQ(GetProfileInt(QStringLiteral("Main"), QStringLiteral("RecCacheSize"), -1), -1);
}

TEST_F(SavePage, BrowseReplacesTheFolderAndMarksThePageChanged)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    CCustSave page(Services());
    page.EnsureInitialized();
    // An empty folder stands for a dialog the user cancelled: text and modified mark stay as they
    // were.
    prompts.ExpectFolder(QString());
    page.OnBrowseCacheDir();
    EXPECT_EQ(Edit(&page, CCustSave::IDC_CACHE_DIR)->text(), QStringLiteral("/cache"));
    EXPECT_FALSE(page.IsModified());
    prompts.ExpectFolder(QStringLiteral("/chosen"));
    page.OnBrowseCacheDir();
    EXPECT_EQ(Edit(&page, CCustSave::IDC_CACHE_DIR)->text(), QStringLiteral("/chosen"));
    EXPECT_TRUE(page.IsModified());
    EXPECT_TRUE(prompts.AllAnswered());
}
