// The settings sheet: the page it opens on, the page it remembers, Apply
// and which pages it stores, and the sheet the application builds.

#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "shell/CAppSettings.h"
#include "shell/ui/CCustDlg.h"
#include "shell/ui/CCustFft.h"
#include "shell/ui/CCustHardware.h"
#include "shell/ui/CCustPrinter.h"
#include "shell/ui/CCustVideoRec.h"
#include "shell/ui/CPropertyPage.h"
#include "shell/ui/CVmApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <iterator>

namespace {

// Checks the settings sheet at two levels: a CCustDlg holding four stub pages, and the full sheet
// that CVmApp builds. The stubs count their OnApply calls and report a change only when a test
// sets the flag, so the sheet's own rules can be watched without real fields. The sheet and the
// tests share the profile value CustPageID: it can pick the page a sheet opens on, and OnOK and
// OnCancel write it. Several tests therefore build one sheet after another and depend on what the
// last one stored.
class StubPage : public CPropertyPage
{
public:
    explicit StubPage(int id) : CPropertyPage(id, QString::number(id)) {}
    bool OnApply() override
    {
        // Counted before the base class does its part, so a call counts whatever it returns.
        ++applies;
        return CPropertyPage::OnApply();
    }
    int applies = 0;
    bool changed = false;

protected:
    // A stub has no fields to read, so the exchange can't refuse an Apply.
    bool DoDataExchange(const CDataExchange&) override { return true; }
    bool IsChanged() const override { return changed; }
};

// The pages built so far, in an order the sheet puts right.
std::vector<CPropertyPage*> stubPages()
{
    // Every call makes new pages and no test deletes them; the result is meant to go straight into
    // a sheet.
    return {new StubPage(CCustDlg::IDD_HOT_KEYS), new StubPage(CCustDlg::IDD_PRINT),
            new StubPage(CCustDlg::IDD_HARDWARE), new StubPage(CCustDlg::IDD_VIEW)};
}

// Gives -1 when no page has been stored.
int storedPage()
{
    return GetProfileInt(QStringLiteral("Main"), QStringLiteral("CustPageID"), -1);
}

// The application's sheet on \a page, shown and active as the user meets
// it; null when it never became active.
std::unique_ptr<CCustDlg> ShowSheet(CVmApp& app, int page)
{
    std::unique_ptr<CCustDlg> sheet = app.CreateSettingsSheet(page, nullptr);
    sheet->show();
    sheet->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the keyboard tests send
    // their keys to that widget. Null goes back to the caller, whose ASSERT then ends the test.
    if (!QTest::qWaitForWindowActive(sheet.get()))
        return nullptr;
    return sheet;
}

} // namespace

TEST(SettingsSheet, PagesStandInTabOrderAndTheStartPageIsChosen)
{
    // An argument other than -1 goes before the stored page, and a page the sheet lacks gives the
    // first tab. In the last row the stored view page would be valid, but the missing spectral
    // page was asked for, so print shows.
    struct Case {
        int stored; // -1: none
        int argument;
        int active;
    } cases[] = {
        {-1, -1, CCustDlg::IDD_PRINT},
        {0, -1, CCustDlg::IDD_PRINT},
        {CCustDlg::IDD_SPECTRAL, -1, CCustDlg::IDD_PRINT}, // not in the sheet
        {CCustDlg::IDD_VIEW, -1, CCustDlg::IDD_VIEW},
        {CCustDlg::IDD_VIEW, CCustDlg::IDD_HARDWARE, CCustDlg::IDD_HARDWARE},
        {CCustDlg::IDD_VIEW, CCustDlg::IDD_SPECTRAL, CCustDlg::IDD_PRINT},
    };
    for (const Case& c : cases) {
        // A row with -1 writes nothing and would see the value of the row before it, so it has to
        // stand first.
        if (c.stored >= 0)
            WriteProfileInt(QStringLiteral("Main"), QStringLiteral("CustPageID"), c.stored);
        CCustDlg sheet(c.argument, stubPages());
        ASSERT_EQ(sheet.GetPageCount(), 4);
        // The stubs were passed as hot keys, print, hardware, view; these four lines check that
        // the sheet sorted them.
        EXPECT_EQ(sheet.GetPage(0)->GetTemplateId(), CCustDlg::IDD_PRINT);
        EXPECT_EQ(sheet.GetPage(1)->GetTemplateId(), CCustDlg::IDD_VIEW);
        EXPECT_EQ(sheet.GetPage(2)->GetTemplateId(), CCustDlg::IDD_HARDWARE);
        EXPECT_EQ(sheet.GetPage(3)->GetTemplateId(), CCustDlg::IDD_HOT_KEYS);
        EXPECT_EQ(sheet.GetActivePage()->GetTemplateId(), c.active) << c.stored << ' ' << c.argument;
        // Only the page shown is initialised.
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            EXPECT_EQ(sheet.GetPage(i)->IsInitialized(), sheet.GetPage(i) == sheet.GetActivePage());
    }
}

