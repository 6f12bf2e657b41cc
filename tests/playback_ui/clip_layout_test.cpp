// The clip export's layout logic: dragging the overlays (edges, corners,
// moves, the EEG marker, the picture's aspect), the fitted title fonts and
// the settings' round trip.

#include "playback/ClipExportModel.h"

#include "core/settings/CRegistryKey.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// A model whose frame sits at the client's top-left corner (a client just
// large enough for the frame and the control row).
struct Layout : ClipExportModel {
    Layout() { SetClientSize(CSize(m_FrameSize.cx, m_FrameSize.cy + kControlRowHeight)); }

    // Drags the overlay from client point a to b in \a mode.
    CRect Drag(CClipOverlay& o, int mode, CPoint a, CPoint b)
    {
        m_pSelected = &o;
        m_nDragMode = mode;
        m_ptLast = a;
        DragTo(b);
        return o.m_rc;
    }
};

bool Inside(const CRect& r, CSize frame)
{
    return r.left >= 0 && r.top >= 0 && r.right <= frame.cx && r.bottom <= frame.cy;
}

TEST(ClipLayout, ItemsFollowTheFrameAndTheClient)
{
    Layout m;
    m.SetClientSize(CSize(1000, 720));
    EXPECT_EQ(m.GetItemRect(ClipExportModel::kItemPreview), CRect(100, 50, 900, 650));
    EXPECT_EQ(m.GetItemRect(ClipExportModel::kItemVideo), CRect(580, 50, 900, 290));
    EXPECT_EQ(m.GetItemRect(ClipExportModel::kItemVideoMiddle), CRect(580 + 106, 50 + 80, 900 - 106, 290 - 80));
    EXPECT_EQ(m.GetItemRect(ClipExportModel::kItemWrite), CRect(901, 701, 999, 719));
    EXPECT_EQ(m.GetItemRect(ClipExportModel::kItemSlider), CRect(0, 700, 210, 720));
    EXPECT_EQ(m.GetItemRect(ClipExportModel::kItemMarker), CRect(100 + 240, 50, 100 + 241, 650));
}

