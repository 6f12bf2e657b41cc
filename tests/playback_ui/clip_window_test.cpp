// The clip export window offscreen over generated segments: the preview
// and its throttled decoding, what a composed frame holds (pixels read
// back), the buttons by state, selecting and dragging with the mouse,
// closing while an export runs, and the layout kept between windows.

#include "playback/ui/CWndVideoClipExport.h"

#include "core/messages/AppMessages.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/settings/CRegistryKey.h"
#include "core/strings/StringTable.h"
#include "core/ui/CPictureButton.h"
#include "playback/PlayClock.h"
#include "playback/ui/CClipExportPage.h"
#include "playback/ui/CTabPopupDlg.h"
#include "tests/playback/PlayerTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

using namespace playertest;

namespace {

// What the window's view receives.
class CommandView final : public CMessageReceiver<QWidget>
{
public:
    CommandView()
    {
        m_messages.On(WM_COMMAND, [this](const AppMessageEvent& e) {
            commands.push_back(UINT(e.wParam()));
            return 0;
        });
    }
    std::vector<UINT> commands;
};

// The picture number in a rectangle of a composed frame.
qint64 NumberIn(const CDibDC& s, const CRect& r)
{
    const QImage part = s.GetImage().copy(r.left, r.top, r.Width(), r.Height()).convertToFormat(QImage::Format_BGR888);
    return FrameNumberCode::Read(part.constBits(), part.width(), part.height(), int(part.bytesPerLine()));
}

// A strip stand-in: a pattern that depends on the time and the cursor.
void FakeStrip(CDibDC& s, const CRect& r, COleDateTime t, const CEegViewParams&, int cursorX)
{
    const int shade = int(std::fmod(t.m_dt * 86400.0, 1.0) * 200);
    s.FillAlpha(r.left + 10, r.top + 10, r.Width() / 2, r.Height() / 3, RGB(shade, 40, 90), 255);
    s.FillAlpha(r.left + cursorX, r.top, 1, r.Height(), RGB(255, 0, 0), 255);
}

struct ClipWindow : testing::Test {
    void SetUp() override { segment = MakeSegment(QStringLiteral("clip.wmv"), 2.0, 0, kStart); }

    std::unique_ptr<CWndVideoClipExport> Make(const CVideoSegmentArray& segments, PlayClock* clock = nullptr)
    {
        auto w = std::make_unique<CWndVideoClipExport>(clock);
        w->m_drawEeg = FakeStrip;
        w->Create(&view, segments, CEegViewParams(), QStringLiteral("rec"));
        return w;
    }

    CommandView view;
    CRefPtr<CVideoSegment> segment;
};

TEST_F(ClipWindow, DecodesAtMostOncePer50msAndShowsTheLastPosition)
{
    ManualPlayClock clock;
    auto w = Make(Array({segment.get()}), &clock);
    EXPECT_EQ(w->m_nTotal, segment->m_ref_length);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("rec Clip export"));
    // Creation asked for position 0 within 50 ms of the last mark: it comes
    // with the timer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->GetDecodeCount() == 1; }, 5000));
    EXPECT_EQ(Number(w->m_pPreview.get()), 0);

    clock.Advance(60);
    w->RequestPosition(1000 * kMediaUnitsPerMs);
    EXPECT_EQ(w->GetDecodeCount(), 2) << "more than 50 ms since the last decode: at once";
    EXPECT_EQ(Number(w->m_pPreview.get()), 25);
    w->RequestPosition(1200 * kMediaUnitsPerMs);
    w->RequestPosition(1400 * kMediaUnitsPerMs);
    EXPECT_EQ(w->GetDecodeCount(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->GetDecodeCount() == 3; }, 5000));
    EXPECT_EQ(w->m_nPosition, 1400 * kMediaUnitsPerMs);
    EXPECT_EQ(Number(w->m_pPreview.get()), 35);
    QTest::qWait(120);
    EXPECT_EQ(w->GetDecodeCount(), 3) << "the positions between were never decoded";

    // The slider maps its range onto the clip.
    clock.Advance(60);
    w->GetSlider()->setValue(CWndVideoClipExport::kSliderRange / 2);
    EXPECT_EQ(w->m_nPosition, segment->m_ref_length / 2);
    EXPECT_EQ(Number(w->m_pPreview.get()), segment->m_ref_length / 2 / (40 * kMediaUnitsPerMs));
}

