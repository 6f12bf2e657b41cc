/*
 * Keeps the program's settings in memory and moves them to and from the profile and the registry
 * keys. LoadSettings fills the members group by group, with a default for what is not stored, and
 * derives values such as the trace font and the normalisation factor from what it has just read.
 * SaveSettings writes many of them back, while colours and event templates have savers of their
 * own and AddVideoFolder stores its list at once. Event names, scale tables and electrode places
 * are only read here.
 */
#include "shell/CAppSettings.h"
#include "shell/EventTemplates.h"

#include "core/FileUtils.h"
#include "core/drawing/SmoothLines.h"
#include "core/messages/CommandIds.h"
#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/text/TextParse.h"
#include "display/MapColors.h"
#include "display/ViewVideo.h"
#include "model/CVideoSegment.h"
#include "model/EventStringIds.h"
#include "platform/CFile.h"
#include "shell/AppFolders.h"
#include "shell/ShellStrings.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// These are the names of stored sections: changing a letter would leave values already saved
// unread.
const QString kFont = QStringLiteral("Font");
const QString kSpectra = QStringLiteral("Spectums");
const QString kTemplates = QStringLiteral("EventTemplatesList");

// The order is that of the CLR_ indices, so a colour added or moved there needs the same change
// here. Entries missing at the end would become 0, black, without a compile error.
constexpr COLORREF kDefaultColors[CAppSettings::kColorCount] = {
    RGB(255, 255, 255), RGB(255, 255, 215), RGB(192, 192, 192), RGB(128, 0, 0),
    RGB(255, 255, 128), RGB(192, 192, 192), RGB(224, 224, 224), RGB(64, 0, 64),
    RGB(0, 64, 128),    RGB(0, 85, 43),     RGB(128, 0, 64),    RGB(128, 0, 128),
    RGB(64, 0, 0),      RGB(128, 64, 64),   RGB(128, 128, 64),  RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(0, 0, 51),      RGB(0, 0, 127),     RGB(0, 51, 191),
    RGB(0, 127, 255),   RGB(0, 255, 0),     RGB(255, 255, 0),   RGB(255, 191, 0),
    RGB(255, 153, 0),   RGB(255, 56, 0),    RGB(255, 0, 0),     RGB(255, 255, 196),
    RGB(128, 128, 128), RGB(0, 255, 0),     RGB(0, 128, 0),
};

// The old main log beside the data folder is cut when it grows past this.
constexpr ULONGLONG kOldLogLimit = 1048576;
// Half the limit, so a log that was cut can grow by as much again before the next cut.
constexpr ULONGLONG kOldLogKeep = 524288;

int productInt(const QString& name, int defaultValue)
{
    return GetProfileInt(kProductSection, name, defaultValue);
}

QString productString(const QString& name, const QString& defaultValue = {})
{
    return GetProfileString(kProductSection, name, defaultValue);
}

void writeProductInt(const QString& name, int value)
{
    WriteProfileInt(kProductSection, name, value);
}

void writeProductString(const QString& name, const QString& value)
{
    WriteProfileString(kProductSection, name, value);
}

// The first key has no number and the others count from two: 0 gives "VideoDir", 1 gives
// "VideoDir2".
QString videoDirName(int i)
{
    return i == 0 ? QStringLiteral("VideoDir") : QStringLiteral("VideoDir%1").arg(i + 1);
}

} // namespace

// The colour table holds its defaults from the start, so colours can be asked for before
// LoadSettings has run.
CAppSettings::CAppSettings()
{
    std::copy(std::begin(kDefaultColors), std::end(kDefaultColors), m_Colors.begin());
}

CAppSettings::~CAppSettings() = default;

