/*
 * Maps between record time, record pixels and pane pixels, picks the montage and hookup in force,
 * and places event labels. The file caches form the time axis: every walk along it adds up the
 * widths SourceWidth gives, so both directions of the mapping must use the same widths to agree.
 * While live, the single live cache takes their place. A record has no axis until
 * RebuildFileCaches has run after SetDocument, and GetEventRect relies on the neighbour links that
 * SortEvents sets.
 */
#include "display/CEegDisplay.h"

#include "acquisition/CVmDrv.h"
#include "display/ViewServices.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace {

// Times are days in a double, a few tenths of a microsecond apart near
// today: a time made from a pixel must come back to that pixel, not to the
// one before it.
constexpr double kPixelGuard = 1e-3;

double Seconds(const COleDateTimeSpan& span)
{
    return span.GetTotalDays() * kSecondsPerDay;
}

} // namespace

CEegDisplay::CEegDisplay() = default;

CEegDisplay::~CEegDisplay()
{
    FreeFileCaches();
}

void CEegDisplay::SetDocument(CVmDoc* doc)
{
    // The file caches were attached to the old document, so they go before the pointer changes.
    FreeFileCaches();
    m_pDoc = doc;
}

void CEegDisplay::RebuildFileCaches()
{
    FreeFileCaches();
    if (!m_pDoc)
        return;
    for (qsizetype i = 0; i < m_pDoc->m_Chunks.GetSize(); ++i) {
        auto cache = std::make_unique<CFileSampleCache>();
        // Cache i stands for chunk i; the position in m_FileCaches is the chunk index used
        // everywhere else.
        cache->Attach(m_pDoc, int(i));
        m_FileCaches.push_back(std::move(cache));
    }
}

void CEegDisplay::FreeFileCaches()
{
    m_FileCaches.clear();
}

int CEegDisplay::GetSampleCacheCount() const
{
    return IsLive() ? 2 : int(m_FileCaches.size());
}

CSampleCache* CEegDisplay::GetSampleCache(int i) const
{
    // The index is not looked at while live: 0 and 1 both give the one live cache.
    if (IsLive())
        return const_cast<CLiveSampleCache*>(&m_LiveCache);
    return i >= 0 && size_t(i) < m_FileCaches.size() ? m_FileCaches[size_t(i)].get() : nullptr;
}

void CEegDisplay::InitRecordMontages()
{
    m_MontageLibrary.ClearMontageList();
    int current = 0;
    if (m_pDoc) {
        // The list gets copies, so it holds no pointer into the document.
        for (qsizetype i = 0; i < m_pDoc->m_Montages.GetSize(); ++i)
            m_MontageLibrary.AddMontage(&(new CMontage)->Copy(*m_pDoc->m_Montages[i]));
        // A stored index outside the list falls back to the first montage.
        if (m_pDoc->m_nCurMontage >= 0 && m_pDoc->m_nCurMontage < m_MontageLibrary.GetSize())
            current = m_pDoc->m_nCurMontage;
    }
    // With no stored montage one is made, so that the selection below has an entry to pick, even
    // if it is a montage without traces.
    if (m_MontageLibrary.GetSize() == 0)
        m_MontageLibrary.AddMontage(MakeHookupMontage());
    m_MontageLibrary.SelectMontage(current, false);
}

CMontage* CEegDisplay::MakeHookupMontage() const
{
    const CHookup* hookup = nullptr;
    // The driver's hookup counts only when the record has no chunks; a chunk's hookup is used even
    // if it is empty.
    if (m_pDoc && m_pDoc->m_Chunks.GetSize() > 0)
        hookup = &m_pDoc->m_Chunks[0]->m_hookup;
    else
        hookup = DriverHookup();
    auto* montage = new CMontage;
    if (hookup && hookup->m_montage.GetTraceCount() > 0) {
        montage->Copy(hookup->m_montage);
    } else if (hookup) {
        montage->m_strName = MontageLibrary::kDefaultMontageName;
        // Both bounds are needed: ActiveSize is a separate number and may not match the count of
        // electrodes present.
        for (int e = 0; e < hookup->ActiveSize && e < hookup->GetSize(); ++e) {
            auto* trace = new CVmTrace;
            trace->m_strFirst = hookup->GetAt(e)->m_strName;
            trace->m_strName = trace->m_strFirst;
            trace->m_nColor = e % kViewTraceColors;
            montage->AddTrace(trace);
        }
    }
    return montage;
}

