// The view's display settings: what a change stores in the document and
// writes to the profile, that an unchanged value writes nothing, the value
// column's width, and the commands that switch settings, the application's
// discharge filters and the amplifier's calibration signal.

#include "acquisition/CVmDrv.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "core/settings/Profile.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "model/AppServices.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

using namespace displaytest;

namespace {

// Checks that view, document and profile agree after a display setting changes, and that a refused
// or unchanged value is stored in neither. SetUp builds a view over a record of zeros; a test then
// calls a setter or a command and reads the result from the view, from doc and through Profile.
// TestApp takes the application's place, so a test can switch master mode, plug in a driver and
// read the update hints. The ViewInitialUpdate tests build their own views, because the profile
// must be filled before OnInitialUpdate.
const QString kDefaults = QStringLiteral("ViewDeafult");
const QString kProduct = QStringLiteral("Velmora");

// An amplifier whose calibration signal the queries switch.
class CalibratingDriver final : public CVmDrv
{
public:
    CalibratingDriver() : CVmDrv(nullptr, nullptr) {}
    int GetOverscaleMask(int*) override { return 0; }
    double GetLowCut() const override { return 0.5; }
    double GetHighCut() const override { return 70.0; }
    void Reconfigure() override {}
    int Stimulate(int, int, int, int) override { return 0; }
    int SetCalibrator(int, const ImpedanceValue**) override { return 0; }
    int Query(DWORD code) override
    {
        // The toggle answers 0 whatever the new state is; the state is read with the other query,
        // which gives 1 while the signal is on.
        if (code == DRV_QUERY_TOGGLE_CAL_SIGNAL)
            calibrating = !calibrating;
        return code == DRV_QUERY_CAL_SIGNAL && calibrating ? 1 : 0;
    }
    bool calibrating = false;
};

// Registers itself as the global AppServices while it lives. The fixture declares it before the
// view, so it is still registered when the view is destroyed. Hints are noted and not passed on,
// and the driver is borrowed, not owned.
class TestApp final : public AppServices
{
public:
    TestApp() { SetAppServices(this); }
    ~TestApp() override { SetAppServices(nullptr); }
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return master; }
    void UpdateAllDocViews(QObject*, int hint) override { hints.push_back(hint); }
    CVmDrv* GetDriver() const override { return driver; }

    bool master = false;
    CVmDrv* driver = nullptr;
    std::vector<int> hints;
};

class ViewSettingsTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        AddChunk(3000, 4, 500, [](int, std::int64_t) { return 0.0; });
        view = std::make_unique<CVmView>(&doc);
        view->resize(800, 400);
        view->OnInitialUpdate();
        view->RecalcLayout();
    }
    // The command's check mark and enabled state as its update handler
    // gives them (-1: not said).
    std::pair<int, int> State(UINT id)
    {
        CCmdUI ui(id);
        EXPECT_TRUE(view->OnUpdateCommand(id, ui)) << id;
        return {ui.Check().value_or(-1), ui.Enabled().has_value() ? int(*ui.Enabled()) : -1};
    }
    static int Profile(const QString& section, const QString& entry)
    {
        // The unlikely default tells a missing entry from one that was written, zero included.
        return GetProfileInt(section, entry, -12345);
    }

    montagetest::ScopedMontageLibrary library;
    TestApp app;
    std::unique_ptr<CVmView> view;
};

} // namespace