TEST(SettingsSheet, OkAndCancelRememberThePageApplyDoesNot)
{
    {
        CCustDlg sheet(CCustDlg::IDD_SPECTRAL, stubPages());
        sheet.OnCancel();
        // Asked for the spectral page, which is not there: the print page showed.
        EXPECT_EQ(storedPage(), CCustDlg::IDD_PRINT);
    }
    {
        // With -1 the sheet opens on the page the block above stored, the print page.
        CCustDlg sheet(-1, stubPages());
        // SetActivePage counts tabs and takes no template id: 2 is the hardware page.
        sheet.SetActivePage(2);
        EXPECT_TRUE(sheet.OnApply());
        // Apply leaves the stored page alone although hardware is showing; the Cancel below then
        // stores it.
        EXPECT_EQ(storedPage(), CCustDlg::IDD_PRINT);
        sheet.OnCancel();
        EXPECT_EQ(storedPage(), CCustDlg::IDD_HARDWARE);
    }
    {
        CCustDlg sheet(-1, stubPages());
        EXPECT_EQ(sheet.GetActivePage()->GetTemplateId(), CCustDlg::IDD_HARDWARE);
        sheet.SetActivePage(1);
        sheet.OnOK();
        EXPECT_EQ(storedPage(), CCustDlg::IDD_VIEW);
    }
}

TEST(SettingsSheet, ApplyFollowsModifiedPagesAndStoresOnlyThoseShown)
{
    std::vector<CPropertyPage*> pages = stubPages();
    CCustDlg sheet(CCustDlg::IDD_PRINT, pages);
    // Index 1 is the view page by tab order, not by its place in the vector. The cast holds
    // because every page here is a stub.
    auto* view = static_cast<StubPage*>(sheet.GetPage(1));
    auto* print = static_cast<StubPage*>(sheet.GetPage(0));
    EXPECT_FALSE(sheet.GetApplyButton()->isEnabled());
    sheet.SetActivePage(1);
    // Set before OnChange, so that the page already reports a change if it is asked during the
    // call.
    view->changed = true;
    view->OnChange();
    EXPECT_TRUE(sheet.GetApplyButton()->isEnabled());
    sheet.GetApplyButton()->click();
    // The stub's flag is still true here, so it is the Apply that greys the button, not a page
    // that stopped reporting a change.
    EXPECT_FALSE(sheet.GetApplyButton()->isEnabled());
    EXPECT_EQ(view->applies, 1);
    // The print page has no change, but it was shown when the sheet opened, and that is enough to
    // be applied.
    EXPECT_EQ(print->applies, 1);
    sheet.OnOK();
    // OK applies the shown pages again, although the button did so just before.
    EXPECT_EQ(view->applies, 2);
    // Tabs 2 and 3 were never shown, so neither Apply nor OK reached them.
    EXPECT_EQ(static_cast<StubPage*>(sheet.GetPage(2))->applies, 0);
    EXPECT_EQ(static_cast<StubPage*>(sheet.GetPage(3))->applies, 0);
}