int CEegDisplay::GetLaidOutTraceCount() const
{
    const CMontage* montage = GetCurrentMontage();
    return montage ? montage->GetTraceCount(m_bHideHidden != 0) : 0;
}

// --- the time axis ---

double CEegDisplay::GetPixelsPerSecond() const
{
    const ViewServices* services = GetViewServices();
    const int scale = services ? services->GetScreenScale() : 100;
    // At scale 100, speed 30 gives 100 pixels per second and speed 15 gives 50.
    return double(scale) * double(m_nPaperSpeed) / 30.0;
}

std::int64_t CEegDisplay::SourceWidth(const CSampleCache& cache, double pps)
{
    // Written as a negated comparison so that a rate that is not a number is turned away along
    // with zero and negative ones.
    const double fs = cache.GetSampleRate();
    if (!(fs > 0))
        return 0;
    // Multiplied first: whole products stay whole.
    return std::int64_t(std::floor(double(cache.GetSampleCount()) * pps / fs));
}

std::int64_t CEegDisplay::GetTotalWidth() const
{
    const double pps = GetPixelsPerSecond();
    std::int64_t total = 0;
    // Each width is rounded down on its own, as in the other walks: two chunks of 10.6 pixels make
    // 20, not 21.
    for (const auto& cache : m_FileCaches)
        total += SourceWidth(*cache, pps);
    return total;
}

int CEegDisplay::GetChunkIndexAt(std::int64_t x, double* seconds) const
{
    if (x < 0)
        return -1;
    const double pps = GetPixelsPerSecond();
    std::int64_t left = 0;
    for (size_t i = 0; i < m_FileCaches.size(); ++i) {
        const std::int64_t right = left + SourceWidth(*m_FileCaches[i], pps);
        // A right edge belongs to the chunk it closes. With widths 100 and 50, x = 100 is the end
        // of chunk 0, x = 101 is one pixel into chunk 1, and x = 151 is outside.
        if (right >= x) {
            if (seconds)
                *seconds = double(x - left) / pps;
            return int(i);
        }
        left = right;
    }
    return -1;
}

COleDateTime CEegDisplay::XToTime(std::int64_t x) const
{
    if (m_FileCaches.empty()) {
        COleDateTime empty;
        empty.SetStatus(COleDateTime::null);
        return empty;
    }
    // Positions outside the record are held to its ends: the first chunk's start here, the last
    // chunk's end below.
    if (x <= 0)
        return m_FileCaches.front()->GetStartTime();
    double seconds = 0;
    const int index = GetChunkIndexAt(x, &seconds);
    if (index < 0)
        return m_FileCaches.back()->GetEndTime();
    return m_FileCaches[size_t(index)]->GetStartTime() + COleDateTimeSpan(seconds / kSecondsPerDay);
}

COleDateTime CEegDisplay::GetTimeAt(int x) const
{
    if (!IsLive())
        return XToTime(std::int64_t(x) + m_nScrollX);
    const double fs = m_LiveCache.GetSampleRate();
    const double newest = fs > 0 ? double(m_LiveCache.GetSampleCount()) / fs : 0.0;
    // The age in pixels of what is drawn under x. Data right of the write position is left from
    // the previous sweep: in a pane of 1000 with m_nWriteX at 300, x = 200 is 100 pixels old and x
    // = 400 is 900.
    const int d = x <= m_nWriteX ? m_nWriteX - x : m_nPaneWidth + m_nWriteX - x;
    return m_LiveCache.GetStartTime()
           + COleDateTimeSpan((newest - d / GetPixelsPerSecond()) / kSecondsPerDay);
}