// Gives the string id of a colour's name, which LoadColors and SaveColors also use to find the
// stored value. The three cases of the switch have ids of their own; the other colours are
// reckoned from the id of the selection colour.
UINT CAppSettings::ColorNameId(int index)
{
    switch (index) {
    case CLR_BACKGROUND: return IDS_COLOR_BACKGROUND;
    case CLR_NAMED_INTERVAL: return IDS_COLOR_NAMED_INTERVAL;
    case CLR_EVENT_BACKGROUND: return IDS_COLOR_EVENT_BACKGROUND;
    default: break;
    }
    // From "Selection" on the ids run in order, skipping the event background.
    if (index == CLR_SELECTION || index == CLR_EVENT)
        return IDS_COLOR_SELECTION + UINT(index - CLR_SELECTION);
    // The event background has a place in the table but none in this run of ids, so colours after
    // it move down by one: an index five places past CLR_SELECTION gets the offset 4.
    if (index > CLR_EVENT_BACKGROUND && index < kColorCount)
        return IDS_COLOR_SELECTION + UINT(index - CLR_SELECTION - 1);
    // An index past the end of the table has no name.
    return 0;
}

// GetViewColor uses a ViewColor as a table index, so both enums must agree. If one of these three
// points moves on one side only, the build stops here.
static_assert(int(ViewColor::Background) == CAppSettings::CLR_BACKGROUND
              && int(ViewColor::FragmentEnd) == CAppSettings::CLR_FRAGMENT_END
              && int(ViewColor::Trace1) == CAppSettings::CLR_TRACE_FIRST);

COLORREF CAppSettings::GetViewColor(ViewColor color, int traceIndex) const
{
    // The view's colours lead the table, in its order.
    int index = int(color);
    // Only the trace colour takes the trace index. A negative index gives the first trace colour
    // and one past the end the last, so the lookup cannot run into the colours that follow.
    if (color == ViewColor::Trace1)
        index += std::clamp(traceIndex, 0, kViewTraceColors - 1);
    return m_Colors[size_t(index)];
}

// An index outside the table gives 0, which is black.
COLORREF CAppSettings::DefaultColor(int index)
{
    return index >= 0 && index < kColorCount ? kDefaultColors[index] : 0;
}

// Each value is stored under the text of the colour's name in the string table. A text that
// changes therefore gives the default until the colours are saved again.
void CAppSettings::LoadColors(ColorTable& colors, QStringList* names)
{
    CRegistryKey key(QStringLiteral("Colors"));
    if (names)
        names->clear();
    for (int i = 0; i < kColorCount; ++i) {
        const QString name = LoadStr(ColorNameId(i));
        // Appended even when empty, so that an entry's place in names is still its colour index.
        if (names)
            names->append(name);
        // A name missing from the string table must not read the key's
        // unnamed value.
        colors[size_t(i)] = name.isEmpty() ? kDefaultColors[i]
                                           : COLORREF(key.GetInt(name, int(kDefaultColors[i])));
    }
}

void CAppSettings::SaveColors(const ColorTable& colors)
{
    CRegistryKey key(QStringLiteral("Colors"));
    for (int i = 0; i < kColorCount; ++i) {
        const QString name = LoadStr(ColorNameId(i));
        // A colour without a name is not stored, which matches LoadColors giving it the default.
        if (!name.isEmpty())
            key.SetInt(name, int(colors[size_t(i)]));
    }
}

COLORREF CAppSettings::GetMapColor(int value, bool colour) const
{
    MapColorStops stops;
    // The map's colours lie together in the table from CLR_MAP_FIRST on. copy_n checks nothing, so
    // at least as many entries as MapColorStops holds must follow that index.
    std::copy_n(m_Colors.begin() + CLR_MAP_FIRST, stops.size(), stops.begin());
    return MapColor(value, colour, stops);
}

CPoint CAppSettings::GetElectrodePlace(const QString& name) const
{
    return m_ElectrodePlaces.GetPlace(name);
}

// Multiplies by the square root of two once for each step: 0 gives 1, 2 gives about 2 and 3 gives
// about 2.83. A negative power leaves 1.
double CAppSettings::NormalisationFactor(int power)
{
    double factor = 1.0;
    for (int i = 0; i < power; ++i)
        factor *= std::sqrt(2.0);
    return factor;
}

