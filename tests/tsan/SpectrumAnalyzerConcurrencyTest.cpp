// Run under ThreadSanitizer: an audio thread pushes, the analysis thread publishes, a reader
// polls at 30 Hz and reads every value of what it got, while the order changes every few ms.

#include "plugin/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST (SpectrumAnalyzerConcurrency, ReaderAudioAndOrderChangesRaceFree)
{
    using namespace std::chrono;

    SpectrumAnalyzer analyzer;
    const SpectrumAnalyzer::Reader reader (analyzer);
    analyzer.sampleRate.store (48000.0);
    analyzer.startThread();

    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::Random random (1);
        std::vector<float> block (2048);

        while (running)
        {
            for (auto& s : block)
                s = random.nextFloat() - 0.5f;

            analyzer.pushSamples (block.data(), (int) block.size());
            // Far faster than real time, so the analysis thread always has a backlog and
            // publishes several frames between two reads.
            std::this_thread::sleep_for (microseconds (500));
        }
    });

    std::thread orders ([&]
    {
        int step = 0;

        while (running)
        {
            analyzer.requestedOrder.store (SpectrumAnalyzer::minOrder + (step++ % 5));
            std::this_thread::sleep_for (milliseconds (3));
        }
    });

    const auto end = steady_clock::now() + seconds (3);
    int reads = 0;

    while (steady_clock::now() < end)
    {
        const auto spectrum = analyzer.readNewest();
        ASSERT_GE (spectrum.numBins, 8193);
        ASSERT_LE (spectrum.numBins, SpectrumAnalyzer::maxBins);
        ASSERT_EQ (spectrum.numBins, spectrum.fftSize / 2 + 1);

        float sum = 0.0f;

        for (int k = 0; k < spectrum.numBins; ++k)
        {
            ASSERT_GE (spectrum.db[k], SpectrumAnalyzer::dbFloor);
            sum += spectrum.db[k];
        }

        ASSERT_TRUE (std::isfinite (sum));
        ++reads;
        std::this_thread::sleep_for (milliseconds (33));
    }

    running = false;
    audio.join();
    orders.join();
    analyzer.stopThread (2000);

    EXPECT_GT (reads, 50);
    EXPECT_GT (analyzer.getNumFramesPublished(), 0u);
}

TEST (SpectrumAnalyzerConcurrency, ReadersComingAndGoingAndRestartsWhileAudioPushesRaceFree)
{
    // Windows opened and closed quickly, and a host's releaseResources and prepareToPlay while
    // the analysis sleeps, with audio pushing all along (the ring full and dropping the oldest
    // most of the time): no thread stuck, no race, and a reader still gets spectra at the end.
    using namespace std::chrono;

    SpectrumAnalyzer analyzer;
    analyzer.sampleRate.store (48000.0);
    analyzer.startThread();

    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::Random random (2);
        std::vector<float> block (512);

        while (running)
        {
            for (auto& s : block)
                s = random.nextFloat() - 0.5f;

            analyzer.pushSamples (block.data(), (int) block.size());
            std::this_thread::sleep_for (microseconds (200));
        }
    });

    juce::Random random (3);

    for (int round = 0; round < 300; ++round)
    {
        {
            const SpectrumAnalyzer::Reader reader (analyzer);
            std::this_thread::sleep_for (microseconds (random.nextInt (3000)));
            analyzer.readNewest();
        }

        if (round % 25 == 0)
        {
            analyzer.stopThread (2000);
            analyzer.startThread();
        }
    }

    const SpectrumAnalyzer::Reader reader (analyzer);
    const auto before = analyzer.getNumFramesPublished();
    const auto end = steady_clock::now() + seconds (5);

    while (analyzer.getNumFramesPublished() < before + 3 && steady_clock::now() < end)
        std::this_thread::sleep_for (milliseconds (5));

    running = false;
    audio.join();
    analyzer.stopThread (2000);

    EXPECT_GE (analyzer.getNumFramesPublished(), before + 3);
}
