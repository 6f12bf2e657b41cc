#pragma once

#include <thread>

/// Opens FFmpeg's libraries now, which their first call would otherwise do.
void OpenMediaLibraries();

/// Opens them on a thread of its own, so that a camera's first file starts
/// without waiting for the dynamic loader, and waits for that thread when
/// it goes: a library whose constructors still run while the process ends
/// can abort it.
class MediaLibrariesAhead
{
public:
    MediaLibrariesAhead();
    ~MediaLibrariesAhead();
    MediaLibrariesAhead(const MediaLibrariesAhead&) = delete;
    MediaLibrariesAhead& operator=(const MediaLibrariesAhead&) = delete;

private:
    std::thread m_thread;
};