void CAppSettings::TrimOldLog(const QString& path)
{
    CFile file;
    // A log that is missing or cannot be opened is passed over without a message.
    if (!file.Open(path, CFile::modeReadWrite))
        return;
    try {
        // Trimming is no condition for starting, so a CException from it ends in this function and
        // LoadSettings goes on.
        KeepFileTail(file, kOldLogLimit, kOldLogKeep);
    } catch (const CException&) {
        file.Abort();
    }
}

// Needs m_nFontPoints to be set already; the other properties of the font are read from the
// profile here.
void CAppSettings::BuildTraceFont()
{
    m_lfTraces = LogFont();
    // A point is 1/72 inch: 10 points at 96 pixels an inch are 13.33, which rounds to 13 and is
    // stored as -13. In a LOGFONT a negative height means the height of the characters, not of the
    // whole cell.
    m_lfTraces.lfHeight = -LONG(m_nFontPoints / 72.0 * ScreenLogPixelsY() + 0.5);
    m_lfTraces.lfWeight = GetProfileInt(kFont, QStringLiteral("Weight"), 800);
    m_lfTraces.lfItalic = BYTE(GetProfileInt(kFont, QStringLiteral("Italic"), 0));
    m_lfTraces.lfCharSet = BYTE(GetProfileInt(kFont, QStringLiteral("CharSet"), 204));
    m_lfTraces.SetFaceName(GetProfileString(kFont, QStringLiteral("Name"), QStringLiteral("Arial")));
}

// Band0 stands for the whole set. When it is empty, all bands take their defaults and whatever is
// stored for the others is not looked at.
void CAppSettings::LoadBands()
{
    const QString first = GetProfileString(QStringLiteral("Map"), QStringLiteral("Band0"));
    if (first.isEmpty()) {
        m_Bands = SpectralSettings::DefaultBands();
        return;
    }
    for (int i = 0; i < CBandSetting::kCount; ++i)
        m_Bands[size_t(i)].Load(i);
}

// The names are stored under "1", "2" and so on, and the number of values in the key bounds the
// loop. The numbers must run without a gap: with values 1, 2 and 4 the count is 3, so 4 is not
// read. Empty names are left out.
void CAppSettings::LoadEventNames()
{
    m_EventNames.clear();
    CRegistryKey key(QStringLiteral("EventNames"));
    const int count = key.GetValueCount();
    for (int i = 1; i <= count; ++i) {
        const QString name = key.GetString(QString::number(i));
        if (!name.isEmpty())
            m_EventNames.append(name);
    }
}

// A stored folder is taken as it is, without a test that it exists. Otherwise an EEG folder is
// made in the user's documents, and the next SaveSettings stores it as the chosen one. If that
// fails too, m_strEegDir stays empty.
void CAppSettings::LoadEegDir()
{
    m_strEegDir = productString(QStringLiteral("EegDir"));
    if (!m_strEegDir.isEmpty())
        return;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return;
    const QString folder = documents + QStringLiteral("/EEG");
    if (CFile::MakeFolders(folder))
        m_strEegDir = folder;
}

void CAppSettings::LoadElectrodePlaces()
{
    m_ElectrodePlaces.Load(productString(QStringLiteral("ElectrodePlaces"), CElectrodePlaces::DefaultText()));
}

// Splits at any white space, line breaks included, and drops tokens that are no usable number: "5
// 0 abc 10" gives 5 and 10. Order and repeats stay as written, and a text without a usable number
// gives an empty table.
std::vector<double> CAppSettings::ParseScaleTable(const QString& text)
{
    std::vector<double> values;
    const QStringList tokens = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
        double v = 0;
        // A zero or negative step would divide by zero in the view.
        if (ParseNumber(token, &v) && v > 0 && std::isfinite(v))
            values.push_back(v);
    }
    return values;
}

