// Run under ThreadSanitizer: the analysis thread records the song and the session while the host's
// transport plays and jumps about, and a reader reads them as the history pane and a recalled
// moment do (rows by number as they come, slots by time), while the order changes.

#include "plugin/SessionSpectrumRing.h"
#include "plugin/SpectralTimelineCache.h"
#include "plugin/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST (HistoryConcurrency, TheRecorderWritesWhileThePaneAndTheRecallReadRaceFree)
{
    using namespace std::chrono;

    SpectralTimelineCache cache;
    SessionSpectrumRing ring;
    std::atomic<double> hostTime { 0.0 };
    std::atomic<bool> playing { true };

    SpectrumAnalyzer analyzer;
    analyzer.setTimeline (cache, ring, hostTime, playing);
    const SpectrumAnalyzer::Reader reader (analyzer);
    analyzer.sampleRate.store (48000.0);
    analyzer.startThread();

    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::Random random (7);
        std::vector<float> block (2048);
        auto t = 0.0;

        for (int i = 0; running; ++i)
        {
            for (auto& s : block)
                s = random.nextFloat() - 0.5f;

            // The transport loops back every so often, and stops now and then.
            t = i % 97 == 0 ? 1.0 : t + 2048.0 / 48000.0;
            hostTime.store (t);
            playing.store (i % 53 != 0);
            analyzer.pushSamples (block.data(), (int) block.size());
            std::this_thread::sleep_for (microseconds (300));
        }
    });

    std::thread orders ([&]
    {
        for (int step = 0; running; ++step)
        {
            analyzer.requestedOrder.store (SpectrumAnalyzer::minOrder + (step % 5));
            std::this_thread::sleep_for (milliseconds (7));
        }
    });

    std::vector<float> row ((size_t) SessionSpectrumRing::numColumns);
    juce::uint64 rowsSeen = 0;
    int slotsRead = 0;
    const auto end = steady_clock::now() + seconds (3);

    while (steady_clock::now() < end)
    {
        // As the pane does: every row written since the last look, by its number.
        const auto written = ring.getRowsWritten();

        for (auto r = rowsSeen; r < written; ++r)
        {
            double tag = 0.0;

            if (ring.readRowNumber (r, row.data(), tag))
            {
                for (const auto level : row)
                    ASSERT_TRUE (level >= SpectrumColumns::dbFloor && level <= 50.0f);
            }
        }

        rowsSeen = written;

        // As a recalled moment does: one slot of the song.
        if (cache.readSlot (hostTime.load() * 0.5, row.data()))
            ++slotsRead;

        std::this_thread::sleep_for (milliseconds (20));
    }

    running = false;
    audio.join();
    orders.join();
    analyzer.stopThread (2000);

    EXPECT_GT (rowsSeen, 10u);
    EXPECT_GT (cache.getNumSlots(), 5);
    EXPECT_GT (slotsRead, 0);
}
