/*
 * Runs one spectral computation at a time on a std::thread. Owner and thread share a Job through
 * shared_ptr: the owner sets stop, the thread writes percent and finished.
 */
#include "display/CSpectralWorker.h"

#include "display/CFileSampleCache.h"
#include "storage/CVmDoc.h"

CSpectralWorker::~CSpectralWorker()
{
    Stop();
}

void CSpectralWorker::Stop()
{
    if (m_pJob)
        m_pJob->stop = true;
    if (m_Thread.joinable())
        m_Thread.join();
    m_pJob.reset();
}

void CSpectralWorker::Start(std::uint64_t generation, const SpectralRequest& request,
                            std::vector<CPoint> places, CVmDoc* doc, bool discharge, Done done)
{
    // Assigning to a joinable std::thread would call std::terminate, so the old one is joined
    // first.
    Stop();
    std::vector<std::unique_ptr<CFileSampleCache>> caches = CFileSampleCache::MakeWorkerCaches(doc, discharge);
    auto job = std::make_shared<Job>();
    m_pJob = job;
    m_Thread = std::thread([job, generation, request, places = std::move(places),
                            caches = std::move(caches), done = std::move(done)]() mutable {
        std::vector<CSampleCache*> sources;
        for (auto& cache : caches)
            sources.push_back(cache.get());
        CSpectralComputer computer(request, std::move(places));
        const bool complete = computer.AddRanges(sources, &job->stop,
                                                 [&job](int percent) { job->percent = percent; });
        // A stop may arrive after the last range. done must not call Start or Stop here, since a
        // thread cannot join itself.
        if (complete && !job->stop.load() && done)
            done(generation, computer.Finish());
        job->finished = true;
    });
}
