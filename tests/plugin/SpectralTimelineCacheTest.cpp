#include "plugin/SessionSpectrumRing.h"
#include "plugin/SpectralTimelineCache.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int fftSize = 32768, numBins = fftSize / 2 + 1;
    constexpr double rate = 48000.0;

    /** A spectrum whose bin k reads -100 + k / 1000 dB, and one loud bin. */
    std::vector<float> rampWithPeak (int peakBin, float peakDb)
    {
        std::vector<float> db ((size_t) numBins);

        for (int k = 0; k < numBins; ++k)
            db[(size_t) k] = -100.0f + (float) k / 1000.0f;

        db[(size_t) peakBin] = peakDb;
        return db;
    }
}

TEST (SpectralTimelineCache, ColumnsHoldTheLoudestBinOfTheirStretchOfTheLogAxis)
{
    // Column j: 20 x 1000^(j/512) Hz up to the next; at 48 kHz and 32768 points a bin is
    // 1.465 Hz, so f lies at bin f x 0.6827.
    struct Case { int column; int first, end; };
    const Case cases[] {
        { 0,   13, 14 },       // 20.0 .. 20.27 Hz (bins 13.65 .. 13.84): narrower than a bin, still one
        { 256, 431, 438 },     // 632.5 .. 641.1 Hz (bins 431.8 .. 437.6)
        { 511, 13470, 13654 }, // 19.73 .. 20 kHz (bins 13470.4 .. 13653.3)
    };

    for (const auto& c : cases)
    {
        const auto [first, end] = SpectralTimelineCache::columnBins (c.column, numBins, fftSize, rate);
        EXPECT_EQ (first, c.first) << c.column;
        EXPECT_EQ (end, c.end) << c.column;
    }

    // A column never comes out empty, and never reaches past the spectrum.
    for (const auto size : { 2, 9, 1025, numBins })
        for (int j = 0; j < SpectralTimelineCache::numColumns; ++j)
        {
            const auto [first, end] = SpectralTimelineCache::columnBins (j, size, (size - 1) * 2, rate);
            ASSERT_LT (first, end);
            ASSERT_LE (end, size);
        }

    SpectralTimelineCache cache;
    const auto peakBin = 432;   // in column 256
    cache.storeSnapshot (1.0, rampWithPeak (peakBin, -6.5f).data(), numBins, fftSize, rate);
    std::vector<float> read (SpectralTimelineCache::numColumns);
    ASSERT_TRUE (cache.readSlot (1.0, read.data()));
    EXPECT_NEAR (read[256], -6.5f, 0.005f);
    EXPECT_NEAR (read[0], -100.0f + 13.0f / 1000.0f, 0.005f) << "its one bin";
    EXPECT_NEAR (read[511], -100.0f + 13653.0f / 1000.0f, 0.005f);
}

