// The view page: what it shows of the application's values, when it counts
// as changed, the ruler, and what Apply hands to the application.

#include "core/drawing/SmoothLines.h"
#include "core/messages/UpdateHints.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "shell/CAppSettings.h"
#include "shell/ui/CCustView.h"
#include "shell/ui/CScreenRuler.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QTest>

namespace {

// Runs the view page against settings of the fixture's own, with callbacks that take over the new
// font and scale as the application would and also record each call. A test sets the starting
// values, initializes a page, changes a control, lets OnChange compare, and checks what OnApply
// handed on. The smoothing of lines, the screen's resolution and the language lie outside the
// fixture, so SetUp or TearDown sees to it that they are as before for the next test.
class ViewPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_smooth = g_nSmoothLines.load();
        m_dpi = ScreenLogPixelsY();
        // The table starts as the stored colours, so a colour chosen on the page is the only
        // difference a test sees.
        CAppSettings::LoadColors(settings.m_Colors);
    }
    void TearDown() override
    {
        g_nSmoothLines.store(m_smooth);
        SetScreenLogPixelsY(m_dpi);
        SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
    }

    CCustView::Services Services()
    {
        CCustView::Services s;
        s.settings = &settings;
        // Besides recording the call this stores the font, so the settings agree with the page
        // after Apply.
        s.setMainFont = [this](const LogFont& font, int points) {
            settings.m_lfTraces = font;
            fontPoints.append(points);
        };
        s.setScreenScale = [this](int scale) {
            settings.m_nScreenScale = scale;
            scales.append(scale);
        };
        s.updateAllViews = [this](int hint) { hints.append(hint); };
        // Stands for a dialog the user closed with OK: the colour goes back through the reference,
        // and true says that it was chosen.
        s.chooseColor = [this](COLORREF& colour, QWidget*) {
            colour = pickedColour;
            return true;
        };
        return s;
    }

    CAppSettings settings;
    COLORREF pickedColour = RGB(1, 2, 3);
    QList<int> fontPoints, scales, hints;
    int m_smooth = 0;
    int m_dpi = 96;
};

QComboBox* combo(QWidget* page, int id)
{
    return page->findChild<QComboBox*>(QString::number(id));
}

} // namespace

TEST_F(ViewPage, RestoreCoefOfThreeShowsOneAndIsWrittenAsOne)
{
    // 3 is not among the coefficients the list offers (1, 2, 4, 8, 16), so the page falls back to
    // 1.
    settings.m_nRestoreCoef = 3;
    CCustView page(Services());
    page.EnsureInitialized();
    EXPECT_EQ(combo(&page, CCustView::IDC_RESTORE)->currentText(), QStringLiteral("1"));
    // Nothing was changed by hand, yet Apply replaces the 3, so the settings then agree with what
    // the page showed.
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(settings.m_nRestoreCoef, 1);
    // Apply changed the object; the profile gets the value here.
    settings.SaveSettings();
    EXPECT_EQ(GetProfileInt(kProductSection, QStringLiteral("RestoreCoef"), -1), 1);
}

TEST_F(ViewPage, RestoreCoefShownByItsIndex)
{
    for (int coef : {1, 2, 4, 8, 16}) {
        settings.m_nRestoreCoef = coef;
        CCustView page(Services());
        page.EnsureInitialized();
        EXPECT_EQ(combo(&page, CCustView::IDC_RESTORE)->currentText(), QString::number(coef));
        // Reads the controls back and compares. If a coefficient were shown by the wrong entry,
        // merely opening the page would make it count as changed.
        page.OnChange();
        EXPECT_FALSE(page.IsModified()) << coef;
    }
}

TEST_F(ViewPage, UnchangedPageIsNotModifiedAndApplyTouchesNothing)
{
    // Set to a known value, as the variable is global and decides which entry the list shows
    // first.
    g_nSmoothLines.store(0);
    CCustView page(Services());
    page.EnsureInitialized();
    EXPECT_EQ(combo(&page, CCustView::IDC_CURVES)->currentText(), LoadStr(41036));
    page.OnChange();
    EXPECT_FALSE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    // With nothing changed Apply still succeeds but calls no callback, which spares the views a
    // reload.
    EXPECT_TRUE(fontPoints.isEmpty());
    EXPECT_TRUE(scales.isEmpty());
    EXPECT_TRUE(hints.isEmpty());
}

