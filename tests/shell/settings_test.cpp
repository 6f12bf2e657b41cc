// The application settings: defaults, limits, tables, colours and the
// round trip through the settings store.

#include "core/drawing/SmoothLines.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "core/strings/StringTable.h"
#include "shell/CAppSettings.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <clocale>

namespace {

// The tests write stored values under this section before a load and read them back after a save,
// so the store is checked apart from CAppSettings' own getters.
const QString kProduct = kProductSection;

// Plain ints rather than bytes: the grey rows of the map table are built from an int in braces,
// which would be a narrowing error with byte members.
struct Rgb {
    int r, g, b;
};

// Compares channel by channel, so a failure tells which of the three differs. The checks report
// lines in this helper and not the caller's, so \a what has to name the case.
void expectRgb(COLORREF c, Rgb want, const char* what)
{
    EXPECT_EQ(GetRValue(c), want.r) << what;
    EXPECT_EQ(GetGValue(c), want.g) << what;
    EXPECT_EQ(GetBValue(c), want.b) << what;
}

// The key lookup handed to LoadSettings. It knows a single command, so a template made for another
// one must end up with an empty m_strSpare.
QString hvKey(UINT command)
{
    return command == ID_EVENT_HYPERVENTILATION ? QStringLiteral("Ctrl + H") : QString();
}

} // namespace

TEST(AppSettings, DefaultsOfAnEmptyStore)
{
    CAppSettings s;
    EXPECT_EQ(s.m_nRestoreCoef, 1) << "before loading, the constructor's value";
    // The load has to turn the constructor's 1 into 2, which shows that the default for a missing
    // value is applied while reading and is not left over from construction.
    s.LoadSettings(vmtest::MakeTempFolder(), hvKey);

    EXPECT_DOUBLE_EQ(s.m_fSplit, 0.6);
    EXPECT_EQ(s.m_nScreenScale, 100);
    EXPECT_EQ(s.m_nRestoreCoef, 2);
    EXPECT_EQ(s.m_nReservedDiskSpace, 200);
    EXPECT_EQ(s.m_bSmoothDrive, 1);
    EXPECT_EQ(s.m_bAstronomic, 1);
    EXPECT_EQ(s.m_nMouseTolerance, 3);
    EXPECT_EQ(s.m_nGridType, 2);
    EXPECT_EQ(s.m_bDischargeFilters, 1);
    EXPECT_EQ(s.m_bFilterFrameTimes, 1);
    EXPECT_EQ(g_nSmoothLines.load(), 2);
    EXPECT_FALSE(s.IsMasterMode());

    EXPECT_EQ(s.m_nEpochPow, 8);
    EXPECT_EQ(s.m_nSpectrMax, 40);
    EXPECT_EQ(s.m_nSpectrGrid, 10);
    EXPECT_EQ(s.m_nSpectrNorm, 3);
    // Follows m_nSpectrNorm: 3 gives 2 * sqrt(2), about 2.828, while 0 gives 1.0 in the round trip
    // below.
    EXPECT_NEAR(s.m_fSpectrNormFactor, 2.0 * std::sqrt(2.0), 1e-12);

    EXPECT_EQ(s.m_Impedance, ImpedanceSettings());

    // 10 points at 96 dpi: -(10 / 72 * 96 + 0.5) cut to an integer.
    EXPECT_EQ(s.m_lfTraces.lfHeight, -13);
    EXPECT_EQ(s.m_lfTraces.lfWeight, 800);
    EXPECT_EQ(s.m_lfTraces.lfCharSet, 204);
    EXPECT_EQ(s.m_lfTraces.FaceName(), QStringLiteral("Arial"));

    // The parentheses around the vector are needed: the macro would take the commas inside the
    // braces as separators of its arguments.
    EXPECT_EQ(s.m_xScaleTab, (std::vector<double>{15, 30, 60, 120}));
    EXPECT_EQ(s.m_yScaleTab.size(), 17u);
    EXPECT_EQ(s.m_hpScaleTab, (std::vector<double>{0.15, 0.5, 1, 1.5, 3}));
    EXPECT_EQ(s.m_lpScaleTab.back(), 70);

    // The default bands: four named, four empty.
    const char* names[] = {"Alfa", "Beta", "Delta", "Theta"};
    // Read in step with names. The order is by name and not by frequency: sorted, the bands join
    // up as 1-4, 4-8, 8-13 and 13-30 Hz.
    const double lows[] = {8, 13, 1, 4}, highs[] = {13, 30, 4, 8};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.m_Bands[size_t(i)].m_strName, QLatin1String(names[i]));
        EXPECT_EQ(s.m_Bands[size_t(i)].m_bEnabled, 1);
        EXPECT_EQ(s.m_Bands[size_t(i)].m_fLow, lows[i]);
        EXPECT_EQ(s.m_Bands[size_t(i)].m_fHigh, highs[i]);
    }
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(s.m_Bands[size_t(i)], CBandSetting());

    // Templates from the state events, the view's key for hyperventilation.
    ASSERT_EQ(s.m_EventTemplates.size(), 6u);
    // The size is asserted first because these lines index the templates; with fewer entries the
    // test has to stop before it reads past the end.
    EXPECT_EQ(s.m_EventTemplates[0]->m_strLabel, QStringLiteral("EO"));
    EXPECT_EQ(s.m_EventTemplates[2]->m_strLabel, QStringLiteral("HV"));
    EXPECT_EQ(s.m_EventTemplates[2]->m_strSpare, QStringLiteral("Ctrl + H"));
    EXPECT_TRUE(s.m_EventTemplates[0]->m_strSpare.isEmpty());

    EXPECT_TRUE(s.m_strEegDir.endsWith(QStringLiteral("/EEG")));
    // A path in the setting is not enough, the folder itself must exist once the load is over.
    EXPECT_TRUE(QFileInfo(s.m_strEegDir).isDir());
}

