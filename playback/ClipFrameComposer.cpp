// The clip frame: the EEG strip, the trace names and the scale bar, the
// picture, the logo, the time, the titles and the softening outside the
// picture; the preview picture they are composed around, and the export's
// composer, which composes the same way.

#include "playback/ClipExportLog.h"
#include "playback/ClipExportModel.h"

#include "core/log/CLogFile.h"
#include "display/CEegDisplay.h"
#include "platform/media/MediaReader.h"

#include <QGuiApplication>
#include <QImage>

// Composes one clip frame on a 32-bit surface in layers, for the export and for the preview alike.
// SetTime turns a clip position into a segment and a source time, and keeps the first picture
// decoded there as the preview. ComposeFrame runs the layer steps, which share the surface and its
// alpha channel: the picture step leaves a mark that the softening step reads. MakeClipComposer
// wraps this for the export thread with a model copy and a surface of its own.
CLogFile& ClipExportLog()
{
    static CLogFile log("WndVideoClipExport.log");
    // The static initialiser runs SetEcho once, on the first call; the comma expression only gives
    // it a value to store.
    static const bool quiet = (log.SetEcho(false), true);
    (void)quiet;
    return log;
}

// Returns false when no picture could be read. The position is stored even then, and the previous
// preview picture stays.
bool ClipExportModel::SetTime(LONGLONG position)
{
    ClipExportLog().Printf("CWndVideoClipExport SetTime %f\n", double(position) / 10000.0);
    m_nPosition = position;
    LONGLONG p = position;
    CVideoSegment* segment = nullptr;
    // Takes each segment's length off the position until the rest falls inside one. With lengths
    // of 50,000,000 and 30,000,000, position 60,000,000 gives the second segment and p =
    // 10,000,000. A position at or past the end finds none.
    for (qsizetype i = 0; i < m_Segments.GetSize(); ++i) {
        CVideoSegment* s = m_Segments[i];
        if (p < s->m_ref_length) {
            segment = s;
            break;
        }
        // A negative length counts as zero, so it cannot push later segments back.
        p -= std::max<LONGLONG>(s->m_ref_length, 0);
    }
    if (!segment || p < 0)
        return false;
    // p counts from the segment's used start, while the reader wants the time in the source.
    const LONGLONG t = p + segment->m_ref_start;
    if (!segment->GetReader() && FAILED(segment->InitReader()))
        return false;
    MediaReader* reader = segment->GetReader();
    if (!reader)
        return false;
    // Only the picture is wanted: the sound is not decoded for nothing.
    if (segment->m_wAudioStreamNum)
        reader->SetStreamSelected(segment->m_wAudioStreamNum, false);
    ClipExportLog().Printf("SET RANGE %d\t", int(t / 10000));
    if (reader->SetRange(t, 0) != MediaStatus::ok)
        return false;
    MediaSample sample;
    // Samples of other streams are passed over; the first video sample ends the search.
    while (reader->GetNextSample(sample) == MediaStatus::ok) {
        if (sample.stream != segment->m_wVideoStreamNum || sample.kind != MediaKind::video)
            continue;
        m_pPreview = CRefPtr<CVideoOutFrame>(new CVideoOutFrame(false, std::move(sample), segment));
        ClipExportLog().Printf("TIME is %s\n", qPrintable(m_pPreview->m_strTime));
        InvalidateItem(kItemPreview);
        return true;
    }
    return false;
}

// The order is the stacking order: later steps draw over earlier ones. ComposeBackground must come
// first, as it sizes and resets the surface, and ComposeBlur last, as it uses up the alpha marks.
void ClipExportModel::ComposeFrame(const CVideoOutFrame* frame, CDibDC& s)
{
    ComposeBackground(s);
    ComposeEeg(frame, s);
    ComposeEegLabels(s);
    ComposePicture(frame, s);
    ComposeLogo(s);
    ComposeTime(frame, s);
    ComposeTitles(frame, s);
    ComposeBlur(s);
}

