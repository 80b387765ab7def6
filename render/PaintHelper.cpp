#include "render/PaintHelper.h"

#include <thread>
#include <utility>

PaintHelper::PaintHelper()
    : juce::Thread ("Quillview paint helper")
{
}

PaintHelper::~PaintHelper()
{
    signalThreadShouldExit();
    wake.signal();
    stopThread (2000);
}

void PaintHelper::forEach (int count, const std::function<void (int)>& task)
{
    forEach (count, task, {});
}

void PaintHelper::forEach (int count, const std::function<void (int)>& task, const std::function<void (int)>& whenDone)
{
    if (count <= 0)
        return;

    if (count == 1 || ! enabled || (! isThreadRunning() && ! startThread()))
    {
        for (int i = 0; i < count; ++i)
        {
            task (i);

            if (whenDone != nullptr)
                whenDone (i);
        }

        return;
    }

    if (finishedCapacity < count)
    {
        finished = std::make_unique<std::atomic<bool>[]> ((size_t) count);
        finishedCapacity = count;
    }

    for (int i = 0; i < count; ++i)
        finished[(size_t) i].store (false, std::memory_order_relaxed);

    job = &task;
    numTasks = count;
    helperError = nullptr;
    failed.store (false, std::memory_order_relaxed);
    nextTask.store (0, std::memory_order_relaxed);
    state.store (opened, std::memory_order_release);
    wake.signal();

    // Whatever throws here, on this thread or the helper's, the call is closed before the
    // exception goes on: the helper must never run a task of a call that has returned.
    std::exception_ptr callerError;

    try
    {
        if (whenDone == nullptr)
        {
            takeTasks (callerError);
        }
        else
        {
            int handed = 0;
            const auto handOver = [&]
            {
                while (handed < count && finished[(size_t) handed].load (std::memory_order_acquire)
                        && ! failed.load (std::memory_order_acquire))
                    whenDone (handed++);
            };

            for (auto i = nextTask.fetch_add (1, std::memory_order_relaxed);
                 i < count && ! failed.load (std::memory_order_acquire);
                 i = nextTask.fetch_add (1, std::memory_order_relaxed))
            {
                task (i);
                finished[(size_t) i].store (true, std::memory_order_release);
                handOver();
            }

            // What is left is on the helper: handed over as it finishes.
            for (handOver(); handed < count && ! failed.load (std::memory_order_acquire); handOver())
                std::this_thread::yield();
        }
    }
    catch (...)
    {
        callerError = std::current_exception();
    }

    if (callerError != nullptr)
    {
        // No task is started after this: the helper finishes the one it has, if any.
        failed.store (true, std::memory_order_release);
        nextTask.store (count, std::memory_order_relaxed);
    }

    // Either the helper never joined, and now it cannot, or it is on its last task.
    auto expected = (int) opened;

    if (! state.compare_exchange_strong (expected, closed, std::memory_order_acq_rel))
        helperDone.wait (-1);

    state.store (idle, std::memory_order_relaxed);
    job = nullptr;

    if (callerError != nullptr)
        std::rethrow_exception (callerError);

    if (helperError != nullptr)
        std::rethrow_exception (std::exchange (helperError, nullptr));
}

void PaintHelper::takeTasks (std::exception_ptr& error) noexcept
{
    for (auto i = nextTask.fetch_add (1, std::memory_order_relaxed);
         i < numTasks && ! failed.load (std::memory_order_acquire);
         i = nextTask.fetch_add (1, std::memory_order_relaxed))
    {
        try
        {
            (*job) (i);
        }
        catch (...)
        {
            error = std::current_exception();
            failed.store (true, std::memory_order_release);
            return;
        }

        finished[(size_t) i].store (true, std::memory_order_release);
    }
}

void PaintHelper::run()
{
    while (! threadShouldExit())
    {
        wake.wait (-1);

        // A late wake finds the call closed (or a later one open, which it may join).
        auto expected = (int) opened;

        if (state.compare_exchange_strong (expected, joined, std::memory_order_acq_rel))
        {
            takeTasks (helperError);
            helperDone.signal();
        }
    }
}
