#pragma once

#include <atomic>
#include <cstddef>

/** Counts heap allocations made on the calling thread while a scope is alive.

    The test binary replaces the C allocator; only threads that opened a scope count,
    so analysis threads and the message thread may allocate as they like meanwhile.
*/
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const noexcept;

private:
    std::size_t startCount;
};
