/*
 * Replaces the process's malloc-family functions and the global operator new and delete with
 * versions that bump one of two relaxed atomic counters, then hand the request to glibc's own
 * allocator. Malloc, calloc, realloc and the aligned forms count into the heap counter. Each
 * operator new counts into the new counter and then calls malloc, so it counts once in each.
 * HeapCalls and NewCalls read the totals, which callers compare before and after the code they
 * measure.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's own entry points, so the counting versions below can hand every call on.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<std::uint64_t> g_heapCalls{0};
std::atomic<std::uint64_t> g_newCalls{0};

void CountHeap()
{
    // Relaxed order is enough: the counts are plain totals and order no other memory.
    g_heapCalls.fetch_add(1, std::memory_order_relaxed);
}

void* NewBytes(std::size_t size)
{
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    // A zero size becomes one byte so that each new gets its own pointer. This malloc is the
    // counting one below, so the heap counter rises too.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace allocations {

std::uint64_t HeapCalls()
{
    return g_heapCalls.load(std::memory_order_relaxed);
}

std::uint64_t NewCalls()
{
    return g_newCalls.load(std::memory_order_relaxed);
}

} // namespace allocations

extern "C" {

void* malloc(std::size_t size)
{
    CountHeap();
    // Calls __libc_malloc rather than malloc, which would call this function again.
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    CountHeap();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    CountHeap();
    return __libc_realloc(pointer, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    CountHeap();
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    CountHeap();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    CountHeap();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

} // extern "C"

void* operator new(std::size_t size)
{
    return NewBytes(size);
}

void* operator new[](std::size_t size)
{
    return NewBytes(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
