// "Write" in the clip export window over a generated segment: the name
// asked for and the folder kept, an export that ends or is cancelled with
// its file read back, the titles of a composed frame, and the export
// composing from a copy taken at "Write" while the window is edited.

#include "playback/ui/CWndVideoClipExport.h"

#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "platform/media/MediaReader.h"
#include "tests/playback/PlayerTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <cmath>

using namespace playertest;

namespace {

// Reads one composed pixel, so the title test can compare a title's background with an exact
// colour.
QColor At(const CDibDC& s, int x, int y)
{
    return s.GetImage().pixelColor(x, y);
}

// The decoded pictures of a written clip, top-down blue, green, red.
std::vector<QByteArray> DecodedFrames(const QString& path, int* width = nullptr)
{
    // A file that can't be opened gives an empty list, so callers see a wrong frame count instead
    // of a separate error. Reading stops at the first status other than ok, and the pictures
    // decoded before it are kept.
    std::vector<QByteArray> frames;
    MediaReader reader;
    if (reader.Open(path) != MediaStatus::ok)
        return frames;
    reader.SetStreamDecoded(reader.GetVideoStream(), true);
    // Sound is left undecoded because only pictures are compared; samples that are not video are
    // still skipped in the loop below.
    if (reader.GetAudioStream())
        reader.SetStreamDecoded(reader.GetAudioStream(), false);
    reader.SetRange(0, 0);
    MediaSample sample;
    while (reader.GetNextSample(sample) == MediaStatus::ok) {
        if (sample.kind != MediaKind::video)
            continue;
        // Rewritten by each picture, so the caller gets the last one's width, or keeps its own
        // starting value if there is none.
        if (width)
            *width = sample.width;
        frames.push_back(sample.data);
    }
    return frames;
}

// The surface's top-left width x height as blue, green, red bytes.
QByteArray Bgr(const CDibDC& s, int width, int height)
{
    const QImage part = s.GetImage().copy(0, 0, width, height).convertToFormat(QImage::Format_BGR888);
    QByteArray bytes;
    // Copied row by row because QImage pads its scan lines to a multiple of four bytes. Taking
    // width * 3 bytes of each gives tightly packed rows, the layout the decoded pictures are
    // compared in.
    for (int y = 0; y < height; ++y)
        bytes.append(reinterpret_cast<const char*>(part.constScanLine(y)), width * 3);
    return bytes;
}

// Likeness of two pictures in decibels, higher being closer. A mean squared error of about 65
// gives 65025 / 65 = 1000, which is 30 dB, the limit used below. Empty input or differing sizes
// give 0 and so fail that limit; identical bytes give 99 instead of a division by zero.
double Psnr(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 0;
    double squares = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const double d = double(uchar(a[i])) - double(uchar(b[i]));
        squares += d * d;
    }
    const double mse = squares / double(a.size());
    return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

// Ignores the time, so the strip's block is the same in each frame. For the strip rectangle set in
// Make (0, 120, 320, 240) it covers 160 x 40 pixels from (10, 130).
void StripStandIn(CDibDC& s, const CRect& r, COleDateTime, const CEegViewParams&, int cursorX)
{
    s.FillAlpha(r.left + 10, r.top + 10, r.Width() / 2, r.Height() / 3, RGB(20, 140, 90), 255);
    s.FillAlpha(r.left + cursorX, r.top, 2, r.Height(), RGB(255, 0, 0), 255);
}

struct ClipWrite : testing::Test {
    void SetUp() override
    {
        folder = vmtest::MakeTempFolder();
        segment = MakeSegment(QStringLiteral("clip.wmv"), 2.0, 8000, kStart);
    }

    // Settings follow Create because a new window takes over the layout kept from an earlier one,
    // which would otherwise replace them. The frame size comes before the rectangles because
    // changing it rescales the overlays.
    std::unique_ptr<CWndVideoClipExport> Make()
    {
        auto w = std::make_unique<CWndVideoClipExport>();
        w->m_drawEeg = StripStandIn;
        w->Create(nullptr, Array({segment.get()}), CEegViewParams(), QStringLiteral("rec"));
        w->SetFrameWidth(320);
        w->SetFrameHeight(240);
        w->m_ovVideo.m_rc = CRect(0, 0, 160, 120); // 1:1, so the number reads back
        w->m_ovEeg.m_rc = CRect(0, 120, 320, 240);
        // With this value the tests below expect one written frame for each 40 ms picture of the
        // segment.
        w->m_FPS = 0.0;
        w->m_Quality = 100;
        // "Write" refuses to start while this is empty, and its folder is the one first proposed
        // for the clip.
        w->m_strRecordPath = folder + QStringLiteral("/rec.tarvik_eeg");
        return w;
    }

    // True for a plain end (2) and for a cancelled one (3). Waiting for either lets a wrong
    // outcome fail the state check that follows instead of running into the wait's timeout.
    static bool Ended(const CWndVideoClipExport& w) { return w.m_nState == 2 || w.m_nState == 3; }

