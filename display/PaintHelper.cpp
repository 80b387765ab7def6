#include "display/PaintHelper.h"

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
    if (count <= 0)
        return;

    if (count == 1 || ! enabled || (! isThreadRunning() && ! startThread()))
    {
        for (int i = 0; i < count; ++i)
            task (i);

        return;
    }

    job = &task;
    numTasks = count;
    nextTask.store (0, std::memory_order_relaxed);
    state.store (open, std::memory_order_release);
    wake.signal();

    takeTasks();

    // Either the helper never joined, and now it cannot, or it is on its last task.
    auto expected = (int) open;

    if (! state.compare_exchange_strong (expected, closed, std::memory_order_acq_rel))
        helperDone.wait (-1);

    state.store (idle, std::memory_order_relaxed);
    job = nullptr;
}

void PaintHelper::takeTasks() noexcept
{
    for (auto i = nextTask.fetch_add (1, std::memory_order_relaxed); i < numTasks; i = nextTask.fetch_add (1, std::memory_order_relaxed))
        (*job) (i);
}

void PaintHelper::run()
{
    while (! threadShouldExit())
    {
        wake.wait (-1);

        // A late wake finds the call closed (or a later one open, which it may join).
        auto expected = (int) open;

        if (state.compare_exchange_strong (expected, joined, std::memory_order_acq_rel))
        {
            takeTasks();
            helperDone.signal();
        }
    }
}
