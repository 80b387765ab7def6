/*
 * Checks that PaintHelper::forEach runs each index once, shares the work with another thread
 * unless disabled, and has returned only after all results are written. With a second callback,
 * finished tasks must also be handed over in index order on the calling thread.
 */
#include "display/PaintHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

TEST (PaintHelper, RunsEveryTaskOnceAndHandsTheResultsBack)
{
    // Calls of every size, back to back, so the helper joins some late and misses others: each
    // task reads what the caller wrote before the call, and the caller reads every result after.
    PaintHelper helper;
    std::vector<int> input, output, runs;

    for (int call = 0; call < 300; ++call)
    {
        // Every ninth call is empty; the others have 1 to 40 tasks, so call 1 has 8.
        const auto count = call % 9 == 0 ? 0 : (call * 7) % 40 + 1;
        input.assign ((size_t) count, call);
        output.assign ((size_t) count, -1);
        runs.assign ((size_t) count, 0);

        helper.forEach (count, [&] (int i)
        {
            // Needs no lock, as each task touches only its own elements; an index run twice would
            // show as 2.
            ++runs[(size_t) i];
            output[(size_t) i] = input[(size_t) i] * 2 + i;
        });

        for (int i = 0; i < count; ++i)
        {
            ASSERT_EQ (runs[(size_t) i], 1) << "call " << call << ", task " << i;
            ASSERT_EQ (output[(size_t) i], call * 2 + i);
        }
    }
}

TEST (PaintHelper, SharesTheTasksWithASecondThreadUnlessTurnedOff)
{
    PaintHelper helper;
    const auto caller = std::this_thread::get_id();
    // A default id matches no running thread, so a skipped task would not count as the caller's.
    std::vector<std::thread::id> ranOn (64);

    // Tasks long enough for the helper to wake and take some.
    const auto run = [&]
    {
        helper.forEach ((int) ranOn.size(), [&] (int i)
        {
            ranOn[(size_t) i] = std::this_thread::get_id();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        });

        return std::count (ranOn.begin(), ranOn.end(), caller);
    };

    // With a single CPU the caller might finish before the helper is scheduled, so sharing is only
    // expected with more.
    if (juce::SystemStats::getNumCpus() > 1)
    {
        const auto onCaller = run();
        EXPECT_LT (onCaller, (long) ranOn.size());
        EXPECT_GT (onCaller, 0);
    }

    helper.setEnabled (false);
    EXPECT_EQ (run(), (long) ranOn.size());
}

TEST (PaintHelper, HandsEachFinishedTaskOverInOrderOnTheCallingThread)
{
    PaintHelper helper;
    const auto caller = std::this_thread::get_id();
    std::vector<int> output;

    for (int call = 0; call < 200; ++call)
    {
        const auto count = (call * 5) % 30 + 1;
        // Results are call + i, never negative, so -1 marks a task not yet done.
        output.assign ((size_t) count, -1);
        int handed = 0;
        bool inOrder = true, onCaller = true, wasDone = true;

        helper.forEach (count,
                        [&] (int i) { output[(size_t) i] = call + i; },
                        [&] (int i)
                        {
                            // Once the order breaks, the short circuit stops handed from counting,
                            // so the count check below fails too.
                            inOrder = inOrder && i == handed++;
                            onCaller = onCaller && std::this_thread::get_id() == caller;
                            wasDone = wasDone && output[(size_t) i] == call + i;
                        });

        ASSERT_EQ (handed, count) << "call " << call;
        ASSERT_TRUE (inOrder && onCaller && wasDone) << "call " << call;
    }
}
