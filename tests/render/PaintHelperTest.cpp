#include "render/PaintHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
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
        const auto count = call % 9 == 0 ? 0 : (call * 7) % 40 + 1;
        input.assign ((size_t) count, call);
        output.assign ((size_t) count, -1);
        runs.assign ((size_t) count, 0);

        helper.forEach (count, [&] (int i)
        {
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
        output.assign ((size_t) count, -1);
        int handed = 0;
        bool inOrder = true, onCaller = true, wasDone = true;

        helper.forEach (count,
                        [&] (int i) { output[(size_t) i] = call + i; },
                        [&] (int i)
                        {
                            inOrder = inOrder && i == handed++;
                            onCaller = onCaller && std::this_thread::get_id() == caller;
                            wasDone = wasDone && output[(size_t) i] == call + i;
                        });

        ASSERT_EQ (handed, count) << "call " << call;
        ASSERT_TRUE (inOrder && onCaller && wasDone) << "call " << call;
    }
}

TEST (PaintHelper, ATaskThatThrowsClosesTheCallBeforeTheExceptionGoesOn)
{
    // Whichever thread a task throws on (and a hand-over throwing on the caller), the exception
    // reaches the caller only once the call is closed: no task runs after it, and the next call
    // works as before. The helper is caught by slow tasks, retried until it has taken one.
    enum class Thrower { caller, helper, handOver };

    for (const auto thrower : { Thrower::caller, Thrower::helper, Thrower::handOver })
    {
        // With one core no helper is started, so nothing can throw on it.
        if (thrower == Thrower::helper && juce::SystemStats::getNumCpus() < 2)
            continue;

        PaintHelper helper;
        const auto callerThread = std::this_thread::get_id();
        std::atomic<int> started { 0 };
        bool thrown = false;

        for (int attempt = 0; attempt < 200 && ! thrown; ++attempt)
        {
            started = 0;
            const auto count = 64;
            std::vector<int> scratch ((size_t) count, 0);

            const auto task = [&] (int i)
            {
                ++started;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
                const auto onHelper = std::this_thread::get_id() != callerThread;

                if ((thrower == Thrower::caller && ! onHelper && i > 2) || (thrower == Thrower::helper && onHelper))
                    throw std::runtime_error ("task");

                scratch[(size_t) i] = i;
            };

            try
            {
                if (thrower == Thrower::handOver)
                    helper.forEach (count, task, [] (int i) { if (i == 5) throw std::runtime_error ("hand-over"); });
                else
                    helper.forEach (count, task);
            }
            catch (const std::runtime_error&)
            {
                thrown = true;
            }

            const auto startedWhenReturned = started.load();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            EXPECT_EQ (started.load(), startedWhenReturned) << "a task ran after the call had returned";
            EXPECT_LT (startedWhenReturned, count + 1);
        }

        EXPECT_TRUE (thrown) << (int) thrower;

        std::vector<int> output (40, 0);
        helper.forEach (40, [&] (int i) { output[(size_t) i] = i + 1; });

        for (int i = 0; i < 40; ++i)
            EXPECT_EQ (output[(size_t) i], i + 1);
    }
}