TEST(AppSettings, ValuesOutsideTheirLimits)
{
    struct Case {
        int stored, loaded;
    };
    // The limits are 100 and 4000, both allowed themselves. The -1 is held at the lower limit like
    // any small number; it does not count as a missing value, which would give the default 200.
    for (const Case c : {Case{50, 100}, Case{5000, 4000}, Case{100, 100}, Case{4000, 4000}, Case{-1, 100}}) {
        WriteProfileInt(kProduct, QStringLiteral("ReservedDiskSpace"), c.stored);
        // A new object for each case, so that a number left by the case before cannot pass for a
        // loaded one.
        CAppSettings s;
        s.LoadSettings({});
        EXPECT_EQ(s.m_nReservedDiskSpace, c.loaded) << c.stored;
    }
}

TEST(AppSettings, ServiceModeNeverSurvivesARestart)
{
    WriteProfileInt(kProduct, QStringLiteral("MasterMode"), 1);
    CAppSettings s;
    s.LoadSettings({});
    EXPECT_EQ(s.m_bMasterMode, 0);
    EXPECT_FALSE(s.IsMasterMode());
    // The fallback of -1 tells a stored 0 from a missing key: deleting the key would not pass.
    EXPECT_EQ(GetProfileInt(kProduct, QStringLiteral("MasterMode"), -1), 0) << "written back at once";

    // The store now holds 0 for MasterMode, so the IsMasterMode() below can be true only through
    // the extended flag.
    WriteProfileInt(kProduct, QStringLiteral("SuperMasterMode"), 1);
    CAppSettings again;
    again.LoadSettings({});
    EXPECT_EQ(again.m_bSuperMasterMode, 1) << "the extended mode is not reset";
    EXPECT_TRUE(again.IsMasterMode());
}

