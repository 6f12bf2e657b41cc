#pragma once
// What the clip export window edits and shows, apart from its widgets: the
// clip's segments and position, the frame's size and rate, the overlays
// and their layout in the window, dragging them with the mouse, the values
// the settings pages change with their limits, the settings store, the
// decoded preview picture and the composition of a clip frame.
//
// Frame pixels have the frame's top-left as origin; the window's items
// (GetItemRect) are in client pixels, the preview frame centred above the
// bottom row of controls.

#include "core/drawing/CDibDC.h"
#include "display/CEegViewParams.h"
#include "model/CVideoSegmentArray.h"
#include "playback/CClipOverlay.h"
#include "playback/CVideoOutFrame.h"
#include "playback/ClipExportThread.h"
#include "playback/ClipTitles.h"
#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CRegistryKey;

class ClipExportModel
{
public:
    // Items of GetItemRect.
    enum Item {
        kItemPreview = 0,
        kItemVideo = 1,
        kItemEeg = 2,
        kItemVideoMiddle = 3,
        kItemSlider = 4,
        kItemTime = 5,
        kItemWrite = 6,
        kItemCancel = 7,
        kItemProgress = 8,
        kItemOpen = 9,
        kItemShowFolder = 10,
        kItemClose = 11,
        kItemParameters = 12,
        kItemStartTitle = 13,
        kItemEventTitle = 14,
        kItemMarker = 15,
        kItemLogo = 16,
        kItemIntervalTitle = 17,
    };
    // Drag modes: the edge or corner held, a move, or the EEG marker.
    enum DragMode {
        kDragNone = 0,
        kDragLeft = 1,
        kDragTopLeft = 2,
        kDragTop = 3,
        kDragTopRight = 4,
        kDragRight = 5,
        kDragBottomRight = 6,
        kDragBottom = 7,
        kDragBottomLeft = 8,
        kDragMove = 9,
        kDragMarker = 10,
    };
    // The pages of the settings popup, in their order; each edits one
    // overlay or, the frame page, none.
    enum Page { kPageFrame, kPageEeg, kPageEvents, kPageIntervals, kPageLogo, kPageTitle, kPageTime, kPageVideo, kPageCount };

    static constexpr const char* kSection = "WndVideoClipExport";
    static constexpr int kMinOverlaySize = 10;
    static constexpr int kHandleSize = 10;
    static constexpr int kMarkerGrip = 5;
    static constexpr double kMinMarker = 0.1;
    static constexpr double kMaxMarker = 0.9;
    static constexpr int kControlRowHeight = 20;
    static constexpr int kMinFrameWidth = 240;
    static constexpr int kMaxFrameWidth = 2048;
    static constexpr int kMinFrameHeight = 240;
    static constexpr int kMaxFrameHeight = 1600;
    static constexpr int kMinQuality = 10;
    static constexpr int kMaxQuality = 100;
    static constexpr double kMinFps = 25.0;
    static constexpr double kMaxFps = 75.0;
    static constexpr int kMinEegScale = 10;
    static constexpr int kMaxEegScale = 200;
    static constexpr double kMaxStartTitleTime = 10.0;
    static constexpr int kMaxAmpAudio = 50;
    static constexpr LONGLONG kUnitsPerSecond = 10000000;

    /// Draws the EEG strip of \a params around \a time into \a rect of the
    /// surface, the time at \a cursorX pixels from the rectangle's left.
    using EegStripPainter =
        std::function<void(CDibDC& surface, const CRect& rect, COleDateTime time,
                           const CEegViewParams& params, int cursorX)>;

    ClipExportModel();
    virtual ~ClipExportModel();
    ClipExportModel(const ClipExportModel&) = delete;
    ClipExportModel& operator=(const ClipExportModel&) = delete;

    // --- settings (ClipExportModel.cpp) ---

    /// The defaults of every value and overlay.
    void SetDefaults();
    /// Reads the section's values and overlays over the defaults, in the
    /// order the window's creation reads them.
    void LoadSettings();
    void SaveSettings() const;
    /// Takes the segments (the references), the clip's length their used
    /// parts; the position goes back to 0.
    void SetSegments(const CVideoSegmentArray& segments);

    // --- values the pages change; each keeps its limits and answers
    // whether the value changed ---

    /// Rounded down to even within the limits; the horizontal extent of
    /// the overlays that scale with the frame follows.
    bool SetFrameWidth(int width) { return SetFrameExtent(true, width); }
    bool SetFrameHeight(int height) { return SetFrameExtent(false, height); }
    bool SetQuality(int quality);
    /// Outside 25..75: 0.0, the source's rate.
    bool SetFps(double fps);
    bool SetEegMashtab(int scale);
    bool SetStartTitleTime(double seconds);
    bool SetAmpAudio(int db);
    /// The template, and the start title's text with the header macros
    /// expanded (m_expandHeader).
    void SetStartTitleText(const QString& text);
    /// Loads the logo picture; the logo's rectangle takes its size. An
    /// unreadable file leaves no logo and the rectangle as it was.
    void SetLogo(const QString& fileName);
    bool HasLogo() const { return m_pLogo != nullptr; }
    CDibDC* GetLogo() const { return m_pLogo.get(); }

    // --- layout and dragging (ClipExportLayout.cpp) ---

