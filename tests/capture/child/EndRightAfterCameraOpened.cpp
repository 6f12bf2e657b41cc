// capture_exit_child: makes a camera's recording side, which opens the
// media libraries ahead, lets it go and ends, as a workstation closed right
// after a capture window opened. The first library's opening lingers half
// a second, as on a busy machine. At the end no other thread may be left:
// one would still be opening libraries, whose constructors would then run
// while the process ends. It exits with 3 when one is left.

#include "capture/CaptureSession.h"
#include "core/log/CLogFile.h"
#include "platform/LazyLibrary.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> g_lingered{false};

void Linger()
{
    if (!g_lingered.exchange(true))
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

void CheckNoThreadIsLeft()
{
    std::ptrdiff_t threads = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    if (threads > 1) {
        std::fprintf(stderr, "%td threads left at the end\n", threads - 1);
        std::fflush(stderr);
        ::_exit(3);
    }
}

class Host final : public CaptureSessionHost
{
public:
    COleDateTime Now() const override { return COleDateTime(); }
    qint64 Tick() const override { return 0; }
    QString GetRecCachePath() const override { return {}; }
    void SegmentStarted(CVideoSegment*) override {}
    void SegmentStopped(CVideoSegment*) override {}
    void WakeUp() override {}
};

} // namespace

int main()
{
    std::atexit(&CheckNoThreadIsLeft);
    LazyLibrary::SetOpenedHook(&Linger);
    Host host;
    CLogFile log;
    {
        CaptureSession session(0, CaptureSettings(), host, log);
    }
    return 0;
}
