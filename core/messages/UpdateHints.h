#pragma once
// Hints that a document passes to its views when it tells them to update.

#include "platform/WinTypes.h"

constexpr UINT HINT_RELOAD = 0;             // contents replaced: rebuild everything
constexpr UINT HINT_MODIFIED = 1;           // mark the document modified
constexpr UINT HINT_DROP_FILE_CACHES = 2;   // drop the file sample caches
constexpr UINT HINT_RECORD_CHANGED = 4;     // recording started or record saved
constexpr UINT HINT_RESET_LIVE_CACHE = 5;   // montage or filters changed
constexpr UINT HINT_INTERVALS = 6;         // the named intervals changed
constexpr UINT HINT_VIDEO_SETTINGS = 7;     // video settings applied
constexpr UINT HINT_MONTAGE_LIBRARY = 8;    // the montage library changed
constexpr UINT HINT_SPECTRAL_SETTINGS = 9;  // spectral settings changed
constexpr UINT HINT_PHOTIC_STARTED = 10;    // a photic flash series started
constexpr UINT HINT_PHOTIC_STOPPED = 11;    // and stopped
constexpr UINT HINT_NEW_DATA = 12;          // new data appended while recording
constexpr UINT HINT_DRIVER_CHANGED = 13;    // the driver was replaced or lost
constexpr UINT HINT_EVENTS = 14;            // events changed
