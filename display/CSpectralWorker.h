#pragma once
// Computes a recorded document's spectra on a thread of its own, over file
// caches of its own (the view's are not thread-safe). A new computation
// supersedes the running one: that one stops at its next epoch and its
// result is never delivered.

#include "display/SpectralAnalysis.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class CVmDoc;

class CSpectralWorker
{
public:
    /// Called on the worker's thread with a finished computation.
    using Done = std::function<void(std::uint64_t generation, SpectralResult result)>;

    CSpectralWorker() = default;
    /// Stops and joins the running computation.
    ~CSpectralWorker();
    CSpectralWorker(const CSpectralWorker&) = delete;
    CSpectralWorker& operator=(const CSpectralWorker&) = delete;

    /// Starts \a request over the chunks of \a doc (which outlives the
    /// worker); the caches are made here, on the caller's thread.
    /// \a discharge: the high-pass sections' discharge switch.
    void Start(std::uint64_t generation, const SpectralRequest& request, std::vector<CPoint> places,
               CVmDoc* doc, bool discharge, Done done);
    /// Stops the running computation, if any, and waits for it.
    void Stop();
    bool IsBusy() const { return m_pJob && !m_pJob->finished.load(); }
    /// 0 .. 100 of the running computation.
    int GetProgress() const { return m_pJob ? m_pJob->percent.load() : 0; }

private:
    struct Job {
        std::atomic<bool> stop{false};
        std::atomic<bool> finished{false};
        std::atomic<int> percent{0};
    };
    std::shared_ptr<Job> m_pJob;
    std::thread m_Thread;
};
