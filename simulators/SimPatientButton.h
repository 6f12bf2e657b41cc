#pragma once
// The patient's push-button: every press is one input report, whose
// content does not matter.

#include "simulators/SimHidDevice.h"

#include <atomic>
#include <chrono>

class SimPatientButton : public SimHidDevice
{
public:
    static constexpr WORD kVendor = 0x049A;
    static constexpr WORD kProduct = 0x8765;

    SimPatientButton();
    ~SimPatientButton() override { StopRunning(); }

    /// One press; the number of connections that got it.
    int Press();
    /// Pressed every \a period on the device's own thread.
    void PressEvery(std::chrono::milliseconds period) { Run(period); }

protected:
    void OnTick() override { Press(); }

private:
    std::atomic<BYTE> m_nPresses{0};
};