TEST(AppSettings, BandTexts)
{
    struct Case {
        const char* text;
        bool read;
        int enabled;
        double low, high;
        const char* name;
    };
    // A text is the enabled digit, the two limits and the name. The rejected rows give no more
    // than the text and false, which leaves their name null; the loop leaves such a row before it
    // uses the name.
    const Case cases[] = {
        {"1,08.0,13.0,Alfa", true, 1, 8.0, 13.0, "Alfa"},
        {"0,12.5,30.0,Beta 2", true, 0, 12.5, 30.0, "Beta 2"},
        {"1,08,13,Alfa", true, 1, 8, 13, "Alfa"},           // the short form: whole hertz
        {"1,08,13,", true, 1, 8, 13, ""},
        {"1,8.0,13.0,Alfa", false},                         // single digits: commas elsewhere
        {"1,8,13,Alfa", false},
        {"1,08.0,100.0,Gamma", true, 1, 8.0, 100.0, "Gamma"}, // what Save writes from 100 Hz on
        {"1,100.0,120.0,High", true, 1, 100.0, 120.0, "High"},
        {"", false},
        {"garbage text", false},
    };
    for (const Case& c : cases) {
        CBandSetting band;
        // Marks that no row contains. A failed read must leave both in place, so FromText may not
        // store fields before it knows that the whole text is good; a successful one must replace
        // them, even by the empty name of "1,08,13,".
        band.m_strName = QStringLiteral("kept");
        band.m_fLow = 77;
        EXPECT_EQ(band.FromText(QLatin1String(c.text)), c.read) << c.text;
        if (!c.read) {
            EXPECT_EQ(band.m_strName, QStringLiteral("kept")) << c.text;
            EXPECT_EQ(band.m_fLow, 77) << c.text;
            continue;
        }
        EXPECT_EQ(band.m_bEnabled, c.enabled) << c.text;
        EXPECT_DOUBLE_EQ(band.m_fLow, c.low) << c.text;
        EXPECT_DOUBLE_EQ(band.m_fHigh, c.high) << c.text;
        EXPECT_EQ(band.m_strName, QLatin1String(c.name)) << c.text;
    }
}

TEST(AppSettings, BandsRoundTripThroughTheProfile)
{
    CBandSetting bands[3];
    bands[0] = {1, QStringLiteral("Alfa"), 8.0, 13.0};
    // The comma in the name shows that the name is the rest of the text after the third comma.
    // 12.1 and 15.9 have no exact binary form, so cutting to tenths must not turn them into 12.0
    // or 15.8.
    bands[1] = {0, QStringLiteral("Sigma, fast"), 12.1, 15.9};
    bands[2] = {1, QStringLiteral("Gamma"), 30.0, 100.0};
    EXPECT_EQ(bands[0].ToText(), QStringLiteral("1,08.0,13.0,Alfa"));
    EXPECT_EQ(bands[2].ToText(), QStringLiteral("1,30.0,100.0,Gamma"));
    for (int i = 0; i < 3; ++i)
        bands[i].Save(i);
    // Loaded only after all three are saved: if the bands shared one key, the last one written
    // would come back for each index.
    for (int i = 0; i < 3; ++i) {
        CBandSetting loaded;
        ASSERT_TRUE(loaded.Load(i)) << i;
        EXPECT_EQ(loaded, bands[i]) << i;
    }
    // Tenths are cut when written, not rounded.
    const CBandSetting fine{1, QStringLiteral("x"), 8.19, 9.99};
    // Rounding would give 08.2 and 10.0 here.
    EXPECT_EQ(fine.ToText(), QStringLiteral("1,08.1,09.9,x"));
}

TEST(AppSettings, StoredBandsReplaceTheDefaultsOnlyWhenBandZeroIsThere)
{
    WriteProfileString(QStringLiteral("Map"), QStringLiteral("Band1"), QStringLiteral("1,20.0,25.0,Only one"));
    CAppSettings without;
    without.LoadSettings({});
    EXPECT_EQ(without.m_Bands[1].m_strName, QStringLiteral("Beta")) << "no Band0: the defaults";

    // Band1 is still stored from the first half. Adding Band0 is what makes it count, so the same
    // text that was passed over above is now read.
    WriteProfileString(QStringLiteral("Map"), QStringLiteral("Band0"), QStringLiteral("0,02.0,03.0,Low"));
    WriteProfileString(QStringLiteral("Map"), QStringLiteral("Band2"), QStringLiteral("bad"));
    CAppSettings with;
    with.LoadSettings({});
    EXPECT_EQ(with.m_Bands[0].m_strName, QStringLiteral("Low"));
    EXPECT_EQ(with.m_Bands[1].m_strName, QStringLiteral("Only one"));
    // Once Band0 is there, the others start from an empty band and not from the defaults: index 2
    // would otherwise still be Delta.
    EXPECT_EQ(with.m_Bands[2], CBandSetting()) << "a bad text leaves the band as it was";
}