void CAppSettings::LoadScaleTables()
{
    // The default is a text like the stored one and goes through the same parser.
    const auto load = [](const char* name, ScaleList list) {
        return ParseScaleTable(productString(QString::fromLatin1(name), ScaleListDefault(list)));
    };
    m_xScaleTab = load("x_scale_tab", ScaleList::PaperSpeed);
    m_yScaleTab = load("y_scale_tab", ScaleList::Sensitivity);
    m_hpScaleTab = load("hp_scale_tab", ScaleList::HighPass);
    m_lpScaleTab = load("lp_scale_tab", ScaleList::LowPass);
}

// Reads two texts whose lines belong together by position, one with the labels and one with the
// shortcut keys, and makes an event of each pair. Earlier templates are dropped first, so loading
// again does not double them.
void CAppSettings::LoadEventTemplates(const KeyTextLookup& keyText)
{
    m_EventTemplates.clear();
    QString names = GetProfileString(kTemplates, QStringLiteral("Names"));
    QString shortcuts = GetProfileString(kTemplates, QStringLiteral("Shortcuts"));
    // With no names stored, the six built-in templates are made up as the same kind of text, so
    // one path below serves both cases. Stored shortcuts are replaced as well, since they would
    // have no names to belong to.
    if (names.isEmpty()) {
        static const UINT nameIds[] = {IDS_EVENT_EO,    IDS_EVENT_EC,     IDS_EVENT_HV,
                                       IDS_EVENT_AWAKE, IDS_EVENT_DROWSY, IDS_EVENT_SLEEP};
        // In the same order as nameIds, because one index picks the name and the command whose key
        // goes with it.
        static const UINT commands[] = {ID_EVENT_EYES_OPEN, ID_EVENT_EYES_CLOSED, ID_EVENT_HYPERVENTILATION,
                                        ID_EVENT_AWAKE,     ID_EVENT_DROWSY,      ID_EVENT_SLEEP};
        QStringList n, s;
        for (size_t i = 0; i < std::size(nameIds); ++i) {
            n.append(LoadStr(nameIds[i]));
            // Without a lookup an empty entry is still added, so the later keys keep their places.
            s.append(keyText ? keyText(commands[i]) : QString());
        }
        names = n.join(u'\n');
        shortcuts = s.join(u'\n');
    }
    QStringList nameLines, shortcutLines;
    SplitLines(names, nameLines);
    SplitLines(shortcuts, shortcutLines);
    // The labels decide how many templates there are. With three labels and two shortcuts the
    // third template gets no key, and shortcuts past the last label are ignored.
    for (qsizetype i = 0; i < nameLines.size(); ++i) {
        CRefPtr<CVmEvent> e(new CVmEvent);
        e->m_strLabel = nameLines[i];
        if (i < shortcutLines.size())
            e->m_strSpare = shortcutLines[i];
        m_EventTemplates.push_back(std::move(e));
    }
}

void CAppSettings::SaveEventTemplates() const
{
    QString names, shortcuts;
    // One line per template: a line break inside a label or key would make
    // two templates of one at the next start.
    for (const CRefPtr<CVmEvent>& e : m_EventTemplates) {
        names += EventTemplates::OneLine(e->m_strLabel) + u'\n';
        // A template without a key still writes its line, so both texts have the same number of
        // lines.
        shortcuts += EventTemplates::OneLine(e->m_strSpare) + u'\n';
    }
    WriteProfileString(kTemplates, QStringLiteral("Names"), names);
    WriteProfileString(kTemplates, QStringLiteral("Shortcuts"), shortcuts);
}