TEST_F(ClipWindow, WithoutSegmentsTheClipIsEmptyAndThePreviewFaceColoured)
{
    auto w = Make(CVideoSegmentArray());
    w->resize(900, 700);
    EXPECT_EQ(w->m_nTotal, 0);
    w->GetSlider()->setValue(12345);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->GetDecodeCount() >= 1; }, 5000));
    QTest::qWait(80);
    EXPECT_EQ(w->m_nPosition, 0);
    EXPECT_FALSE(w->m_pPreview);
    const QImage shot = w->grab().toImage();
    const CRect frame = w->GetItemRect(ClipExportModel::kItemPreview);
    EXPECT_EQ(shot.pixelColor(frame.left + 100, frame.top + 100), w->palette().color(QPalette::Button));
}

TEST_F(ClipWindow, AComposedFrameHoldsThePictureTheStripAndTheLogo)
{
    ClipExportModel m;
    m.SetSegments(Array({segment.get()}));
    m.m_drawEeg = FakeStrip;
    m.m_bBlur = 0;
    m.m_ovTime.m_bShow = 0;
    m.m_ovStartTitle.m_bShow = 0;
    m.m_ovEndCard.m_bShow = 0;
    m.m_ovVideo.m_rc = CRect(0, 0, 160, 120); // 1:1, so the number reads back
    m.m_ovEeg.m_rc = CRect(0, 300, 800, 600);
    const QString logo = vmtest::MakeTempFolder() + QStringLiteral("/logo.png");
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            picture.setPixelColor(x, y, Qt::blue);
    ASSERT_TRUE(picture.save(logo));
    m.SetLogo(logo);
    ASSERT_TRUE(m.HasLogo());
    EXPECT_EQ(m.m_ovLogo.m_rc, CRect(0, 0, 20, 10));
    m.m_ovLogo.m_rc = CRect(200, 130, 240, 150);

    ASSERT_TRUE(m.SetTime(800 * kMediaUnitsPerMs));
    CDibDC s;
    m.ComposeFrame(m.m_pPreview.get(), s);
    EXPECT_EQ(NumberIn(s, m.m_ovVideo.m_rc), 20);
    EXPECT_EQ(s.GetImage().pixelColor(205, 135), QColor(Qt::red));
    EXPECT_EQ(s.GetImage().pixelColor(235, 145), QColor(Qt::blue));

    // The strip's part of the frame is the strip drawn alone on white (away
    // from the scale bar at the right end).
    CDibDC alone;
    alone.EnsureSize(800, 600);
    alone.FillAlpha(0, 0, 800, 600, RGB(255, 255, 255), 255);
    CEegViewParams params;
    params.m_ScreenScale = m.m_eeg_mashtab;
    FakeStrip(alone, m.m_ovEeg.m_rc, m.m_pPreview->m_Time, params, int(800 * m.m_dEegMarker));
    const QRect strip(0, 300, 700, 300);
    EXPECT_EQ(s.GetImage().copy(strip), alone.GetImage().copy(strip));
    EXPECT_EQ(s.GetImage().pixelColor(240, 450), QColor(Qt::red)) << "the marker at 0.3 of the strip";

    // Beyond the clip the preview keeps its picture.
    EXPECT_FALSE(m.SetTime(m.m_nTotal + 1));
    EXPECT_EQ(Number(m.m_pPreview.get()), 20);
    // Without a picture its rectangle is blue.
    m.ComposeFrame(nullptr, s);
    EXPECT_EQ(s.GetImage().pixelColor(80, 60), QColor(Qt::blue));
}