// The surface is reused from frame to frame, so size, origin, clip and text state are all set
// again before anything is drawn.
void ClipExportModel::ComposeBackground(CDibDC& s)
{
    s.EnsureSize(m_FrameSize.cx, m_FrameSize.cy);
    s.SetViewportOrg(0, 0);
    s.SetClipRect(nullptr);
    s.FillAlpha(0, 0, m_FrameSize.cx, m_FrameSize.cy, RGB(0, 0, 0), 255);
    s.SetBkMode(TRANSPARENT);
    s.SetTextColor(RGB(0, 0, 0));
    s.SetTextAlign(TA_LEFT | TA_TOP);
    s.SelectFont(CFont(QGuiApplication::font()));
    // The strip's area stays white when ComposeEeg has nothing to draw.
    s.FillAlpha(m_ovEeg.m_rc.left, m_ovEeg.m_rc.top, m_ovEeg.m_rc.Width(), m_ovEeg.m_rc.Height(),
                RGB(255, 255, 255), 255);
}

void ClipExportModel::ComposeEeg(const CVideoOutFrame* frame, CDibDC& s)
{
    if (!frame || !m_drawEeg || m_ovEeg.m_rc.IsRectEmpty())
        return;
    // The scale is changed in a local copy, so m_Params keeps its own.
    CEegViewParams params(m_Params);
    params.m_ScreenScale = m_eeg_mashtab;
    // m_dEegMarker is a fraction of the strip's width: 0.25 of an 800 pixel strip puts the marker
    // at 200.
    const int marker = int(m_ovEeg.m_rc.Width() * m_dEegMarker);
    m_drawEeg(s, m_ovEeg.m_rc, frame->m_Time, params, marker);
    // The strip may leave its own font, colours and clip behind.
    s.SetViewportOrg(0, 0);
    s.SetClipRect(nullptr);
    s.SetBkMode(TRANSPARENT);
    s.SetTextColor(RGB(0, 0, 0));
    s.SetTextAlign(TA_LEFT | TA_TOP);
}

void ClipExportModel::ComposeEegLabels(CDibDC& s)
{
    CEegViewParams params(m_Params);
    params.m_ScreenScale = m_eeg_mashtab;
    CEegDisplay::DrawEegVideoLabels(s, m_ovEeg.m_rc, params, CFont(m_ovEeg.m_font));
}

void ClipExportModel::ComposePicture(const CVideoOutFrame* frame, CDibDC& s)
{
    const CRect& r = m_ovVideo.m_rc;
    if (r.IsRectEmpty())
        return;
    // The picture needs three bytes for each pixel, since QImage reads the buffer without checking
    // its size. Without a usable picture the area is filled blue and gets no mark.
    if (!frame || frame->m_width <= 0 || frame->m_height <= 0 ||
        frame->m_data.size() < qsizetype(frame->m_width) * frame->m_height * 3) {
        s.FillAlpha(r.left, r.top, r.Width(), r.Height(), RGB(0, 0, 255), 255);
        return;
    }
    // QImage wraps the frame's bytes without copying them, so the frame must outlive the drawing.
    // The row length is given because the rows are packed, not padded to four bytes.
    const QImage picture(frame->Data(), frame->m_width, frame->m_height, frame->m_width * 3,
                         QImage::Format_BGR888);
    s.StretchImage(r, picture);
    // Marks the picture so that the softening leaves it sharp.
    s.SetAlpha(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2, kPictureMark);
}

void ClipExportModel::ComposeLogo(CDibDC& s)
{
    if (!m_pLogo || m_ovLogo.m_rc.IsRectEmpty())
        return;
    // Only the logo's own width and height are cut from its image before stretching.
    s.StretchImage(m_ovLogo.m_rc, m_pLogo->GetImage().copy(0, 0, m_pLogo->GetWidth(), m_pLogo->GetHeight()));
}

