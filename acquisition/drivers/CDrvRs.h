#pragma once
// The driver of the amplifiers on a serial port. Its reader opens the port
// "ComPort" names, resets the amplifier and waits for it to announce its
// BIOS version and channel count; the channel table, the hookup and the
// chain follow from that announcement, and every sample frame then becomes
// one frame of the chain. A line that fails or falls silent is closed and
// opened again a second later, with the port's name read anew, while the
// technician goes on: nothing waits for an answer of the user.

#include "acquisition/CDrvWorker.h"
#include "acquisition/CVmDrv.h"
#include "acquisition/drivers/RsProtocol.h"

#include <complex>
#include <memory>

class SerialPort;

class CDrvRs final : public CVmDrv
{
public:
    /// Polls without a valid frame before the line is given up. A pass
    /// that brings bytes of a frame not yet complete does not count: noise
    /// that opens a long false frame holds the real ones back until its sum
    /// fails.
    static constexpr int kWatchdogPolls = 30;
    /// Bytes without a valid frame before the line is given up all the
    /// same: four of the longest frames.
    static constexpr int kWatchdogBytes = 4 * (RsProtocol::kMaxPayload + 4);
    /// And never sooner than this after the last valid frame: serial
    /// adapters hand bytes over in bursts tens of milliseconds apart, and a
    /// pass that waits 1 ms for nothing takes little more than that.
    static constexpr std::uint32_t kWatchdogMs = 500;
    /// Wait before each attempt to open the port.
    static constexpr int kReopenMs = 1000;
    /// Bytes of commands waiting to be sent, at most.
    static constexpr int kTransmitCapacity = 4096;
    /// Samples in one impedance window.
    static constexpr int kImpedanceWindow = 266;
    /// Channels a frame can carry.
    static constexpr int kMaxChannels = 128;

    /// The driver on the port "ComPort" names, its reader started, with its
    /// first reference. \a host (null: nothing is posted) and \a clock
    /// (null: the steady clock) outlive it.
    static CDrvRs* Create(DriverHost* host, DrvClock* clock = nullptr);
    /// The same over \a port. Without \a startReader nothing runs by itself:
    /// the caller steps the reader with Connect and Poll.
    static CDrvRs* Create(DriverHost* host, DrvClock* clock, std::unique_ptr<SerialPort> port,
                          bool startReader);

    int GetOverscaleMask(int* mask) override;
    CHookup* GetHookup() override;
    double GetSampleRate() const override;
    double GetLowCut() const override;
    double GetHighCut() const override;
    void Reconfigure() override;
    int Stimulate(int mode, int energy, int frequency, int flag) override;
    int SetCalibrator(int on, const ImpedanceValue** values) override;
    int GetImpedanceCount() const override { return int(m_Impedance.size()); }
    bool TestAndClearChanged() override;
    int Query(DWORD code) override;
    PhoticLimits GetPhoticLimits() const override;

    // The reader's steps, public so that tests can step them.

    /// Opens the port "ComPort" names (default "COM1") and queues Reset;
    /// false when it does not open (the first failure of each kind is
    /// logged, with its reason).
    bool Connect();
    /// One pass on the open port: sends what is queued, reads and parses
    /// what has come, counts the watchdog down and tells the main window
    /// of new output. A failed line is closed (state 0) with one notice.
    void Poll();
    /// Handles bytes as if they were read from the port.
    void Receive(const BYTE* data, int size);

    bool IsConnected() const { return m_bConnected.load(std::memory_order_acquire); }
    /// False once the reader ended for an amplifier it does not know.
    bool IsReading() const { return m_bRun.load(std::memory_order_acquire); }
    /// The BIOS version the amplifier announced last; 0 before.
    int GetBios() const { return m_nBios.load(std::memory_order_acquire); }
    /// Why the last Stimulate failed; empty after one that succeeded.
    QString GetErrorText() const;
    /// Frames dropped: wrong sum or length, or too short for the channels.
    std::int64_t GetDroppedFrames() const;

    /// The unknown BIOS version is told once in a run; this makes the next
    /// one told again (for tests).
    static void ForgetBiosWarning();

private:
    CDrvRs(DriverHost* host, DrvClock* clock, std::unique_ptr<SerialPort> port);
    ~CDrvRs() override;

    void Run();
    // Closes the port after a failed read or write, with one notice.
    void OnLineFailed();
    void Disconnect();
    // A valid frame came (or the line opened).
    void ReloadWatchdog();
    // Queues a whole frame to be sent; false (and logged) when the queue
    // cannot take it.
    bool QueueFrame(BYTE command, const BYTE* payload = nullptr, int size = 0);
    void OnFrame(BYTE command, const BYTE* payload, int size);
    void OnInfo(const BYTE* payload, int size);
    void OnSamples(const BYTE* payload, int size);
    void SetErrorText(const QString& text);
    void BuildImpedanceTables();
    // One step of the impedance measurement, after a frame; under m_Lock.
    void MeasureImpedance();
    std::int64_t OutputWritePos() const;

    CDrvWorker m_worker;
    const std::unique_ptr<SerialPort> m_pPort;
    std::atomic<bool> m_bRun{true};
    std::atomic<bool> m_bConnected{false};
    std::atomic<int> m_nBios{0};
    CRsFrameParser m_parser;
    int m_nWatchdog = kWatchdogPolls;
    int m_nWatchdogBytes = 0;           // bytes since the last valid frame
    std::uint32_t m_nWatchdogTick = 0;  // the clock at the last valid frame
    // The chain is rebuilt from the known channels at the first frame after
    // an opening that no announcement preceded: the time base starts anew.
    bool m_bFreshLine = false;
    // An announcement came while frames flowed: the line closes after this
    // read, and what is left of it is not looked at.
    bool m_bRestartLine = false;
    std::int64_t m_nShortFrames = 0;
    std::atomic<std::int64_t> m_nDropped{0};
    QString m_strOpenFailure; // the failure last logged, logged once

    mutable std::mutex m_txLock;
    QByteArray m_tx; // what waits to be sent, whole frames only

    std::vector<int> m_ChannelMap;           // device position of each acquired channel
    std::array<std::atomic<int>, kMaxChannels> m_Overscale{};
    int m_nLastCounter = -1;

    // Impedance measurement.
    std::int64_t m_nWindowStart = 0;
    std::array<ImpedanceValue, kMaxChannels + 2> m_Impedance{};
    std::atomic<bool> m_bChanged{false};
    float m_TestFrequencies[2] = {};
    float m_fChannelScale = 0;
    float m_fReferenceScale = 0;
    std::vector<std::complex<double>> m_Kernel; // 2 x kImpedanceWindow

    mutable std::mutex m_errorLock;
    QString m_strError;
};