std::int64_t CEegDisplay::TimeToPixel(const COleDateTime& t, bool* inGap, double pps) const
{
    if (pps == 0)
        pps = GetPixelsPerSecond();
    if (IsLive()) {
        if (inGap)
            *inGap = true;
        // Nothing is clamped here, so a time before the live start gives a negative pixel.
        return std::int64_t(std::floor(pps * Seconds(t - m_LiveCache.GetStartTime()) + kPixelGuard));
    }
    std::int64_t x = 0;
    for (const auto& cache : m_FileCaches) {
        const COleDateTime start = cache->GetStartTime();
        if (!start.IsValid())
            continue;
        // The walk relies on chunks in time order. A time in a gap ends up on the seam: with 100
        // pixels per second, a first chunk of 10 s and a second starting at 20 s, 15 s gives 1000
        // with inGap set, and 21 s gives 1100.
        if (start > t)
            break;
        const std::int64_t width = SourceWidth(*cache, pps);
        const double into = pps * Seconds(t - start);
        if (double(width) >= into) {
            if (inGap)
                *inGap = false;
            return x + std::int64_t(std::max(into + kPixelGuard, 0.0));
        }
        x += width;
    }
    if (inGap)
        *inGap = true;
    return x;
}

double CEegDisplay::TimeToSamplePos(const COleDateTime& t, bool* inGap, double rate) const
{
    double x = 0;
    for (const auto& cache : m_FileCaches) {
        const COleDateTime start = cache->GetStartTime();
        if (start > t)
            break;
        const double fs = cache->GetSampleRate();
        // Not rounded down, unlike the pixel widths: 1000 samples at 500 Hz count as exactly 500
        // at a rate of 250.
        const double width = fs > 0 ? double(cache->GetSampleCount()) * rate / fs : 0.0;
        const double into = rate * Seconds(t - start);
        if (width >= into) {
            if (inGap)
                *inGap = false;
            return x + into;
        }
        x += width;
    }
    if (inGap)
        *inGap = true;
    return x;
}

int CEegDisplay::GetSyncX() const
{
    return int(std::trunc(double(m_nPaneWidth) * m_dSyncPos));
}

bool CEegDisplay::GetSyncCursorRect(CRect& rect) const
{
    if (!m_bSyncCursor || IsLive())
        return false;
    const int x = GetSyncX();
    rect = CRect(x - kSyncHalfWidth, 0, x + kSyncHalfWidth, m_nPaneHeight);
    return true;
}

void CEegDisplay::SetSyncPos(int x)
{
    // Without a width there is nothing to divide by, and the old position stays. In a pane of 800,
    // x = 0 is stored as 0.01, which GetSyncX turns into 8.
    if (m_nPaneWidth > 0)
        m_dSyncPos = std::clamp(double(x) / double(m_nPaneWidth), kMinSyncPos, kMaxSyncPos);
}

std::int64_t CEegDisplay::GetDrawOffset() const
{
    if (!IsLive())
        return m_nScrollX;
    const double fs = m_LiveCache.GetSampleRate();
    if (!(fs > 0))
        return -m_nWriteX;
    // Rounded to the nearest pixel. 1000 frames past the start at 500 Hz and 100 pixels per second
    // lie at 200; with m_nWriteX at 150 the offset is 50, which puts the newest data back at pane
    // x 150.
    return std::int64_t(std::floor((m_dDrawnFrame - double(m_nStartFrame)) / fs * GetPixelsPerSecond()
                                   + 0.5))
           - m_nWriteX;
}