void ClipExportModel::ComposeTime(const CVideoOutFrame* frame, CDibDC& s)
{
    if (!frame)
        return;
    m_ovTime.m_strText = frame->m_Time.Format(m_nTimeFormat ? QStringLiteral("%d.%m.%Y %H:%M:%S")
                                                            : QStringLiteral("%H:%M:%S"));
    m_ovTime.Draw(s, 255);
}

namespace {

void DrawTitle(CClipOverlay& overlay, const ClipTitle& title, CDibDC& s)
{
    if (!title.found)
        return;
    // The fitted flag is cleared only when the text changes, so a title shown over many frames is
    // not reset on each.
    if (title.text != overlay.m_strText) {
        overlay.m_strText = title.text;
        overlay.m_bFitted = 0;
    }
    overlay.Draw(s, title.alpha);
}

} // namespace

// The start title and the end card go by the clip position, the event and interval titles by the
// frame's record time, so those two need a frame. The end card is drawn last, over the others.
void ClipExportModel::ComposeTitles(const CVideoOutFrame* frame, CDibDC& s)
{
    const int start = ClipTitles::StartTitleAlpha(m_nPosition, m_dStartTitleTime);
    if (start >= 0)
        m_ovStartTitle.Draw(s, start);
    if (frame && m_ovEventTitle.m_bShow)
        DrawTitle(m_ovEventTitle, ClipTitles::FindEventTitle(m_EventMarks, frame->m_Time), s);
    if (frame && m_ovIntervalTitle.m_bShow)
        DrawTitle(m_ovIntervalTitle, ClipTitles::FindIntervalTitle(m_IntervalMarks, frame->m_Time), s);
    const int end = ClipTitles::EndCardAlpha(m_nPosition, m_nTotal);
    if (end >= 0)
        m_ovEndCard.Draw(s, end);
}

void ClipExportModel::ComposeBlur(CDibDC& s)
{
    if (m_bBlur) {
        // The softening takes alpha 0 for "not the picture": only the
        // picture's mark may stay.
        s.ReplaceAlpha(CRect(0, 0, s.GetWidth(), s.GetHeight()), 255, 0);
        s.SoftenEdges();
    }
    // Only opaque pixels are shown or written.
    s.SetAlpha(0, 0, s.GetWidth(), s.GetHeight(), 255);
}

// The export thread writes the position and total into the copy, so the caller must not use it
// meanwhile. A non-null preview must outlive the returned composer.
ClipFrameComposer MakeClipComposer(std::shared_ptr<ClipExportModel> copy, ClipExportModel* preview)
{
    auto surface = std::make_shared<CDibDC>();
    return [copy = std::move(copy), surface, preview](const ClipComposeInput& in, uint8_t* bgr, int stride) {
        copy->m_nPosition = in.position;
        copy->m_nTotal = in.total;
        copy->ComposeFrame(&in.frame, *surface);
        const int w = copy->m_FrameSize.cx;
        const int h = copy->m_FrameSize.cy;
        // Taken after ComposeFrame, which may have resized the surface.
        const QImage& image = surface->GetImage();
        for (int y = 0; y < h; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            // Rows are placed by the caller's stride, which may exceed 3 x w.
            uint8_t* to = bgr + qsizetype(y) * stride;
            for (int x = 0; x < w; ++x) {
                to[3 * x] = uint8_t(qBlue(from[x]));
                to[3 * x + 1] = uint8_t(qGreen(from[x]));
                to[3 * x + 2] = uint8_t(qRed(from[x]));
            }
        }
        if (preview) {
            // The preview surface is shared with other users of that model, so it is resized and
            // filled under its lock.
            const std::lock_guard lock(preview->m_csSurface);
            preview->m_Surface.EnsureSize(w, h);
            surface->CopyTo(&preview->m_Surface, 0, 0, w, h, 0, 0);
        }
    };
}