TEST(ClipLayout, HandlesAreFoundAroundTheSelectedRectangle)
{
    Layout m;
    m.m_pSelected = &m.m_ovTime; // (588, 253, 715, 284)
    const struct {
        CPoint point;
        int mode;
    } cases[] = {
        {{588, 253}, ClipExportModel::kDragTopLeft},     {{714, 250}, ClipExportModel::kDragTopRight},
        {{716, 286}, ClipExportModel::kDragBottomRight}, {{585, 288}, ClipExportModel::kDragBottomLeft},
        {{650, 256}, ClipExportModel::kDragTop},         {{590, 270}, ClipExportModel::kDragLeft},
        {{650, 281}, ClipExportModel::kDragBottom},      {{713, 270}, ClipExportModel::kDragRight},
        {{650, 270}, ClipExportModel::kDragMove},        {{650, 300}, ClipExportModel::kDragNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.HitTestHandle(c.point), c.mode) << c.point.x << "," << c.point.y;
    m.m_pSelected = &m.m_ovEeg;
    EXPECT_EQ(m.HitTestHandle(CPoint(240 + 4, 400)), ClipExportModel::kDragMarker);
    EXPECT_EQ(m.HitTestHandle(CPoint(240 + 7, 400)), ClipExportModel::kDragMove);
    m.m_pSelected = nullptr;
    EXPECT_EQ(m.HitTestHandle(CPoint(650, 270)), ClipExportModel::kDragNone);
    // Titles lie above the picture and the EEG.
    EXPECT_EQ(m.HitTestOverlay(CPoint(650, 270)), &m.m_ovTime);
    EXPECT_EQ(m.HitTestOverlay(CPoint(500, 100)), &m.m_ovVideo);
    EXPECT_EQ(m.HitTestOverlay(CPoint(200, 300)), &m.m_ovEeg);
}

TEST(ClipLayout, NoDragLeavesTheFrameOrGoesBelowTheSmallestSize)
{
    const CPoint far[] = {{-5000, -5000}, {5000, 5000}, {-5000, 5000}, {5000, -5000}};
    for (int mode = ClipExportModel::kDragLeft; mode <= ClipExportModel::kDragMove; ++mode) {
        for (const CPoint& to : far) {
            Layout m;
            const CRect before = m.m_ovTime.m_rc;
            const CRect r = m.Drag(m.m_ovTime, mode, CPoint(650, 270), CPoint(650 + to.x, 270 + to.y));
            SCOPED_TRACE(testing::Message() << "mode " << mode << " to " << to.x << "," << to.y);
            EXPECT_GE(r.Width(), ClipExportModel::kMinOverlaySize);
            EXPECT_GE(r.Height(), ClipExportModel::kMinOverlaySize);
            EXPECT_TRUE(Inside(r, m.m_FrameSize));
            if (mode == ClipExportModel::kDragMove) {
                EXPECT_EQ(r.Width(), before.Width());
                EXPECT_EQ(r.Height(), before.Height());
            }
        }
    }
    // An ordinary move moves by the mouse's movement.
    Layout m;
    EXPECT_EQ(m.Drag(m.m_ovTime, ClipExportModel::kDragMove, CPoint(650, 270), CPoint(640, 280)),
              CRect(578, 263, 705, 294));
    EXPECT_EQ(m.Drag(m.m_ovTime, ClipExportModel::kDragBottomRight, CPoint(0, 0), CPoint(5, 6)),
              CRect(578, 263, 710, 300));
}

TEST(ClipLayout, TheMarkerStaysBetweenATenthAndNineTenths)
{
    const struct {
        int x;
        double marker;
    } cases[] = {{-100, 0.1}, {40, 0.1}, {400, 0.5}, {760, 0.9}, {2000, 0.9}};
    for (const auto& c : cases) {
        Layout m;
        m.Drag(m.m_ovEeg, ClipExportModel::kDragMarker, CPoint(240, 300), CPoint(c.x, 300));
        EXPECT_DOUBLE_EQ(m.m_dEegMarker, c.marker) << c.x;
        EXPECT_EQ(m.m_ovEeg.m_rc, CRect(0, 0, 800, 600)) << "the marker moves, not the rectangle";
    }
}

TEST(ClipLayout, ThePictureKeepsItsAspect)
{
    const struct {
        int aspect;
        int mode;
        CPoint by;
        CRect expected;
    } cases[] = {
        // The top and bottom edges set the width from the height (and the
        // wider picture is shifted back into the frame).
        {1, ClipExportModel::kDragBottom, {0, 60}, CRect(800 - 300 * 4 / 3, 0, 800, 300)},
        {1, ClipExportModel::kDragTop, {0, 30}, CRect(480, 30, 480 + 210 * 4 / 3, 240)},
        // Every other handle sets the height from the width.
        {1, ClipExportModel::kDragLeft, {100, 0}, CRect(580, 0, 800, 220 * 3 / 4)},
        {1, ClipExportModel::kDragBottomRight, {-40, 70}, CRect(480, 0, 760, 280 * 3 / 4)},
        {2, ClipExportModel::kDragLeft, {-160, 0}, CRect(320, 0, 800, 480 * 9 / 16)},
        // Within the frame even when the other side would not fit.
        {1, ClipExportModel::kDragBottom, {0, 500}, CRect(0, 0, 800, 600)},
        // Free: the edge alone.
        {0, ClipExportModel::kDragBottom, {0, 60}, CRect(480, 0, 800, 300)},
    };
    for (const auto& c : cases) {
        Layout m;
        m.m_bVideoAspect = c.aspect;
        const CRect r = m.Drag(m.m_ovVideo, c.mode, CPoint(600, 100), CPoint(600 + c.by.x, 100 + c.by.y));
        SCOPED_TRACE(testing::Message() << "aspect " << c.aspect << " mode " << c.mode);
        EXPECT_EQ(r, c.expected);
        EXPECT_TRUE(Inside(r, m.m_FrameSize));
    }
    // The smallest picture keeps the smallest size too.
    Layout m;
    m.m_bVideoAspect = 2;
    const CRect r = m.Drag(m.m_ovVideo, ClipExportModel::kDragLeft, CPoint(600, 100), CPoint(5000, 100));
    EXPECT_GE(r.Height(), ClipExportModel::kMinOverlaySize);
    EXPECT_GE(r.Width(), ClipExportModel::kMinOverlaySize);
    EXPECT_TRUE(Inside(r, m.m_FrameSize));
}

// The height of \a text wrapped into the overlay at font height \a h.
int WrappedHeight(const CClipOverlay& o, int h)
{
    QFont font = o.m_font;
    font.setPixelSize(h);
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, o.m_rc.Width(), 100000), Qt::AlignHCenter | Qt::TextWordWrap, o.m_strText)
        .height();
}

