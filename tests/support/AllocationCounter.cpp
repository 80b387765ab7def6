#include "tests/support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>

// The test binary replaces the C allocator itself (operator new, JUCE's HeapBlock and the C
// library all end up here) and forwards to glibc's own entry points.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
    thread_local int countingDepth = 0;
    thread_local std::size_t allocationsOnThisThread = 0;

    inline void noteAllocation() noexcept
    {
        if (countingDepth > 0)
            ++allocationsOnThisThread;
    }
}

AllocationCounter::AllocationCounter()   : startCount (allocationsOnThisThread) { ++countingDepth; }
AllocationCounter::~AllocationCounter()  { --countingDepth; }

std::size_t AllocationCounter::count() const noexcept { return allocationsOnThisThread - startCount; }

extern "C"
{
    void* malloc (std::size_t size)                    { noteAllocation(); return __libc_malloc (size); }
    void* calloc (std::size_t n, std::size_t size)     { noteAllocation(); return __libc_calloc (n, size); }
    void* realloc (void* p, std::size_t size)          { noteAllocation(); return __libc_realloc (p, size); }
    void* memalign (std::size_t align, std::size_t size) { noteAllocation(); return __libc_memalign (align, size); }
    void* aligned_alloc (std::size_t align, std::size_t size) { noteAllocation(); return __libc_memalign (align, size); }
    void free (void* p)                                { __libc_free (p); }

    int posix_memalign (void** result, std::size_t align, std::size_t size)
    {
        noteAllocation();
        auto* p = __libc_memalign (align, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }
}
