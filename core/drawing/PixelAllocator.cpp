/*
 * Serves requests below 2 MiB from operator new and larger ones from aligned_alloc; the byte count
 * alone tells the two apart, also when freeing.
 */
#include "core/drawing/PixelAllocator.h"

#include <cstdlib>
#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

} // namespace

void* AllocatePixels(std::size_t bytes)
{
    if (bytes < kHugePage)
        return ::operator new(bytes);
    // Rounded up to whole huge pages, as aligned_alloc wants a multiple of the alignment: 3 MiB
    // becomes 4 MiB.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* pixels = std::aligned_alloc(kHugePage, rounded);
    if (!pixels)
        throw std::bad_alloc();
    // Only a hint: without huge pages the buffer works the same.
    madvise(pixels, rounded, MADV_HUGEPAGE);
    return pixels;
}

void FreePixels(void* pixels, std::size_t bytes) noexcept
{
    // Must be the count given to AllocatePixels, not the rounded one, or the wrong deallocator may
    // run.
    if (bytes < kHugePage)
        ::operator delete(pixels);
    else
        std::free(pixels);
}