CHookup* CEegDisplay::GetHookup() const
{
    if (IsLive())
        return m_pRecorder->GetHookup();
    const int index = GetChunkIndexAt(m_nScrollX);
    if (index >= 0)
        return m_FileCaches[size_t(index)]->GetHookup();
    return DriverHookup();
}

CHookup* CEegDisplay::DriverHookup() const
{
    // A copy: the driver's worker may rebuild its own at any time.
    CVmDrv* driver = CurrentDriver();
    // The result points at m_DriverHookup, which the next call overwrites, so its contents must
    // not be relied on across calls.
    return driver && driver->CopyHookup(m_DriverHookup) ? &m_DriverHookup : nullptr;
}

double CEegDisplay::GetLowPass(std::int64_t x) const
{
    // At 250 Hz the limit is 88: a setting of 150 or of 0 gives 88, while 70 stays 70.
    const double limit = std::ceil(0.35 * GetFilterSampleRate(x));
    return m_dLowPass == 0 || m_dLowPass > limit ? limit : m_dLowPass;
}

CEegViewParams* CEegDisplay::GetViewParams()
{
    const ViewServices* services = GetViewServices();
    m_Params.m_HideHidden = m_bHideHidden;
    m_Params.m_ScreenScale = services ? services->GetScreenScale() : 100;
    // The double, as the time axis has it: what is read is what is drawn.
    m_Params.m_PixelsPerSecond = GetPixelsPerSecond();
    m_Params.m_Sensitivity = m_dSensitivity;
    m_Params.m_HighPass = m_dHighPass;
    // Passed on as set, with 0 and values above the limit included; GetLowPass is where the limit
    // is applied.
    m_Params.m_LowPass = m_dLowPass;
    m_Params.m_Notch = m_bNotch50 ? 1.0 : 0.0;
    // Every paint asks: an unchanged montage is not copied again.
    if (const CMontage* montage = GetCurrentMontage()) {
        // The source name is compared on its own, so a change of it alone also brings a new copy.
        if (!m_Params.m_Montage.IsEqual(*montage) || m_Params.m_Montage.m_strSource != montage->m_strSource)
            m_Params.m_Montage.Copy(*montage);
    } else {
        m_Params.m_Montage.RemoveAll();
    }
    return &m_Params;
}

// --- the pane ---

void CEegDisplay::SetPaneSize(int width, int height)
{
    m_nPaneWidth = std::max(width, 0);
    m_nPaneHeight = std::max(height, 0);
}

int CEegDisplay::SmallTextHeight() const
{
    const ViewServices* services = GetViewServices();
    const QFont font = services ? services->GetViewFont(ViewFont::Small) : QFont();
    return QFontMetrics(font).boundingRect(QStringLiteral("1234")).height();
}

CRect CEegDisplay::GetTraceArea() const
{
    return TraceArea(SmallTextHeight());
}

CRect CEegDisplay::TraceArea(int text) const
{
    CRect area(0, 0, m_nPaneWidth, m_nPaneHeight);
    // With a text height of 12, a pane height of 500 and a sync band of 17, the area runs from 6
    // to 471.
    area.top += text / 2;
    area.bottom -= text;
    if (m_bSynchro)
        area.bottom -= m_nSyncBandHeight;
    return area;
}

// --- events ---

void CEegDisplay::SortEvents()
{
    if (!m_pDoc)
        return;
    CEventPtrArr& events = m_pDoc->m_Events;
    std::vector<CVmEvent*> sorted;
    for (qsizetype i = 0; i < events.GetSize(); ++i)
        sorted.push_back(events[i]);
    // Equal times keep their order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CVmEvent* a, const CVmEvent* b) { return a->m_time < b->m_time; });
    bool reordered = false;
    for (size_t i = 0; i < sorted.size(); ++i)
        reordered = reordered || sorted[i] != events[qsizetype(i)];
    if (reordered) {
        // The list holds the references; rebuild it in time order.
        std::vector<CRefPtr<CVmEvent>> held(sorted.begin(), sorted.end());
        // From here until the reinsertion, held may have the only references that keep the events
        // alive.
        events.RemoveAll();
        for (const auto& e : held)
            events.InsertSorted(e.get());
    }
    // The links are plain pointers and are rewritten on every call, whether or not the order
    // changed.
    for (size_t i = 0; i < sorted.size(); ++i) {
        sorted[i]->m_pPrev = i > 0 ? sorted[i - 1] : nullptr;
        sorted[i]->m_pNext = i + 1 < sorted.size() ? sorted[i + 1] : nullptr;
    }
}

