#pragma once
// The common part of the drivers without hardware: the 25-channel table,
// the worker that catches up on the frames due since start every 10 ms, and
// the calibration values it refreshes.

#include "acquisition/CDrvWorker.h"
#include "acquisition/CVmDrv.h"

#include <random>

class CDrvGenerator : public CVmDrv
{
public:
    static constexpr int kChannels = 25;

    /// The channel table of the demo and null drivers.
    static std::vector<CDrvChannel> MakeChannels();

    int GetOverscaleMask(int* mask) override;
    CHookup* GetHookup() override;
    double GetSampleRate() const override;
    double GetLowCut() const override;
    double GetHighCut() const override;
    void Reconfigure() override;
    int Stimulate(int mode, int energy, int frequency, int flag) override;
    int SetCalibrator(int on, const ImpedanceValue** values) override;
    int GetImpedanceCount() const override { return int(m_calibration.size()); }
    int Query(DWORD code) override;
    QString GetDescription() const override;

protected:
    enum class Signal { Random, Sawtooth };

    /// \a stopFormat is the log line of a worker that does not stop in time.
    CDrvGenerator(DriverHost* host, DrvClock* clock, double deviceRate, Signal signal,
                  const char* stopFormat);
    /// Stops and joins the worker.
    ~CDrvGenerator() override;

    /// Starts the worker; call once the chain is built.
    void StartWorker();

private:
    void Run();
    /// One pass: produces the frames due by now.
    void Produce();
    float NextSample();
    int Random() { return m_random(m_rng); }

    const Signal m_signal;
    const char* const m_stopFormat;
    CDrvWorker m_worker;
    std::minstd_rand m_rng;
    std::uniform_int_distribution<int> m_random{0, 32767};
    std::array<ImpedanceValue, kChannels> m_calibration{};
    std::uint32_t m_lastTick = 0;
    std::uint64_t m_elapsedMs = 0;  // since start, across tick wraps
    std::int64_t m_generated = 0;   // frames due so far that were handled
    unsigned m_sawtooth = 0;
    int m_passes = 0;
};