TEST(AppSettings, ElectrodePlaces)
{
    CAppSettings defaults;
    defaults.LoadSettings({});
    // Places come back with 50 added to each stored coordinate, as the table written below shows,
    // so the FT11 at -3 lies left of the stored range's -50 mark plus 50.
    EXPECT_EQ(defaults.GetElectrodePlace(QStringLiteral("Cz")), CPoint(50, 53));
    EXPECT_EQ(defaults.GetElectrodePlace(QStringLiteral("Fp1")), CPoint(35, 13));
    // Stored with a blank instead of a tab after the name.
    EXPECT_EQ(defaults.GetElectrodePlace(QStringLiteral("FT11")), CPoint(-3, 43));
    EXPECT_EQ(defaults.GetElectrodePlace(QStringLiteral("FT12")), CPoint(103, 43));
    EXPECT_EQ(defaults.GetElectrodePlace(QStringLiteral("cz")), CPoint(0, 0)) << "names match exactly";
    EXPECT_EQ(defaults.GetElectrodePlace(QStringLiteral("X1")), CPoint(0, 0));

    // One line for each electrode: name, x and y, parted by tabs or blanks. A gets 1 + 50 and 2 +
    // 50, D gets -5 + 50 and 6 + 50. A tab after the last number does no harm, a fourth field
    // does. A line that cannot be read costs only itself: D is found although B and C before it
    // are bad.
    WriteProfileString(kProduct, QStringLiteral("ElectrodePlaces"),
                       QStringLiteral("A\t1\t2\t\r\nA\t9\t9\t\r\nB 3 x\r\nC\t4\r\nD\t-5\t6\r\nE 1 2 3\r\n"));
    CAppSettings stored;
    stored.LoadSettings({});
    EXPECT_EQ(stored.GetElectrodePlace(QStringLiteral("A")), CPoint(51, 52)) << "the first of two wins";
    EXPECT_EQ(stored.GetElectrodePlace(QStringLiteral("B")), CPoint(0, 0)) << "not a number";
    EXPECT_EQ(stored.GetElectrodePlace(QStringLiteral("C")), CPoint(0, 0)) << "too few fields";
    EXPECT_EQ(stored.GetElectrodePlace(QStringLiteral("D")), CPoint(45, 56));
    EXPECT_EQ(stored.GetElectrodePlace(QStringLiteral("E")), CPoint(0, 0)) << "too many fields";
    EXPECT_EQ(stored.GetElectrodePlace(QStringLiteral("Cz")), CPoint(0, 0)) << "the stored table replaces the default";
}

