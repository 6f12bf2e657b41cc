// The clip export's settings pages and their popup: each value typed is
// kept within its limits and written at once, the frame size scales the
// overlays, and only a tab the user changes is told to the window.

#include "playback/ui/CWndVideoClipExport.h"

#include "core/messages/AppMessages.h"
#include "playback/ui/CClipExportPage.h"
#include "playback/ui/CTabPopupDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct ClipPages : testing::Test {
    void SetUp() override
    {
        w.Create(nullptr, CVideoSegmentArray(), CEegViewParams(), QStringLiteral("rec"));
        w.GetDialogs().chooseColour = [](COLORREF& c, QWidget*) {
            c = RGB(10, 20, 30);
            return true;
        };
        w.GetDialogs().chooseFont = [](LogFont& f, QWidget*) {
            f.lfWeight = 700;
            return true;
        };
    }

    template <class T = QLineEdit>
    T* Control(int page, int id)
    {
        T* control = w.GetPage(page)->findChild<T*>(QString::number(id));
        EXPECT_TRUE(control) << id;
        return control;
    }

    // Types \a text into the edit and leaves it.
    void Type(int page, int id, const QString& text)
    {
        QLineEdit* edit = Control(page, id);
        edit->setText(text);
        Q_EMIT edit->editingFinished();
    }

    CWndVideoClipExport w;
};

TEST_F(ClipPages, FrameSizesStayWithinTheirLimitsAndEven)
{
    const struct {
        int id;
        const char* typed;
        CSize size;
    } cases[] = {
        {3288, "1700", {800, 1600}}, {3288, "17", {800, 240}},   {3288, "301", {800, 300}},
        {3287, "100", {240, 300}},   {3287, "3000", {2048, 300}}, {3287, "641", {640, 300}},
        {3287, "abc", {240, 300}},
    };
    for (const auto& c : cases) {
        Type(ClipExportModel::kPageFrame, c.id, QString::fromLatin1(c.typed));
        EXPECT_EQ(w.m_FrameSize, c.size) << c.typed;
        EXPECT_EQ(Control(ClipExportModel::kPageFrame, c.id)->text(),
                  QString::number(c.id == 3287 ? c.size.cx : c.size.cy));
    }
}

TEST_F(ClipPages, HalvingTheWidthHalvesTheOverlaysThatFollowTheFrame)
{
    const CRect logo = w.m_ovLogo.m_rc;
    const CRect interval = w.m_ovIntervalTitle.m_rc;
    ASSERT_EQ(w.m_FrameSize.cx, 800);
    Type(ClipExportModel::kPageFrame, 3287, QStringLiteral("400"));
    EXPECT_EQ(w.m_ovEeg.m_rc, CRect(0, 0, 400, 600));
    EXPECT_EQ(w.m_ovVideo.m_rc, CRect(240, 0, 400, 240));
    EXPECT_EQ(w.m_ovStartTitle.m_rc, CRect(5, 430, 394, 588));
    EXPECT_EQ(w.m_ovTime.m_rc, CRect(294, 253, 357, 284));
    EXPECT_EQ(w.m_ovEventTitle.m_rc, CRect(50, 400, 350, 478));
    EXPECT_EQ(w.m_ovEndCard.m_rc, CRect(0, 0, 400, 601));
    EXPECT_EQ(w.m_ovLogo.m_rc, logo);
    EXPECT_EQ(w.m_ovIntervalTitle.m_rc, interval);
    EXPECT_EQ(w.m_ovTime.m_bFitted, 0);
}

