#pragma once
// What the player and its reader thread share. The thread holds its own
// reference, so a thread that ends late touches nothing freed.

#include "playback/VideoPlayer.h"

#include "core/log/CLogFile.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

struct VideoPlayer::Shared
{
    // Set while no thread runs.
    std::vector<CRefPtr<CVideoSegment>> segments;
    QObject* window = nullptr;
    std::function<void()> readHook;
    // Segments whose missing file was told; the thread's own.
    std::set<const CVideoSegment*> missing;

    // The cache and the sound cursor.
    mutable std::mutex frames;
    std::deque<CRefPtr<CVideoOutFrame>> cache;
    qint64 audioFrame = -1;  // cache index of the sound block played next; -1 not placed
    qint64 audioOffset = 0;  // byte in it

    // The shown picture; taken after frames when both are held.
    mutable std::mutex current;
    CRefPtr<CVideoOutFrame> shown;

    std::atomic<DATE> requested{0.0};
    std::atomic<bool> run{false};
    MediaStopFlag stop{false};

    // Wake-ups of the thread and its state for waiters.
    mutable std::mutex wakeMutex;
    mutable std::condition_variable wakeChanged;
    bool wake = false;
    bool settled = false; // waiting with nothing pending
    bool ended = true;
    qint64 passes = 0;
};

/// "WndVideoOut_dispatch.log".
CLogFile& VideoOutDispatchLog();