TEST(AppSettings, ColourTable)
{
    struct Case {
        int index;
        UINT nameId;
        const char* name;
        Rgb rgb;
    };
    // The ids do not simply run with the index: 0 and 1 are crossed over and 4 lies apart at 252.
    // In the rows from 5 on the id is the index plus 2711, for example 2738 for 27.
    const Case cases[] = {
        {0, 2713, "Bk color", {255, 255, 255}},       {1, 2712, "Named interval", {255, 255, 215}},
        {2, 2714, "Selection", {192, 192, 192}},      {3, 2715, "Event", {128, 0, 0}},
        {4, 252, "Event background", {255, 255, 128}}, {5, 2716, "1s grid", {192, 192, 192}},
        {7, 2718, "Fragment end", {64, 0, 64}},       {8, 2719, "Trace Color1", {0, 64, 128}},
        {15, 2726, "Trace Color8", {64, 0, 128}},     {16, 2727, "Map color 0%", {0, 0, 0}},
        {21, 2732, "Map color 50%", {0, 255, 0}},     {26, 2737, "Map color 100%", {255, 0, 0}},
        {27, 2738, "Analysis Bk color", {255, 255, 196}}, {30, 2741, "Spectra color", {0, 128, 0}},
    };
    CAppSettings::ColorTable colors{};
    QStringList names;
    CAppSettings::LoadColors(colors, &names);
    // Asserted, since the loop indexes names with numbers up to 30.
    ASSERT_EQ(names.size(), CAppSettings::kColorCount);
    for (const Case& c : cases) {
        EXPECT_EQ(CAppSettings::ColorNameId(c.index), c.nameId) << c.index;
        EXPECT_EQ(names[c.index], QLatin1String(c.name)) << c.index;
        expectRgb(colors[size_t(c.index)], c.rgb, c.name);
    }
    // Colours are stored under these names, so two equal ones would overwrite each other's value.
    // The call changes the list and therefore comes after the last use of an index.
    EXPECT_EQ(names.removeDuplicates(), 0);
}

TEST(AppSettings, ColoursAreKeptUnderTheirNamesInTheCurrentLanguage)
{
    CAppSettings::ColorTable colors{};
    CAppSettings::LoadColors(colors);
    colors[CAppSettings::CLR_BACKGROUND] = RGB(1, 2, 3);
    colors[CAppSettings::CLR_SPECTRA] = RGB(4, 5, 6);
    CAppSettings::SaveColors(colors);
    // A colour is stored as its plain COLORREF number, red in the lowest byte: 1 + 2 * 256 + 3 *
    // 65536 = 197121. The fallback -1 cannot be mistaken for it.
    EXPECT_EQ(CRegistryKey(QStringLiteral("Colors")).GetInt(QStringLiteral("Bk color"), -1), int(RGB(1, 2, 3)));

    // Starts out as zeros, so equality with the saved table can only come from the load.
    CAppSettings::ColorTable again{};
    CAppSettings::LoadColors(again);
    EXPECT_EQ(again, colors);

    // Saved with the English names, they are not found under the Russian ones.
    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    CAppSettings::ColorTable russian{};
    QStringList names;
    CAppSettings::LoadColors(russian, &names);
    // Put back before the checks, so that later tests, which look for the English names, do not
    // run in Russian.
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
    EXPECT_NE(names[0], QStringLiteral("Bk color"));
    EXPECT_EQ(russian[CAppSettings::CLR_BACKGROUND], CAppSettings::DefaultColor(CAppSettings::CLR_BACKGROUND));
    EXPECT_EQ(russian[CAppSettings::CLR_SPECTRA], CAppSettings::DefaultColor(CAppSettings::CLR_SPECTRA));
}

TEST(AppSettings, MapColours)
{
    // Nothing is loaded here: the map colours have to be usable from construction on.
    CAppSettings s;
    struct Case {
        // The scale runs from 0 to 256, ten steps of 25.6 each. 128 is thus exactly five steps up
        // and gives the 50 % stop's pure green, while 255 still falls just short of the last stop.
        int value;
        Rgb colour;
        // The value times 255 / 256, cut to an integer: 25 gives 24.9 and so 24, 128 gives 127.5
        // and so 127.
        int grey;
    };
    // Between the stops of 0 % and 10 % for 0..25, of 10 % and 20 % from 26.
    const Case cases[] = {
        {0, {0, 0, 0}, 0},
        {25, {0, 0, 51}, 24},
        {26, {0, 0, 53}, 25},
        {128, {0, 255, 0}, 127},
        {255, {255, 3, 0}, 254},
        {256, {255, 0, 0}, 255}, // the 100 % stop itself
        {-7, {0, 0, 0}, 0},      // out of range: held at the ends
        {300, {255, 0, 0}, 255},
    };
    for (const Case& c : cases) {
        // The text behind qPrintable lives until the end of this statement, which is long enough
        // because expectRgb uses the pointer only during the call.
        expectRgb(s.GetMapColor(c.value, true), c.colour, qPrintable(QString::number(c.value)));
        expectRgb(s.GetMapColor(c.value, false), {c.grey, c.grey, c.grey}, "grey");
    }
    // Grey runs the other way when 10 % is darker than 0 %.
    s.m_Colors[CAppSettings::CLR_MAP_FIRST] = RGB(255, 255, 255);
    s.m_Colors[CAppSettings::CLR_MAP_FIRST + 1] = RGB(200, 200, 200);
    expectRgb(s.GetMapColor(0, false), {255, 255, 255}, "inverted 0");
    // 255 less the ordinary grey of 254; the cut to an integer comes before the subtraction,
    // otherwise this would be 0.
    expectRgb(s.GetMapColor(255, false), {1, 1, 1}, "inverted 255");
    expectRgb(s.GetMapColor(256, false), {0, 0, 0}, "inverted 256");
}

