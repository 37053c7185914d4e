// An allocator for the pipeline's largest tables, written whole right after
// they are made: elements are left uninitialised (no pass that zeroes them
// first), and on Linux a block of several megabytes is asked for in huge
// pages, so that filling it takes a few page faults instead of one per 4 KB.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace matching {

template <class T>
struct LargeBufferAllocator {
    using value_type = T;
    // Blocks from this size on are aligned to and advised as huge pages.
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    LargeBufferAllocator() = default;
    template <class U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
#if defined(__linux__)
        if (bytes >= 2 * kHugePage) {
            const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            if (void* p = std::aligned_alloc(kHugePage, rounded)) {
                madvise(p, rounded, MADV_HUGEPAGE);  // advice only: ignored where huge pages are off
                return static_cast<T*>(p);
            }
            throw std::bad_alloc();
        }
#endif
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, std::size_t n) {
#if defined(__linux__)
        if (n * sizeof(T) >= 2 * kHugePage) {
            std::free(p);
            return;
        }
#endif
        ::operator delete(p);
    }
    // Default-initialised: a trivial element keeps whatever the memory held
    // until it is written.
    template <class U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const LargeBufferAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const LargeBufferAllocator<U>&) const {
        return false;
    }
};

// A vector of the pipeline's large tables.
template <class T>
using LargeBuffer = std::vector<T, LargeBufferAllocator<T>>;

}  // namespace matching