TEST_F(ViewPage, ChangesApplyFontScaleAndReloadTheViews)
{
    g_nSmoothLines.store(0);
    CCustView page(Services());
    page.EnsureInitialized();
    // Entry 1 stands for the value 2, as checked below: the index is not the value itself.
    combo(&page, CCustView::IDC_CURVES)->setCurrentIndex(1);
    page.OnChange();
    EXPECT_TRUE(page.IsModified());
    // A colour chosen in the dialog.
    page.GetColorList()->setCurrentRow(2);
    page.OnChooseColor();
    ASSERT_TRUE(page.OnApply());
    EXPECT_FALSE(page.IsModified());
    EXPECT_EQ(g_nSmoothLines.load(), 2);
    EXPECT_EQ(settings.m_Colors[2], pickedColour);
    // Read from the profile into a fresh table: Apply stores the colours itself, without a call of
    // SaveSettings.
    CAppSettings::ColorTable stored{};
    CAppSettings::LoadColors(stored);
    EXPECT_EQ(stored[2], pickedColour);
    // Neither font nor scale was changed here, but one change on the page hands over both, once
    // each, followed by a single reload.
    EXPECT_EQ(fontPoints.size(), 1);
    EXPECT_EQ(scales, QList<int>{settings.m_nScreenScale});
    EXPECT_EQ(hints, QList<int>{HINT_RELOAD});
}

TEST_F(ViewPage, RulerDragIsHeldBetweenFiftyAndTwoHundred)
{
    settings.m_nScreenScale = 100;
    CCustView page(Services());
    page.EnsureInitialized();
    CScreenRuler* ruler = page.GetRuler();
    // A fixed width, so that all the points below lie on the ruler.
    ruler->resize(400, 40);
    // The drag starts at 100, where the scale stands, and the scale follows the pointer: 150 gives
    // 150, while 399 is held at 200 and 1 at 50.
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(100, 20));
    QTest::mouseMove(ruler, QPoint(150, 20));
    EXPECT_EQ(ruler->GetScale(), 150);
    EXPECT_EQ(page.GetScreenScale(), 150);
    QTest::mouseMove(ruler, QPoint(399, 20));
    EXPECT_EQ(ruler->GetScale(), 200);
    QTest::mouseMove(ruler, QPoint(1, 20));
    EXPECT_EQ(ruler->GetScale(), 50);
    // The page already follows the scale during the drag, but it counts as changed only when the
    // button is released.
    EXPECT_FALSE(page.IsModified());
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(1, 20));
    EXPECT_TRUE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    // The limit of 50 is applied, not the pointer's 1, and the moves before it were not handed on.
    EXPECT_EQ(scales, QList<int>{50});
}

TEST_F(ViewPage, RulerTextTakesTheRussianSingularWhereTheNumberEndsInOne)
{
    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    // 121 and 51 end in one and take the singular. 111 ends in one as well but is spoken as
    // eleven, which takes the plural, so testing the last digit alone is not enough.
    struct Case {
        int scale;
        const char* word;
    } cases[] = {{121, "пикселю"}, {111, "пикселям"}, {100, "пикселям"}, {51, "пикселю"}};
    for (const Case& c : cases) {
        settings.m_nScreenScale = c.scale;
        CCustView page(Services());
        page.EnsureInitialized();
        const QString text = page.GetRulerText();
        EXPECT_TRUE(text.contains(QString::number(c.scale))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.word) + u' ')) << text.toStdString();
    }
}

TEST_F(ViewPage, FontTextNamesFaceSizeAndStyle)
{
    // The size in points depends on the resolution, so it is fixed here: 16 * 72 / 96 = 12.
    // TearDown puts the old one back.
    SetScreenLogPixelsY(96);
    settings.m_lfTraces.SetFaceName(QStringLiteral("Arial"));
    settings.m_lfTraces.lfHeight = -16; // 12 pt at 96 dpi
    // 700 is the weight of bold in a LOGFONT.
    settings.m_lfTraces.lfWeight = 700;
    settings.m_lfTraces.lfItalic = 1;
    CCustView page(Services());
    page.EnsureInitialized();
    // Each style word brings its own blank after it, so the text ends in one.
    EXPECT_EQ(page.GetFontText(), QStringLiteral("Arial 12pt bold italic "));
}