// Over a strip as dense as a real one the trace names stand at the top of
// the rows the strip gives their traces, and they and the scale bar's
// microvolts are written in black over the traces, in the strip's font.
TEST_F(ClipWindow, TraceNamesAndTheScaleAreWrittenOverTheTraces)
{
    static constexpr COLORREF kTraces = RGB(40, 80, 200);
    ClipExportModel m;
    m.SetSegments(Array({segment.get()}));
    m.m_drawEeg = [](CDibDC& s, const CRect& r, COleDateTime, const CEegViewParams&, int) {
        s.FillAlpha(r.left, r.top, r.Width(), r.Height(), kTraces, 255);
    };
    m.m_bBlur = 0;
    m.m_ovTime.m_bShow = 0;
    m.m_ovStartTitle.m_bShow = 0;
    m.m_ovEndCard.m_bShow = 0;
    m.m_ovVideo.m_rc = CRect(700, 0, 800, 60);
    m.m_ovEeg.m_rc = CRect(0, 200, 800, 600);
    m.m_eeg_mashtab = 120;
    m.m_Params.m_Sensitivity = 7;
    // The middle trace is hidden and takes no row: two rows of 200 pixels.
    for (const char* name : {"Fp1-A1", "ECG", "O2-A2"}) {
        auto* trace = new CVmTrace;
        trace->m_strName = QString::fromLatin1(name);
        m.m_Params.m_Montage.AddTrace(trace);
    }
    m.m_Params.m_Montage.TraceAt(1)->m_nActive = 0;
    m.m_Params.m_HideHidden = 1;
    ASSERT_TRUE(m.SetTime(800 * kMediaUnitsPerMs));
    CDibDC s;
    m.ComposeFrame(m.m_pPreview.get(), s);
    const QImage frame = s.GetImage().convertToFormat(QImage::Format_RGB32);

    CDibDC measure;
    measure.EnsureSize(10, 10);
    measure.SelectFont(CFont(m.m_ovEeg.m_font));
    // Text at (x, y) in its box: black strokes over the traces, which show
    // between them (the ground is transparent). However a face smooths its
    // edges, where a stroke covers at least half a pixel the traces' colour
    // is darkened by half or more in every channel.
    const auto textOverTraces = [&](int x, int y, const QString& text) {
        const CSize size = measure.GetTextExtent(text);
        int dark = 0, traces = 0;
        for (int v = y; v < y + size.cy; ++v)
            for (int u = x; u < x + size.cx; ++u) {
                const QColor c = frame.pixelColor(u, v);
                if (c.red() <= 40 / 2 && c.green() <= 80 / 2 && c.blue() <= 200 / 2)
                    ++dark;
                else if (c == QColor(40, 80, 200))
                    ++traces;
            }
        return dark > 0 && traces > 0;
    };
    EXPECT_TRUE(textOverTraces(0, 200, QStringLiteral("Fp1-A1")));
    EXPECT_TRUE(textOverTraces(0, 400, QStringLiteral("O2-A2"))) << "the top of the second row";
    EXPECT_EQ(frame.pixelColor(4, 200 + 400 / 3 + 4), QColor(40, 80, 200)) << "no name for the hidden trace";

    const CSize scale = measure.GetTextExtent(QStringLiteral("70uV"));
    const int x = 800 - scale.cx - 4, y1 = 600 - 40, y0 = y1 - 40;
    EXPECT_TRUE(textOverTraces(x + 2, (y0 + y1 - scale.cy) / 2, QStringLiteral("70uV")));
    for (const int column : {x - 1, x})
        EXPECT_EQ(frame.pixelColor(column, (y0 + y1) / 2), QColor(Qt::black)) << "the bar, 10 mm";
}

TEST_F(ClipWindow, BlurSoftensAroundThePictureOnly)
{
    ClipExportModel m;
    m.SetSegments(Array({segment.get()}));
    m.m_ovVideo.m_rc = CRect(0, 0, 160, 120);
    m.m_ovTime.m_bShow = 0;
    m.m_ovEeg.m_rc = CRect(0, 300, 800, 600);
    ASSERT_TRUE(m.SetTime(400 * kMediaUnitsPerMs));
    CDibDC sharp;
    CDibDC soft;
    m.m_bBlur = 0;
    m.ComposeFrame(m.m_pPreview.get(), sharp);
    m.m_bBlur = 1;
    m.ComposeFrame(m.m_pPreview.get(), soft);
    const QRect inside(1, 1, 158, 118);
    EXPECT_EQ(soft.GetImage().copy(inside), sharp.GetImage().copy(inside));
    // The edge between black and the white strip is softened.
    EXPECT_NE(soft.GetImage().copy(0, 290, 800, 20), sharp.GetImage().copy(0, 290, 800, 20));
}

