#pragma once
// Allocator of the surfaces' pixel buffers. A buffer of a few megabytes is
// placed on whole huge pages where the system offers them on request
// (transparent huge pages in "madvise" mode), so that a new window-sized
// surface costs a handful of page faults instead of a thousand: on a
// virtual machine each first touch of a small page is dear, and a view's
// first picture touches a new surface everywhere. Smaller buffers, and
// systems without huge pages, get ordinary memory.

#include <cstddef>
#include <new>

void* AllocatePixels(std::size_t bytes);
void FreePixels(void* pixels, std::size_t bytes) noexcept;

template <class T>
struct PixelAllocator {
    using value_type = T;

    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreePixels(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const PixelAllocator<U>&) const noexcept
    {
        return true;
    }
};
