#pragma once
// What the two HID report-stream classes share: one descriptor on a device
// node (a hidraw node, or a simulated device's socket), the input reports
// moved from it into a queue, and the writing of output reports.
//
// Reports are 64-byte payloads. Reading gives the payload alone (the
// devices number no reports); writing sends report id 0 and the payload.
// The reader is one worker thread; Write may come from another thread at
// the same time.

#include "platform/HidOpener.h"
#include "platform/HidReportQueue.h"
#include "platform/WinTypes.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CHidStream
{
public:
    static constexpr int kReportSize = HidReportQueue::kReportSize;
    /// The longest a write may take before it counts as not gone out.
    static constexpr int kWriteLimitMs = 50;
    /// The queue holds at least this many reports, however few a batch has.
    static constexpr int kMinQueuedReports = 1024;

    explicit CHidStream(HidOpener& opener = DeviceNodeOpener::Instance());
    virtual ~CHidStream();
    CHidStream(const CHidStream&) = delete;
    CHidStream& operator=(const CHidStream&) = delete;

    /// Open and no fatal I/O error since (a lost device, a failed write of
    /// the amplifier).
    bool IsOpen() const { return m_bOpen.load(std::memory_order_acquire); }
    const QString& GetPath() const { return m_strPath; }
    int GetBufferCount() const { return m_nBufferCount; }
    /// SteadyTickCount() of the last read that gave reports; 0 after Open.
    std::uint32_t GetLastReadTick() const { return m_nLastReadTick; }

    /// Ends a wait for reports at once, and makes later waits return at
    /// once, until the next Open. Any thread may call it.
    void Interrupt();

    /// Where the lines about dropped reads and lost devices go; stderr when
    /// none is given.
    void SetLog(std::function<void(const QString&)> log) { m_log = std::move(log); }

    /// Closes first; then opens \a path, drains what is pending, makes
    /// room for batches of \a bufferCount reports (at least one) and
    /// starts the first read. The open flag.
    bool Open(const QString& path, int bufferCount);
    void Close();
    /// Starts the next batch: the reports of the last one are gone.
    void StartRead();

protected:
    bool HasDescriptor() const { return m_fd >= 0; }

    /// Sends report id 0 and the 64 bytes of \a payload, waiting up to
    /// kWriteLimitMs for room; true when the whole report went out. Any
    /// thread; false when nothing is open.
    bool WriteReport(const BYTE* payload);

    /// Moves what the device has pending into the queue, until it has no
    /// more or the queue is full. False on a read error, a lost device or
    /// a closed peer (the open flag drops then), and on every later call:
    /// what the queue holds is all there will be.
    bool Pump();
    /// Waits up to \a ms for input, a hang-up or Interrupt.
    void WaitReadable(int ms);
    /// Waits up to \a ms for Interrupt alone.
    void WaitInterrupted(int ms);
    /// Fills an empty batch with up to the buffer count of queued
    /// reports, stamping the read tick when there were any. The reports in
    /// the batch.
    int FillBatch();
    int BatchSize() const { return m_nBatch; }
    /// The batch: payloads back to back.
    const BYTE* Batch() const { return m_batch.data(); }
    /// The next report of the batch not handed out yet, or null.
    const BYTE* NextOfBatch();
    void ClearOpenFlag() { m_bOpen.store(false, std::memory_order_release); }

private:
    void Log(const QString& line) const;
    void NoteWrongSize(long size);
    void Lost(const char* why);
    bool PeerHungUp() const;
    void WaitFor(short events, int ms, bool withDevice);

    HidOpener& m_opener;
    QString m_strPath;
    int m_fd = -1;
    bool m_bSocket = false;    // a simulated device: writes must not raise SIGPIPE
    int m_wakeFd = -1;         // eventfd of Interrupt
    std::atomic<bool> m_bOpen{false};
    bool m_bReadLost = false;  // reading ended for good
    int m_nBufferCount = 0;
    std::uint32_t m_nLastReadTick = 0;
    HidReportQueue m_queue;
    std::vector<BYTE> m_batch;
    int m_nBatch = 0;          // reports in the batch
    int m_nNext = 0;           // the next one to hand out
    std::mutex m_writeLock;    // Write against Open and Close
    std::function<void(const QString&)> m_log;
    int m_nDropped = 0;        // wrong-size reads not logged yet
    std::uint32_t m_nDropLogTick = 0;
    bool m_bDropLogged = false;
};
