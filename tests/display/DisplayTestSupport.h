#pragma once
// The application as the display's tests see it: colours far apart from
// each other, one known font, a count of cached samples and a surface.

#include "core/drawing/CDibDC.h"
#include "display/CDrawPool.h"
#include "display/ViewServices.h"

#include <QFont>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QStringList>

#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace displaytest {

// Collects the regions a widget is asked to paint.
class PaintSpy : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion region;
};

class TestViewServices final : public ViewServices
{
public:
    TestViewServices() { SetViewServices(this); }
    ~TestViewServices() override { SetViewServices(nullptr); }

    COLORREF GetViewColor(ViewColor color, int traceIndex = 0) const override
    {
        const int index = int(color) + (color == ViewColor::Trace1 ? traceIndex : 0);
        return colors[size_t(index)];
    }
    QFont GetViewFont(ViewFont font) const override
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(font == ViewFont::Banner ? 36 : font == ViewFont::Small ? 9 : 12);
        return f;
    }
    int GetScreenScale() const override { return screenScale; }
    int GetRestoreCoef() const override { return restoreCoef; }
    bool IsAstronomicTime() const override { return astronomic; }
    bool IsScrolling() const override { return scrolling; }
    bool GetDischargeFilters() const override { return discharge; }
    void SetDischargeFilters(bool on) override { discharge = on; }
    double GetAnalysisSplit() const override { return 0.6; }
    QString GetMonitorBanner() const override { return QStringLiteral("Monitor. No data recording"); }
    void AddCachedSamples(long long count) override { cachedSamples += count; }
    CDibDC& GetSharedSurface() override { return surface; }
    CDrawPool* GetDrawPool() override { return pool; }
    // What live views ask, noted.
    void AllowPowerSaving(bool allow) override { powerSavingHeld += allow ? -1 : 1; }
    bool QueryDriverFlag() const override { return nullDriver; }
    bool IsDoLayout() const override { return doLayout; }
    void ShowListWindow(ListWindow window, bool show) override
    {
        listWindows[size_t(window)] = show ? 1 : 0;
    }
    bool LeaveFullScreen() override { return std::exchange(fullScreen, false); }
    AutoImpedance GetAutoImpedance() const override { return autoImpedance; }
    bool GetImpedanceElapsed(int& seconds) const override
    {
        seconds = impedanceSeconds;
        return impedanceOpen;
    }
    void ToggleImpedance() override
    {
        impedanceOpen = !impedanceOpen;
        impedanceSeconds = 0;
        ++impedanceToggles;
    }
    bool IsSmoothDrive() const override { return smoothDrive; }
    void ShowCursorHint(const QString& text, QPoint) override { hint = text; }
    void HideCursorHint() override { hint.clear(); }
    void UpdateStatusBar() override { ++statusBarUpdates; }
    void AddVideoFolder(const QString& folder) override { videoFolders.prepend(folder); }
    SpectralSettings GetSpectralSettings() const override { return spectral; }
    std::vector<CVmEvent*> GetEventTemplates() const override { return templates; }
    QComboBox* GetToolbarCombo(UINT id) const override
    {
        const auto it = combos.find(id);
        return it != combos.end() ? it->second : nullptr;
    }

    // "Bk color" white, then colours that no blend of the others makes.
    // Then the map colours, and the analysis window's background, text,
    // fill and spectra.
    std::array<COLORREF, 31> colors{
        RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255), RGB(128, 0, 0),
        RGB(255, 200, 200), RGB(160, 160, 160), RGB(220, 220, 220), RGB(0, 160, 0),
        RGB(0, 0, 0),       RGB(0, 0, 200),     RGB(200, 0, 0),     RGB(0, 120, 0),
        RGB(100, 0, 100),   RGB(0, 100, 100),   RGB(100, 100, 0),   RGB(60, 60, 60),
        RGB(0, 0, 255),     RGB(0, 64, 255),    RGB(0, 128, 255),   RGB(0, 192, 255),
        RGB(0, 255, 192),   RGB(0, 255, 0),     RGB(128, 255, 0),   RGB(255, 255, 0),
        RGB(255, 192, 0),   RGB(255, 128, 0),   RGB(255, 0, 0),
        RGB(255, 255, 196), RGB(0, 0, 0),       RGB(0, 255, 0),     RGB(0, 128, 0)};
    SpectralSettings spectral; // what GetSpectralSettings gives
    int screenScale = 100;
    int restoreCoef = 2;
    bool astronomic = false;
    bool scrolling = false;
    bool discharge = false;
    long long cachedSamples = 0;
    CDibDC surface;
    CDrawPool* pool = nullptr; // none: the painting thread draws alone
    int powerSavingHeld = 0;
    bool nullDriver = false;
    bool doLayout = false;
    std::array<int, 5> listWindows{-1, -1, -1, -1, -1}; // -1: never told
    bool fullScreen = false;
    AutoImpedance autoImpedance;
    bool impedanceOpen = false;
    int impedanceSeconds = 0;
    int impedanceToggles = 0;
    bool smoothDrive = true;
    QString hint; // the cursor hint shown, empty when none
    std::vector<CVmEvent*> templates;
    std::map<UINT, QComboBox*> combos;
    int statusBarUpdates = 0;
    QStringList videoFolders; // as AddVideoFolder put them
};

} // namespace displaytest

