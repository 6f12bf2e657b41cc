#pragma once
// The workstation-wide settings. Read once at start-up, changed at run time
// by the settings sheet and a few commands, written back at exit. Values sit
// in the profile: most in the product section, the spectral ones in
// "Spectums", the trace font in "Font", bands in "Map", colours and event
// names in keys of their own.

#include "acquisition/ImpedanceLook.h"
#include "display/ViewServices.h"
#include "model/CElectrodePlaces.h"
#include "model/CVmEvent.h"
#include "core/settings/LogFont.h"
#include "core/settings/ProductSection.h"
#include "model/CBandSetting.h"
#include "print/CPageSetup.h"
#include "print/PrinterSetup.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>


class CAppSettings
{
public:
    static constexpr int kColorCount = 31;
    /// Indexes into m_Colors.
    enum ColorIndex : int {
        CLR_BACKGROUND = 0,
        CLR_NAMED_INTERVAL,
        CLR_SELECTION,
        CLR_EVENT,
        CLR_EVENT_BACKGROUND,
        CLR_GRID_1S,
        CLR_GRID_02S,
        CLR_FRAGMENT_END,
        CLR_TRACE_FIRST,                       // "Trace Color1" .. "Trace Color8"
        CLR_MAP_FIRST = CLR_TRACE_FIRST + 8,   // "Map color 0%" .. "Map color 100%"
        CLR_ANALYSIS_BACKGROUND = CLR_MAP_FIRST + 11,
        CLR_ANALYSIS_TEXT,
        CLR_SPECTRA_FILL,
        CLR_SPECTRA,
    };
    using ColorTable = std::array<COLORREF, kColorCount>;

    /// The key texts the EEG view's shortcut table gives to a command; the
    /// default event templates take theirs from it.
    using KeyTextLookup = std::function<QString(UINT command)>;

    static constexpr int kVideoDirCount = 5;
    static constexpr int kMinReservedDiskSpace = 100;  // MB
    static constexpr int kMaxReservedDiskSpace = 4000; // MB

    CAppSettings();
    virtual ~CAppSettings();
    CAppSettings(const CAppSettings&) = delete;
    CAppSettings& operator=(const CAppSettings&) = delete;

    /// Reads every value. \a appDataDir is the program's data folder, where
    /// the autosave folder and the old log live; empty when there is none.
    void LoadSettings(const QString& appDataDir, const KeyTextLookup& keyText = {});
    /// Writes back what the program itself changes, in the stored order.
    void SaveSettings() const;
    /// Puts \a folder first in the video folders (once, five at most) and
    /// stores them.
    void AddVideoFolder(const QString& folder);

    /// The 31 colours by their names in the current language, defaults for
    /// the missing ones; \a names receives the names.
    static void LoadColors(ColorTable& colors, QStringList* names = nullptr);
    static void SaveColors(const ColorTable& colors);
    static COLORREF DefaultColor(int index);
    /// The string-table id that names colour \a index.
    static UINT ColorNameId(int index);

    /// The map colour of \a value 0..256 between the eleven map stops (256:
    /// the 100 % stop), or its grey (darkest at the end that the stops make
    /// darkest).
    COLORREF GetMapColor(int value, bool colour) const;
    /// The colour of the EEG view's table for \a color (trace colour
    /// \a traceIndex for ViewColor::Trace1).
    COLORREF GetViewColor(ViewColor color, int traceIndex) const;
    /// The electrode's place plus (50, 50); (0, 0) when it has none.
    CPoint GetElectrodePlace(const QString& name) const;
    bool IsMasterMode() const { return m_bMasterMode != 0 || m_bSuperMasterMode != 0; }
    int GetRestoreCoef() const { return m_nRestoreCoef; }

    void LoadScaleTables();
    /// Positive numbers of a blank-separated list, in order; tokens that are
    /// no number, or are 0 or less, are left out.
    static std::vector<double> ParseScaleTable(const QString& text);

    void LoadEventTemplates(const KeyTextLookup& keyText = {});
    void SaveEventTemplates() const;

    /// The "Font" values as a font record for the screen's resolution.
    void BuildTraceFont();

    // Product section.
    double m_fSplit = 0.6;              // "Split", percent in the profile
    int m_nScreenScale = 100;           // "Mashtab": screen pixels in 30 mm
    int m_bScrolling = 0;
    int m_bDoLayout = 0;
    int m_nRestoreCoef = 1;
    QString m_strEegDir;
    QStringList m_VideoDirs;            // the non-empty ones of "VideoDir".."VideoDir5"
    int m_nReservedDiskSpace = 200;     // MB
    int m_bVerticalSynk = 0;
    int m_bSmoothDrive = 1;
    int m_bAstronomic = 1;
    int m_nMouseTolerance = 3;
    int m_nFileNameTemplate = 0;
    int m_nGridType = 2;
    int m_bMapsAbsVal = 0;
    int m_bMasterMode = 0;
    int m_bSuperMasterMode = 0;
    int m_bCommonGain = 0;
    int m_bDischargeFilters = 1;
    int m_bFilterFrameTimes = 1;
    CElectrodePlaces m_ElectrodePlaces;
    std::vector<double> m_xScaleTab;    // paper speeds, mm/s
    std::vector<double> m_yScaleTab;    // sensitivities, µV/mm
    std::vector<double> m_hpScaleTab;   // high-pass cut-offs, Hz
    std::vector<double> m_lpScaleTab;   // low-pass cut-offs, Hz

    // "Font": the trace labels.
    int m_nFontPoints = 10;
    LogFont m_lfTraces;

    // "Spectums" and the bands of "Map".
    int m_nEpochPow = 8;
    int m_nSpectrMax = 40;
    int m_nSpectrMin = 0;
    int m_nSpectrGrid = 10;
    int m_nSpectrWindow = 1;
    int m_nSpectrNorm = 3;
    double m_fSpectrNormFactor = 1.0;   // the square root of 2, m_nSpectrNorm times
    std::array<CBandSetting, CBandSetting::kCount> m_Bands;

    // "ImpedanceSettings", written by the impedance window.
    ImpedanceSettings m_Impedance;

    /// The page layouts of all printing ("PageSetup", "PageSetup%d"), and
    /// the printer chosen ("PrinterSettings", read by the application once
    /// it can ask the print system which printers there are).
    CPageSetup m_PageSetup;
    PrinterSetup m_PrinterSetup;

    QStringList m_EventNames;           // key "EventNames"
    ColorTable m_Colors{};
    /// Labels are the template names; the spare text holds the shortcut.
    std::vector<CRefPtr<CVmEvent>> m_EventTemplates;

    /// "<app data>/AutoSave"; empty when it could not be made.
    QString m_strAutoSaveDir;

    static double NormalisationFactor(int power);
    static void TrimOldLog(const QString& path);

private:
    void LoadBands();
    void LoadEventNames();
    void LoadElectrodePlaces();
    void LoadEegDir();
};