TEST(AppSettings, ScaleTables)
{
    EXPECT_EQ(CAppSettings::ParseScaleTable(QStringLiteral(" 15\t30  60\r\n120 ")),
              (std::vector<double>{15, 30, 60, 120}));
    // "2,5" is dropped whole and not read as 2, and an exponent is accepted, so 1.5E1 becomes 15.
    EXPECT_EQ(CAppSettings::ParseScaleTable(QStringLiteral("1 abc 0 -5 2,5 1.5E1")), (std::vector<double>{1, 15}))
        << "no number, zero, negatives and decimal commas are left out";
    EXPECT_TRUE(CAppSettings::ParseScaleTable(QString()).empty());

    WriteProfileString(kProduct, QStringLiteral("hp_scale_tab"), QStringLiteral("0.1 0.3"));
    CAppSettings s;
    // Each table has its own key and its own default: storing hp_scale_tab leaves the x scale at
    // its built-in values.
    s.LoadScaleTables();
    EXPECT_EQ(s.m_hpScaleTab, (std::vector<double>{0.1, 0.3}));
    EXPECT_EQ(s.m_xScaleTab, (std::vector<double>{15, 30, 60, 120}));
}

TEST(AppSettings, NumbersIgnoreTheUserLocale)
{
    const vmtest::ScopedLocale russian("ru_RU.UTF-8", QLocale(QLocale::Russian, QLocale::Russia));
    if (!russian.IsSet())
        GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed (scripts/setup generates it)";
    // Proves that the C library really writes a decimal comma now. Without this the checks below
    // could pass under a locale that changes nothing.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");

    EXPECT_EQ(CAppSettings::ParseScaleTable(QStringLiteral("0.15 0.5 1.5")), (std::vector<double>{0.15, 0.5, 1.5}));
    CBandSetting band;
    ASSERT_TRUE(band.FromText(QStringLiteral("1,08.5,12.5,Alfa")));
    EXPECT_DOUBLE_EQ(band.m_fLow, 8.5);
    // A decimal comma would be worse than an odd look here, since the comma also parts the fields
    // of a band text.
    EXPECT_EQ(band.ToText(), QStringLiteral("1,08.5,12.5,Alfa"));

    CAppSettings s;
    s.LoadSettings({});
    EXPECT_EQ(s.m_hpScaleTab.front(), 0.15);
    s.m_fSplit = 0.55;
    s.SaveSettings();
    // The split is stored as whole percent, 0.55 as 55, so no decimal sign gets into the store.
    EXPECT_EQ(GetProfileInt(kProduct, QStringLiteral("Split"), -1), 55);
}

