#pragma once
// The driver of the HID amplifier and, beside it, the photic stimulator.
// Its worker walks the amplifier through its start: the memory is read
// (states 1, 2), the channel gains are calibrated with the amplifier's own
// calibration signal (3, 4), the chain is built (8), and from then on (5)
// every ADC frame, assembled from two or three reports, becomes one frame
// of the chain. Flashes of the stimulator become sync marks at the sample
// they lit. Messages for the user are posted, never shown on the worker.

#include "acquisition/CChannelDetector.h"
#include "acquisition/CDrvWorker.h"
#include "acquisition/CVmDrv.h"
#include "acquisition/amplifier/CHid4Config.h"
#include "acquisition/amplifier/CHid4EepromTransfer.h"
#include "acquisition/amplifier/CHid4Impedance.h"
#include "platform/CHidDevice.h"
#include "platform/CUsbDevice.h"

#include <array>
#include <cstdint>
#include <vector>

class CArchive;
class CDrvConfigDialog;
class UsbDeviceContext;

class CDrvHid4 : public CVmDrv
{
public:
    static constexpr WORD kVendor = 0x049A;
    static constexpr WORD kPhoticProduct = 0x0600;
    /// Input buffers of both devices.
    static constexpr int kBuffers = 256;
    /// The amplifier's rate as the overscale detector takes it.
    static constexpr double kDetectorRate = 199.50125122070312;
    /// The raw value beyond which a channel is over scale: 15/16 of full scale.
    static constexpr double kAmplitudeLimit = 7864320.0;
    static constexpr std::uint32_t kEepromTimeoutMs = 4000;
    static constexpr double kCalibrationTimeoutMs = 4330.8252;
    /// Passes without an amplifier report before the stream counts as silent.
    static constexpr int kIdlePasses = 10;
    static constexpr int kPassMs = 10;
    /// How much older the samples of an ADC report are than its frame stamp.
    static constexpr double kAmplifierLatency = 0.05;
    static constexpr double kDefaultCrossTalk = 7.5e-05;

    /// The driver of the amplifier at \a path with its first reference; its
    /// worker runs when the amplifier opened. \a context (the scan's
    /// findings; null: the machine's nodes and no stimulator), \a host and
    /// \a clock (null: the steady clock) outlive it. Without \a startWorker
    /// nothing runs by itself: tests step it with Pass.
    static CDrvHid4* Create(const QString& path, DriverHost* host, UsbDeviceContext* context = nullptr,
                            DrvClock* clock = nullptr, bool startWorker = true);

    // The driver interface.
    int GetOverscaleMask(int* mask) override;
    CHookup* GetHookup() override;
    double GetSampleRate() const override;
    double GetLowCut() const override;
    double GetHighCut() const override;
    void Reconfigure() override;
    int Stimulate(int mode, int energy, int frequency, int flag) override;
    int SetCalibrator(int on, const ImpedanceValue** values) override;
    int GetImpedanceCount() const override { return int(m_ImpValues.size()); }
    bool TestAndClearChanged() override;
    int Query(DWORD code) override;
    COleDateTime GetCurrentTime() const override;
    int LoadConfigFile(const QString& path) override;
    QString GetDescription() const override;
    QString GetDeviceName() const override;
    int DumpDebug() override;

    // The operations the amplifier adds.

    /// Builds the chain for the device (state 8 only, on the worker).
    virtual void LoadSettings();
    /// Handles one 64-byte report of the amplifier.
    virtual void OnReport(const BYTE* payload);
    /// One step of the impedance measurement after a pushed frame.
    virtual void CalcCalibration();
    /// Writes the configuration into the amplifier's memory (state 6); false
    /// when it does not fit or the amplifier is closed.
    virtual bool WriteConfig();
    /// Starts reading the amplifier's memory (state 1).
    virtual void ReadEeprom();
    /// Stores or loads the configuration as a ".rom" file. A loaded one that
    /// the amplifier cannot be given (see CheckConfigToBurn) is refused with
    /// its message and CUserException, and nothing changes.
    virtual void SerializeConfig(CArchive& ar);

    /// One pass of the worker; false when the amplifier is gone and the
    /// worker ends.
    bool Pass();
    /// Hands one 64-byte report of the stimulator to the flash handling.
    void OnPhoticReport(const BYTE* payload);
    /// The host-controller check: true when the flashes can be timed
    /// against the amplifier (one controller, or both frame numbers read).
    bool CheckHostControllers();

    /// The text for DumpDebug's clipboard; empty unless the chain is a
    /// decimator and the output ring.
    QString DumpDebugText() const;

    /// Milliseconds from the amplifier frame \a amplifierFrame to the flash
    /// at stimulator frame \a flashFrame, both 11-bit counters, with the
    /// controllers' difference \a adjust.
    static int FlashOffsetMs(int flashFrame, int amplifierFrame, int adjust = 0);
    /// The signed 24-bit little-endian sample at \a bytes.
    static std::int32_t DecodeSample(const BYTE* bytes);
    /// Subtracts the cross talk of the neighbouring slot from every slot of
    /// \a frame (\a samples of them, banks of 25), in slot order.
    static void CorrectCrossTalk(float* frame, int samples, float crossTalk);
    /// The frame slot of channel \a c.
    static int SlotOf(int c);

    // What the service dialog does; every change takes the driver lock.