TEST (SpectralTimelineCache, SlotsAreTwoHundredMillisecondsOfSongTimeAndOnlyAnExactSlotIsRead)
{
    SpectralTimelineCache cache;
    const auto quiet = rampWithPeak (100, -90.0f), loud = rampWithPeak (100, -3.0f);
    std::vector<float> read (SpectralTimelineCache::numColumns);

    EXPECT_EQ (SpectralTimelineCache::keyOf (0.0), 0);
    EXPECT_EQ (SpectralTimelineCache::keyOf (0.199), 0);
    EXPECT_EQ (SpectralTimelineCache::keyOf (0.2), 1);
    EXPECT_EQ (SpectralTimelineCache::keyOf (61.75), 308);

    EXPECT_FALSE (cache.readSlot (10.0, read.data())) << "nothing stored yet";
    EXPECT_EQ (cache.getBytesHeld(), 0u) << "nothing allocated before the first spectrum";

    cache.storeSnapshot (10.05, quiet.data(), numBins, fftSize, rate);
    cache.storeSnapshot (10.15, loud.data(), numBins, fftSize, rate);   // the same slot: replaced
    cache.storeSnapshot (-1.0, quiet.data(), numBins, fftSize, rate);   // no host time: nothing
    cache.storeSnapshot (std::numeric_limits<double>::quiet_NaN(), quiet.data(), numBins, fftSize, rate);
    EXPECT_EQ (cache.getNumSlots(), 1);

    ASSERT_TRUE (cache.readSlot (10.0, read.data()));
    EXPECT_NEAR (*std::max_element (read.begin(), read.end()), -3.0f, 0.005f);
    EXPECT_FALSE (cache.readSlot (10.2, read.data())) << "the next slot was never stored";
    EXPECT_FALSE (cache.readSlot (9.99, read.data()));
    EXPECT_FALSE (cache.readSlot (-1.0, read.data()));
    EXPECT_FALSE (cache.readSlot (1.0e300, read.data()));
    EXPECT_FALSE (cache.readSlot (std::numeric_limits<double>::infinity(), read.data()));

    // A hop of 0.7 s (order 16) leaves three slots between two spectra: the newer one fills them,
    // its window covers them. A jump back (a loop) or ahead by more than a second fills nothing.
    struct Case { double from, to; int slotsAfter; const char* what; };
    const Case cases[] {
        { 20.05, 20.75, 4, "played on: 20.2, 20.4 and 20.6 filled" },
        { 30.05, 12.05, 2, "looped back: only the new slot" },
        { 40.05, 41.45, 2, "a locate 1.4 s ahead: only the new slot" },
    };

    for (const auto& c : cases)
    {
        SpectralTimelineCache song;
        song.storeSnapshot (c.from, quiet.data(), numBins, fftSize, rate);
        song.storeSnapshot (c.to, loud.data(), numBins, fftSize, rate);
        EXPECT_EQ (song.getNumSlots(), c.slotsAfter) << c.what;
        ASSERT_TRUE (song.readSlot (c.to, read.data())) << c.what;
        EXPECT_NEAR (*std::max_element (read.begin(), read.end()), -3.0f, 0.005f) << c.what;
    }
}

TEST (SpectralTimelineCache, KeepsThirtyMinutesAndLetsTheEarliestGoInNineMegabytes)
{
    SpectralTimelineCache cache;
    const auto spectrum = rampWithPeak (2000, -20.0f);
    std::vector<float> read (SpectralTimelineCache::numColumns);

    // A song played from 0:00 to 30:00.2: one slot too many.
    for (int slot = 0; slot <= SpectralTimelineCache::maxSlots; ++slot)
        cache.storeSnapshot (slot / 5.0 + 0.01, spectrum.data(), numBins, fftSize, rate);

    EXPECT_EQ (cache.getNumSlots(), SpectralTimelineCache::maxSlots);
    EXPECT_FALSE (cache.readSlot (0.01, read.data())) << "the earliest slot went";
    EXPECT_TRUE (cache.readSlot (0.21, read.data()));
    EXPECT_TRUE (cache.readSlot (1800.01, read.data()));

    // A moment before everything kept is not worth a later one's place.
    cache.storeSnapshot (0.05, spectrum.data(), numBins, fftSize, rate);
    EXPECT_FALSE (cache.readSlot (0.05, read.data()));

    // Levels in 0.01 dB steps: 512 columns x 9000 slots x 2 bytes, and the index.
    EXPECT_LE (cache.getBytesHeld(), (size_t) 9 * 1024 * 1024 + 200 * 1024);
    EXPECT_NEAR (read[0], -100.0f + 13.0f / 1000.0f, 0.005f);
}

//==============================================================================
#include "plugin/PluginProcessor.h"
#include "tests/support/Signals.h"

namespace
{
    /** A host's transport: playing or stopped, at the time of the block being processed. */
    struct Transport  : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;

            if (givesTime)
                info.setTimeInSeconds (seconds);