TEST_F(ClipWindow, ButtonsFollowTheState)
{
    auto w = Make(Array({segment.get()}));
    w->resize(900, 700);
    w->show();
    using W = CWndVideoClipExport;
    const struct {
        int state;
        std::vector<UINT> shown;
    } cases[] = {
        {0, {W::ID_WRITE, W::ID_PARAMETERS}},
        {1, {W::ID_CANCEL}},
        {2, {W::ID_CLOSE, W::ID_OPEN, W::ID_SHOW_FOLDER}},
        {3, {W::ID_CLOSE}},
    };
    for (const auto& c : cases) {
        w->SetState(c.state);
        for (UINT id : {W::ID_WRITE, W::ID_CANCEL, W::ID_CLOSE, W::ID_OPEN, W::ID_SHOW_FOLDER, W::ID_PARAMETERS}) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
            EXPECT_EQ(w->GetButton(id)->isVisible(), shown) << "state " << c.state << " button " << id;
        }
        EXPECT_EQ(w->GetSlider()->isVisible(), c.state == 0);
        EXPECT_EQ(w->GetProgress()->isVisible(), c.state == 1);
        EXPECT_EQ(w->GetTabPopup()->isEnabled(), c.state != 1) << "no settings change under an export";
    }
    EXPECT_TRUE(w->GetButton(W::ID_WRITE)->isEnabled());
    EXPECT_EQ(w->GetButton(W::ID_OPEN)->text(), QStringLiteral("Open with player"));
}

// Every button shows its whole caption in both languages, and the buttons
// shown together stay apart.
TEST_F(ClipWindow, ButtonsAreWideEnoughForTheirCaptions)
{
    const auto restore = qScopeGuard([] { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); });
    using W = CWndVideoClipExport;
    for (const WORD language : {WORD(LANG_ENGLISH), WORD(LANG_RUSSIAN)}) {
        SetUILanguage(language, SUBLANG_DEFAULT);
        auto w = Make(Array({segment.get()}));
        w->resize(900, 700);
        w->show();
        for (const int state : {0, 1, 2, 3}) {
            w->SetState(state);
            std::vector<QRect> row;
            for (UINT id : {W::ID_WRITE, W::ID_CANCEL, W::ID_CLOSE, W::ID_OPEN, W::ID_SHOW_FOLDER, W::ID_PARAMETERS}) {
                const CPictureButton* button = w->GetButton(id);
                if (!button->isVisible())
                    continue;
                const std::string what = std::to_string(language) + " " + button->text().toStdString();
                EXPECT_GE(button->width(), button->sizeHint().width()) << what;
                EXPECT_TRUE(w->rect().contains(button->geometry())) << what;
                for (const QRect& other : row)
                    EXPECT_FALSE(other.intersects(button->geometry())) << what;
                row.push_back(button->geometry());
            }
        }
    }
}

// The settings popup bears the name of the button that shows it, in either
// language: untitled, the window system named it after the program.
TEST_F(ClipWindow, TheSettingsPopupIsTitledParameters)
{
    const auto restore = qScopeGuard([] { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); });
    const std::pair<WORD, QString> titles[] = {{LANG_ENGLISH, QStringLiteral("Parameters")},
                                               {LANG_RUSSIAN, QStringLiteral("Параметры")}};
    for (const auto& [language, title] : titles) {
        SetUILanguage(language, SUBLANG_DEFAULT);
        auto w = Make(Array({segment.get()}));
        EXPECT_EQ(w->GetTabPopup()->windowTitle(), title);
    }
}

TEST_F(ClipWindow, OpenAndShowTheWrittenFile)
{
    auto w = Make(Array({segment.get()}));
    QStringList opened;
    QStringList shown;
    w->m_openFile = [&](const QString& f) {
        opened << f;
        return true;
    };
    w->m_showInFolder = [&](const QString& f) { shown << f; };
    w->m_strFileName = vmtest::MakeTempFolder() + QStringLiteral("/missing.wmv");
    {
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QStringLiteral("File ") + w->m_strFileName + QStringLiteral(" does not exist!"), IDOK);
        w->OnCommand(CWndVideoClipExport::ID_OPEN);
        EXPECT_TRUE(prompts.AllAnswered());
    }
    EXPECT_TRUE(opened.isEmpty());
    w->m_strFileName = segment->m_avi;
    w->OnCommand(CWndVideoClipExport::ID_OPEN);
    w->OnCommand(CWndVideoClipExport::ID_SHOW_FOLDER);
    EXPECT_EQ(opened, QStringList{segment->m_avi});
    EXPECT_EQ(shown, QStringList{segment->m_avi});
}

