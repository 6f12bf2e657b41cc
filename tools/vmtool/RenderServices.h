#pragma once
// The workstation's look for the tools that draw records: colours, fonts,
// scale and drawing switches from the settings, a surface and helper
// threads. Registers itself as the view's services while it lives.
// OpenedRecord opens a record and its view with that look.

#include "core/drawing/CDibDC.h"
#include "core/ui/LogFontQt.h"
#include "display/CDrawPool.h"
#include "display/ViewServices.h"
#include "display/ui/CVmView.h"
#include "platform/CFile.h"
#include "shell/CAppSettings.h"
#include "storage/CVmDoc.h"

#include <QFontDatabase>

#include <cstdio>
#include <memory>

// The workstation's look, from the settings.
class RenderServices final : public ViewServices
{
public:
    explicit RenderServices(const CAppSettings& settings) : m_settings(settings)
    {
        m_traces = toQFont(settings.m_lfTraces);
        m_small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
        m_small.setPointSize(7);
        m_banner = QFont(QStringLiteral("Arial"));
        m_banner.setPixelSize(36);
        SetViewServices(this);
    }
    ~RenderServices() override { SetViewServices(nullptr); }

    COLORREF GetViewColor(ViewColor color, int traceIndex) const override
    {
        return m_settings.GetViewColor(color, traceIndex);
    }
    QFont GetViewFont(ViewFont font) const override
    {
        return font == ViewFont::Small ? m_small : font == ViewFont::Banner ? m_banner : m_traces;
    }
    int GetScreenScale() const override { return m_settings.m_nScreenScale; }
    int GetRestoreCoef() const override { return m_settings.m_nRestoreCoef; }
    bool IsAstronomicTime() const override { return m_settings.m_bAstronomic != 0; }
    bool IsScrolling() const override { return m_settings.m_bScrolling != 0; }
    bool GetDischargeFilters() const override { return m_settings.m_bDischargeFilters != 0; }
    double GetAnalysisSplit() const override { return m_settings.m_fSplit; }
    QString GetMonitorBanner() const override { return {}; }
    void AddCachedSamples(long long) override {}
    CDibDC& GetSharedSurface() override { return m_surface; }
    CDrawPool* GetDrawPool() override { return &m_pool; }

private:
    const CAppSettings& m_settings;
    QFont m_traces, m_small, m_banner;
    CDibDC m_surface;
    CDrawPool m_pool{CDrawPool::DefaultWorkerCount()};
};

// A record opened by a tool that draws it as the workstation does: the
// stored settings, the look they give, the record, and its EEG view.
class OpenedRecord
{
public:
    OpenedRecord() : m_services(Loaded(m_settings)) {}

    /// Opens the record container \a path; false, having said
    /// "vmtool COMMAND: cannot open PATH: WHY", when it does not open.
    bool Open(const char* command, const QString& path)
    {
        QString why;
        {
            CFile probe;
            CFileException error;
            if (!probe.Open(path, CFile::modeRead | CFile::shareDenyNone, &error))
                why = error.GetErrorMessage();
        }
        if (why.isEmpty()) {
            m_doc.m_bQuiet = 1;
            if (m_doc.OpenContainer(path))
                return true;
            why = m_doc.m_QuietMessages.join(u' ').replace(u'\n', u' ');
        }
        std::fprintf(stderr, "vmtool %s: cannot open %s: %s\n", command, qPrintable(path), qPrintable(why));
        return false;
    }

    /// The record's view at \a width x \a height, as it first shows the
    /// record.
    CVmView& MakeView(int width, int height)
    {
        m_view = std::make_unique<CVmView>(&m_doc);
        m_view->resize(width, height);
        m_view->OnInitialUpdate();
        return *m_view;
    }

    CAppSettings& Settings() { return m_settings; }
    CVmDoc& Doc() { return m_doc; }

private:
    static const CAppSettings& Loaded(CAppSettings& settings)
    {
        settings.LoadSettings(QString());
        return settings;
    }

    // Declared in the order they are made: the look reads the settings, the
    // view draws the record.
    CAppSettings m_settings;
    RenderServices m_services;
    CVmDoc m_doc;
    std::unique_ptr<CVmView> m_view;
};

/// A number of an option, at least \a minimum; false (out unchanged) for
/// anything else.
inline bool ParseNumber(const QString& text, double& out, double minimum)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value >= minimum))
        return false;
    out = value;
    return true;
}
