#pragma once
// One row of a compiled-in shortcut table: a command and its key text. A
// table ends with the row whose key text is "end"; the row {0, "virtuals"}
// divides the keys that become accelerators (before it) from the keys the
// window looks up itself (after it).

#include "platform/WinTypes.h"

struct ShortcutDef {
    UINT id;
    const char* key;
};

inline constexpr const char* kShortcutEnd = "end";
inline constexpr const char* kShortcutVirtuals = "virtuals";
