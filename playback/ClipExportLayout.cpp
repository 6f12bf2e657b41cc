// The clip export window's items, and the selection and dragging of the
// overlays on its preview.

#include "playback/ClipExportModel.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Like std::clamp, but a range that a rectangle left outside the frame has
// turned over gives its low end instead of undefined behaviour.
int Within(int v, int low, int high)
{
    // The low end is applied last and so wins: Within(5, 0, -10) first gives -10, then 0.
    return std::max(low, std::min(v, high));
}

// Takes one pixel off each side, which leaves a gap around the buttons of the control row.
CRect Shrunk(CRect r)
{
    r.InflateRect(-1, -1);
    return r;
}

CRect Moved(CRect r, CPoint by)
{
    r.OffsetRect(by.x, by.y);
    return r;
}

CRect Around(CPoint c, int half)
{
    return CRect(c.x - half, c.y - half, c.x + half, c.y + half);
}

} // namespace

// Overlays keep their rectangles in frame pixels, while the results here are in client pixels. The
// origin links the two: it centres the frame in the area above the control row, so a client 1000
// wide and a frame 800 wide give x = 100. It turns negative when the frame is larger than that
// area. Some items are derived from others by a nested call, so moving one moves its dependants.
CRect ClipExportModel::GetItemRect(int n) const
{
    const int cx = m_client.cx;
    const int cy = m_client.cy;
    const int row = kControlRowHeight;
    const CRect frame(0, 0, m_FrameSize.cx, m_FrameSize.cy);
    const CPoint origin((cx - m_FrameSize.cx) / 2, (cy - m_FrameSize.cy - row) / 2);
    switch (n) {
    case kItemPreview:
        return Moved(frame, origin);
    case kItemVideo:
        return Moved(m_ovVideo.m_rc, origin);
    case kItemEeg:
        return Moved(m_ovEeg.m_rc, origin);
    case kItemVideoMiddle: {
        CRect r = GetItemRect(kItemVideo);
        // Cuts a third off each side: a picture of 320 x 240 loses 106 and 80 per side, leaving
        // 108 x 80.
        r.InflateRect(-r.Width() / 3, -r.Height() / 3);
        return r;
    }
    case kItemSlider:
        // Ends where the parameters button begins: that one's left is 210 + 1 after shrinking, so
        // the slider runs from 0 to 210.
        return CRect(0, cy - row, GetItemRect(kItemParameters).left - 1, cy);
    case kItemTime:
        return Moved(m_ovTime.m_rc, origin);
    // These three share one place, so the rectangle alone cannot tell which of them was hit.
    case kItemWrite:
    case kItemCancel:
    case kItemClose:
        return Shrunk(CRect(cx - 100, cy - row, cx, cy));
    case kItemProgress:
        return CRect(0, cy - row, cx - 115, cy);
    case kItemOpen:
        return Shrunk(CRect(cx - 210, cy - row, cx - 110, cy));
    case kItemShowFolder:
        return Shrunk(CRect(0, cy - row, 200, cy));
    case kItemParameters:
        return Shrunk(CRect(210, cy - row, 340, cy));
    case kItemStartTitle:
        return Moved(m_ovStartTitle.m_rc, origin);
    case kItemEventTitle:
        return Moved(m_ovEventTitle.m_rc, origin);
    case kItemMarker: {
        const CRect eeg = GetItemRect(kItemEeg);
        // A strip one pixel wide at a fraction of the EEG's width: 0.3 of 800 puts it 240 pixels
        // from the EEG's left edge.
        const int left = eeg.left + int(eeg.Width() * m_dEegMarker);
        return CRect(left, eeg.top, left + 1, eeg.bottom);
    }
    case kItemLogo:
        return Moved(m_ovLogo.m_rc, origin);
    case kItemIntervalTitle:
        return Moved(m_ovIntervalTitle.m_rc, origin);
    default:
        return CRect();
    }
}

