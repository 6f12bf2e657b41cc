/*
 * Carries a signal out of its handler through a pipe whose two ends are file-scope variables,
 * because a handler gets no object to work on. The constructor opens the pipe before it installs
 * the handlers, then has a notifier call OnReadable, which emits quitRequested for each byte. The
 * destructor restores the old handlers before it closes the pipe.
 */
#include "shell/CQuitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// What the handler may touch: a descriptor, set before the handlers go in.
std::atomic<int> g_writeFd{-1};
int g_readFd = -1;
struct sigaction g_previous[std::size(kSignals)];

extern "C" void onSignal(int signal)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

CQuitSignals::CQuitSignals(QObject* parent) : QObject(parent)
{
    if (g_writeFd.load() >= 0)
        return;
    int fds[2];
    // A full pipe makes the handler's write fail instead of hanging the interrupted thread.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_readFd = fds[0];
    g_writeFd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    m_notifier = std::make_unique<QSocketNotifier>(g_readFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CQuitSignals::OnReadable);
    m_installed = true;
}

CQuitSignals::~CQuitSignals()
{
    if (!m_installed)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    m_notifier.reset();
    ::close(g_writeFd.exchange(-1));
    ::close(g_readFd);
    g_readFd = -1;
}

void CQuitSignals::OnReadable()
{
    unsigned char bytes[16];
    ssize_t n;
    // Once the pipe is empty, the non-blocking read returns -1 and ends the loop.
    while ((n = ::read(g_readFd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT quitRequested(bytes[i]);
    }
}