TEST_F(ViewSettingsTest, ChangesGoToTheDocumentAndTheProfile)
{
    view->GetDisplay().m_nMeasureFixedTrace = 2;
    view->SetPaperSpeed(60, 0);
    EXPECT_EQ(view->GetDisplay().m_nMeasureFixedTrace, -1);
    EXPECT_EQ(doc.m_nSpeed, 60);
    EXPECT_EQ(Profile(kDefaults, QStringLiteral("XScale")), 60);
    // 3000 frames at 500 Hz are 6 seconds, and a speed of 60 shows 200 pixels for each of them.
    EXPECT_EQ(view->m_nTotalWidth, 1200); // the scroll range follows

    // Hundredths, truncated.
    view->SetSensitivity(7.559);
    EXPECT_EQ(doc.m_dYScale, 7.559);
    // 7.559 * 100 = 755.9 is stored as 755, so the profile loses the thousandths that the document
    // keeps.
    EXPECT_EQ(Profile(kDefaults, QStringLiteral("YScale")), 755);
    view->SetLowPass(35.559);
    EXPECT_EQ(doc.m_dLoPass, 35.559);
    EXPECT_EQ(Profile(kDefaults, QStringLiteral("LoPass")), 3555);
    view->SetHighPass(40);
    // The high-pass filter is limited to 35. Document and profile both get the limited value, not
    // the 40 that was asked for.
    EXPECT_EQ(doc.m_dHiPass, 35.0);
    EXPECT_EQ(Profile(kDefaults, QStringLiteral("HiPass")), 3500);
    // Too large for the profile's integer: the largest one it holds.
    view->SetSensitivity(1e12);
    // In hundredths 1e12 becomes 1e14, and converting that to an int without a limit is undefined
    // in C++.
    EXPECT_EQ(Profile(kDefaults, QStringLiteral("YScale")), INT_MAX);

    // In master mode the paper speed goes down to 1 mm/s.
    app.master = true;
    view->SetPaperSpeed(5, 0);
    EXPECT_EQ(view->GetPaperSpeed(), 5);
    EXPECT_EQ(Profile(kDefaults, QStringLiteral("XScale")), 5);

    // Switches stored with the record only.
    view->SetHideHidden(1);
    EXPECT_EQ(doc.m_nHidden, 1);
    view->SetTraceLabels(0);
    EXPECT_EQ(doc.m_bLabels, 0);
    EXPECT_EQ(view->GetEegWnd()->geometry().left(), 0);
}

TEST_F(ViewSettingsTest, AnUnchangedOrRefusedValueStoresAndWritesNothing)
{
    CEegDisplay& display = view->GetDisplay();
    // Values in the profile and the document that differ from the view's.
    for (const char* entry : {"XScale", "YScale", "LoPass", "HiPass"})
        WriteProfileInt(kDefaults, QString::fromUtf8(entry), 4242);
    // These numbers have to differ from what the view holds: a setter that stored its value
    // regardless would overwrite a 42 or a 4242 and be caught.
    doc.m_nSpeed = 42;
    doc.m_dYScale = 42;
    doc.m_dLoPass = 42;
    doc.m_dHiPass = 42;
    doc.m_nHidden = 42;
    doc.m_bLabels = 42;

    display.m_nMeasureFixedTrace = 1;
    view->SetPaperSpeed(view->GetPaperSpeed(), 100);
    EXPECT_EQ(display.m_nMeasureFixedTrace, -1); // the measurement goes all the same
    view->SetSensitivity(view->GetSensitivity());
    view->SetSensitivity(0);
    view->SetSensitivity(-1);
    view->SetLowPass(display.m_dLowPass);
    view->SetHighPass(display.m_dHighPass);
    view->SetHideHidden(display.m_bHideHidden);
    view->SetTraceLabels(view->m_bTraceLabels);
    display.m_nPaperSpeed = 10;
    // The limit comes before the comparison: 3 is raised to 10, which equals the current speed and
    // so counts as unchanged.
    view->SetPaperSpeed(3, 0); // 10 after its limit

    for (const char* entry : {"XScale", "YScale", "LoPass", "HiPass"})
        EXPECT_EQ(Profile(kDefaults, QString::fromUtf8(entry)), 4242) << entry;
    EXPECT_EQ(doc.m_nSpeed, 42);
    EXPECT_EQ(doc.m_dYScale, 42.0);
    EXPECT_EQ(doc.m_dLoPass, 42.0);
    EXPECT_EQ(doc.m_dHiPass, 42.0);
    EXPECT_EQ(doc.m_nHidden, 42);
    EXPECT_EQ(doc.m_bLabels, 42);
    EXPECT_GT(view->GetSensitivity(), 0.0);
}

TEST_F(ViewSettingsTest, ValueColumnWidensTheLabelColumnOnce)
{
    view->m_nLabelWidth = 70;
    struct Step {
        int mode;
        int width;
    };
    // The column doubles from 70 to 140 when values appear and goes back when they are switched
    // off. Changing from mode 1 to 3 or repeating a mode must leave it alone, or further calls
    // would widen it to 280 or shrink it to 35.
    for (const Step& s : {Step{1, 140}, {3, 140}, {3, 140}, {0, 70}, {0, 70}, {3, 140}}) {
        view->SetValueMode(s.mode);
        EXPECT_EQ(view->m_nLabelWidth, s.width) << s.mode;
        EXPECT_EQ(view->GetSplitterRect(1).left, s.width) << s.mode;
    }
    EXPECT_TRUE(view->m_bValuesDirty);
}

