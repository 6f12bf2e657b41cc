#pragma once
// The acquisition driver interface. A driver owns a worker that produces
// frames (one sample per active channel) at the device rate, pushes them
// through its chain of stages into the output ring, and tells the main
// window through its host when the ring holds frames. The user-interface
// thread reads the state, the hookup, the rates, the sync marks and the
// output ring.
//
// Drivers are reference counted: the factory hands out the first
// reference and the last Release deletes the driver, which stops and joins
// its worker first.

#include "acquisition/CChannelSchema.h"
#include "acquisition/CDrvChannel.h"
#include "acquisition/DrvClock.h"
#include "model/CHookup.h"
#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CLogFile;
class CStreamStage;
class DriverHost;

/// Driver states, the low four bits of GetStatus.
enum DrvState : int {
    DRV_NO_DEVICE = 0,
    DRV_LOADING_CONFIG = 1,
    DRV_EEPROM_READ = 2,
    DRV_CALIBRATION_PENDING = 3,
    DRV_CALIBRATION_DONE = 4,
    DRV_READY = 5,
    DRV_WRITING_CONFIG = 6,
    DRV_CONNECTION_ERROR = 7,
    DRV_RECONFIGURE = 8,
    DRV_NO_LINK = 9,
    DRV_NO_ADC_DATA = 10,
};

/// Device flags (Query 0x50000): the model A series.
constexpr int DRV_FLAG_MODEL_A = 0x2;

/// GetStatus bits above the state.
constexpr int DRV_STATUS_PHOTIC = 0x10;
constexpr int DRV_STATUS_AUX = 0x20;
constexpr int DRV_STATUS_CALIBRATOR = 0x40;

/// Query codes; the high 16 bits select the question, the low ones are a
/// sub-code of DRV_QUERY_BANDWIDTH.
constexpr DWORD DRV_QUERY_NO_DEVICE = 0x10000;
constexpr DWORD DRV_QUERY_CONFIG_DIALOG = 0x20000;
constexpr DWORD DRV_QUERY_FLOAT_SAMPLES = 0x40000;
constexpr DWORD DRV_QUERY_FLAGS = 0x50000;
constexpr DWORD DRV_QUERY_TOGGLE_CAL_SIGNAL = 0x60000;
constexpr DWORD DRV_QUERY_CAL_SIGNAL = 0x70000;
constexpr DWORD DRV_QUERY_CHANNEL_COUNT = 0xCA000000;
constexpr DWORD DRV_QUERY_HAS_CALIBRATOR = 0xCB000000;
constexpr DWORD DRV_QUERY_CAPABILITY = 0xCC000000;
constexpr DWORD DRV_QUERY_BANDWIDTH = 0xEEF00000;
constexpr DWORD DRV_QUERY_PHOTIC = 0xFF000000;
/// Sub-codes of DRV_QUERY_BANDWIDTH: the bandwidths the properties offer.
constexpr DWORD DRV_BANDWIDTH_35HZ = 0x100;
constexpr DWORD DRV_BANDWIDTH_70HZ = 0x200;
constexpr DWORD DRV_BANDWIDTH_140HZ = 0x400;

/// One impedance value in kilo-ohms, written by the worker while the
/// impedance window reads it.
using ImpedanceValue = std::atomic<double>;

/// Flash energies and, for each, the highest flash frequency allowed
/// (0.1 Hz units).
struct PhoticLimits {
    const int* energies;
    const int* maxFrequencies;
    int count;
};

class CVmDrv
{
public:
    /// Pending sync marks the driver keeps at most.
    static constexpr int kSyncCapacity = 255;
    /// Samples of every output ring but the one sized by OutputRingSize.
    static constexpr int kRingSamples = 65536;

    virtual ~CVmDrv();
    CVmDrv(const CVmDrv&) = delete;
    CVmDrv& operator=(const CVmDrv&) = delete;