TEST(AppSettings, RoundTripThroughTheStore)
{
    const QString appData = vmtest::MakeTempFolder();
    {
        CAppSettings s;
        // Loaded before the changes, so that what is not set below is saved with its default; the
        // check of band 0 after the reload counts on that.
        s.LoadSettings(appData);
        s.m_fSplit = 0.45;
        s.m_nFontPoints = 12;
        s.m_lfTraces.SetFaceName(QStringLiteral("DejaVu Sans"));
        s.m_lfTraces.lfWeight = 400;
        s.m_lfTraces.lfItalic = 1;
        s.m_nScreenScale = 113;
        s.m_bScrolling = 1;
        // Comes back only because the save also writes Band0: without that one the load would take
        // the default bands.
        s.m_Bands[5] = {1, QStringLiteral("Gamma"), 30, 45.5};
        s.m_nEpochPow = 10;
        // Only the norm is changed and the factor is left at its old value, so the 1.0 expected
        // later has to be worked out anew from the norm.
        s.m_nSpectrNorm = 0;
        s.m_nGridType = 1;
        s.m_nRestoreCoef = 4;
        s.m_strEegDir = appData + QStringLiteral("/records");
        s.m_bVerticalSynk = 1;
        s.m_nMouseTolerance = 7;
        s.m_nFileNameTemplate = 1;
        s.m_nReservedDiskSpace = 300;
        s.m_VideoDirs = {QStringLiteral("/v1"), QStringLiteral("/v2")};
        g_nSmoothLines.store(0);
        s.SaveSettings();
    }
    // Written out and read in again, so that the checks below do not merely see what the store
    // still held in memory.
    ASSERT_TRUE(RegistryStore::Instance().Flush());
    RegistryStore::Instance().Reload();
    // Line smoothing is a global and outlives the object above. It is moved away from the saved 0,
    // or the last check on it would hold even if the load never set it.
    g_nSmoothLines.store(2);

    CAppSettings s;
    s.LoadSettings(appData);
    EXPECT_DOUBLE_EQ(s.m_fSplit, 0.45);
    EXPECT_EQ(s.m_nFontPoints, 12);
    EXPECT_EQ(s.m_lfTraces.FaceName(), QStringLiteral("DejaVu Sans"));
    // Worked out from the 12 points, as lfHeight was not touched above: -(12 / 72 * 96 + 0.5) is
    // -16.5, cut to -16.
    EXPECT_EQ(s.m_lfTraces.lfHeight, -16);
    EXPECT_EQ(s.m_lfTraces.lfWeight, 400);
    EXPECT_EQ(s.m_lfTraces.lfItalic, 1);
    EXPECT_EQ(s.m_nScreenScale, 113);
    EXPECT_EQ(s.m_bScrolling, 1);
    EXPECT_EQ(s.m_Bands[0].m_strName, QStringLiteral("Alfa"));
    EXPECT_EQ(s.m_Bands[5], (CBandSetting{1, QStringLiteral("Gamma"), 30, 45.5}));
    EXPECT_EQ(s.m_nEpochPow, 10);
    EXPECT_EQ(s.m_fSpectrNormFactor, 1.0);
    EXPECT_EQ(s.m_nGridType, 1);
    EXPECT_EQ(s.m_nRestoreCoef, 4);
    EXPECT_EQ(s.m_strEegDir, appData + QStringLiteral("/records"));
    EXPECT_EQ(s.m_bVerticalSynk, 1);
    EXPECT_EQ(s.m_nMouseTolerance, 7);
    EXPECT_EQ(s.m_nFileNameTemplate, 1);
    EXPECT_EQ(s.m_nReservedDiskSpace, 300);
    // The unused places are stored as empty texts and left out again on loading, so the list has
    // two entries and not five.
    EXPECT_EQ(s.m_VideoDirs, (QStringList{QStringLiteral("/v1"), QStringLiteral("/v2")}));
    EXPECT_EQ(g_nSmoothLines.load(), 0);
    // The fallback "?" would show up if the key were missing; an empty result means it was written
    // empty.
    EXPECT_EQ(GetProfileString(kProduct, QStringLiteral("VideoDir5"), QStringLiteral("?")), QString())
        << "all five folders are written";
}

