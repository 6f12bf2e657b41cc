#pragma once
// Photic stimulation as the application runs it: steady flashing at one
// frequency until switched off, or a program that flashes for a while at
// each frequency from its start to its end, pausing between steps. Every
// start and stop of the flashes is recorded as a photic event. One timer
// of the main window paces the program.
//
// States: off -> (on, not flashing) <-> (on, flashing) -> off.

#include <QString>

class AppServices;
class CPhoticProgram;
class Recorder;

class CPhoticRun
{
public:
    /// What the run asks of the application beyond its services.
    class Host
    {
    public:
        virtual ~Host() = default;
        /// Arms the one-shot timer that runs PhoticTick after \a ms.
        virtual void ArmPhoticTimer(int ms) = 0;
        /// The open stimulator window shows the on state anew.
        virtual void RefreshStimulatorCheck() = 0;
    };

    CPhoticRun(AppServices& app, Recorder& recorder, const CPhoticProgram& program, Host& host);

    /// The on flag; cleared first when the driver has no photic stimulator.
    bool IsPhoticOn();
    /// Switches on (with the program or steady) or off; nothing without a
    /// ready device or when already in that state.
    void SetPhotic(bool on);
    /// One step of the run: stops a flash series and moves the frequency
    /// on, or starts the next series.
    void PhoticTick();
    /// Starts flashing at \a frequency (0.1 Hz) with \a energy (mJ), held
    /// to what the stimulator allows at that frequency; frequency 0 stops.
    void StartPhotic(int frequency, int energy);
    /// One synchronisation flash (for the cameras), marked by an "F" event;
    /// the flash only while photic stimulation is off.
    void SyncFlash();

    bool IsFlashing() const { return m_bFlashing; }
    int GetFrequency() const { return m_nFrequency; }

    /// The event comment of a flash series: "Photic 10.0Hz 0.15J, title".
    static QString EventComment(int frequency, int energy, const QString& title);

private:
    bool HasStimulator() const;

    AppServices& m_app;
    Recorder& m_recorder;
    const CPhoticProgram& m_program;
    Host& m_host;

    int m_nEnergy = 0;
    int m_nFrequency = 0;
    int m_nStartFrequency = 0;
    int m_nEndFrequency = 0;
    int m_nStep = 0;
    int m_nDuration = 0; // 0.1 s
    int m_nPause = 0;    // 0.1 s
    bool m_bOn = false;
    bool m_bFlashing = false;
};