TEST_F(ClipPages, NumbersAreKeptWithinTheirLimits)
{
    auto* fps = Control<QComboBox>(ClipExportModel::kPageFrame, 3289);
    const struct {
        const char* typed;
        double stored;
        const char* shown;
    } rates[] = {{"100", 0.0, "25"}, {"50", 50.0, "50"}, {"29.97", 29.97, "30"}, {"10", 0.0, "25"}};
    for (const auto& r : rates) {
        fps->setEditText(QString::fromLatin1(r.typed));
        Q_EMIT fps->lineEdit()->editingFinished();
        EXPECT_EQ(w.m_FPS, r.stored) << r.typed;
        EXPECT_EQ(fps->currentText(), QString::fromLatin1(r.shown)) << r.typed;
    }
    const struct {
        int page;
        int id;
        const char* typed;
        std::function<double()> value;
        double expected;
    } cases[] = {
        {ClipExportModel::kPageTitle, 327, "12", [&] { return w.m_dStartTitleTime; }, 10.0},
        {ClipExportModel::kPageTitle, 327, "-1", [&] { return w.m_dStartTitleTime; }, 0.0},
        {ClipExportModel::kPageTitle, 327, "2,5", [&] { return w.m_dStartTitleTime; }, 2.5},
        {ClipExportModel::kPageFrame, 3247, "5", [&] { return double(w.m_Quality); }, 10},
        {ClipExportModel::kPageFrame, 3247, "101", [&] { return double(w.m_Quality); }, 100},
        {ClipExportModel::kPageEeg, 325, "300", [&] { return double(w.m_eeg_mashtab); }, 200},
        {ClipExportModel::kPageEeg, 325, "3", [&] { return double(w.m_eeg_mashtab); }, 10},
        {ClipExportModel::kPageVideo, 326, "60", [&] { return double(w.m_nAmpAudio); }, 50},
        {ClipExportModel::kPageVideo, 326, "-3", [&] { return double(w.m_nAmpAudio); }, 0},
    };
    for (const auto& c : cases) {
        Type(c.page, c.id, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.value(), c.expected) << c.id << " " << c.typed;
    }
    EXPECT_EQ(Control(ClipExportModel::kPageTitle, 327)->text(), QStringLiteral("2.5"));
}

TEST_F(ClipPages, OverlayControlsWriteAtOnce)
{
    // Opening shows each overlay's show flag, the intervals page too.
    w.m_ovIntervalTitle.m_bShow = 0;
    w.m_ovEventTitle.m_bShow = 1;
    w.GetTabPopup()->UpdateAll(false);
    EXPECT_FALSE(Control<QCheckBox>(ClipExportModel::kPageIntervals, 4004)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(ClipExportModel::kPageEvents, 4003)->isChecked());

    Control<QCheckBox>(ClipExportModel::kPageEvents, 4003)->click();
    EXPECT_EQ(w.m_ovEventTitle.m_bShow, 0);
    Control<QPushButton>(ClipExportModel::kPageEvents, 3031)->click();
    EXPECT_EQ(w.m_ovEventTitle.m_clrBack, RGB(10, 20, 30));
    w.m_ovTime.m_bFitted = 1;
    Control<QPushButton>(ClipExportModel::kPageTime, 3224)->click();
    EXPECT_EQ(w.m_ovTime.m_lf.lfWeight, 700);
    EXPECT_EQ(w.m_ovTime.m_font.weight(), QFont::Bold);
    Control<QRadioButton>(ClipExportModel::kPageTime, 2749)->click();
    EXPECT_EQ(w.m_nTimeFormat, 1);

    auto* aspect = Control<QComboBox>(ClipExportModel::kPageVideo, 3279);
    aspect->setCurrentIndex(1);
    EXPECT_EQ(w.m_bVideoAspect, 1);
    EXPECT_EQ(aspect->itemText(1), QStringLiteral("4 x 3"));
}

// Receives the popup's notices.
class Owner final : public CMessageReceiver<QWidget>
{
public:
    Owner()
    {
        m_messages.On(WM_TABPOPUP_SELCHANGE, [this](const AppMessageEvent&) {
            ++notices;
            return 0;
        });
    }
    int notices = 0;
};

TEST(ClipTabPopup, OnlyATabTheUserChangesIsTold)
{
    Owner owner;
    owner.resize(200, 100);
    CTabPopupDlg popup;
    QWidget* pages[3];
    for (int i = 0; i < 3; ++i) {
        pages[i] = new QWidget;
        pages[i]->setWindowTitle(QStringLiteral("page %1").arg(i));
        popup.AddPage(pages[i], 100 + i);
    }
    popup.Create(&owner);
    EXPECT_EQ(popup.GetCurrentPage(), pages[0]);
    EXPECT_EQ(popup.GetTabWidget()->tabText(2), QStringLiteral("page 2"));

    // From code while another window has the focus: nothing.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    popup.SelectPage(pages[2]);
    QApplication::processEvents();
    EXPECT_EQ(owner.notices, 0);
    EXPECT_EQ(popup.GetTabWidget()->currentWidget(), pages[2]);

    // With the mouse on the popup's tab: told.
    popup.show();
    popup.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
    QTabBar* bar = popup.GetTabWidget()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QApplication::processEvents();
    EXPECT_EQ(popup.GetCurrentPage(), pages[1]);
    EXPECT_EQ(owner.notices, 1);
    EXPECT_EQ(popup.GetDialogId(pages[1]), 101);
}

} // namespace
