#include "tests/support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>

#if defined (__SANITIZE_ADDRESS__)
 #define QUILLVIEW_ASAN 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define QUILLVIEW_ASAN 1
 #endif
#endif

#if QUILLVIEW_ASAN
// From the sanitizer runtime (declared here: GCC does not install its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                         void (*) (const volatile void*));
#endif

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

#if QUILLVIEW_ASAN

// Under AddressSanitizer the allocator is ASan's own: replacing malloc would hand its pointers
// to glibc (X11 frees what it allocates). ASan calls these hooks for every allocation instead,
// operator new and JUCE's HeapBlock included.
namespace
{
    void onAllocation (const volatile void*, std::size_t) { noteAllocation(); }
    void onFree (const volatile void*) {}

    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree);
}

#else

// The test binary replaces the C allocator itself (operator new, JUCE's HeapBlock and the C
// library all end up here) and forwards to glibc's own entry points.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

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

#endif