TEST_F(ClipWindow, ClickSelectsAndTheMouseDragsACorner)
{
    auto w = Make(Array({segment.get()}));
    w->resize(800, 620); // the frame at the client's corner
    w->show();
    QApplication::processEvents();
    ASSERT_EQ(w->GetItemRect(ClipExportModel::kItemPreview), CRect(0, 0, 800, 600));
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, QPoint(600, 100));
    EXPECT_EQ(w->m_pSelected, &w->m_ovVideo);
    EXPECT_EQ(w->GetTabPopup()->GetCurrentPage(), w->GetPage(ClipExportModel::kPageVideo));

    // The bottom-left corner (480, 240) dragged by (+40, +30).
    QTest::mouseMove(w.get(), QPoint(480, 240));
    EXPECT_EQ(w->m_nDragMode, ClipExportModel::kDragBottomLeft);
    EXPECT_EQ(w->cursor().shape(), Qt::SizeBDiagCursor);
    QTest::mousePress(w.get(), Qt::LeftButton, {}, QPoint(480, 240));
    QTest::mouseMove(w.get(), QPoint(500, 255));
    QTest::mouseMove(w.get(), QPoint(520, 270));
    QTest::mouseRelease(w.get(), Qt::LeftButton, {}, QPoint(520, 270));
    EXPECT_EQ(w->m_ovVideo.m_rc, CRect(520, 0, 800, 270));

    // Clicking outside every overlay selects none and shows the frame page.
    w->m_ovEeg.m_rc = CRect(0, 300, 800, 600);
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, QPoint(100, 200));
    EXPECT_EQ(w->m_pSelected, nullptr);
    EXPECT_EQ(w->GetTabPopup()->GetCurrentPage(), w->GetPage(ClipExportModel::kPageFrame));

    // The popup's tab change selects its page's overlay.
    w->GetTabPopup()->SelectPage(w->GetPage(ClipExportModel::kPageTime));
    sendAppMessage(w.get(), WM_TABPOPUP_SELCHANGE);
    EXPECT_EQ(w->m_pSelected, &w->m_ovTime);
}

TEST_F(ClipWindow, ClosingCancelsAndJoinsARunningExportThenSaves)
{
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "deleted by the view");
        view.commands.clear();
        std::atomic<bool> sawCancel{false};
        std::atomic<bool> ended{false};
        auto w = Make(Array({segment.get()}));
        const std::atomic<int>& cancel = w->CancelFlag();
        // An export that blocks until it is cancelled.
        ASSERT_TRUE(w->StartExport([&] {
            while (!cancel.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawCancel = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ended = true;
        }));
        EXPECT_EQ(w->m_nState, 1);
        w->m_Quality = closeBox ? 41 : 42;
        if (closeBox) {
            w->close();
            EXPECT_TRUE(w->IsDestroyed());
            QApplication::processEvents();
            EXPECT_EQ(view.commands, std::vector<UINT>{ID_VIDEO_CLIP}) << "the view is asked to let go";
        }
        w.reset();
        EXPECT_TRUE(sawCancel);
        EXPECT_TRUE(ended) << "joined before the window went";
        EXPECT_EQ(CRegistryKey(QString::fromLatin1(ClipExportModel::kSection)).GetInt(QStringLiteral("Quality"), 0),
                  closeBox ? 41 : 42);
    }
}

TEST_F(ClipWindow, TheLayoutStaysForTheNextWindow)
{
    {
        auto w = Make(Array({segment.get()}));
        w->move(40, 50);
        w->resize(720, 640);
        w->m_ovTime.m_rc = CRect(20, 30, 200, 70);
        w->SetFrameWidth(640);
    }
    auto w = Make(Array({segment.get()}));
    EXPECT_EQ(w->m_ovTime.m_rc, CRect(16, 30, 160, 70));
    EXPECT_EQ(w->m_FrameSize, CSize(640, 600));
    EXPECT_EQ(w->size(), QSize(720, 640));
}

} // namespace
