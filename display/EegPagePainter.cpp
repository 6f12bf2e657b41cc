#include "display/EegPagePainter.h"

#include "core/drawing/CDC.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "display/CEegDisplay.h"
#include "display/DisplayStrings.h"
#include "display/InterpolateSamples.h"
#include "display/ViewServices.h"
#include "model/CVmEvent.h"
#include "storage/CVmDoc.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr int kGuard = 8; // frames the interpolator reads either side

QColor Colour(ViewColor color, int trace = 0)
{
    const ViewServices* services = GetViewServices();
    return ToQColor(services ? services->GetViewColor(color, trace) : RGB(0, 0, 0));
}

double SecondsOfDay(const COleDateTime& t)
{
    const double days = t.m_dt;
    return (days - std::floor(days)) * kSecondsPerDay;
}

} // namespace

EegPagePainter::EegPagePainter(CEegDisplay& display, const EegPageStyle& style)
    : m_display(display), m_style(style)
{
}

int EegPagePainter::NameColumnWidth() const
{
    const QFontMetrics metrics(m_style.nameFont);
    int width = 0;
    const CEegViewParams& params = *m_display.GetViewParams();
    for (int t = 0; t < params.m_Montage.GetTraceCount(); ++t)
        width = std::max(width, metrics.horizontalAdvance(params.m_Montage.GetTrace(t)->GetDisplayName()));
    return width + 4;
}

int EegPagePainter::TimeLabelHeight() const
{
    return QFontMetrics(m_style.timeFont).height() + 2;
}

void EegPagePainter::Draw(QPainter& painter, const QRect& rect,
                          const std::vector<std::pair<std::int64_t, std::int64_t>>& parts)
{
    m_ChunkEnds.clear();
    m_ScaleBar = QRect();
    m_nSyncBand = m_display.m_bSynchro ? int(7 * m_style.pixelsPerMm) : 0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);

    // The names, right-aligned at the rectangle's left edge.
    const CEegViewParams& params = *m_display.GetViewParams();
    const CMontage& montage = params.m_Montage;
    const bool hideHidden = params.m_HideHidden != 0;
    const int rows = montage.GetTraceCount(hideHidden);
    const int areaHeight = rect.height() - m_nSyncBand;
    painter.setFont(m_style.nameFont);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(m_style.nameFont);
    for (int row = 0; row < rows; ++row) {
        const int centre = areaHeight * row / rows + rect.top() + (areaHeight / rows) / 2;
        const QRect box(rect.left() - NameColumnWidth(), centre - metrics.height() / 2, NameColumnWidth() - 2,
                        metrics.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, montage.GetTrace(row, hideHidden)->GetDisplayName());
    }

    const double pps = m_style.pixelsPerSecond;
    int x = rect.left();
    for (const auto& [a, b] : parts) {
        std::int64_t left = 0;
        for (int j = 0; j < m_display.GetSampleCacheCount(); ++j) {
            const std::int64_t w = CEegDisplay::SourceWidth(*m_display.GetSampleCache(j), pps);
            const std::int64_t from = std::max(a, left), to = std::min(b, left + w);
            if (to > from) {
                if (x != rect.left())
                    m_ChunkEnds.push_back(x);
                DrawSourcePart(painter, rect, j, left, from - left, to - left, x);
                x += int(to - from);
                if (x != rect.right() + 1)
                    m_ChunkEnds.push_back(x);
            }
            left += w;
        }
    }
    std::sort(m_ChunkEnds.begin(), m_ChunkEnds.end());
    m_ChunkEnds.erase(std::unique(m_ChunkEnds.begin(), m_ChunkEnds.end()), m_ChunkEnds.end());
    painter.setPen(QPen(Colour(ViewColor::FragmentEnd), m_style.chunkEndPenWidth, Qt::SolidLine, Qt::FlatCap));
    for (int end : m_ChunkEnds)
        painter.drawLine(QPointF(end, rect.top()), QPointF(end, rect.bottom()));
    if (m_style.scaleBar)
        DrawScaleBar(painter, rect);
    painter.restore();
}