    QString folder;
    CRefPtr<CVideoSegment> segment;
};

TEST_F(ClipWrite, AsksForTheNameKeepsTheFolderAndWritesTheClip)
{
    auto w = Make();
    // A record never saved: said so, nothing asked.
    w->m_strRecordPath.clear();
    {
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QStringLiteral("You should save eeg file first!"), IDOK);
        w->OnCommand(CWndVideoClipExport::ID_WRITE);
        EXPECT_TRUE(prompts.AllAnswered());
        EXPECT_EQ(w->m_nState, 0);
    }
    w->m_strRecordPath = folder + QStringLiteral("/rec.tarvik_eeg");
    // The dialog cancelled: nothing more.
    {
        CScriptedPrompts prompts;
        prompts.ExpectSaveFile(QString());
        w->OnCommand(CWndVideoClipExport::ID_WRITE);
        ASSERT_EQ(prompts.History().size(), 1u);
        const FileDialogRequest& asked = prompts.History()[0].request;
        EXPECT_EQ(asked.title, QStringLiteral("Save video clip as"));
        EXPECT_EQ(QFileInfo(asked.folder).absoluteFilePath(), QFileInfo(folder).absoluteFilePath())
            << "beside the record while no folder is kept";
        EXPECT_EQ(asked.fileName, QStringLiteral("rec_3.wmv")) << "a title without a number counts from 2";
        EXPECT_TRUE(asked.filter.contains(QStringLiteral("*.wmv"))) << qPrintable(asked.filter);
        EXPECT_EQ(w->m_nState, 0);
        // A cancelled dialog must not leave an export object behind.
        EXPECT_EQ(w->GetExport(), nullptr);
    }
    // Differs from the record's folder, so the proposal at the end of the test can't be mistaken
    // for the default one.
    const QString clips = vmtest::MakeTempFolder(QStringLiteral("clips"));
    const QString out = clips + QStringLiteral("/first.wmv");
    // Lives past the wait below, since a message at the end of the export would appear while
    // events are pumped.
    CScriptedPrompts prompts;
    prompts.ExpectSaveFile(out);
    w->OnCommand(CWndVideoClipExport::ID_WRITE);
    EXPECT_EQ(w->m_nState, 1);
    EXPECT_EQ(w->m_strFileName, out);
    // Checked before events are pumped: the folder is kept when "Write" is accepted, not when the
    // export ends.
    EXPECT_EQ(QFileInfo(GetProfileString(QStringLiteral("VideoExport"), QStringLiteral("Path"))).absoluteFilePath(),
              QFileInfo(clips).absoluteFilePath());
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return Ended(*w); }));
    EXPECT_EQ(w->m_nState, 2);
    EXPECT_TRUE(prompts.AllAnswered()) << "no message after a plain end";
    EXPECT_EQ(w->GetProgress()->value(), CWndVideoClipExport::kSliderRange);
    const qint64 written = w->GetExport()->GetFramesWritten();
    // 2 s at 40 ms a picture.
    EXPECT_EQ(written, 50);
    EXPECT_EQ(qint64(DecodedFrames(out).size()), written);

    // The next window proposes the kept folder.
    auto next = Make();
    CScriptedPrompts again;
    again.ExpectSaveFile(QString());
    // The first window still exists here, so the folder can't depend on that window being closed
    // first.
    next->OnCommand(CWndVideoClipExport::ID_WRITE);
    ASSERT_EQ(again.History().size(), 1u);
    EXPECT_EQ(QFileInfo(again.History()[0].request.folder).absoluteFilePath(), QFileInfo(clips).absoluteFilePath());
}

TEST_F(ClipWrite, CancelledAfterTenFramesSaysSoAndLeavesThem)
{
    auto w = Make();
    CWndVideoClipExport* window = w.get();
    // Set before "Write" so that it sees the export from frame 0. Index 9 is the tenth frame,
    // which is already counted when the cancel takes effect, hence ten pictures in the file.
    w->m_exportFrameHook = [window](qint64 index, LONGLONG) {
        if (index == 9)
            window->OnCommand(CWndVideoClipExport::ID_CANCEL);
    };
    const QString out = folder + QStringLiteral("/cancelled.wmv");
    CScriptedPrompts prompts;
    prompts.ExpectSaveFile(out).ExpectMessageBox(QStringLiteral("Canceled"), IDOK);
    w->OnCommand(CWndVideoClipExport::ID_WRITE);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return Ended(*w); }));
    EXPECT_EQ(w->m_nState, 3);
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(DecodedFrames(out).size(), 10u);
}

