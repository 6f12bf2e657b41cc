#pragma once

/// Opens FFmpeg's libraries now, which their first call would otherwise do.
void OpenMediaLibraries();
/// The same on a thread of its own, once for the process, so that a
/// camera's first file starts without waiting for the dynamic loader.
/// Returns at once.
void OpenMediaLibrariesAhead();
