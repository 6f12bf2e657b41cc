#pragma once
// Core time of this thread, of the process and of a command run beside it,
// for benchmarks that measure our code against a plain loop or a
// command-line tool in the same run.

#include <benchmark/benchmark.h>

#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

inline double ThreadSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Core time of the whole process, every thread counted.
inline double ProcessSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline double Seconds(const timeval& tv)
{
    return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6;
}

// Runs a program and returns the core time it used (user and system); -1
// when it failed.
inline double RunForCoreTime(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// The counters of a run beside a command: the core time of each per second
// of video (in per cent of a core) and their ratio.
inline void SetCoreCounters(benchmark::State& state, const char* ours, const char* theirs, double oursSeconds,
                            double theirSeconds, double videoSeconds)
{
    state.counters[std::string("core % ") + ours] = 100.0 * oursSeconds / videoSeconds;
    state.counters[std::string("core % ") + theirs] = 100.0 * theirSeconds / videoSeconds;
    state.counters[std::string(ours) + "/" + theirs] = theirSeconds > 0 ? oursSeconds / theirSeconds : 0.0;
}
