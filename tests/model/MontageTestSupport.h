#pragma once
// The montage library of the process's settings store, emptied for a test.

#include "core/settings/CRegistryKey.h"
#include "model/MontageLibrary.h"

namespace montagetest {

// Empties the montage library and forgets its default montage, when made
// and when gone.
class ScopedMontageLibrary
{
public:
    ScopedMontageLibrary() { Clear(); }
    ~ScopedMontageLibrary() { Clear(); }
    ScopedMontageLibrary(const ScopedMontageLibrary&) = delete;
    ScopedMontageLibrary& operator=(const ScopedMontageLibrary&) = delete;

    static void Clear()
    {
        MontageLibrary::EraseMontageLibrary();
        CRegistryKey(QStringLiteral("Main")).DeleteValue(QStringLiteral("sDefaultMontage"));
    }
};

} // namespace montagetest