    void SetClientSize(CSize size) { m_client = size; }
    CSize GetClientSize() const { return m_client; }
    /// Item \a n in client pixels; empty for an unknown item.
    CRect GetItemRect(int n) const;
    /// The overlay under client point \a point, titles before the picture
    /// and the EEG; null for none.
    CClipOverlay* HitTestOverlay(CPoint point);
    /// Sets and returns m_nDragMode for the selected overlay at \a point.
    int HitTestHandle(CPoint point);
    /// Continues the drag of the selected overlay to \a point, then makes
    /// it the last point.
    void DragTo(CPoint point);
    /// Shifts \a r into (0, 0, frame) without changing its size where it
    /// fits.
    static void KeepRectInside(CRect& r, CSize frame);
    /// Restores the picture's aspect after a drag in \a mode: the top and
    /// bottom edges set the width from the height, every other handle the
    /// height from the width; the rectangle stays inside the frame.
    void KeepVideoAspect(CRect& r, int mode) const;
    /// The overlay a page edits (null for the frame page), and back.
    CClipOverlay* OverlayOfPage(int page);
    int PageOfOverlay(const CClipOverlay* overlay) const;

    // --- preview and composition (ClipFrameComposer.cpp) ---

    /// Shows clip position \a position (stream units from the clip's
    /// start): decodes the first picture at it into m_pPreview. False when
    /// it lies beyond the clip or nothing could be read; the preview keeps
    /// its last picture then.
    bool SetTime(LONGLONG position);
    /// Composes the clip frame of \a frame (null: no picture) into \a s,
    /// at clip position m_nPosition of m_nTotal.
    void ComposeFrame(const CVideoOutFrame* frame, CDibDC& s);
    /// A model of its own holding copies of everything ComposeFrame reads
    /// (frame size, overlays, strip parameters, logo, events, intervals),
    /// its strip drawn over caches of its own: what an export composes
    /// with while the window goes on being edited.
    std::unique_ptr<ClipExportModel> MakeCompositionCopy() const;

    // What the window repaints when a value changes: an item, or every
    // item. Nothing by default.
    virtual void InvalidateItem(int /*n*/) {}
    virtual void InvalidateAll() {}

    CEegViewParams m_Params;
    LONGLONG m_nPosition = 0;
    LONGLONG m_nTotal = 0;
    LONGLONG m_nPendingPosition = 0;
    CRefPtr<CVideoOutFrame> m_pPreview;
    CDibDC m_Surface;
    std::mutex m_csSurface; // held while a frame is composed into m_Surface for the export
    int m_bVideoAspect = 0;
    int m_nAmpAudio = 0;
    int m_bBlur = 1;
    CSize m_FrameSize{800, 600};
    QString m_strFileName;
    int m_Quality = 80;
    double m_FPS = 30.0;
    CClipOverlay* m_pSelected = nullptr;
    CClipOverlay m_ovVideo;
    CClipOverlay m_ovEeg;
    CClipOverlay m_ovTime;
    CClipOverlay m_ovStartTitle;
    CClipOverlay m_ovEndCard;
    CClipOverlay m_ovEventTitle;
    CClipOverlay m_ovIntervalTitle;
    CClipOverlay m_ovLogo;
    int m_nTimeFormat = 0;
    int m_eeg_mashtab = 100;
    double m_dEegMarker = 0.3;
    QString m_strStartTitleText;
    double m_dStartTitleTime = 1.0;
    QString m_strLogoFileName;
    CPoint m_ptLast;
    int m_nState = 0; // 0 ready, 1 exporting, 2 done, 3 cancelled
    int m_nDragMode = 0;
    CVideoSegmentArray m_Segments;

    /// Draws the EEG strip; none draws nothing there.
    EegStripPainter m_drawEeg;
    /// Makes a strip painter over caches of its own, for a composition
    /// copy; none: the copy shares m_drawEeg.
    std::function<EegStripPainter()> m_makeEegPainter;
    /// The record's events and named intervals, for their titles.
    std::vector<ClipEventMark> m_EventMarks;
    std::vector<ClipIntervalMark> m_IntervalMarks;
    /// Expands the header macros of the start title's template; none
    /// keeps the template as it is.
    std::function<QString(const QString&)> m_expandHeader;

    // The steps of ComposeFrame, in their order.
    void ComposeBackground(CDibDC& s);
    void ComposeEeg(const CVideoOutFrame* frame, CDibDC& s);
    /// The trace names and the scale bar over the strip.
    void ComposeEegLabels(CDibDC& s);
    void ComposePicture(const CVideoOutFrame* frame, CDibDC& s);
    void ComposeLogo(CDibDC& s);
    void ComposeTime(const CVideoOutFrame* frame, CDibDC& s);
    /// The start title, the event and interval titles and the end card.
    void ComposeTitles(const CVideoOutFrame* frame, CDibDC& s);
    void ComposeBlur(CDibDC& s);

    /// The alpha that marks the picture's pixels for the blur.
    static constexpr int kPictureMark = 80;

private:
    bool SetFrameExtent(bool horizontal, int value);
    // The overlays the frame's width and height scale.
    void ScaleOverlays(bool horizontal, int from, int to);

    CSize m_client{400, 300};
    std::unique_ptr<CDibDC> m_pLogo;
};

/// The export's composer over \a copy (a composition copy, used by the
/// export thread alone): each output frame composed at its clip position,
/// written top-down as blue, green, red, and also copied under
/// \a preview's m_csSurface into its m_Surface for the window to show
/// (\a preview may be null).
ClipFrameComposer MakeClipComposer(std::shared_ptr<ClipExportModel> copy, ClipExportModel* preview);
