#include "tests/host/PluginThreads.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    struct Started
    {
        std::string library;
        int thread;
    };

    std::mutex startedLock;
    std::vector<Started> started;

    /** What a new thread runs first: it notes itself, then runs what it was started for. */
    struct Trampoline
    {
        void* (*start) (void*);
        void* argument;
        std::string library;
    };

    void* noteAndRun (void* p)
    {
        const std::unique_ptr<Trampoline> trampoline (static_cast<Trampoline*> (p));

        {
            const std::lock_guard<std::mutex> hold (startedLock);
            started.push_back ({ trampoline->library, (int) gettid() });
        }

        return trampoline->start (trampoline->argument);
    }
}

// Found before the C library's by the libraries this process loads: the executable exports it
// (cmake/Tests.cmake). The caller's library is asked of the dynamic linker, then the real
// function starts the thread.
extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*start) (void*), void* argument)
{
    using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    static const auto create = reinterpret_cast<Create> (dlsym (RTLD_NEXT, "pthread_create"));

    Dl_info caller {};
    dladdr (__builtin_return_address (0), &caller);
    auto* trampoline = new Trampoline { start, argument, caller.dli_fname != nullptr ? caller.dli_fname : "" };
    const auto result = create (thread, attributes, noteAndRun, trampoline);

    if (result != 0)
        delete trampoline;

    return result;
}

std::set<int> threadsStartedFrom (const char* libraryPath)
{
    const std::lock_guard<std::mutex> hold (startedLock);
    std::set<int> threads;

    for (const auto& s : started)
        if (s.library.find (libraryPath) != std::string::npos)
            threads.insert (s.thread);

    return threads;
}