// Some steps depend on earlier ones: the font height is read before the font is built, and the
// normalisation power before its factor. With an empty appDataDir there is neither an autosave
// folder nor an old log to trim, and the other settings load as usual.
void CAppSettings::LoadSettings(const QString& appDataDir, const KeyTextLookup& keyText)
{
    m_strAutoSaveDir = AppFolders::CreateAutoSaveFolder(appDataDir);
    if (!appDataDir.isEmpty())
        TrimOldLog(appDataDir + QStringLiteral("/vm.log"));
    LoadColors(m_Colors);

    // Stored in whole percent: 60 becomes 0.6.
    m_fSplit = productInt(QStringLiteral("Split"), 60) / 100.0;
    m_nFontPoints = GetProfileInt(kFont, QStringLiteral("Height"), 10);
    BuildTraceFont();
    m_nScreenScale = productInt(QStringLiteral("Mashtab"), 100);

    LoadBands();
    m_nEpochPow = GetProfileInt(kSpectra, QStringLiteral("EpochPow"), 8);
    m_nSpectrMax = GetProfileInt(kSpectra, QStringLiteral("Max"), 40);
    m_nSpectrMin = GetProfileInt(kSpectra, QStringLiteral("Min"), 0);
    m_nSpectrGrid = GetProfileInt(kSpectra, QStringLiteral("Grid"), 10);
    m_bScrolling = productInt(QStringLiteral("Scrolling"), 0);
    m_bDoLayout = productInt(QStringLiteral("DoLayout"), 0);
    m_nSpectrWindow = GetProfileInt(kSpectra, QStringLiteral("Window"), 1);
    m_nSpectrNorm = GetProfileInt(kSpectra, QStringLiteral("SpectrNorm"), 3);
    // Derived and not stored, so it has to be worked out again wherever the power changes; the
    // default 3 gives about 2.83.
    m_fSpectrNormFactor = NormalisationFactor(m_nSpectrNorm);
    m_nGridType = productInt(QStringLiteral("GridType"), 2);
    m_bMapsAbsVal = productInt(QStringLiteral("MapsAbsVal"), 0);

    LoadEventNames();

    // This setting lives in a global atomic and not in a member, and SaveSettings reads it back
    // from there.
    g_nSmoothLines.store(productInt(QStringLiteral("SmoothLines"), kDefaultSmoothLines), std::memory_order_relaxed);
    m_nRestoreCoef = productInt(QStringLiteral("RestoreCoef"), 2);
    LoadEegDir();
    m_VideoDirs.clear();
    for (int i = 0; i < kVideoDirCount; ++i) {
        const QString dir = productString(videoDirName(i));
        // Empty keys are skipped, so the list closes up: a folder stored after an empty key moves
        // forward, and the next save writes it under the earlier key.
        if (!dir.isEmpty())
            m_VideoDirs.append(dir);
    }
    // A stored value outside the limits is drawn to the nearer one, and the default of 200 goes
    // through the same clamp.
    m_nReservedDiskSpace =
        std::clamp(productInt(QStringLiteral("ReservedDiskSpace"), 200), kMinReservedDiskSpace, kMaxReservedDiskSpace);
    m_bVerticalSynk = productInt(QStringLiteral("VerticalSynk"), 0);
    m_bSmoothDrive = productInt(QStringLiteral("SmoothDrive"), 1);
    m_bAstronomic = productInt(QStringLiteral("Astronomic"), 1);
    m_nMouseTolerance = productInt(QStringLiteral("MouseTolerance"), 3);
    m_bMasterMode = productInt(QStringLiteral("MasterMode"), 0);
    m_bSuperMasterMode = productInt(QStringLiteral("SuperMasterMode"), 0);
    m_nFileNameTemplate = productInt(QStringLiteral("FileNameTemplate"), 0);
    // The service mode never survives a restart.
    if (m_bMasterMode) {
        m_bMasterMode = 0;
        // Cleared in the store here, because SaveSettings does not write this value.
        writeProductInt(QStringLiteral("MasterMode"), 0);
    }
    m_bCommonGain = productInt(QStringLiteral("bCommonGain"), 0);

    LoadScaleTables();
    LoadElectrodePlaces();

    m_bDischargeFilters = productInt(QStringLiteral("DischargeFilters"), 1);
    LoadEventTemplates(keyText);
    // The stored choice is read through CVideoSegment and then set there, so the member and the
    // class start with the same value.
    m_bFilterFrameTimes = CVideoSegment::StoredFrameTimeFilter() ? 1 : 0;
    CVideoSegment::SetFrameTimeFilter(m_bFilterFrameTimes != 0);
    m_Impedance = ImpedanceSettings::Load();
    m_PageSetup.LoadPageSetup();
}