#include "display/CEegDisplay.h"
#include "storage/CVmDoc.h"
#include "tests/display/GeneratedRecord.h"
#include "tests/support/TestEnv.h"

namespace displaytest {

// A record made up chunk by chunk, shown by a display without filters at
// 100 px/s and 10 µV/mm, drawn into a surface of the pane's size.
class PaneFixture
{
public:
    static inline const COleDateTime kStart{2024, 3, 5, 10, 0, 0};
    // The time \a seconds after kStart.
    static COleDateTime At(double seconds) { return kStart + COleDateTimeSpan(seconds / kSecondsPerDay); }

    // A 16-bit chunk of \a channels electrodes E1.. after the chunks added
    // so far, unless \a start is given. Samples are whole µV, or with a
    // \a gain below 1 its multiples (the signal is in µV either way).
    CChunk* AddChunk(int frames, int channels, double rate, const generated::Signal& signal,
                     COleDateTime start = COleDateTime(), double gain = 1.0)
    {
        const QString path = folder + QStringLiteral("/c%1.chunk").arg(doc.m_Chunks.GetSize());
        if (gain == 1.0)
            generated::WriteChunkFile(path, frames, channels, false, signal);
        else
            generated::WriteChunkFile(path, frames, channels, false,
                                      [&](int c, std::int64_t k) { return std::round(signal(c, k) / gain); });
        if (start.m_dt == 0)
            start = doc.m_Chunks.GetSize() ? doc.m_Chunks[doc.m_Chunks.GetSize() - 1]->m_timeEnd
                                           : kStart;
        CChunk* chunk = generated::NewChunk(path, 0, frames, channels, rate, start, false, 0, gain);
        doc.m_Chunks.Add(chunk);
        return chunk;
    }
    // Gives the record a montage of one trace per electrode, current, as a
    // recording's hookup gives it.
    void AddMonopolarMontage(int channels)
    {
        auto* montage = new CMontage;
        generated::FillMonopolar(*montage, channels);
        doc.m_nCurMontage = int(doc.m_Montages.Add(montage));
    }
    // Shows the document; its montages when it has any, else one trace per
    // electrode.
    void Open()
    {
        display.SetDocument(&doc);
        display.RebuildFileCaches();
        display.InitRecordMontages();
        display.m_nPaperSpeed = 30;
        display.m_dSensitivity = 10;
        display.m_dLowPass = 0;
        display.m_dHighPass = 0;
        display.m_bNotch50 = 0;
    }
    void Draw(int width, int height) { Draw(width, height, CRect(0, 0, width, height)); }
    void Draw(int width, int height, const CRect& update)
    {
        display.SetPaneSize(width, height);
        dc.CreateSurface(width + 4, height + 2);
        display.DrawTraces(dc, update);
    }
    DWORD Pixel(int x, int y) const
    {
        return reinterpret_cast<const DWORD*>(dc.GetImage().constScanLine(y))[x] & 0xFFFFFFu;
    }
    // The darkest row of column \a x by its blue between rows \a top and
    // \a bottom; -1 when all are white.
    int DarkestRow(int x, int top, int bottom) const
    {
        int best = -1, value = 256;
        for (int y = top; y < bottom; ++y) {
            const int blue = int(Pixel(x, y) & 0xFF);
            if (blue < value) {
                value = blue;
                best = y;
            }
        }
        return value < 255 ? best : -1;
    }
    static DWORD Opaque(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
    static bool IsWhite(DWORD p) { return p == 0xFFFFFF; }

    TestViewServices services;
    QString folder = vmtest::MakeTempFolder(QStringLiteral("pane"));
    CVmDoc doc;
    CEegDisplay display;
    CDibDC dc;
};

// A record container in \a folder ("r.tarvik_eeg" over "r.chunk"):
// \a frames of \a channels at \a rate from PaneFixture::kStart with one
// trace per electrode; empty when it could not be saved.
inline QString SaveGeneratedRecord(const QString& folder, int frames, int channels, double rate,
                                   const generated::Signal& signal)
{
    const QString data = folder + QStringLiteral("/r.chunk");
    if (!generated::WriteChunkFile(data, frames, channels, false, signal))
        return {};
    const QString record = folder + QStringLiteral("/r.tarvik_eeg");
    CVmDoc doc;
    doc.m_Chunks.Add(generated::NewChunk(data, 0, frames, channels, rate, PaneFixture::kStart));
    auto* montage = new CMontage;
    generated::FillMonopolar(*montage, channels);
    doc.m_Montages.Add(montage);
    doc.m_nCurMontage = 0;
    return doc.OnSaveDocument4(record) ? record : QString();
}

// The columns of \a area of \a image holding anything but white, in runs
// that part where at least \a gap white columns lie between: with a gap
// wider than the spaces inside a text, one run per text.
inline std::vector<std::pair<int, int>> InkRuns(const QImage& image, const QRect& area, int gap)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = area.left(); x <= area.right(); ++x) {
        bool ink = false;
        for (int y = area.top(); y <= area.bottom() && !ink; ++y)
            ink = (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        if (!ink)
            continue;
        if (!runs.empty() && x - runs.back().second <= gap)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

} // namespace displaytest