    /// Opens the service dialog through the host, or closes the open one.
    void ShowConfigDialog();
    bool IsConfigDialogOpen() const;
    /// The dialog \a dialog is going away.
    void OnConfigDialogGone(CDrvConfigDialog* dialog);
    /// The configuration as text; "#device is not ready!" in states 0 and 1.
    QString ExportEepromText() const;
    /// The first error of \a text as a configuration, empty when it reads
    /// whole; the configuration in force stays as it is.
    QString CheckEepromText(const QString& text) const;
    /// Reads \a text into the configuration, whole or not at all, and unless
    /// \a applyOnly writes exactly that into the amplifier. The first error,
    /// empty on success; a write that cannot start is an error too.
    QString ImportEepromText(const QString& text, bool applyOnly);
    /// Applies preset \a id (20, 25, 35, 50, 362, 522); false for another.
    bool InitConfig(int id);
    /// The amplifier's calibration signal.
    void SetCalibrationSignal(bool on);
    float GetCrossTalk() const;
    void SetCrossTalk(float crossTalk);
    bool IsCrossTalkCorrected() const;
    void SetCrossTalkCorrected(bool on);
    /// Every channel's gain back to the factory scale.
    void ResetGains();
    /// Reads the amplifier's memory again (the worker starts at state 0).
    void RequestEepromRead();

    bool IsAmplifierOpen() const { return m_Amplifier.IsOpen(); }
    bool IsPhoticOpen() const { return m_Photic.IsOpen(); }
    /// Why the last Stimulate failed; empty after one that succeeded.
    QString GetErrorText() const;
    /// The configuration in force (a copy).
    CHid4Config GetConfig() const;
    /// Replaces the configuration (as the configuration dialog does).
    void SetConfig(const CHid4Config& config);
    int GetSamplesPerFrame() const { return m_nSamplesPerFrame; }
    /// Frames assembled and frames lost to gaps, unexpected reports or garbage.
    std::int64_t GetAssembledFrames() const { return m_nAssembled.load(std::memory_order_acquire); }
    std::int64_t GetDiscardedReports() const { return m_nDiscarded.load(std::memory_order_acquire); }
    /// The states gone through since the driver was made, the first of
    /// them (at most kHistoryLength).
    std::vector<int> GetStateHistory() const;
    static constexpr size_t kHistoryLength = 256;
    int GetFlashAdjust() const { return m_nFlashAdjust.load(std::memory_order_acquire); }

protected:
    // Reports of the wrong kind are told at most this often, so that
    // garbage cannot fill the log.
    static constexpr std::uint32_t kGarbageLogMs = 1000;

    CDrvHid4(const QString& path, DriverHost* host, UsbDeviceContext* context, DrvClock* clock);
    ~CDrvHid4() override;

    int OutputRingSize() const override;
    /// Stops and joins the worker; a derived driver does so first in its
    /// own destructor, so that the worker never runs into a half-destroyed
    /// driver.
    void StopWorker();

    // The amplifier's stream, read without waiting: a pass takes what came.
    class Stream final : public CHidDevice
    {
    public:
        using CHidDevice::CHidDevice;
        const BYTE* PollReport();
    };

    void Run();
    void SetState(int state);
    void Notify(UINT stringId);
    void NotifyText(const QString& text);
    void WriteAmplifier(const Hid4Report& report);
    /// A report of no known type: counted as discarded, logged now and then.
    void OnUnknownReport();
    void OnEepromReport(const BYTE* payload);
    void ApplyConfig(const CHid4Config& config);
    void OnAdcReport(const BYTE* payload);
    void StartCalibration();
    void FinishCalibration();
    void OnFrame(const BYTE* payload);
    void TryOpenPhotic();
    void SetErrorText(const QString& text);
    /// Tells the open service dialog that the memory was read.
    void PostEepromRead();
    /// Makes this amplifier's service dialog through the host; null where
    /// there is none.
    virtual CDrvConfigDialog* CreateConfigDialog();

    const QString m_strPath;
    UsbDeviceContext* const m_pContext;
    CDrvWorker m_worker;
    Stream m_Amplifier;
    CUsbDevice m_Photic;

    // Under m_Lock.
    CHid4Config m_Config;
    CHid4EepromTransfer m_Transfer;
    int m_nSamplesPerFrame = CHid4Config::kSmallFrame;
    std::array<float, CHid4Config::kMaxChannels> m_Frame{};
    int m_nFill = 0;
    std::uint8_t m_nExpectedType = 16;
    int m_nLastCounter = -1;
    std::vector<int> m_Slots;
    std::vector<CHid4Impedance::Channel> m_ImpChannels;
    CHid4Impedance m_Impedance;
    std::vector<double> m_CalBuffer;
    int m_nCalFrames = 0;
    std::uint32_t m_nCalStart = 0;
    std::uint32_t m_nEepromStart = 0;
    CChannelDetector m_Detector;
    std::vector<float> m_ActiveFrame;
    bool m_bCrossTalkOn = true;

    // The worker's own.
    int m_nIdlePasses = 0;

    std::array<ImpedanceValue, CHid4Config::kMaxChannels + 2> m_ImpValues{};
    std::atomic<bool> m_bChanged{false};
    std::atomic<int> m_nCalSignal{0};
    std::atomic<int> m_nFlashAdjust{0};
    std::atomic<std::int64_t> m_nAssembled{0};
    std::atomic<std::int64_t> m_nDiscarded{0};

    mutable std::mutex m_TimeLock; // the frame stamp against m_FrameCount
    int m_nLastFrameNumber = 0;

    std::uint16_t m_nOnTime = 0, m_nOffTime = 0, m_nMode = 0, m_nFlag = 0;
    mutable std::mutex m_historyLock;
    std::vector<int> m_history;
    mutable std::mutex m_errorLock;
    QString m_strError;
    mutable std::mutex m_dialogLock;
    CDrvConfigDialog* m_pConfigDlg = nullptr;
};

/// The log of the HID amplifier's driver.
CLogFile& Hid4Log();