// Writes the members under the sections and names LoadSettings reads, so a new setting needs its
// line in both. Colours and event templates are not among them and need SaveColors and
// SaveEventTemplates.
void CAppSettings::SaveSettings() const
{
    // Rounded, not cut: 0.29 * 100 comes out just below 29 in a double, and cutting it would move
    // the split by a percent with each save.
    writeProductInt(QStringLiteral("Split"), int(std::lround(m_fSplit * 100)));
    WriteProfileInt(kFont, QStringLiteral("Height"), m_nFontPoints);
    // The font's properties come from m_lfTraces, but its height is saved above in points, since
    // the pixel height depends on the screen.
    WriteProfileInt(kFont, QStringLiteral("Weight"), m_lfTraces.lfWeight);
    WriteProfileInt(kFont, QStringLiteral("Italic"), m_lfTraces.lfItalic);
    WriteProfileInt(kFont, QStringLiteral("CharSet"), m_lfTraces.lfCharSet);
    WriteProfileString(kFont, QStringLiteral("Name"), m_lfTraces.FaceName());
    writeProductInt(QStringLiteral("Mashtab"), m_nScreenScale);
    writeProductInt(QStringLiteral("Scrolling"), m_bScrolling);
    writeProductInt(QStringLiteral("DoLayout"), m_bDoLayout);
    for (int i = 0; i < CBandSetting::kCount; ++i)
        m_Bands[size_t(i)].Save(i);
    WriteProfileInt(kSpectra, QStringLiteral("EpochPow"), m_nEpochPow);
    WriteProfileInt(kSpectra, QStringLiteral("Max"), m_nSpectrMax);
    WriteProfileInt(kSpectra, QStringLiteral("Min"), m_nSpectrMin);
    WriteProfileInt(kSpectra, QStringLiteral("Grid"), m_nSpectrGrid);
    WriteProfileInt(kSpectra, QStringLiteral("Window"), m_nSpectrWindow);
    WriteProfileInt(kSpectra, QStringLiteral("SpectrNorm"), m_nSpectrNorm);
    writeProductInt(QStringLiteral("GridType"), m_nGridType);
    writeProductInt(QStringLiteral("MapsAbsVal"), m_bMapsAbsVal);
    writeProductInt(QStringLiteral("SmoothLines"), g_nSmoothLines.load(std::memory_order_relaxed));
    writeProductInt(QStringLiteral("RestoreCoef"), m_nRestoreCoef);
    writeProductString(QStringLiteral("EegDir"), m_strEegDir);
    writeProductInt(QStringLiteral("VerticalSynk"), m_bVerticalSynk);
    writeProductInt(QStringLiteral("SmoothDrive"), m_bSmoothDrive);
    writeProductInt(QStringLiteral("Astronomic"), m_bAstronomic);
    writeProductInt(QStringLiteral("MouseTolerance"), m_nMouseTolerance);
    writeProductInt(QStringLiteral("FileNameTemplate"), m_nFileNameTemplate);
    writeProductInt(QStringLiteral("ReservedDiskSpace"), m_nReservedDiskSpace);
    // Past the end of the list value() gives an empty string, so unused keys are blanked and a
    // folder no longer listed does not come back at the next start.
    for (int i = 0; i < kVideoDirCount; ++i)
        writeProductString(videoDirName(i), m_VideoDirs.value(i));
    m_PageSetup.SavePageSetup();
}

// Stores the new list at once and does not wait for SaveSettings. All the keys are rewritten,
// since a folder put in front can shift the others.
void CAppSettings::AddVideoFolder(const QString& folder)
{
    m_VideoDirs = WithFolderFirst(m_VideoDirs, folder, kVideoDirCount);
    for (int i = 0; i < kVideoDirCount; ++i)
        writeProductString(videoDirName(i), m_VideoDirs.value(i));
}