TEST_F(ClipWrite, TheExportComposesWhatThePreviewShowedThoughTheWindowChanges)
{
    auto w = Make();
    // The first frame as the window composes it before "Write".
    ASSERT_TRUE(w->SetTime(0));
    // Composed before "Write", so it records the layout that the export has to copy.
    CDibDC expected;
    w->ComposeFrame(w->m_pPreview.get(), expected);
    const QByteArray first = Bgr(expected, 320, 240);

    // Edits made while the export runs must not reach it.
    CWndVideoClipExport* window = w.get();
    QByteArray shown; // what the window showed of frame 20
    w->m_exportFrameHook = [window, &shown](qint64 index, LONGLONG) {
        // The hook gets a frame after it was composed, so frame 0 can't reveal whether the edit
        // leaked into the export. Frames 10 and 20 are read for that: with the picture moved to
        // the lower right, their number would be gone from the top-left corner.
        if (index == 0) {
            window->m_ovVideo.m_rc = CRect(160, 120, 320, 240);
            window->m_ovTime.m_clrBack = RGB(255, 0, 255);
        }
        if (index == 20) {
            // The running export puts its frames on this surface, so it is read only under its
            // lock.
            const std::lock_guard lock(window->m_csSurface);
            shown = Bgr(window->m_Surface, 320, 240);
        }
    };
    const QString out = folder + QStringLiteral("/snapshot.wmv");
    CScriptedPrompts prompts;
    prompts.ExpectSaveFile(out);
    w->OnCommand(CWndVideoClipExport::ID_WRITE);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return Ended(*w); }));
    ASSERT_EQ(w->m_nState, 2);

    int width = 0;
    const std::vector<QByteArray> frames = DecodedFrames(out, &width);
    ASSERT_EQ(frames.size(), 50u);
    EXPECT_EQ(width, 320);
    // The clip's coding is lossy, so the frames are compared by likeness and not byte for byte.
    EXPECT_GE(Psnr(frames[0], first), 30.0);
    for (const qint64 n : {10, 20}) {
        const QByteArray& f = frames[size_t(n)];
        // Reads only the 160 x 120 picture area, but steps by the full row of the 320 pixel frame.
        EXPECT_EQ(FrameNumberCode::Read(reinterpret_cast<const uint8_t*>(f.constData()), 160, 120, 320 * 3), n)
            << "the picture stays where it was at Write";
    }
    // The window showed the export's frames while it ran.
    EXPECT_GE(Psnr(shown, frames[20]), 30.0);
}

TEST_F(ClipWrite, TitlesComeAndGoWithThePositionAndTheRecordTime)
{
    ClipExportModel m;
    m.SetSegments(Array({segment.get()}));
    m.m_bBlur = 0;
    m.m_ovTime.m_bShow = 0;
    // The end is exclusive: the title shows at position 0 and is gone at exactly 1000 ms.
    m.m_dStartTitleTime = 1.0;
    m.m_ovStartTitle.m_rc = CRect(10, 10, 200, 60);
    m.m_ovEventTitle.m_rc = CRect(10, 100, 200, 150);
    m.m_ovIntervalTitle.m_rc = CRect(10, 200, 200, 250);
    m.m_ovEndCard.m_rc = CRect(400, 300, 600, 500);
    ASSERT_TRUE(m.SetTime(400 * kMediaUnitsPerMs));
    // Marks are placed relative to the decoded picture's record time, which stays the same through
    // all the cases below.
    const COleDateTime t = m.m_pPreview->m_Time;
    m.m_EventMarks = {{AtMs(t, 300), QStringLiteral("eyes open")}};
    m.m_IntervalMarks = {{QStringLiteral("rest"), AtMs(t, -2000), AtMs(t, 2000)}};
    const QColor startBack(192, 192, 192);
    const QColor eventBack(0, 0, 128);
    const QColor intervalBack(196, 196, 196);
    const QColor endBack(0, 128, 0);

    const struct {
        LONGLONG position;
        bool start;
        bool end;
    } cases[] = {
        {0, true, false},
        {1000 * kMediaUnitsPerMs, false, false},
        {m.m_nTotal - 20 * kMediaUnitsPerMs, false, true},
    };
    CDibDC s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // Only the position changes, not the picture. The start title and end card follow the
        // position, while the event and interval titles follow the picture's time and so stay.
        m.m_nPosition = c.position;
        m.ComposeFrame(m.m_pPreview.get(), s);
        // Probes lie two pixels inside each title's corner. A partly faded title would blend with
        // what is beneath it and miss the exact colour.
        EXPECT_EQ(At(s, 12, 12) == startBack, c.start);
        EXPECT_EQ(At(s, 402, 302) == endBack, c.end);
        // 0.3 s from the event, inside the interval far from its ends: full.
        EXPECT_EQ(At(s, 12, 102), eventBack);
        EXPECT_EQ(At(s, 12, 202), intervalBack);
    }
    // The test sets only the marks; composing the frame copies their text into the overlays.
    EXPECT_EQ(m.m_ovEventTitle.m_strText, QStringLiteral("eyes open"));
    EXPECT_EQ(m.m_ovIntervalTitle.m_strText, QStringLiteral("rest"));

    // A second from the event and outside the interval: neither is drawn.
    m.m_EventMarks = {{AtMs(t, 1000), QStringLiteral("late")}};
    // Begins 10 ms after the picture's time, so the picture falls just before the interval.
    m.m_IntervalMarks = {{QStringLiteral("after"), AtMs(t, 10), AtMs(t, 2000)}};
    m.ComposeFrame(m.m_pPreview.get(), s);
    EXPECT_NE(At(s, 12, 102), eventBack);
    EXPECT_NE(At(s, 12, 202), intervalBack);
}

} // namespace