TEST(SettingsSheet, CtrlTabChangesPages)
{
    CCustDlg sheet(CCustDlg::IDD_PRINT, stubPages());
    sheet.show();
    QTabWidget* tabs = sheet.GetTabControl();
    QTest::keyClick(tabs->currentWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    // A page reached by key is initialised just like one chosen in code.
    EXPECT_TRUE(sheet.GetPage(1)->IsInitialized());
    // Qt reports Tab with Shift held as Key_Backtab, so a plain Key_Tab with Shift wouldn't be the
    // event a keyboard sends.
    QTest::keyClick(tabs->currentWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
    sheet.OnCancel();
    EXPECT_EQ(storedPage(), CCustDlg::IDD_PRINT);
}

TEST(SettingsSheet, TheApplicationsSheetAndItsServiceModeSwitch)
{
    CVmApp app;
    const std::unique_ptr<CCustDlg> sheet = app.CreateSettingsSheet(CCustDlg::IDD_HARDWARE, nullptr);
    // The full sheet has eight pages. The four that the stubs stand for keep the same order among
    // themselves, with the others set between and after them.
    const int order[] = {CCustDlg::IDD_PRINT,    CCustDlg::IDD_VIEW,   CCustDlg::IDD_SAVE,
                         CCustDlg::IDD_HARDWARE, CCustDlg::IDD_HOT_KEYS, CCustDlg::IDD_VIDEO,
                         CCustDlg::IDD_TABLES,   CCustDlg::IDD_SPECTRAL};
    ASSERT_EQ(sheet->GetPageCount(), int(std::size(order)));
    for (int i = 0; i < sheet->GetPageCount(); ++i)
        EXPECT_EQ(sheet->GetPage(i)->GetTemplateId(), order[i]);
    // Gives null if another page is active, and the ASSERT stops before the pointer is used.
    auto* hardware = dynamic_cast<CCustHardware*>(sheet->GetActivePage());
    ASSERT_NE(hardware, nullptr);
    EXPECT_FALSE(app.IsMasterMode());
    // The page gets the sequence one key at a time, as from a keyboard, so it has to remember how
    // far it has come between calls.
    for (UINT vk : CCustHardware::kMasterSequence)
        hardware->OnKeyDown(vk);
    EXPECT_TRUE(app.IsMasterMode());
    EXPECT_EQ(GetProfileInt(kProductSection, QStringLiteral("MasterMode"), -1), 1);
    for (UINT vk : CCustHardware::kSuperMasterSequence)
        hardware->OnKeyDown(vk);
    EXPECT_EQ(GetProfileInt(kProductSection, QStringLiteral("SuperMasterMode"), -1), 1);
    // The same sequence again turns the stored MasterMode from 1 back to 0, while the running
    // application still answers true.
    for (UINT vk : CCustHardware::kMasterSequence)
        hardware->OnKeyDown(vk);
    EXPECT_EQ(GetProfileInt(kProductSection, QStringLiteral("MasterMode"), -1), 0);
    EXPECT_TRUE(app.IsMasterMode());
}

// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp turn the pages
// wherever the focus stands in the sheet, and no field takes them: not the
// print page's "Apply to" box, which has the focus when the sheet opens.
// Nothing typed, no page is modified and Apply stays greyed.
TEST(SettingsSheet, PageKeysTurnPagesWhereverTheFocusIsAndChangeNoField)
{
    CVmApp app;
    const std::unique_ptr<CCustDlg> sheet = ShowSheet(app, CCustDlg::IDD_PRINT);
    ASSERT_NE(sheet, nullptr);
    QTabWidget* tabs = sheet->GetTabControl();
    auto* applyTo = sheet->GetPage(0)->findChild<QComboBox*>(QString::number(CCustPrinter::IDC_APPLY_TO));
    ASSERT_NE(applyTo, nullptr);
    // The loops below start from this box, the field most likely to take the page keys for itself.
    ASSERT_EQ(QApplication::focusWidget(), applyTo) << "the first field has the focus";
    const int pages = sheet->GetPageCount();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {Qt::Key_PageUp, Qt::ControlModifier, -1},
    };
    // The second pass presses Tab before each page key, so the keys also arrive from fields
    // further along a page.
    for (bool tabbed : {false, true}) {
        for (const Case& c : cases) {
            // Once round, with the focus wherever the page before left it.
            for (int i = 1; i <= pages; ++i) {
                if (tabbed)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* focus = QApplication::focusWidget();
                ASSERT_NE(focus, nullptr);
                ASSERT_TRUE(sheet->isAncestorOf(focus));
                QTest::keyClick(focus, c.key, c.modifiers);
                // In C++ the remainder of a negative number is negative, so the page count is
                // added and the remainder taken again. With eight pages, step -1 and i = 1 this
                // gives (-1 + 8) % 8 = 7, the last tab. At i = pages it gives 0, where the next
                // case begins.
                EXPECT_EQ(tabs->currentIndex(), ((c.step * i) % pages + pages) % pages)
                    << QKeySequence(c.key | c.modifiers).toString().toStdString() << " from "
                    << focus->metaObject()->className() << (tabbed ? " after Tab" : "");
                // Changes nothing when the key worked. After a wrong turn it puts the sheet on the
                // expected page, so one fault doesn't fail every later step.
                tabs->setCurrentIndex(((c.step * i) % pages + pages) % pages);
            }
        }
    }
    // A QComboBox takes Page Up and Page Down as a change of its own choice, so an index still at
    // 0 shows that the keys didn't reach it.
    EXPECT_EQ(applyTo->currentIndex(), 0) << "\"Apply to\" stays on encephalograms";
    // The tables page tidies an edit the focus leaves: its values stay.
    for (int i = 0; i < pages; ++i)
        EXPECT_FALSE(sheet->GetPage(i)->IsModified()) << "page " << sheet->GetPage(i)->GetTemplateId();
    EXPECT_FALSE(sheet->GetApplyButton()->isEnabled());
    sheet->OnCancel();
}

// Command 240 opens the sheet on the spectral page; closed there with
// Cancel, the next "Settings..." opens there too.
TEST(SettingsSheet, TheSpectralSetupOpensTheSpectralPageAndCancelRemembersIt)
{
    CVmApp app;
    {
        // Lives in its own block, so this sheet is gone before the next one reads the stored page.
        const std::unique_ptr<CCustDlg> sheet = app.CreateSettingsSheet(CCustDlg::IDD_SPECTRAL, nullptr);
        EXPECT_NE(dynamic_cast<CCustFft*>(sheet->GetActivePage()), nullptr);
        sheet->OnCancel();
    }
    EXPECT_EQ(storedPage(), CCustDlg::IDD_SPECTRAL);
    const std::unique_ptr<CCustDlg> again = app.CreateSettingsSheet(-1, nullptr);
    EXPECT_EQ(again->GetActivePage()->GetTemplateId(), CCustDlg::IDD_SPECTRAL);
    // The sheet opened just above gets neither OK nor Cancel, so the video page written here is
    // what the next one finds.
    WriteProfileInt(QStringLiteral("Main"), QStringLiteral("CustPageID"), CCustDlg::IDD_VIDEO);
    const std::unique_ptr<CCustDlg> video = app.CreateSettingsSheet(-1, nullptr);
    EXPECT_NE(dynamic_cast<CCustVideoRec*>(video->GetActivePage()), nullptr);
}

// Opened on the tables page, the sheet takes what the keyboard types from
// the start: Tab, the paper speeds, Tab, Enter stores them tidied.
TEST(SettingsSheet, OpenedOnAPageTheKeyboardTypesIntoItsFields)
{
    CVmApp app;
    const std::unique_ptr<CCustDlg> sheet = ShowSheet(app, CCustDlg::IDD_TABLES);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_TRUE(sheet->GetActivePage()->isAncestorOf(QApplication::focusWidget()))
        << "the page's first field has the focus";
    // Moves from the first field to the paper speeds. A QLineEdit reached by Tab has its whole
    // text selected, so the typing replaces the old list instead of adding to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("30 15 abc 60,5"));
    // Leaving the edit is what tidies the list in real use; other tests call OnEditFinished in its
    // place.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Enter goes to whichever field has the focus now and closes the sheet as OK would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(GetProfileString(kProductSection, QStringLiteral("x_scale_tab")), QStringLiteral("5 15 30 60 "));
    // Removes the four lists that OK stored; a tables page opened later on the same store would
    // show them in place of the defaults.
    if (const RegKeyHandle key = RegistryStore::Instance().OpenKey(GetApplicationKey(), kProductSection, false))
        for (const char* table : {"y_scale_tab", "x_scale_tab", "lp_scale_tab", "hp_scale_tab"})
            RegistryStore::Instance().DeleteValue(key, QString::fromLatin1(table));
}