void EegPagePainter::DrawSourcePart(QPainter& painter, const QRect& rect, int index, std::int64_t sourceLeft,
                                    std::int64_t a, std::int64_t b, int x)
{
    CSampleCache& cache = *m_display.GetSampleCache(index);
    const double pps = m_style.pixelsPerSecond;
    const double fs = cache.GetSampleRate();
    const std::int64_t n = cache.GetSampleCount();
    if (!(fs > 0) || n <= 0)
        return;
    const int width = int(b - a);
    const std::int64_t first = std::int64_t(std::floor(double(a) / pps * fs));
    const std::int64_t last = std::min<std::int64_t>(n, std::int64_t(std::ceil(double(b) / pps * fs)));
    const COleDateTime t0 = cache.GetStartTime() + COleDateTimeSpan(double(a) / pps / kSecondsPerDay);
    const ViewServices* services = GetViewServices();
    const bool astronomic = !services || services->IsAstronomicTime();
    const double origin = astronomic ? SecondsOfDay(t0) : double(sourceLeft + a) / pps;

    // Whole-second lines and their times.
    const QFontMetrics timeMetrics(m_style.timeFont);
    const int halfLabel = timeMetrics.horizontalAdvance(QStringLiteral("12:34:56:A")) / 2;
    painter.setFont(m_style.timeFont);
    const QPen gridPen(Colour(ViewColor::Grid1s), m_style.secondLineWidth, Qt::SolidLine, Qt::FlatCap);
    for (double s = std::ceil(origin);; s += 1) {
        const int lineX = int(x + (s - origin) * pps);
        if (lineX > x + width + halfLabel)
            break;
        if (lineX < x || lineX >= x + width)
            continue;
        painter.setPen(gridPen);
        painter.drawLine(QPointF(lineX, rect.top()), QPointF(lineX, rect.bottom()));
        const COleDateTime label = astronomic ? t0 + COleDateTimeSpan((s - origin) / kSecondsPerDay)
                                              : COleDateTime(s / kSecondsPerDay);
        painter.setPen(Qt::black);
        painter.drawText(QRect(lineX - halfLabel, rect.bottom() + 1, 2 * halfLabel, timeMetrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, FormatTimeHMS(label, 0));
    }

    // The traces.
    const CEegViewParams& params = *m_display.GetViewParams();
    const CMontage& montage = params.m_Montage;
    const int traces = montage.GetTraceCount();
    const bool hideHidden = params.m_HideHidden != 0;
    const int rows = montage.GetTraceCount(hideHidden);
    const std::int64_t frames = last - first;
    const int areaHeight = rect.height() - m_nSyncBand;
    if (traces > 0 && rows > 0 && frames > 0) {
        const int count = int(std::min<std::int64_t>(frames, 1 << 24));
        std::vector<float> samples(size_t(count + 2 * kGuard) * size_t(traces));
        cache.ReadSamples(params, first - kGuard, count + 2 * kGuard, samples.data());
        const double pixelsPerSample = pps / fs;
        const int factor = InterpolationFactor(services ? services->GetRestoreCoef() : 1, pixelsPerSample);
        const double step = pixelsPerSample / factor;
        const double xFirst = x + double(first) * pixelsPerSample - double(a);
        const double mm = std::trunc(30 * m_style.pixelsPerMm) / 30.0;
        std::vector<float> points(size_t(count) * size_t(factor));
        QPolygonF line(qsizetype(points.size()));
        painter.save();
        painter.setClipRect(QRect(x, rect.top(), width, rect.height()));
        int row = 0;
        for (int t = 0; t < traces; ++t) {
            const CVmTrace& trace = *montage.TraceAt(t);
            if (hideHidden && !trace.m_nActive)
                continue;
            const int thisRow = row++;
            const double sensitivity = trace.m_dSensitivity > 0 ? trace.m_dSensitivity : params.m_Sensitivity;
            if (!(sensitivity > 0))
                continue;
            const float offset = float(rect.top() + areaHeight * thisRow / rows + (areaHeight / rows) / 2);
            InterpolateSamples(samples.data() + size_t(kGuard) * size_t(traces) + t, traces, points.data(), count,
                               factor, float(mm / sensitivity), offset);
            for (size_t j = 0; j < points.size(); ++j)
                line[qsizetype(j)] = QPointF(xFirst + double(j) * step, std::trunc(points[j]));
            painter.setPen(QPen(Colour(ViewColor::Trace1, std::clamp(trace.m_nColor, 0, kViewTraceColors - 1)),
                                m_style.tracePenWidth));
            painter.drawPolyline(line);
        }
        painter.restore();
    }

    // The sync line and its marks, with a pen of their own.
    if (m_nSyncBand > 0) {
        painter.setPen(QPen(Colour(ViewColor::Trace1), m_style.syncPenWidth));
        const int y = rect.bottom() - m_nSyncBand / 2;
        painter.drawLine(x, y, x + width, y);
        for (int i = cache.GetSyncCount() - 1; i >= 0; --i) {
            const double mark = cache.GetSyncPosition(i);
            if (mark < double(first) || mark > double(last))
                continue;
            const int tick = x + int(std::floor((mark - double(first)) * pps / fs));
            painter.drawLine(tick, y - m_nSyncBand / 3, tick, y);
        }
    }

    // The events of the part, above the rows.
    const CVmDoc* doc = m_display.GetDocument();
    if (doc) {
        const COleDateTime partEnd = cache.GetStartTime() + COleDateTimeSpan(double(b) / pps / kSecondsPerDay);
        const QFontMetrics nameMetrics(m_style.nameFont);
        painter.setFont(m_style.nameFont);
        for (qsizetype i = doc->m_Events.GetSize() - 1; i >= 0; --i) {
            const CVmEvent* e = doc->m_Events[i];
            if (e->m_time < t0 || e->m_time > partEnd)
                continue;
            const int ex = x + int((e->m_time - t0).m_span * kSecondsPerDay * pps);
            const QString text = e->GetText();
            const QRect box(ex, rect.top() - nameMetrics.height(), nameMetrics.horizontalAdvance(text) + 2,
                            nameMetrics.height());
            if (m_style.eventBackground)
                painter.fillRect(box, Colour(ViewColor::EventBackground));
            painter.setPen(Colour(ViewColor::Event));
            painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, text);
        }
    }
}

void EegPagePainter::DrawScaleBar(QPainter& painter, const QRect& rect)
{
    // 10 mm at the page's own scale: the rows use the same millimetres.
    const int h = int(10 * m_style.pixelsPerMm);
    const QString label = FormatValueUnitRes(10 * m_display.m_dSensitivity, IDS_UNIT_UV);
    const QFontMetrics metrics(m_style.nameFont);
    const int labelWidth = metrics.horizontalAdvance(label) + 2;
    const int cx = rect.right() + 1 - labelWidth - 2;
    const int top = rect.top() + rect.height() / 2 - h / 2;
    m_ScaleBar = QRect(cx - 1, top, 2, h);
    painter.fillRect(m_ScaleBar, Qt::black);
    painter.fillRect(QRect(cx - 1 - 2, top, 6, 1), Qt::black);
    painter.fillRect(QRect(cx - 1 - 2, top + h - 2, 6, 1), Qt::black);
    const QRect box(cx + 2, top + h / 2 - metrics.height() / 2, labelWidth, metrics.height());
    painter.fillRect(box, Colour(ViewColor::EventBackground));
    painter.setPen(Colour(ViewColor::Event));
    painter.setFont(m_style.nameFont);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, label);
}