    /// Fills \a mask (one entry per active channel) with each channel's
    /// overscale bits; returns their OR, 0 when no channel is over scale.
    virtual int GetOverscaleMask(int* mask) = 0;
    /// Takes a reference; returns the new count.
    virtual int AddRef();
    /// Drops a reference; the last one deletes the driver (returns 0).
    virtual int Release();
    /// The state with the photic (0x10), aux (0x20) and calibrator (0x40)
    /// bits; 0 in state 0 whatever the bits.
    virtual int GetStatus() const;
    /// True in state 5 (ready), whatever the bits above the state.
    bool IsReady() const { return (GetStatus() & 0x0F) == DRV_READY; }
    /// In state 5 the time of the last frame produced (start time plus
    /// frames over the device rate), carried on by the steady clock between
    /// the device's deliveries (see CarriedTime), else the clock's time.
    virtual COleDateTime GetCurrentTime() const;
    /// The time of the newest frame that has left the chain: the start time
    /// plus the frames produced over the device rate, less the chain's
    /// delay. Consistent with the output ring as it stands between two
    /// passes of the worker.
    COleDateTime GetLastFrameTime() const;
    /// The time source of the worker; its tick is cheap to read.
    DrvClock& GetClock() const { return m_Clock; }
    /// Moves up to \a n pending sync marks (output-ring frame positions)
    /// into \a marks, oldest first; returns how many.
    virtual int ReadSyncMarks(double* marks, int n);
    /// The hookup the worker builds with the chain, null without one. The
    /// worker may rebuild it at any time, so other threads read it only
    /// under the driver's lock, through CopyHookup or ReadOutput, and never
    /// change it.
    virtual CHookup* GetHookup();
    /// Copies the hookup into \a into under the driver's lock, so that a
    /// rebuild by the worker never tears the copy; false without one.
    bool CopyHookup(CHookup& into);
    /// The output rate in Hz.
    virtual double GetSampleRate() const;
    /// The hardware high-pass cut-off in Hz.
    virtual double GetLowCut() const = 0;
    virtual double GetHighCut() const = 0;
    /// Edits the channel schema in the host's properties dialog; only in
    /// state 5. On OK the chain is rebuilt from the stored schema; without
    /// the dialog nothing changes, as when it is cancelled.
    virtual void EditProperties();
    /// Rebuilds the chain from the stored schema.
    virtual void Reconfigure() = 0;
    /// Starts (mode 3) or stops (mode 0) photic stimulation; non-zero on
    /// success.
    virtual int Stimulate(int mode, int energy, int frequency, int flag) = 0;
    /// Switches the impedance measurement; when on and \a values is given,
    /// it receives the per-channel values the driver keeps updating.
    virtual int SetCalibrator(int on, const ImpedanceValue** values) = 0;
    /// How many values SetCalibrator hands out; none by default.
    virtual int GetImpedanceCount() const { return 0; }
    /// True once after new impedance values were computed.
    virtual bool TestAndClearChanged();
    virtual int Query(DWORD code) = 0;
    /// Loads an amplifier memory image; drivers without one say "Error".
    virtual int LoadConfigFile(const QString& path);
    /// Stored with every chunk as the device info.
    virtual QString GetDescription() const;
    /// Shown in the status bar.
    virtual QString GetDeviceName() const;
    /// Radio link level 0..5, -1 where there is no radio link.
    virtual int GetLinkLevel() const;
    virtual int DumpDebug();
    /// The flash energies this driver's stimulator allows.
    virtual PhoticLimits GetPhoticLimits() const;

    /// The output ring (the chain's last stage), null without a chain.
    CStreamStage* GetCurrentBuffer() const;
    /// Calls \a read with the output ring (null without a chain; its reader
    /// may move the read position), the hookup and the number of the chain
    /// (each chain installed gets a new one) under the driver's lock, so
    /// that none of them changes meanwhile. For readers on other threads;
    /// \a read must be brief, as the worker waits for it.
    void ReadOutput(const std::function<void(CStreamStage* ring, const CHookup& hookup, std::uint64_t chain)>& read);

    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    int GetActiveCount() const { return m_ActiveCount.load(std::memory_order_acquire); }
    std::int64_t GetFrameCount() const { return m_FrameCount.load(std::memory_order_acquire); }
    double GetDeviceRate() const { return m_DeviceRate; }
    double GetChainDelay() const { return m_ChainDelay; }
    int GetSpeed() const { return m_Speed; }
    const QString& GetKey() const { return m_Key; }
    const std::vector<CDrvChannel>& GetChannels() const { return m_Channels; }

