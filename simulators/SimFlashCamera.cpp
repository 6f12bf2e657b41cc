#include "simulators/SimFlashCamera.h"

#include "model/AppServices.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace {

qint64 FloorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

SimFlashPackets::SimFlashPackets(int width, int height, int framesPerSecond, Pacing pacing)
    : m_width(width),
      m_height(height),
      m_pacing(std::move(pacing)),
      m_period(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(1.0 / std::max(1, framesPerSecond))))
{
    if (!m_pacing.now)
        m_pacing.now = [] { return std::chrono::steady_clock::now(); };
    if (!m_pacing.sleep)
        m_pacing.sleep = [](std::chrono::steady_clock::duration d) { std::this_thread::sleep_for(d); };
    m_due = m_pacing.now();
}

bool SimFlashPackets::IsFlash(qint64 lastMs, qint64 ms)
{
    return FloorDiv(ms, 1000) != FloorDiv(lastMs, 1000);
}

bool SimFlashPackets::Next(QByteArray& packet, const std::atomic<bool>& stop)
{
    // Short waits, so that a stop is seen at once.
    for (;;) {
        if (stop.load())
            return false;
        const auto now = m_pacing.now();
        if (now >= m_due)
            break;
        m_pacing.sleep(std::min<std::chrono::steady_clock::duration>(m_due - now, std::chrono::milliseconds(5)));
    }
    // Late, it makes no backlog of pictures, as a camera makes none while
    // nobody takes them: a burst would push the unread ones out of the
    // sink's ring.
    const auto now = m_pacing.now();
    m_due = now - m_due > m_period ? now + m_period : m_due + m_period;
    const qint64 ms = qint64(std::llround(AppGetTime().m_dt * 86400000.0));
    const bool flash = m_frames > 0 && IsFlash(m_lastMs, ms);
    m_lastMs = ms;
    ++m_frames;
    packet = QByteArray(qsizetype(m_width) * m_height * 3, flash ? kWhite : kDark);
    return true;
}