TEST(ClipLayout, TitlesTakeTheLargestFontThatFits)
{
    CClipOverlay o;
    o.m_rc = CRect(0, 0, 300, 60);
    o.m_strText = QStringLiteral("Ab");
    o.FitText();
    const int shortHeight = int(o.m_lf.lfHeight);
    EXPECT_GT(shortHeight, CClipOverlay::kFirstFitHeight);
    EXPECT_LT(WrappedHeight(o, shortHeight), 60);
    for (int h = shortHeight + 1; h < 60; ++h)
        EXPECT_GE(WrappedHeight(o, h), 60) << h;

    o.m_strText = QString(QStringLiteral("a long title that wraps ")).repeated(6);
    o.FitText();
    const int longHeight = int(o.m_lf.lfHeight);
    EXPECT_LT(longHeight, shortHeight);
    EXPECT_GE(longHeight, CClipOverlay::kMinFitHeight);

    // Nothing fits: the smallest height, never less.
    o.m_rc = CRect(0, 0, 40, 12);
    o.FitText();
    EXPECT_EQ(o.m_lf.lfHeight, CClipOverlay::kMinFitHeight);
    EXPECT_EQ(o.m_bFitted, 1);
}

TEST(ClipLayout, SettingsComeBackAsSaved)
{
    {
        ClipExportModel m;
        m.m_Quality = 55;
        m.m_FPS = 50.0;
        m.SetFrameWidth(640);
        m.SetFrameHeight(480);
        m.m_nTimeFormat = 1;
        m.m_eeg_mashtab = 120;
        m.m_dEegMarker = 0.75;
        m.SetStartTitleText(QStringLiteral("&N\nseizure"));
        m.m_dStartTitleTime = 2.5;
        m.m_bVideoAspect = 2;
        m.m_nAmpAudio = 6;
        m.m_bBlur = 0;
        m.m_ovVideo.m_rc = CRect(10, 20, 330, 200);
        m.m_ovTime.m_clrBack = RGB(1, 2, 3);
        m.m_ovTime.m_lf.lfWeight = 700;
        m.m_ovEventTitle.m_bShow = 0;
        m.m_ovLogo.m_rc = CRect(5, 6, 55, 36);
        m.SaveSettings();
    }
    ClipExportModel m;
    m.LoadSettings();
    EXPECT_EQ(m.m_Quality, 55);
    EXPECT_EQ(m.m_FPS, 50.0);
    EXPECT_EQ(m.m_FrameSize, CSize(640, 480));
    EXPECT_EQ(m.m_nTimeFormat, 1);
    EXPECT_EQ(m.m_eeg_mashtab, 120);
    EXPECT_DOUBLE_EQ(m.m_dEegMarker, 0.75);
    EXPECT_EQ(m.m_strStartTitleText, QStringLiteral("&N\nseizure"));
    EXPECT_DOUBLE_EQ(m.m_dStartTitleTime, 2.5);
    EXPECT_EQ(m.m_bVideoAspect, 2);
    EXPECT_EQ(m.m_nAmpAudio, 6);
    EXPECT_EQ(m.m_bBlur, 0);
    EXPECT_EQ(m.m_ovVideo.m_rc, CRect(10, 20, 330, 200));
    EXPECT_EQ(m.m_ovTime.m_clrBack, RGB(1, 2, 3));
    EXPECT_EQ(m.m_ovTime.m_lf.lfWeight, 700);
    EXPECT_EQ(m.m_ovEventTitle.m_bShow, 0);
    EXPECT_EQ(m.m_ovLogo.m_rc, CRect(5, 6, 55, 36));
    EXPECT_EQ(m.m_ovEndCard.m_rc, CRect(0, 0, 640, 481));

    // Stored values out of range come back within it, frame sizes even.
    CRegistryKey key(QString::fromLatin1(ClipExportModel::kSection));
    key.SetInt(QStringLiteral("FrameWidth"), 3001);
    key.SetInt(QStringLiteral("FrameHeight"), 17);
    key.SetDouble(QStringLiteral("FPS"), 0.0);
    ClipExportModel odd;
    odd.LoadSettings();
    EXPECT_EQ(odd.m_FrameSize, CSize(2048, 240));
    EXPECT_EQ(odd.m_FPS, 30.0);
}

} // namespace