    /// Text id of a state for the no-device window; 0 when it has none.
    static UINT StateTextId(int state);
    /// Samples of a ring that holds 40 seconds of output: the smallest
    /// power of two at least 4096 and at least 40 x rate x channels.
    static int FortySecondRing(double outputRate, int channels);
    /// The channels a default schema makes active.
    enum class DefaultActive { AllButX, All };
    /// Fills \a schema with the one stored under \a key for \a channels; a key without values
    /// gets the default schema (Name "10-20", speed 0, channels active by
    /// \a rule: with AllButX those whose name starts with 'X' are not; the
    /// default montage), which is saved.
    static void LoadSchema(const QString& key, const std::vector<CDrvChannel>& channels,
                           CChannelSchema& schema, DefaultActive rule = DefaultActive::AllButX);
    /// Runs a driver factory; a thrown text is shown as it is, a thrown
    /// integer as that string, anything else as "Driver loading error!".
    /// Returns null then.
    static CVmDrv* CreateGuarded(const std::function<CVmDrv*()>& create);

protected:
    /// \a host may be null (nothing is posted); \a clock null is the
    /// steady clock. Both must outlive the driver.
    CVmDrv(DriverHost* host, DrvClock* clock);

    /// Builds the chain from the schema under m_Key: hookup, stages by
    /// speed, output ring, then state 5. Takes m_Lock.
    void BuildChain();
    /// Replaces the chain by \a stages (the output ring last), configures
    /// it from the device rate and the active count, starts the frame count
    /// and the sync marks afresh, and leaves the driver in \a state
    /// (kKeepState: as it was). The state is never ready on the way, as
    /// others read it without the lock. Call under m_Lock.
    static constexpr int kKeepState = -1;
    void InstallChain(std::vector<std::unique_ptr<CStreamStage>> stages, int state = DRV_READY);
    /// The samples of the output ring; HID drivers keep 40 seconds.
    virtual int OutputRingSize() const;
    /// Pushes one frame of m_ActiveCount samples and lets the chain flow;
    /// true when the output ring then holds a frame. Call under m_Lock and
    /// only with at least one active channel.
    bool PushFrame(const float* samples);
    /// Counts a frame that carries no samples (no channel is active), so
    /// that the time base stays true.
    void CountEmptyFrame() { m_FrameCount.fetch_add(1, std::memory_order_acq_rel); }
    /// Queues a sync mark at output-ring frame \a position. A full queue
    /// keeps its backlog and drops the new mark, with a log line.
    void AddSyncMark(double position);
    /// Posts WM_DRV_NEWDATA when a host was given.
    void PostNewData();
    /// \a start + \a frames / \a rate, carried on between deliveries by
    /// the tick: rising, and short of the time the next delivery of the
    /// last delivery's size brings, so that a device delivering in 100 ms
    /// packets still gives pictures 40 ms apart their own times.
    COleDateTime CarriedTime(const COleDateTime& start, double rate, std::int64_t frames) const;

    DriverHost* const m_pHost;
    DrvClock& m_Clock;

    std::atomic<int> m_RefCount{0};
    std::atomic<int> m_State{DRV_NO_DEVICE};
    std::vector<std::unique_ptr<CStreamStage>> m_Chain;
    std::uint64_t m_nChainSerial = 0; // counts the chains installed
    double m_ChainDelay = 0.0;
    std::array<double, 256> m_SyncMarks{};
    std::atomic<std::uint8_t> m_SyncWrite{0};
    std::atomic<std::uint8_t> m_SyncRead{0};
    std::atomic<std::int64_t> m_FrameCount{0};
    double m_DeviceRate = 0.0;
    double m_OutputRate = 0.0;
    COleDateTime m_StartTime;
    std::atomic<int> m_PhoticOn{0};
    std::atomic<int> m_CalibratorOn{0};
    std::atomic<int> m_AuxIndicator{0};
    QString m_Key;
    int m_Speed = 0;
    std::vector<CDrvChannel> m_Channels;
    CHookup m_Hookup;
    std::atomic<int> m_ActiveCount{0};
    // Device flags (Query 0x50000): bit 0 offers no capture windows, bit 1
    // marks the model A series.
    std::atomic<int> m_Flags{0};
    mutable std::recursive_mutex m_Lock;

private:
    // CarriedTime's own: the delivery last seen and the time last given.
    mutable std::mutex m_CarryLock;
    mutable double m_CarryStart = 0.0;
    mutable std::int64_t m_CarryFrames = -1;
    mutable std::uint32_t m_CarryTick = 0;
    mutable double m_CarryPacketDays = 0.0;
    mutable double m_CarryLast = 0.0;
};

/// The log of the driver layer.
CLogFile& DrvLog();