TEST(ViewInitialUpdate, TakesValueModeAndScaleMarkerFromTheProfile)
{
    TestViewServices services;
    WriteProfileInt(QStringLiteral("Velmora"), QStringLiteral("Measure"), 1);
    WriteProfileInt(QStringLiteral("Velmora"), QStringLiteral("MaschtabMarker"), 0);
    WriteProfileInt(QStringLiteral("Velmora"), QStringLiteral("MaschtabMarkerX"), 120);
    WriteProfileInt(QStringLiteral("ViewDeafult"), QStringLiteral("HiPass"), 9000);
    CVmDoc empty;
    CVmView view(&empty);
    view.OnInitialUpdate();
    EXPECT_EQ(view.m_nValueMode, 1);
    EXPECT_EQ(view.m_nLabelWidth, 128);
    EXPECT_EQ(view.GetDisplay().m_bScaleMarker, 0);
    EXPECT_EQ(view.GetDisplay().m_ptScaleMarker, CPoint(120, 2000));
    // 9000 hundredths are 90, so a value read from the profile is cut to 35 just like one passed
    // to SetHighPass.
    EXPECT_EQ(view.GetHighPass(), 35.0);
    // The profile outlasts this view, so value mode is switched off again for views that are built
    // later.
    WriteProfileInt(QStringLiteral("Velmora"), QStringLiteral("Measure"), 0);
}

// A new record is recorded as the view shows it; a record with samples
// keeps the settings it was saved with.
TEST(ViewInitialUpdate, ANewRecordTakesTheViewsSettingsARecordWithSamplesKeepsItsOwn)
{
    TestViewServices services;
    // Set up before the entries are written, so the section is deleted however the test ends.
    const auto restore = qScopeGuard([] { RegistryStore::Instance().DeleteKey(GetApplicationKey(), kDefaults); });
    // XScale is a whole number and b50Reject a flag. The other three are hundredths: 1000 is read
    // as 10.0, 3000 as 30.0 and 50 as 0.5.
    for (const auto& [entry, value] : {std::pair{"XScale", 15}, {"YScale", 1000}, {"LoPass", 3000},
                                       {"HiPass", 50}, {"b50Reject", 0}})
        WriteProfileInt(kDefaults, QLatin1String(entry), value);

    CVmDoc fresh;
    CVmView view(&fresh);
    view.OnInitialUpdate();
    EXPECT_EQ(fresh.m_nSpeed, 15);
    EXPECT_EQ(fresh.m_dYScale, 10.0);
    EXPECT_EQ(fresh.m_dLoPass, 30.0);
    EXPECT_EQ(fresh.m_dHiPass, 0.5);
    EXPECT_EQ(fresh.m_b50HzReject, 0);

    PaneFixture saved;
    // Having samples is what lets this record keep its own settings. The profile still holds a
    // speed of 15 and a notch of 0, so the 60 and the 1 found after opening come from the
    // document.
    saved.AddChunk(500, 2, 250, [](int, std::int64_t) { return 0.0; });
    saved.doc.m_nSpeed = 60;
    saved.doc.m_dYScale = 5;
    saved.doc.m_dLoPass = 70;
    saved.doc.m_dHiPass = 1;
    saved.doc.m_b50HzReject = 1;
    CVmView reopened(&saved.doc);
    reopened.OnInitialUpdate();
    EXPECT_EQ(saved.doc.m_nSpeed, 60);
    EXPECT_EQ(saved.doc.m_b50HzReject, 1);
    EXPECT_EQ(reopened.GetPaperSpeed(), 60);
    EXPECT_EQ(reopened.GetSensitivity(), 5.0);
    EXPECT_EQ(reopened.GetLowPass(), 70.0);
    EXPECT_EQ(reopened.GetHighPass(), 1.0);
    EXPECT_EQ(reopened.GetDisplay().m_bNotch50, 1);
}