TEST(AppSettings, EventTemplatesAndNames)
{
    CRegistryKey names(QStringLiteral("EventNames"));
    // The names are stored under numbers counted from 1, and the loaded list keeps that order.
    names.SetString(QStringLiteral("1"), QStringLiteral("Spike"));
    names.SetString(QStringLiteral("2"), QStringLiteral("Artefact"));

    CAppSettings s;
    s.LoadSettings({});
    EXPECT_EQ(s.m_EventNames, (QStringList{QStringLiteral("Spike"), QStringLiteral("Artefact")}));
    ASSERT_EQ(s.m_EventTemplates.size(), 6u);
    EXPECT_TRUE(s.m_EventTemplates[2]->m_strSpare.isEmpty()) << "no key table given";

    s.m_EventTemplates.resize(2);
    s.m_EventTemplates[1]->m_strSpare = QStringLiteral("Ctrl + 1");
    s.SaveEventTemplates();
    // Names and shortcuts are two lists matched by line. EO has no key but still takes an empty
    // line; without it "Ctrl + 1" would move up from EC to EO.
    EXPECT_EQ(GetProfileString(QStringLiteral("EventTemplatesList"), QStringLiteral("Names")),
              QStringLiteral("EO\nEC\n"));
    EXPECT_EQ(GetProfileString(QStringLiteral("EventTemplatesList"), QStringLiteral("Shortcuts")),
              QStringLiteral("\nCtrl + 1\n"));

    CAppSettings again;
    // A stored list takes the place of the six default templates, so exactly the two saved ones
    // are expected.
    again.LoadEventTemplates();
    ASSERT_EQ(again.m_EventTemplates.size(), 2u);
    EXPECT_EQ(again.m_EventTemplates[1]->m_strLabel, QStringLiteral("EC"));
    EXPECT_EQ(again.m_EventTemplates[1]->m_strSpare, QStringLiteral("Ctrl + 1"));
    EXPECT_TRUE(again.m_EventTemplates[0]->m_strSpare.isEmpty());
}

TEST(AppSettings, AutoSaveFolderAndOldLog)
{
    const QString appData = vmtest::MakeTempFolder();
    // A file where the folder belongs goes.
    QFile blocker(appData + QStringLiteral("/AutoSave"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // An old log over 1 MiB keeps its last 512 KiB.
    QByteArray log(1048577, 'a');
    // The log is one byte over 1 MiB, the smallest size that gets cut. The mark starts at 1048577
    // - 524288 = 524289, the first byte to be kept, and replaces as many bytes as it has, so the
    // size stays. A cut that is off by one byte loses the match at the start.
    log.replace(log.size() - 524288, 6, "tail>>");
    QFile old(appData + QStringLiteral("/vm.log"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(log);
    // Closed before the load, so that the whole log is in the file when it is measured and cut.
    old.close();

    CAppSettings s;
    s.LoadSettings(appData);
    EXPECT_EQ(s.m_strAutoSaveDir, appData + QStringLiteral("/AutoSave"));
    EXPECT_TRUE(QFileInfo(s.m_strAutoSaveDir).isDir());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray kept = old.readAll();
    EXPECT_EQ(kept.size(), 524288);
    EXPECT_TRUE(kept.startsWith("tail>>"));

    // Without a data folder nothing is made anywhere.
    CAppSettings none;
    none.LoadSettings({});
    EXPECT_TRUE(none.m_strAutoSaveDir.isEmpty());
    // An empty data folder joined with "/AutoSave" would name a folder in the root of the file
    // system.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/AutoSave")));
}

TEST(AppSettings, AutoSaveFolderThatCannotBeMadeIsReported)
{
    // A folder below a plain file cannot be made, whatever the rights.
    const QString blocker = vmtest::MakeTempFolder() + QStringLiteral("/file");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString appData = blocker + QStringLiteral("/app");
    CScriptedPrompts prompts;
    // Set up before the load, since the message box appears during LoadSettings and needs its
    // answer ready.
    prompts.ExpectMessageBox(QStringLiteral("for application autosave files!"), IDOK);
    CAppSettings s;
    s.LoadSettings(appData);
    EXPECT_TRUE(s.m_strAutoSaveDir.isEmpty());
    // Makes the message part of the test: a load that failed silently would leave this answer
    // unused.
    EXPECT_TRUE(prompts.AllAnswered());
}
