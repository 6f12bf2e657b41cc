/*
 * Turns frame numbers into input reports, disturbs them with the chosen stream fault and sends
 * them to the host. Stepping and the device thread both draw numbers from one atomic counter and
 * meet in SendFrame. The state lock covers building and disturbing a frame and is released before
 * anything is sent.
 */
#include "simulators/SimHidStreamer.h"

#include <algorithm>
#include <utility>

SimHidStreamer::SimHidStreamer(WORD vendor, WORD product, QString name, double rate, unsigned seed)
    : SimHidDevice(vendor, product, std::move(name)), m_rate(rate), m_random(seed)
{
}

SimHidStreamer::~SimHidStreamer()
{
    // The thread calls OnTick, which uses the members below, so it must end before they are
    // destroyed.
    StopRunning();
}

void SimHidStreamer::SetStreamFault(Fault fault, int every)
{
    std::lock_guard lock(m_stateLock);
    m_fault = fault;
    // SendFrame takes a remainder by this value, so 0 would divide by zero.
    m_faultEvery = std::max(every, 1);
}

void SimHidStreamer::SendFrame(std::int64_t frame)
{
    std::vector<Hid4Report> reports;
    {
        std::lock_guard lock(m_stateLock);
        reports = FrameReports(frame);
        const size_t own = reports.size();
        // A report held back by Reorder follows this frame's own, even if the fault has changed
        // since.
        if (m_holding) {
            reports.push_back(m_held);
            m_holding = false;
        }
        // With an interval of 50, frames 49, 99 and 149 suffer.
        if (m_fault != Fault::None && !reports.empty() && frame % m_faultEvery == m_faultEvery - 1) {
            switch (m_fault) {
            case Fault::Garbage: {
                Hid4Report junk{};
                for (auto& b : junk)
                    b = std::uint8_t(m_random());
                reports.insert(reports.begin() + 1, junk);
                break;
            }
            case Fault::Reorder:
                if (own >= 2) {
                    std::swap(reports[0], reports[1]);
                } else {
                    m_held = reports.front();
                    m_holding = true;
                    reports.erase(reports.begin());
                }
                break;
            case Fault::Drop:
                reports.erase(reports.begin());
                break;
            case Fault::None:
                break;
            }
        }
    }
    for (const Hid4Report& report : reports)
        Send(QByteArrayView(reinterpret_cast<const char*>(report.data()), qsizetype(report.size())));
}

std::int64_t SimHidStreamer::EmitFrames(int count)
{
    ConnectionCount(); // takes the host's commands first
    for (int i = 0; i < count; ++i)
        SendFrame(m_frame.fetch_add(1, std::memory_order_acq_rel));
    return FramesSent();
}

void SimHidStreamer::Start()
{
    {
        // At 400 Hz with 400 frames sent, the start lies 1000 ms back, so frame 400 is due now.
        std::lock_guard lock(m_stateLock);
        // Frames go on from where they stand, on the shared clock.
        m_startMs = SimUsbClockMs() - FrameTimeMs(FramesSent());
    }
    Run(std::chrono::milliseconds(5));
}

void SimHidStreamer::OnTick()
{
    double startMs = 0.0;
    {
        std::lock_guard lock(m_stateLock);
        startMs = m_startMs;
    }
    const auto due = std::int64_t((SimUsbClockMs() - startMs) * m_rate / 1000.0);
    // A device held back catches up a little at a time, as a real one
    // would lose what it could not send; past two seconds it skips ahead.
    for (int i = 0; i < 40 && FramesSent() < due; ++i)
        SendFrame(m_frame.fetch_add(1, std::memory_order_acq_rel));
    // At 400 Hz a backlog over 800 frames is skipped.
    if (due - FramesSent() > std::int64_t(2.0 * m_rate))
        m_frame.store(due, std::memory_order_release);
}
