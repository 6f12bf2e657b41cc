#include "simulators/SimFlashCamera.h"

#include "model/AppServices.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

qint64 FloorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

SimFlashPackets::SimFlashPackets(int width, int height, int framesPerSecond)
    : m_width(width),
      m_height(height),
      m_period(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(1.0 / std::max(1, framesPerSecond)))),
      m_due(std::chrono::steady_clock::now())
{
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
        const auto now = std::chrono::steady_clock::now();
        if (now >= m_due)
            break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(m_due - now,
                                                                                    std::chrono::milliseconds(5)));
    }
    // Late, it makes no backlog of pictures, as a camera makes none while
    // nobody takes them: a burst would push the unread ones out of the
    // sink's ring.
    const auto now = std::chrono::steady_clock::now();
    m_due = now - m_due > m_period ? now + m_period : m_due + m_period;
    const qint64 ms = qint64(std::llround(AppGetTime().m_dt * 86400000.0));
    const bool flash = m_frames > 0 && IsFlash(m_lastMs, ms);
    m_lastMs = ms;
    ++m_frames;
    packet = QByteArray(qsizetype(m_width) * m_height * 3, flash ? kWhite : kDark);
    return true;
}