            info.setIsPlaying (playing);
            return info;
        }

        double seconds = 0.0;
        bool playing = false, givesTime = true;
    };
}

TEST (ProcessorTimeline, AClosedWindowsSongIsRecordedWhileTheHostPlaysAndNotWhileItStops)
{
    QuillviewProcessor processor;
    Transport transport;
    processor.setPlayHead (&transport);
    processor.prepareToPlay (48000.0, 512);

    const auto blocks = 48000 * 3 / 512;
    const auto tone = TestSignals::sine (1000.0, 48000.0, blocks * 512, 0.5f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    const auto play = [&] (double from, bool playing)
    {
        transport.playing = playing;

        for (int b = 0; b < blocks; ++b)
        {
            transport.seconds = from + b * 512 / 48000.0;

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, tone.data() + b * 512, 512);

            processor.processBlock (buffer, midi);
            // Close to real time, so the analysis (woken at most half a second late) keeps up.
            std::this_thread::sleep_for (std::chrono::microseconds (10600));
        }
    };

    // Stopped at 1:00 with sound flowing: nothing is kept, and the analysis sleeps.
    play (60.0, false);
    EXPECT_EQ (processor.timelineCache.getNumSlots(), 0);
    EXPECT_EQ (processor.sessionRing.getNumRows(), 0) << "no window, no transport: nothing analysed";
    EXPECT_TRUE (processor.mainAnalyzer.isAsleep());

    // Playing from 2:00 for three seconds: the song is kept in its 200 ms slots, with no window.
    play (120.0, true);
    ASSERT_TRUE (TestSignals::waitUntil ([&] { return processor.timelineCache.getNumSlots() >= 10; }));
    EXPECT_LE (processor.timelineCache.getNumSlots(), 16);

    std::vector<float> read (SpectralTimelineCache::numColumns);
    EXPECT_FALSE (processor.timelineCache.readSlot (60.5, read.data()));

    // Every moment played after the first spectrum is there, whatever the hop.
    for (auto t = 120.8; t < 122.8; t += 0.2)
        EXPECT_TRUE (processor.timelineCache.readSlot (t, read.data())) << t;

    ASSERT_TRUE (processor.timelineCache.readSlot (122.0, read.data()));

    // 1 kHz lies in column 512 x log(50) / log(1000) = 289 of the log axis.
    const auto loudest = std::max_element (read.begin(), read.end()) - read.begin();
    EXPECT_NEAR ((double) loudest, 512.0 * std::log (50.0) / std::log (1000.0), 1.5);
    EXPECT_GT (read[(size_t) loudest], -20.0f);
    EXPECT_TRUE (processor.sidechainAnalyzer.isAsleep()) << "no sidechain, nothing of it analysed or kept";

    // The session's ring has the same seconds, ten rows each, tagged with the song's time.
    EXPECT_GE (processor.sessionRing.getNumRows(), 20);
    EXPECT_LE (processor.sessionRing.getNumRows(), 31);
    double hostTime = -1.0;
    ASSERT_TRUE (processor.sessionRing.readRow (0, read.data(), hostTime));
    EXPECT_NEAR (hostTime, 123.0, 0.5);
    EXPECT_GT (read[(size_t) loudest], -20.0f);

    // Playing, but with no time given: nothing is kept at the time given last.
    const auto slots = processor.timelineCache.getNumSlots();
    transport.givesTime = false;
    play (0.0, true);
    EXPECT_EQ (processor.timelineCache.getNumSlots(), slots);
    transport.givesTime = true;

    // The order changed between two stretches of song: each keeps its 1 kHz where it is.
    for (const auto& [from, order] : { std::pair { 180.0, SpectrumAnalyzer::minOrder }, std::pair { 190.0, SpectrumAnalyzer::maxOrder } })
    {
        processor.mainAnalyzer.requestedOrder.store (order);
        play (from, true);
        ASSERT_TRUE (TestSignals::waitUntil ([&] { return processor.timelineCache.readSlot (from + 2.4, read.data()); })) << order;

        for (auto t = from + 1.6; t < from + 2.5; t += 0.2)
        {
            ASSERT_TRUE (processor.timelineCache.readSlot (t, read.data())) << t;
            const auto column = std::max_element (read.begin(), read.end()) - read.begin();
            EXPECT_NEAR ((double) column, (double) loudest, 1.5) << "order " << order << " at " << t;
        }
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
}

//==============================================================================
TEST (SessionSpectrumRing, TenRowsASecondOfAudioNewestFirstForTenMinutes)
{
    SessionSpectrumRing ring;
    SpectrumColumns::Levels columns;
    std::vector<float> read (SessionSpectrumRing::numColumns);
    double hostTime = 0.0;

    EXPECT_FALSE (ring.readRow (0, read.data(), hostTime));
    EXPECT_EQ (ring.getBytesHeld(), 0u) << "nothing allocated before the first row";

    // 4096-sample hops at 48 kHz: 85 ms each, so 12 hops give 1.02 s, ten rows and a bit.
    for (int hop = 0; hop < 12; ++hop)
    {
        columns.fill (SpectrumColumns::quantised (-60.0f + (float) hop));
        ring.append (columns, 4096, 48000.0, 30.0 + hop * 4096 / 48000.0);
    }

    EXPECT_EQ (ring.getNumRows(), 10);
    ASSERT_TRUE (ring.readRow (0, read.data(), hostTime));
    EXPECT_NEAR (read[100], -49.0f, 0.005f) << "the newest row is the last hop's spectrum";
    EXPECT_NEAR (hostTime, 30.0 + 11 * 4096 / 48000.0, 1.0e-9);

    // A hop longer than a row (order 16: 32768 samples, 0.68 s) repeats its spectrum, each row
    // a tenth of a second earlier in host time.
    columns.fill (SpectrumColumns::quantised (-12.0f));
    ring.append (columns, 32768, 48000.0, 40.0);
    EXPECT_EQ (ring.getNumRows(), 17);
    ASSERT_TRUE (ring.readRow (6, read.data(), hostTime));
    EXPECT_NEAR (read[0], -12.0f, 0.005f);
    EXPECT_NEAR (hostTime, 39.4, 1.0e-9);
    ASSERT_TRUE (ring.readRow (7, read.data(), hostTime));
    EXPECT_NEAR (read[0], -49.0f, 0.005f);

    // No host time (the Standalone app, a stopped transport): rows still come, untagged.
    ring.append (columns, 4800, 48000.0, -1.0);
    ASSERT_TRUE (ring.readRow (0, read.data(), hostTime));
    EXPECT_LT (hostTime, 0.0);

    // Ten minutes and more: the ring keeps the newest 6000 rows, in about 6 MB.
    for (int second = 0; second < 700; ++second)
    {
        columns.fill (SpectrumColumns::quantised ((float) -second * 0.1f));
        ring.append (columns, 48000, 48000.0, (double) second);
    }

    EXPECT_EQ (ring.getNumRows(), SessionSpectrumRing::numRows);
    EXPECT_TRUE (ring.readRow (SessionSpectrumRing::numRows - 1, read.data(), hostTime));
    EXPECT_FALSE (ring.readRow (SessionSpectrumRing::numRows, read.data(), hostTime));
    ASSERT_TRUE (ring.readRow (0, read.data(), hostTime));
    EXPECT_NEAR (read[0], -69.9f, 0.005f);

    // Both histories of an instance within its 16 MB: the song's 9.2 MB and the session's 6.2 MB.
    SpectralTimelineCache cache;
    cache.storeColumns (1.0, columns);
    EXPECT_LE (cache.getBytesHeld() + ring.getBytesHeld(), (size_t) 16 * 1024 * 1024);
}
