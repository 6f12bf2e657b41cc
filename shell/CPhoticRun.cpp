/*
 * Runs the stimulator as a small state machine paced by the host's one-shot timer. SetPhotic
 * copies the program's settings and makes the first tick itself; each tick has StartPhotic begin
 * or end a flash series and then arms the timer if another tick is due. m_bOn says that the run
 * goes on, m_bFlashing that a series is under way; in the pause between two series the first is
 * set alone.
 */
#include "shell/CPhoticRun.h"

#include "acquisition/CPhoticProgram.h"
#include "acquisition/CVmDrv.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "model/AppServices.h"
#include "model/CVmEvent.h"
#include "shell/ShellStrings.h"
#include "storage/Recorder.h"

#include <algorithm>

namespace {

// Timer steps are tenths of a second.
constexpr int kTickMs = 100;

// The synchronisation flash: the strongest energy, 0.1 Hz, a single flash.
constexpr int kSyncEnergy = 250;
constexpr int kSyncFrequency = 1;

} // namespace

CPhoticRun::CPhoticRun(AppServices& app, Recorder& recorder, const CPhoticProgram& program, Host& host)
    : m_app(app), m_recorder(recorder), m_program(program), m_host(host)
{
}

bool CPhoticRun::HasStimulator() const
{
    CVmDrv* driver = m_app.GetDriver();
    return driver && driver->Query(DRV_QUERY_PHOTIC) != 0;
}

// The numbers are split for the format with integer division: frequency 105 and energy 150 become
// 10, 5 and 15.
QString CPhoticRun::EventComment(int frequency, int energy, const QString& title)
{
    QString comment = FormatString(LoadStr(IDS_PHOTIC_COMMENT).toUtf8().constData(), frequency / 10,
                                   frequency % 10, energy / 10);
    comment += QStringLiteral(", ");
    if (!title.isEmpty())
        comment += title;
    return comment;
}

bool CPhoticRun::IsPhoticOn()
{
    if (m_bOn && m_app.GetDriver() && !HasStimulator())
        m_bOn = false;
    return m_bOn;
}

void CPhoticRun::SetPhotic(bool on)
{
    if (!m_app.IsDeviceReady() || on == IsPhoticOn())
        return;
    if (on) {
        if (m_program.Program) {
            // Copied at the start, so later changes to the program's range, step or times do not
            // reach a run under way.
            m_nFrequency = m_nStartFrequency = m_program.Start;
            m_nEndFrequency = m_program.End;
            m_nStep = m_program.Step;
            m_nDuration = m_program.Duration;
            m_nPause = m_program.Delay;
        } else {
            m_nFrequency = m_program.Freq;
            m_nDuration = 0; // steady: flashes until switched off
        }
        m_nEnergy = m_program.Energy;
        m_bOn = true;
        // No series is under way yet, so this tick starts the first one at once.
        PhoticTick();
    } else {
        StartPhotic(0, 0);
        m_bOn = false;
    }
    m_host.RefreshStimulatorCheck();
}

void CPhoticRun::PhoticTick()
{
    // A timer armed before switching off may still fire; its tick ends here.
    if (!m_bOn || !m_app.IsDeviceReady())
        return;
    int delay = 0;
    if (m_bFlashing) {
        StartPhotic(0, 0);
        delay = m_nPause;
        bool ended;
        // The step's sign follows from start and end. From 50 to 100 by 20 there are series at 50,
        // 70 and 90; 110 lies past the end and finishes the run. An end equal to the start gives
        // one series, provided the step is above 0.
        if (m_nStartFrequency < m_nEndFrequency) {
            m_nFrequency += m_nStep;
            ended = m_nFrequency > m_nEndFrequency;
        } else {
            m_nFrequency -= m_nStep;
            ended = m_nFrequency < m_nEndFrequency;
        }
        if (ended) {
            m_bOn = false;
            delay = 0;
            m_host.RefreshStimulatorCheck();
        }
    } else {
        delay = m_nDuration;
        StartPhotic(m_nFrequency, m_nEnergy);
        // A refused start is tried again after the flash time; steady
        // flashing has none, and must not stay marked as on.
        if (!m_bFlashing && delay == 0) {
            m_bOn = false;
            m_host.RefreshStimulatorCheck();
        }
    }
    // Steady flashing and an ended program have a delay of 0 and arm nothing.
    if (delay > 0)
        m_host.ArmPhoticTimer(delay * kTickMs);
}

void CPhoticRun::StartPhotic(int frequency, int energy)
{
    CVmDrv* driver = m_app.GetDriver();
    if (frequency != 0) {
        // Also covers a missing driver, so the pointer can be used below.
        if (!HasStimulator())
            return;
        // Limited before the event is made, so its comment names the energy really asked of the
        // driver.
        energy = std::min(energy, m_program.AllowedEnergy(frequency));
        if (driver->Stimulate(3, energy, frequency, 0)) {
            m_bFlashing = true;
            CVmEvent event;
            event.m_nStateGroup = CVmEvent::kPhotic;
            event.m_nStateValue = 1;
            event.m_strComment = EventComment(frequency, energy, m_program.Title);
            m_recorder.AddEvent(&event);
        } else {
            AfxMessageBox(IDS_PHOTIC_START_FAILED, MB_ICONWARNING);
        }
        m_app.UpdateAllDocViews(nullptr, HINT_PHOTIC_STARTED);
        return;
    }
    CVmEvent event;
    event.m_nStateGroup = CVmEvent::kPhotic;
    event.m_nStateValue = -1;
    // The time is taken before the driver is told to stop.
    event.m_time = m_app.GetTime();
    m_recorder.AddEvent(&event);
    // Without a driver the stop is still recorded and the flag cleared, so the state cannot stick
    // at flashing.
    if (driver)
        driver->Stimulate(0, 0, 0, 0);
    m_bFlashing = false;
    m_app.UpdateAllDocViews(nullptr, HINT_PHOTIC_STOPPED);
}

void CPhoticRun::SyncFlash()
{
    // The mark is recorded before the flash is asked for, and also when no device is ready.
    CVmEvent event;
    event.m_strLabel = QStringLiteral("F");
    m_recorder.AddEvent(&event);
    if (m_app.IsDeviceReady() && !IsPhoticOn())
        if (CVmDrv* driver = m_app.GetDriver())
            driver->Stimulate(3, kSyncEnergy, kSyncFrequency, 1);
}
