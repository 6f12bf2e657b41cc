#pragma once
// A simulated HID amplifier's stream of frames: stepped by a test
// (EmitFrames) or sent in real time on the shared USB clock (Start), with
// the stream faults both amplifiers can suffer. A subclass says what
// reports one frame makes.

#include "acquisition/amplifier/Hid4Protocol.h"
#include "simulators/SimHidDevice.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

class SimHidStreamer : public SimHidDevice
{
public:
    /// Sends the reports of \a count frames; the frames sent so far.
    std::int64_t EmitFrames(int count);
    std::int64_t FramesSent() const { return m_frame.load(std::memory_order_acquire); }
    /// Frames a second.
    double Rate() const { return m_rate; }
    /// The controller's millisecond clock at frame \a frame's sampling,
    /// counted from frame 0.
    double FrameTimeMs(std::int64_t frame) const { return double(frame) * 1000.0 / m_rate; }
    /// Runs in real time from now on: frames go out as they fall due.
    void Start();

    /// Garbage: a report of random bytes after the frame's first. Reorder:
    /// a frame's first two reports change places; a frame of one report
    /// goes out after the next frame. Drop: the frame's first report is lost.
    enum class Fault { None, Garbage, Reorder, Drop };
    /// From now on, every \a every-th frame suffers \a fault (None stops it).
    void SetStreamFault(Fault fault, int every = 50);

protected:
    SimHidStreamer(WORD vendor, WORD product, QString name, double rate, unsigned seed);
    ~SimHidStreamer() override;

    void OnTick() override;
    /// The reports of frame \a frame, called with m_stateLock held.
    virtual std::vector<Hid4Report> FrameReports(std::int64_t frame) = 0;

    mutable std::mutex m_stateLock; // the subclass's state, and what follows
    double m_startMs = 0.0; // the shared clock at frame 0; 0 while stepped

private:
    void SendFrame(std::int64_t frame);

    const double m_rate;
    Fault m_fault = Fault::None;
    int m_faultEvery = 50;
    std::mt19937 m_random;
    Hid4Report m_held{};
    bool m_holding = false;
    std::atomic<std::int64_t> m_frame{0};
};

/// Milliseconds on the simulated controllers' clock, shared by every
/// simulated device of the process that runs in real time.
double SimUsbClockMs();
