#include "plugin/SpectrumAnalyzer.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

namespace
{
    using namespace TestSignals;

    struct RunningAnalyzer
    {
        explicit RunningAnalyzer (double rate)
        {
            analyzer.sampleRate.store (rate);
            analyzer.startThread();
        }

        void push (const std::vector<float>& samples)
        {
            // In pieces, as the audio thread would, so the ring never overflows.
            for (size_t start = 0; start < samples.size(); start += 4096)
            {
                const auto n = (int) std::min<size_t> (4096, samples.size() - start);
                analyzer.pushSamples (samples.data() + start, n);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        bool waitForFrames (std::uint64_t count)
        {
            return waitUntil ([&] { return analyzer.getNumFramesPublished() >= count; });
        }

        SpectrumAnalyzer analyzer;
        const SpectrumAnalyzer::Reader reader { analyzer };
    };
}

TEST (SpectrumAnalyzer, FullScaleSineOnABinCentreReadsMinusSixDecibels)
{
    constexpr double rate = 48000.0;
    constexpr int fftLength = 32768;
    constexpr int bin = 1000;

    RunningAnalyzer running (rate);
    running.push (sine (binFrequency (bin, fftLength, rate), rate, 8192 * 3));
    ASSERT_TRUE (running.waitForFrames (3));

    const auto spectrum = running.analyzer.readNewest();
    ASSERT_EQ (spectrum.numBins, fftLength / 2 + 1);
    EXPECT_EQ (spectrum.fftSize, fftLength);
    EXPECT_NEAR (spectrum.db[bin], -6.02f, 0.05f);

    // The peak is the bin itself; the main lobe spans two bins of the unpadded transform
    // (eight here) either side, and beyond it the Hann window's sidelobes fall away fast.
    EXPECT_LT (spectrum.db[bin + 1], spectrum.db[bin]);
    EXPECT_LT (spectrum.db[bin - 1], spectrum.db[bin]);
    EXPECT_LT (spectrum.db[bin + 40], spectrum.db[bin] - 60.0f);
    EXPECT_LT (spectrum.db[bin * 4], -90.0f);
}

TEST (SpectrumAnalyzer, DigitalSilenceReadsTheFloorAndIsPublishedOnce)
{
    RunningAnalyzer running (44100.0);
    const auto isFloor = [] (const SpectrumAnalyzer::Spectrum& spectrum)
    {
        return std::all_of (spectrum.db, spectrum.db + spectrum.numBins, [] (float v) { return juce::exactlyEqual (v, SpectrumAnalyzer::dbFloor); });
    };

    // Three windows of silence: the floor, published once (the rest would change nothing).
    running.push (std::vector<float> (8192 * 3, 0.0f));
    ASSERT_TRUE (running.waitForFrames (1));
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (running.analyzer.getNumFramesPublished(), 1u);
    ASSERT_EQ (running.analyzer.readNewest().numBins, 16385);
    EXPECT_TRUE (isFloor (running.analyzer.readNewest()));

    // Sound is published hop by hop; the silence after it once more, when a whole window of it
    // has come.
    running.push (whiteNoise (8192, 3));
    ASSERT_TRUE (running.waitForFrames (3));
    EXPECT_FALSE (isFloor (running.analyzer.readNewest()));

    running.push (std::vector<float> (8192 * 3, 0.0f));
    ASSERT_TRUE (waitUntil ([&] { return isFloor (running.analyzer.readNewest()); }));
    const auto afterSilence = running.analyzer.getNumFramesPublished();
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (running.analyzer.getNumFramesPublished(), afterSilence);
    // Silence once, two windows holding sound, one holding its end, and silence once more.
    EXPECT_EQ (afterSilence, 5u);
}

TEST (SpectrumAnalyzer, PublishesOneSpectrumPerHopAtOrderThirteen)
{
    constexpr double rate = 48000.0;
    RunningAnalyzer running (rate);

    EXPECT_EQ (running.analyzer.fftSize.load(), 32768);
    EXPECT_NEAR (rate / running.analyzer.fftSize.load(), 1.4648, 1.0e-4);

    const auto noise = whiteNoise (8192 + 4096 * 2, 7);

    // The first spectrum needs a whole window; every 4096 samples (85.3 ms) add one more.
    running.push ({ noise.begin(), noise.begin() + 8191 });
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (running.analyzer.getNumFramesPublished(), 0u);

    running.push ({ noise.begin() + 8191, noise.begin() + 8192 });
    ASSERT_TRUE (running.waitForFrames (1));

    running.push ({ noise.begin() + 8192, noise.begin() + 8192 + 4095 });
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (running.analyzer.getNumFramesPublished(), 1u);

    running.push ({ noise.begin() + 8192 + 4095, noise.end() });
    ASSERT_TRUE (running.waitForFrames (3));
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (running.analyzer.getNumFramesPublished(), 3u);
    EXPECT_NEAR (4096.0 / rate * 1000.0, 85.33, 0.01);
}

TEST (SpectrumAnalyzer, SwitchesFromOrderThirteenToSixteenWhileSamplesFlow)
{
    constexpr double rate = 48000.0;
    RunningAnalyzer running (rate);

    std::atomic<bool> keepFeeding { true };
    std::thread feeder ([&]
    {
        const auto block = whiteNoise (512, 3);

        while (keepFeeding)
        {
            running.analyzer.pushSamples (block.data(), (int) block.size());
            std::this_thread::sleep_for (std::chrono::microseconds (2000));
        }
    });

    ASSERT_TRUE (running.waitForFrames (2));
    EXPECT_EQ (running.analyzer.readNewest().numBins, 16385);

    running.analyzer.requestedOrder.store (16);
    ASSERT_TRUE (waitUntil ([&] { return running.analyzer.currentOrder.load() == 16; }));
    EXPECT_EQ (running.analyzer.fftSize.load(), 262144);

    ASSERT_TRUE (waitUntil ([&] { return running.analyzer.readNewest().numBins == 131073; }, 10000));
    const auto spectrum = running.analyzer.readNewest();
    EXPECT_EQ (spectrum.fftSize, 262144);
    EXPECT_DOUBLE_EQ (spectrum.sampleRate, rate);

    // Requests outside 12..16 are clamped when they are applied.
    running.analyzer.requestedOrder.store (2);
    EXPECT_TRUE (waitUntil ([&] { return running.analyzer.currentOrder.load() == 12; }));
    EXPECT_EQ (running.analyzer.fftSize.load(), 16384);

    keepFeeding = false;
    feeder.join();
}

TEST (SpectrumAnalyzer, DropsWhatTheRingCannotHoldAndCarriesOn)
{
    SpectrumAnalyzer analyzer;
    const SpectrumAnalyzer::Reader reader (analyzer);
    const auto tooMuch = whiteNoise (SpectrumAnalyzer::fifoCapacity * 2, 11);

    analyzer.pushSamples (tooMuch.data(), (int) tooMuch.size());
    analyzer.pushSamples (nullptr, 100);
    analyzer.pushSamples (tooMuch.data(), -5);

    analyzer.startThread();
    // 65535 samples fit: (65535 - 8192) / 4096 + 1 = 14 spectra, and no more.
    EXPECT_TRUE (waitUntil ([&] { return analyzer.getNumFramesPublished() == 14; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (analyzer.getNumFramesPublished(), 14u);
}

TEST (SpectrumAnalyzer, DecibelConversionMatchesTheLibraryLogarithm)
{
    constexpr float offset = 78.27f;   // 20 log10 (8192)
    float worst = 0.0f;

    // Powers from far below the floor to far above full scale, including exact powers of two
    // and the mantissa's range boundary.
    for (double exponent = -25.0; exponent <= 12.0; exponent += 0.0137)
    {
        const auto power = (float) std::pow (10.0, exponent);
        const auto expected = std::max (SpectrumAnalyzer::dbFloor, (float) (10.0 * std::log10 ((double) power)) - offset);
        worst = std::max (worst, std::abs (SpectrumAnalyzer::Frame::decibelsOfPower (power, offset) - expected));
    }

    for (const auto power : { 1.0f, 2.0f, 0.5f, 1.41421356f, 1.41421366f, 4096.0f })
        worst = std::max (worst, std::abs (SpectrumAnalyzer::Frame::decibelsOfPower (power, 0.0f) - 10.0f * std::log10 (power)));

    EXPECT_LT (worst, 2.0e-5f);

    for (const auto power : { 0.0f, -1.0f, 1.0e-30f, std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (SpectrumAnalyzer::Frame::decibelsOfPower (power, offset), SpectrumAnalyzer::dbFloor) << power;
}

TEST (SpectrumAnalyzer, ARestartReportsTheOrderItRuns)
{
    RunningAnalyzer running (48000.0);
    running.analyzer.requestedOrder.store (16);
    ASSERT_TRUE (waitUntil ([&] { return running.analyzer.currentOrder.load() == 16; }));

    // Stopped (releaseResources), asked for the default order meanwhile, started again.
    running.analyzer.stopThread (2000);
    running.analyzer.requestedOrder.store (SpectrumAnalyzer::defaultOrder);
    running.analyzer.startThread();

    EXPECT_TRUE (waitUntil ([&] { return running.analyzer.currentOrder.load() == SpectrumAnalyzer::defaultOrder; }));
    EXPECT_EQ (running.analyzer.fftSize.load(), SpectrumAnalyzer::zeroPaddingFactor << SpectrumAnalyzer::defaultOrder);
}

TEST (SpectrumAnalyzer, AnOrderAskedForIsTakenUpWithoutWaitingForTheNextWindow)
{
    // At 8 kHz, with no samples coming, the thread sleeps until its next window is due (a second
    // at order 13) or for as long as the ring takes to fill halfway (4 s, at order 16).
    RunningAnalyzer running (8000.0);

    running.analyzer.requestOrder (16);
    ASSERT_TRUE (waitUntil ([&] { return running.analyzer.currentOrder.load() == 16; }, 600));
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    running.analyzer.requestOrder (12);
    EXPECT_TRUE (waitUntil ([&] { return running.analyzer.currentOrder.load() == 12; }, 2000));
    EXPECT_EQ (running.analyzer.fftSize.load(), SpectrumAnalyzer::zeroPaddingFactor << 12);
}

TEST (SpectrumAnalyzer, SleepsWithoutAReaderAndStartsFromTheNewestWindowWhenOneComes)
{
    constexpr double rate = 48000.0;
    constexpr int bin = 2000;
    SpectrumAnalyzer analyzer;
    analyzer.sampleRate.store (rate);
    analyzer.startThread();
    ASSERT_TRUE (waitUntil ([&] { return analyzer.isAsleep(); }));

    // Two rings' worth of noise, then a window of a tone: the audio thread drops the oldest
    // samples, nothing is transformed.
    const auto noise = whiteNoise (SpectrumAnalyzer::fifoCapacity * 2, 5);
    const auto tone = sine (binFrequency (bin, 32768, rate), rate, 8192);

    for (size_t start = 0; start < noise.size(); start += 512)
        analyzer.pushSamples (noise.data() + start, 512);

    analyzer.pushSamples (tone.data(), (int) tone.size());
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (analyzer.getNumFramesPublished(), 0u);
    EXPECT_EQ (analyzer.getNumSamplesQueued(), SpectrumAnalyzer::fifoCapacity - 1);

    // A reader: the newest window, the tone alone, is the first spectrum, and the only one.
    {
        const SpectrumAnalyzer::Reader reader (analyzer);
        ASSERT_TRUE (waitUntil ([&] { return analyzer.getNumFramesPublished() >= 1; }));
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        EXPECT_EQ (analyzer.getNumFramesPublished(), 1u);

        const auto spectrum = analyzer.readNewest();
        EXPECT_NEAR (spectrum.db[bin], -6.02f, 0.05f);
        EXPECT_LT (spectrum.db[bin * 3], -90.0f) << "no noise left in the window";
    }

    // The last reader gone, it sleeps again; a restart (releaseResources, prepareToPlay) while
    // asleep leaves it asleep, and a reader still wakes it.
    ASSERT_TRUE (waitUntil ([&] { return analyzer.isAsleep(); }));
    analyzer.stopThread (2000);
    analyzer.startThread();
    ASSERT_TRUE (waitUntil ([&] { return analyzer.isAsleep(); }));

    const SpectrumAnalyzer::Reader reader (analyzer);
    analyzer.pushSamples (tone.data(), (int) tone.size());
    EXPECT_TRUE (waitUntil ([&] { return analyzer.getNumFramesPublished() >= 2; }));
}

TEST (SpectrumAnalyzer, AViewAtRestIsCalledOnceForTheNextSpectrumAndNotForSilenceAgain)
{
    RunningAnalyzer running (44100.0);
    auto& analyzer = running.analyzer;
    int calls = 0;
    const auto count = [&calls] { ++calls; };

    running.push (std::vector<float> (8192 * 3, 0.0f));
    ASSERT_TRUE (running.waitForFrames (1));
    analyzer.readNewest();

    // Silence again is not published, so it calls nobody; sound does, once.
    analyzer.callOnNextSpectrum (count);
    running.push (std::vector<float> (8192 * 3, 0.0f));
    pumpMessages (100);
    EXPECT_EQ (calls, 0);

    running.push (whiteNoise (8192 * 2, 3));
    ASSERT_TRUE (pumpMessagesUntil ([&calls] { return calls > 0; }, 5000));
    ASSERT_TRUE (running.waitForFrames (4));
    pumpMessages (100);
    EXPECT_EQ (calls, 1) << "one call, not one for every spectrum";

    // Spectra published since the reader last looked: the call comes with no new one.
    analyzer.callOnNextSpectrum (count);
    EXPECT_TRUE (pumpMessagesUntil ([&calls] { return calls == 2; }, 1000));

    // A call taken back is not made, even with spectra coming.
    analyzer.readNewest();
    analyzer.callOnNextSpectrum (count);
    analyzer.cancelNextSpectrumCall();
    running.push (whiteNoise (8192 * 2, 4));
    ASSERT_TRUE (running.waitForFrames (6));
    pumpMessages (100);
    EXPECT_EQ (calls, 2);
}