QSize CEegDisplay::LabelSize(CVmEvent* e) const
{
    // A width of 0 means not measured yet. The extra pixel keeps even an empty text above 0, so it
    // is measured once; the size stays in the event until its width is set back to 0.
    if (e->m_sizeLabel.cx == 0) {
        const ViewServices* services = GetViewServices();
        const QFont font = services ? services->GetViewFont(ViewFont::Traces) : QFont();
        const QFontMetrics metrics(font);
        e->m_sizeLabel = CSize(metrics.horizontalAdvance(e->GetText()) + 1, metrics.height());
    }
    return QSize(e->m_sizeLabel.cx, e->m_sizeLabel.cy);
}

CRect CEegDisplay::GetEventRect(CVmEvent* e)
{
    bool inGap = false;
    const std::int64_t x = TimeToPixel(e->m_time, &inGap);
    if (!IsLive() && inGap)
        return CRect();
    const QSize size = LabelSize(e);
    // No stacking takes place while live: every label sits at the top.
    if (IsLive())
        return CRect(int(x), 0, int(x) + size.width(), size.height());
    // e's label first, then up to three older ones; each older label that
    // covers a later one in the list moves down by its height.
    const int top = GetTraceArea().top;
    struct Label {
        std::int64_t left, top, right, bottom;
    };
    std::vector<Label> labels;
    labels.push_back({x, top, x + size.width(), top + size.height()});
    CVmEvent* previous = e->m_pPrev;
    for (int n = 0; n < 3 && previous; ++n, previous = previous->m_pPrev) {
        const std::int64_t px = TimeToPixel(previous->m_time);
        const QSize ps = LabelSize(previous);
        labels.push_back({px, top, px + ps.width(), top + ps.height()});
    }
    const auto overlaps = [](const Label& a, const Label& b) {
        // Labels that merely touch do not overlap, so one can sit directly below another.
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    // Runs from the second oldest label to e's own, so the labels it is tested against already
    // have their final places. Three labels at one time, 15 high with the top at 6, end up at 6,
    // 21 and 36, e's own lowest.
    for (int i = int(labels.size()) - 2; i >= 0; --i) {
        Label& label = labels[size_t(i)];
        // At least 1, since a step of 0 would repeat the loop below forever.
        const std::int64_t height = std::max<std::int64_t>(label.bottom - label.top, 1);
        // A move down can land on a label already passed in this round, so rounds repeat until one
        // moves nothing.
        for (bool moved = true; moved;) {
            moved = false;
            for (size_t j = size_t(i) + 1; j < labels.size(); ++j) {
                if (overlaps(label, labels[j])) {
                    label.top += height;
                    label.bottom += height;
                    moved = true;
                }
            }
        }
    }
    const Label& own = labels.front();
    // Record pixels are 64-bit; the clamp keeps a label far from the pane from wrapping when it is
    // narrowed to int.
    const auto pane = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30)); };
    return CRect(pane(own.left - m_nScrollX), pane(own.top), pane(own.right - m_nScrollX),
                 pane(own.bottom));
}

bool CEegDisplay::IsEventSelected(const CVmEvent* e) const
{
    // The search needs the vector sorted by this same std::less, which orders unrelated pointers
    // reliably where a plain < need not.
    return std::binary_search(m_SelectedEvents.begin(), m_SelectedEvents.end(), e,
                              std::less<const CVmEvent*>());
}