CClipOverlay* ClipExportModel::HitTestOverlay(CPoint point)
{
    const CPoint origin = GetItemRect(kItemPreview).TopLeft();
    // The first match wins, so the order is the priority. The EEG comes last because by default it
    // fills the frame and would otherwise take the hits meant for the overlays on it.
    for (CClipOverlay* o :
         {&m_ovEventTitle, &m_ovIntervalTitle, &m_ovStartTitle, &m_ovLogo, &m_ovTime, &m_ovVideo, &m_ovEeg}) {
        if (Moved(o->m_rc, origin).PtInRect(point))
            return o;
    }
    return nullptr;
}

// Besides returning the mode it stores it in m_nDragMode, which DragTo acts on. A call in the
// middle of a drag would therefore replace the mode of that drag.
int ClipExportModel::HitTestHandle(CPoint point)
{
    m_nDragMode = kDragNone;
    if (!m_pSelected)
        return m_nDragMode;
    const CRect r = Moved(m_pSelected->m_rc, GetItemRect(kItemPreview).TopLeft());
    const int half = kHandleSize / 2;
    // Corners stand before edges, because the edge strips run into the corner squares and would
    // otherwise win there. The areas reach half a handle beyond the rectangle, so they are tested
    // before its inside.
    const struct {
        CRect area;
        int mode;
    } handles[] = {
        {Around(r.TopLeft(), half), kDragTopLeft},
        {Around(CPoint(r.right, r.top), half), kDragTopRight},
        {Around(r.BottomRight(), half), kDragBottomRight},
        {Around(CPoint(r.left, r.bottom), half), kDragBottomLeft},
        {CRect(r.left, r.top - half, r.right, r.top + half), kDragTop},
        {CRect(r.left - half, r.top, r.left + half, r.bottom), kDragLeft},
        {CRect(r.left, r.bottom - half, r.right, r.bottom + half), kDragBottom},
        {CRect(r.right - half, r.top, r.right + half, r.bottom), kDragRight},
    };
    for (const auto& h : handles) {
        if (h.area.PtInRect(point)) {
            m_nDragMode = h.mode;
            return m_nDragMode;
        }
    }
    if (r.PtInRect(point)) {
        const CRect marker = GetItemRect(kItemMarker);
        // The marker can be gripped only while the EEG is selected; elsewhere inside the rectangle
        // the whole overlay moves.
        m_nDragMode = m_pSelected == &m_ovEeg && std::abs(point.x - marker.left) <= kMarkerGrip ? kDragMarker
                                                                                                 : kDragMove;
    }
    return m_nDragMode;
}

// Shifts the rectangle without resizing it. Left and top are corrected last, so one that is too
// large keeps its top left corner in view: 900 wide in a frame of 800 ends at 0 to 900.
void ClipExportModel::KeepRectInside(CRect& r, CSize frame)
{
    if (r.right > frame.cx)
        r.OffsetRect(frame.cx - r.right, 0);
    if (r.left < 0)
        r.OffsetRect(-r.left, 0);
    if (r.bottom > frame.cy)
        r.OffsetRect(0, frame.cy - r.bottom);
    if (r.top < 0)
        r.OffsetRect(0, -r.top);
}

// Expects m_bVideoAspect to be nonzero: 1 means 4:3, other values 16:9. Dragging the top or bottom
// edge makes the height lead; for the other modes the width leads, so 400 wide at 4:3 becomes 300
// high.
void ClipExportModel::KeepVideoAspect(CRect& r, int mode) const
{
    const int num = m_bVideoAspect == 1 ? 4 : 16;
    const int den = m_bVideoAspect == 1 ? 3 : 9;
    const int w = m_FrameSize.cx;
    const int h = m_FrameSize.cy;
    // Both helpers keep the top left corner and multiply before dividing, so the integer ratio is
    // not lost.
    auto widthFromHeight = [&](int height) { r.bottom = r.top + height; r.right = r.left + height * num / den; };
    auto heightFromWidth = [&](int width) { r.right = r.left + width; r.bottom = r.top + width * den / num; };
    if (mode == kDragTop || mode == kDragBottom)
        widthFromHeight(r.Height());
    else
        heightFromWidth(r.Width());
    // Neither larger than the frame nor below the smallest size.
    if (r.Width() > w)
        heightFromWidth(w);
    // The width limit can still leave too much height: 4:3 in a frame of 800 x 400 goes from 800 x
    // 600 to 533 x 400.
    if (r.Height() > h)
        widthFromHeight(h);
    if (r.Height() < kMinOverlaySize)
        widthFromHeight(kMinOverlaySize);
    if (r.Width() < kMinOverlaySize)
        heightFromWidth(kMinOverlaySize);
    if (r.Height() < kMinOverlaySize)
        widthFromHeight(kMinOverlaySize);
    // The new size may push the right or bottom edge out of the frame.
    KeepRectInside(r, m_FrameSize);
}

