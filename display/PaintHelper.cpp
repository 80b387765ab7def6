/*
 * Shares numbered tasks between the calling thread and one helper thread, both taking the next
 * index from an atomic counter, and returns once all are done. `state` decides whether the helper
 * takes part: it may join only while a call is opened, and the caller closes the call or waits for
 * the helper before `job` is cleared.
 */
#include "display/PaintHelper.h"

#include <thread>

PaintHelper::PaintHelper()
    : juce::Thread ("Quillview paint helper")
{
}

PaintHelper::~PaintHelper()
{
    // The flag goes up before the wake, because `run` waits without a timeout and looks at it only
    // between waits.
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
    nextTask.store (0, std::memory_order_relaxed);
    // Publishes the job, the count and the cleared flags written above: the helper's exchange in
    // `run` acquires them.
    state.store (opened, std::memory_order_release);
    wake.signal();

    if (whenDone == nullptr)
    {
        takeTasks();
    }
    else
    {
        int handed = 0;
        // Runs on the calling thread in index order: with 0 and 2 finished, only 0 is handed over,
        // and 2 follows once 1 is done.
        const auto handOver = [&]
        {
            while (handed < count && finished[(size_t) handed].load (std::memory_order_acquire))
                whenDone (handed++);
        };

        for (auto i = nextTask.fetch_add (1, std::memory_order_relaxed); i < count; i = nextTask.fetch_add (1, std::memory_order_relaxed))
        {
            task (i);
            finished[(size_t) i].store (true, std::memory_order_release);
            handOver();
        }

        // What is left is on the helper: handed over as it finishes.
        for (handOver(); handed < count; handOver())
            std::this_thread::yield();
    }

    // Either the helper never joined, and now it cannot, or it is on its last task.
    auto expected = (int) opened;

    // A failed exchange means the helper joined and may still be using `task`, which belongs to
    // the caller.
    if (! state.compare_exchange_strong (expected, closed, std::memory_order_acq_rel))
        helperDone.wait (-1);

    state.store (idle, std::memory_order_relaxed);
    job = nullptr;
}

void PaintHelper::takeTasks() noexcept
{
    for (auto i = nextTask.fetch_add (1, std::memory_order_relaxed); i < numTasks; i = nextTask.fetch_add (1, std::memory_order_relaxed))
    {
        (*job) (i);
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
            takeTasks();
            helperDone.signal();
        }
    }
}
