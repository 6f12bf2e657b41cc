#pragma once
// How the legacy reader runs for one caller.

struct CLegacyReadOptions {
    /// No message boxes and no repair dialogue (a worker thread's read).
    bool m_bQuiet = false;
};