// Works on the step since m_ptLast, so the caller must set that point and the mode, through
// HitTestHandle, when the button goes down. A corner mode sets two of the four edge flags.
void ClipExportModel::DragTo(CPoint point)
{
    if (!m_pSelected || m_nDragMode == kDragNone)
        return;
    const int dx = point.x - m_ptLast.x;
    const int dy = point.y - m_ptLast.y;
    const int w = m_FrameSize.cx;
    const int h = m_FrameSize.cy;
    CRect& r = m_pSelected->m_rc;
    const int mode = m_nDragMode;
    const bool left = mode == kDragLeft || mode == kDragTopLeft || mode == kDragBottomLeft;
    const bool right = mode == kDragRight || mode == kDragTopRight || mode == kDragBottomRight;
    const bool top = mode == kDragTop || mode == kDragTopLeft || mode == kDragTopRight;
    const bool bottom = mode == kDragBottom || mode == kDragBottomLeft || mode == kDragBottomRight;
    // Each edge stops at the frame on one side and kMinOverlaySize short of the opposite edge on
    // the other.
    if (left)
        r.left = Within(r.left + dx, 0, r.right - kMinOverlaySize);
    if (right)
        r.right = Within(r.right + dx, r.left + kMinOverlaySize, w);
    if (top)
        r.top = Within(r.top + dy, 0, r.bottom - kMinOverlaySize);
    if (bottom)
        r.bottom = Within(r.bottom + dy, r.top + kMinOverlaySize, h);
    if (mode == kDragMove) {
        r.OffsetRect(dx, dy);
        KeepRectInside(r, m_FrameSize);
    } else if (mode == kDragMarker) {
        const CRect eeg = GetItemRect(kItemEeg);
        // Uses the pointer's position, not the step: 240 pixels into an EEG 800 wide gives 0.3.
        // The width test prevents a division by zero.
        if (eeg.Width() > 0)
            m_dEegMarker = std::clamp(double(point.x - eeg.left) / eeg.Width(), kMinMarker, kMaxMarker);
        InvalidateItem(kItemEeg);
    }
    if (mode != kDragMove && mode != kDragMarker) {
        if (m_pSelected == &m_ovVideo && m_bVideoAspect != 0)
            KeepVideoAspect(r, mode);
    }
    // A resized text box gets its font refitted at once; a move leaves the size, and so the font,
    // as they were.
    if (mode != kDragMove) {
        if (m_pSelected == &m_ovTime || m_pSelected == &m_ovEventTitle || m_pSelected == &m_ovIntervalTitle ||
            m_pSelected == &m_ovStartTitle)
            m_pSelected->FitText();
    }
    m_ptLast = point;
}

CClipOverlay* ClipExportModel::OverlayOfPage(int page)
{
    switch (page) {
    case kPageEeg:
        return &m_ovEeg;
    case kPageEvents:
        return &m_ovEventTitle;
    case kPageIntervals:
        return &m_ovIntervalTitle;
    case kPageLogo:
        return &m_ovLogo;
    case kPageTitle:
        return &m_ovStartTitle;
    case kPageTime:
        return &m_ovTime;
    case kPageVideo:
        return &m_ovVideo;
    default:
        return nullptr;
    }
}

// The inverse of OverlayOfPage, found by trying each page so that the pairs stand in one switch.
// Null, or an overlay without a page such as the end card, gives kPageFrame. The cast is needed
// only because OverlayOfPage is not const.
int ClipExportModel::PageOfOverlay(const CClipOverlay* overlay) const
{
    for (int page = 0; page < kPageCount; ++page) {
        if (overlay && const_cast<ClipExportModel*>(this)->OverlayOfPage(page) == overlay)
            return page;
    }
    return kPageFrame;
}
