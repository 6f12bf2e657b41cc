#pragma once
// How the legacy reader runs for one caller.

#include "storage/legacy/CLegacyContent.h"

#include <functional>

class CArchive;

struct CLegacyReadOptions {
    /// No message boxes and no repair dialogue (a worker thread's read).
    bool m_bQuiet = false;
    /// Reads the video segment list that ends the newer single-stream files
    /// into the caller's own list; without it the reading stops there.
    std::function<CLegacySegmentList(CArchive& ar)> m_readSegments;
};