TEST_F(ViewSettingsTest, SwitchCommands)
{
    CEegDisplay& display = view->GetDisplay();
    struct Case {
        UINT id;
        std::function<int()> value;
        const char* section;
        const char* entry; // written with the new value; null: none
    };
    const Case cases[] = {
        {ID_VIEW_TRACE_LABELS, [&] { return view->m_bTraceLabels; }, nullptr, nullptr},
        {ID_VIEW_SYNCHRO, [&] { return display.m_bSynchro; }, "Velmora", "Sinchro"},
        {ID_VIEW_TIME_LABELS, [&] { return display.m_bTimeLabels; }, "Velmora", "TimeLabels"},
        {ID_VIEW_REJECT50, [&] { return display.m_bNotch50; }, "Velmora", "Reject50"},
        {ID_VIEW_NOTCH50, [&] { return display.m_bNotch50; }, "ViewDeafult", "b50Reject"},
    };
    for (const Case& c : cases) {
        // Two rounds cover both directions of the switch and leave it as it was. The two notch
        // commands share m_bNotch50 but write different profile entries.
        for (int round = 0; round < 2; ++round) {
            const int before = c.value();
            EXPECT_EQ(State(c.id).first, before) << c.id;
            EXPECT_TRUE(view->OnCommand(c.id));
            EXPECT_EQ(c.value(), before ? 0 : 1) << c.id;
            EXPECT_EQ(State(c.id).first, c.value()) << c.id;
            if (c.entry) {
                EXPECT_EQ(Profile(QString::fromUtf8(c.section), QString::fromUtf8(c.entry)), c.value())
                    << c.entry;
            }
        }
    }
    // Only the record's own notch command stores it in the document.
    display.m_bNotch50 = 1;
    doc.m_b50HzReject = 1;
    view->OnCommand(ID_VIEW_REJECT50);
    EXPECT_EQ(doc.m_b50HzReject, 1);
    view->OnCommand(ID_VIEW_NOTCH50);
    // Display and document both began at 1. ID_VIEW_REJECT50 took the display to 0 and left the
    // document alone, so this command turns the display back to 1 and stores 1; the next one goes
    // to 0 and stores 0.
    EXPECT_EQ(doc.m_b50HzReject, 1);
    view->OnCommand(ID_VIEW_NOTCH50);
    EXPECT_EQ(doc.m_b50HzReject, 0);

    // Hidden traces: checked while they are shown.
    display.m_bHideHidden = 0;
    EXPECT_EQ(State(ID_VIEW_HIDDEN_TRACES).first, 1);
    view->OnCommand(ID_VIEW_HIDDEN_TRACES);
    EXPECT_EQ(display.m_bHideHidden, 1);
    EXPECT_EQ(doc.m_nHidden, 1);
    EXPECT_EQ(State(ID_VIEW_HIDDEN_TRACES).first, 0);
}

TEST_F(ViewSettingsTest, DischargeFiltersAndCalibration)
{
    services.discharge = true;
    app.hints.clear();
    EXPECT_EQ(State(ID_VIEW_DISCHARGE_FILTERS).first, 1);
    EXPECT_EQ(Profile(kProduct, QStringLiteral("DischargeFilters")), 1);
    view->OnCommand(ID_VIEW_DISCHARGE_FILTERS);
    EXPECT_FALSE(services.discharge);
    EXPECT_EQ(app.hints, std::vector<int>{int(HINT_RESET_LIVE_CACHE)});
    EXPECT_EQ(State(ID_VIEW_DISCHARGE_FILTERS).first, 0);
    EXPECT_EQ(Profile(kProduct, QStringLiteral("DischargeFilters")), 0);

    // Without a driver the calibration command is off.
    EXPECT_EQ(State(ID_VIEW_CALIBRATION), std::make_pair(0, 0));
    // The command counts as handled and returns true even with no driver to switch.
    EXPECT_TRUE(view->OnCommand(ID_VIEW_CALIBRATION));
    CalibratingDriver driver;
    app.driver = &driver;
    EXPECT_EQ(State(ID_VIEW_CALIBRATION), std::make_pair(0, 1));
    view->OnCommand(ID_VIEW_CALIBRATION);
    EXPECT_TRUE(driver.calibrating);
    EXPECT_EQ(State(ID_VIEW_CALIBRATION), std::make_pair(1, 1));
    view->OnCommand(ID_VIEW_CALIBRATION);
    EXPECT_EQ(State(ID_VIEW_CALIBRATION), std::make_pair(0, 1));

    // Its hardware high-pass is the floor without a record under the pane.
    view->GetDisplay().m_nScrollX = 100000;
    view->SetHighPass(0.1);
    // The 0.1 is raised to the driver's GetLowCut of 0.5; in master mode the same request is taken
    // as it is.
    EXPECT_EQ(view->GetHighPass(), 0.5);
    app.master = true;
    view->SetHighPass(0.1);
    EXPECT_EQ(view->GetHighPass(), 0.1);
    // The driver is a local and is destroyed before the fixture's application and view, so the
    // pointer to it must not stay behind.
    app.driver = nullptr;
}
