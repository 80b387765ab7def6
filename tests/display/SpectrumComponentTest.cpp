#include "display/SpectrumComponent.h"
#include "plugin/DemoSignal.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Pictures.h"
#include "tests/support/RepaintLog.h"
#include "tests/support/SpectrumRig.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    using namespace TestSignals;

    std::vector<float> silence (size_t n) { return std::vector<float> (n, 0.0f); }

    std::vector<float> pinkNoise (int n, juce::int64 seed)
    {
        DemoSignal::PinkNoise pink (seed);
        std::vector<float> out ((size_t) n);

        for (auto& s : out)
            s = 0.5f * pink.next();

        return out;
    }

    int bandOf (double freq, int bands) { return (int) std::floor (std::log (freq / 20.0) / std::log (1000.0) * bands); }
}

//==============================================================================
struct Calibration { double rate; int blockSize; };

class SpectrumCalibration  : public testing::TestWithParam<Calibration> {};

TEST_P (SpectrumCalibration, SineReadsItsLevelAndStereoCombinesByPower)
{
    const auto [rate, blockSize] = GetParam();
    constexpr int samples = 4096 * 30;

    SpectrumRig rig (rate, blockSize);
    const auto bin = rig.binNear (1000.0);
    const auto freq = rig.binFrequency (bin);
    const auto tone = sine (freq, rate, samples);

    // Identical channels read as one.
    rig.playMono (tone);
    EXPECT_NEAR (rig.view->getSmoothedSpectrum()[(size_t) bin], -6.02f, 0.1f);
    EXPECT_NEAR (rig.view->getBandLevels()[(size_t) bandOf (freq, 31)], -6.02f, 0.1f);

    float level, drMin, drMax;
    rig.view->readMeter ((float) freq, level, drMin, drMax);
    EXPECT_NEAR (level, -6.02f, 0.1f);

    // One silent channel: half the power, 3 dB down.
    SpectrumRig oneSided (rate, blockSize);
    oneSided.play (tone, silence (tone.size()));
    EXPECT_NEAR (oneSided.view->getSmoothedSpectrum()[(size_t) bin], -9.03f, 0.1f);
    EXPECT_NEAR (oneSided.view->getBandLevels()[(size_t) bandOf (freq, 31)], -9.03f, 0.1f);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, SpectrumCalibration, testing::Values (
    Calibration { 44100.0, 64 },  Calibration { 44100.0, 512 },  Calibration { 44100.0, 483 },
    Calibration { 48000.0, 64 },  Calibration { 48000.0, 512 },  Calibration { 48000.0, 483 },
    Calibration { 96000.0, 64 },  Calibration { 96000.0, 512 },  Calibration { 96000.0, 483 }),
    [] (const auto& testInfo) { return std::to_string ((int) testInfo.param.rate) + "Hz_" + std::to_string (testInfo.param.blockSize); });

TEST (SpectrumView, PinkNoiseReadsFlatWithThreeDecibelsPerOctaveOfTilt)
{
    SpectrumRig rig (48000.0, 512);
    rig.processor.tiltDbPerOctave.store (3.0f);
    rig.playMono (pinkNoise (4096 * 120, 5));

    // 1/3-octave bands from 50 Hz to 12.5 kHz. Each band reads its loudest bin, and wider bands
    // hold more bins, so the reading rises slowly with frequency: the tolerance allows for it.
    const auto& bands = rig.view->getBandLevels();
    const auto first = bandOf (50.0, 31), last = bandOf (12500.0, 31);
    const auto [lo, hi] = std::minmax_element (bands.begin() + first, bands.begin() + last + 1);
    EXPECT_LT (*hi - *lo, 6.0f) << "from " << *lo << " to " << *hi << " dB";

    // Bin by bin, around 1 kHz and 8 kHz, the tilted spectrum is level within a few dB.
    const auto& bins = rig.view->getSmoothedSpectrum();
    const auto average = [&] (double centre)
    {
        double sum = 0.0;
        const auto k0 = rig.binNear (centre * 0.9), k1 = rig.binNear (centre * 1.1);

        for (int k = k0; k <= k1; ++k)
            sum += bins[(size_t) k];

        return sum / (k1 - k0 + 1);
    };

    EXPECT_NEAR (average (1000.0), average (8000.0), 1.5);
    EXPECT_NEAR (average (250.0), average (1000.0), 1.5);
}

TEST (SpectrumView, TiltAddsItsSlopePerOctaveAboveOneKilohertz)
{
    const auto levelAtTwoKilohertz = [] (float tilt, double& freq)
    {
        SpectrumRig rig (48000.0, 512);
        rig.processor.tiltDbPerOctave.store (tilt);
        const auto bin = rig.binNear (2000.0);
        freq = rig.binFrequency (bin);
        rig.playMono (sine (freq, 48000.0, 4096 * 30, 0.5f));
        return rig.view->getSmoothedSpectrum()[(size_t) bin];
    };

    double freq = 0.0;
    const auto flat = levelAtTwoKilohertz (0.0f, freq);
    const auto tilted = levelAtTwoKilohertz (4.5f, freq);
    EXPECT_NEAR (tilted - flat, 4.5 * std::log2 (freq / 1000.0), 0.02);
    EXPECT_NEAR (tilted - flat, 4.5f, 0.05f);
}

TEST (SpectrumView, SilenceDecaysToTheFloor)
{
    SpectrumRig rig (48000.0, 512);
    rig.playMono (sine (1000.0, 48000.0, 4096 * 20));
    rig.playMono (silence (4096 * 4));
    rig.tick (300);

    for (const auto* values : { &rig.view->getSmoothedSpectrum(), &rig.view->getPeakSpectrum(), &rig.view->getBandLevels() })
        for (const auto v : *values)
            ASSERT_NEAR (v, -100.0f, 0.01f);
}

TEST (SpectrumView, HoldFreezesEveryVectorAndResumesFromTheFrozenValues)
{
    SpectrumRig rig (48000.0, 512);
    const auto bin = rig.binNear (1000.0);
    rig.playMono (sine (rig.binFrequency (bin), 48000.0, 4096 * 20));

    const auto snapshot = [&]
    {
        const auto& v = *rig.view;
        return std::vector<std::vector<float>> { v.getSmoothedSpectrum(), v.getPeakSpectrum(), v.getSpectrumEnvelopeMin(),
                                                 v.getSpectrumEnvelopeMax(), v.getBandLevels(), v.getBandEnvelopeMin(),
                                                 v.getBandEnvelopeMax() };
    };

    rig.view->setHoldFreeze (true);
    const auto frozen = snapshot();
    rig.playMono (silence (4096 * 6));
    rig.tick (10);
    EXPECT_EQ (snapshot(), frozen);

    rig.view->setHoldFreeze (false);
    rig.view->advance();   // the newest spectrum is silence now: one release step from the frozen value
    const auto expected = frozen[0][(size_t) bin] + 0.05f * (-100.0f - frozen[0][(size_t) bin]);
    EXPECT_NEAR (rig.view->getSmoothedSpectrum()[(size_t) bin], expected, 0.01f);
}

TEST (SpectrumView, BandWithoutABinTakesTheValueBetweenBins)
{
    const std::vector<float> spectrum { -40.0f, -30.0f, -20.0f, -10.0f, -60.0f };
    const SpectrumComponent::BinMapping tenHertzBins { 100, 1000.0 };   // bins 10 Hz apart

    // 21..23 Hz holds no bin: the value at its geometric centre (21.98 Hz) between bins 2 and 3.
    EXPECT_NEAR (SpectrumComponent::bandLevel (spectrum, tenHertzBins, 21.0f, 23.0f), -20.0f + 0.198f * 10.0f, 0.01f);
    // 15..31 Hz holds bins 2 and 3: the louder.
    EXPECT_FLOAT_EQ (SpectrumComponent::bandLevel (spectrum, tenHertzBins, 15.0f, 31.0f), -10.0f);
    // Beyond the last bin: the last value.
    EXPECT_FLOAT_EQ (SpectrumComponent::bandLevel (spectrum, tenHertzBins, 41.0f, 49.0f), -60.0f);
}

TEST (SpectrumView, ChoosesTheAnalysisOrderFromZoomAndWidth)
{
    SpectrumRig rig (44100.0, 512, 800, 400);
    auto& viewport = rig.processor.viewport;
    const auto requested = [&] { return rig.processor.mainAnalyzer.requestedOrder.load(); };

    EXPECT_EQ (requested(), 13);                      // zoom term 13, pixel term 16
    viewport.setFrequencyRange (100.0f, 200.0f);
    EXPECT_EQ (requested(), 16);                      // one octave: 3 more
    EXPECT_EQ (rig.processor.rightAnalyzer.requestedOrder.load(), 16);
    viewport.setFrequencyRange (20.0f, 20000.0f);
    EXPECT_EQ (requested(), 13);

    rig.view->setSize (60, 400);                      // a very narrow view: the pixel term (12.2) wins
    EXPECT_EQ (requested(), 12);
    rig.view->setSize (800, 400);
    viewport.setFrequencyRange (1000.0f, 2000.0f);    // one octave asks for 16; 800 px of it allow 14
    EXPECT_EQ (requested(), 14);
}

TEST (SpectrumView, TickAllocatesNothingOnceSizesSettle)
{
    SpectrumRig rig (48000.0, 512);
    rig.processor.displayMode.setBandCount (124);
    rig.processor.tiltDbPerOctave.store (3.0f);
    rig.playMono (whiteNoise (4096 * 6, 8));

    const AllocationCounter counter;
    rig.tick (100);
    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
TEST (SpectrumReadouts, LabelTexts)
{
    const std::pair<float, const char*> levels[] { { -3.456f, "-3.46" }, { 0.0f, "+0.00" }, { -100.0f, "-100.0" },
                                                   { 4.5f, "+4.50" }, { -99.994f, "-99.99" } };

    for (const auto& [level, text] : levels)
        EXPECT_EQ (SpectrumStyles::levelText (level), text);

    EXPECT_EQ (SpectrumStyles::dynamicRangeText (-10.0f, -10.0f), "0.0 dB");
    EXPECT_EQ (SpectrumStyles::dynamicRangeText (-20.0f, -10.0f), "0.0 dB");
    EXPECT_EQ (SpectrumStyles::dynamicRangeText (-4.0f, -16.26f), "12.3 dB");
}

TEST (SpectrumReadouts, MetersSnapToBandsOrInterpolateBins)
{
    SpectrumRig rig (48000.0, 512);
    SpectrumComponentProbe probe (*rig.view);

    std::vector<float> levels (31), lows (31), highs (31);

    for (int b = 0; b < 31; ++b)
    {
        levels[(size_t) b] = -50.0f + (float) b;
        lows[(size_t) b] = levels[(size_t) b] - 6.0f;
        highs[(size_t) b] = levels[(size_t) b];
    }

    probe.setBands (levels, lows, highs);
    probe.setBins ({ -60.0f, -40.0f, -20.0f, -30.0f }, { -70.0f, -50.0f, -30.0f, -40.0f }, { -50.0f, -30.0f, -10.0f, -20.0f },
                   { 100, 1000.0 });

    EXPECT_FLOAT_EQ (rig.view->measureLevelAtFrequency (15.0f), -50.0f);      // below 20 Hz: band 0
    EXPECT_FLOAT_EQ (rig.view->measureLevelAtFrequency (25000.0f), -20.0f);   // above 20 kHz: the last band

    float level, activity, drMin, drMax;
    EXPECT_TRUE (rig.view->getBandDanceData (20000.0f, level, activity, drMin, drMax));
    EXPECT_FLOAT_EQ (activity, 0.5f);                                         // a DR of 6 dB
    EXPECT_FALSE (rig.view->getBandDanceData (20001.0f, level, activity, drMin, drMax));

    // Bars hidden: every output reads the bins, interpolated between the two around it.
    rig.processor.displayMode.bandsVisible = false;
    rig.view->readMeter (15.0f, level, drMin, drMax);
    EXPECT_FLOAT_EQ (level, -30.0f);
    EXPECT_FLOAT_EQ (drMin, -40.0f);
    EXPECT_FLOAT_EQ (drMax, -20.0f);

    // Right after a band-count change the band outputs fall back to the bins too.
    rig.processor.displayMode.bandsVisible = true;
    rig.processor.displayMode.setBandCount (62);
    EXPECT_FLOAT_EQ (rig.view->measureLevelAtFrequency (15.0f), -30.0f);
}

TEST (SpectrumPainting, BarGeometryHasGapsUpToNineBandsPerOctave)
{
    SpectrumRig rig (48000.0, 512, 900, 568);
    float left, width;

    const auto edges = [] (int b, int n) { return std::pair { 900.0f * (float) b / (float) n, 900.0f * (float) (b + 1) / (float) n }; };

    ASSERT_TRUE (rig.view->barGeometry (40, 93, 900.0f, left, width));
    EXPECT_NEAR (left, edges (40, 93).first + 1.0f, 1.0e-3f);
    EXPECT_NEAR (width, edges (40, 93).second - edges (40, 93).first - 2.0f, 1.0e-3f);

    ASSERT_TRUE (rig.view->barGeometry (40, 124, 900.0f, left, width));
    EXPECT_NEAR (left, edges (40, 124).first, 1.0e-3f);
    EXPECT_NEAR (width, edges (40, 124).second - edges (40, 124).first, 1.0e-3f);

    // 93 bands on 100 px: bars of about 1.07 px less two gaps come out at the minimum 0.5 px.
    ASSERT_TRUE (rig.view->barGeometry (40, 93, 100.0f, left, width));
    EXPECT_FLOAT_EQ (width, 0.5f);

    // Zoomed in to 1..2 kHz, the 100 Hz band is off to the left.
    rig.processor.viewport.setFrequencyRange (1000.0f, 2000.0f);
    EXPECT_FALSE (rig.view->barGeometry (bandOf (100.0, 31), 31, 900.0f, left, width));
}

namespace
{
    juce::Image paintView (SpectrumComponent& view)
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paint (g);
        return image;
    }

    void flatBands (SpectrumComponentProbe& probe, int n, float level)
    {
        probe.setBands (std::vector<float> ((size_t) n, level), std::vector<float> ((size_t) n, level - 10.0f),
                        std::vector<float> ((size_t) n, level));
        probe.setBins (std::vector<float> (4097, level), std::vector<float> (4097, level), std::vector<float> (4097, level),
                       { 8192, 48000.0 });
    }

    /** How the view's cached snapshot picture differs, painted at `scale`, from the same scene
        with each snapshot drawn on its own and laid through a JUCE transparency layer in turn,
        under the live view. */
    PictureDifference cachedAgainstLayers (SpectrumRig& rig, SpectrumComponentProbe& probe, float scale)
    {
        auto& view = *rig.view;
        const auto size = juce::Point<int> (juce::roundToInt ((float) view.getWidth() * scale),
                                            juce::roundToInt ((float) view.getHeight() * scale));
        juce::Image viaCache (juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g (viaCache);
            g.addTransform (juce::AffineTransform::scale (scale));
            view.paint (g);
        }

        juce::Image direct (juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g (direct);
            g.addTransform (juce::AffineTransform::scale (scale));
            probe.paintSnapshotsDirectly (g, scale);
            rig.processor.annotations.snapshotsVisible = false;
            view.paint (g);
            rig.processor.annotations.snapshotsVisible = true;
        }

        return comparePictures (viaCache, direct);
    }
}

TEST (SpectrumPainting, TwoMetersInOneBandHighlightItInTheFirstMetersColour)
{
    SpectrumRig rig (48000.0, 512, 900, 568);
    SpectrumComponentProbe probe (*rig.view);
    flatBands (probe, 31, -30.0f);

    auto& model = rig.processor.annotations;
    model.addMeasurement (1000.0f, {})->colour = juce::Colour (0xffff0000);
    model.addMeasurement (1050.0f, {})->colour = juce::Colour (0xff00ff00);
    model.measurements[0]->labelVisible = model.measurements[1]->labelVisible = false;

    const auto image = paintView (*rig.view);
    float left, width;
    ASSERT_TRUE (rig.view->barGeometry (bandOf (1000.0, 31), 31, 900.0f, left, width));

    const auto pixel = image.getPixelAt ((int) (left + width / 2.0f), 540);
    EXPECT_GT (pixel.getRed(), 200) << pixel.toDisplayString (true);
    EXPECT_LT (pixel.getGreen(), 60) << pixel.toDisplayString (true);

    // A band without a meter keeps the analyzer's own colour.
    ASSERT_TRUE (rig.view->barGeometry (bandOf (100.0, 31), 31, 900.0f, left, width));
    const auto plain = image.getPixelAt ((int) (left + width / 2.0f), 540);
    EXPECT_GT (plain.getGreen(), 150) << plain.toDisplayString (true);
    EXPECT_LT (plain.getRed(), 60) << plain.toDisplayString (true);
}

TEST (SpectrumPainting, LabelsArePushedInsideANarrowView)
{
    for (const auto width : { 900, 200, 40 })
    {
        SpectrumRig rig (48000.0, 512, width, 200);
        SpectrumComponentProbe probe (*rig.view);
        flatBands (probe, 31, -40.0f);
        rig.processor.annotations.addMeasurement (19000.0f, {});

        const auto image = paintView (*rig.view);

        // The level label sits in the last 55 px (or from 0 on a narrower view).
        int labelPixels = 0;
        const auto from = juce::jmax (0, width - 55);

        for (int x = from; x < width; ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 128 && c.getRed() > 200 && c.getGreen() > 120 && c.getBlue() < 100)
                    ++labelPixels;

        EXPECT_GT (labelPixels, 20) << "width " << width;
    }
}

TEST (SpectrumPainting, FrozenSnapshotsAreDrawnAgainWhenTheDocumentChanges)
{
    SpectrumRig rig (48000.0, 512, 400, 300);
    SpectrumComponentProbe probe (*rig.view);
    flatBands (probe, 31, -100.0f);
    auto& model = rig.processor.annotations;

    const auto documentWithSnapshotAt = [] (float level)
    {
        AnnotationModel scratch;
        scratch.addSnapshot (SnapshotCaptureData { std::vector<float> (4097, level), {}, {}, 0, 48000.0, 8192,
                                                   AnalysisSource::mid, -1.0, {}, {} });
        return scratch.toXml();
    };

    const auto rowHasCurve = [&] (float level)
    {
        const auto image = paintView (*rig.view);
        const auto y = (int) std::round (300.0f * (1.0f - (level + 90.0f) / 94.0f));
        int painted = 0;

        for (int x = 0; x < 400; ++x)
            painted += image.getPixelAt (x, y).getAlpha() > 20 ? 1 : 0;

        return painted > 300;
    };

    model.fromXml (*documentWithSnapshotAt (-20.0f));
    EXPECT_TRUE (rowHasCurve (-20.0f));

    // The same shape of document with other values, as an undo brings back: the picture follows.
    model.fromXml (*documentWithSnapshotAt (-60.0f));
    EXPECT_FALSE (rowHasCurve (-20.0f));
    EXPECT_TRUE (rowHasCurve (-60.0f));
}

TEST (SpectrumView, ABandCountChangeRefitsEveryEnvelope)
{
    SpectrumRig rig (48000.0, 512);
    rig.playMono (whiteNoise (4096 * 4, 3));
    ASSERT_EQ (rig.view->getBandEnvelopeMin().size(), 31u);

    // The band levels are resized on their own first; the tick that follows must not write 124
    // values into envelopes of 31 (AddressSanitizer reports it when it does).
    rig.processor.displayMode.setBandCount (124);
    rig.view->aggregateBandMagnitudes();
    rig.view->advance();

    EXPECT_EQ (rig.view->getBandLevels().size(), 124u);
    EXPECT_EQ (rig.view->getBandEnvelopeMin().size(), 124u);
    EXPECT_EQ (rig.view->getBandEnvelopeMax().size(), 124u);

    // The per-bin envelopes, one of them cut short.
    SpectrumComponentProbe probe (*rig.view);
    const auto bins = rig.view->getSmoothedSpectrum().size();
    probe.setBins (rig.view->getSmoothedSpectrum(), std::vector<float> (bins, -50.0f), std::vector<float> (3, -50.0f),
                   rig.view->getBinMapping());
    rig.view->advance();

    EXPECT_EQ (rig.view->getSpectrumEnvelopeMin().size(), bins);
    EXPECT_EQ (rig.view->getSpectrumEnvelopeMax().size(), bins);
}

TEST (SpectrumPainting, HeldEnvelopesOfAnotherBandGridAreNotDrawn)
{
    // Hold keeps the envelopes of 31 bands while the grid becomes 124: index b of the old grid
    // is another frequency, so a highlighted band is drawn as if it had no envelopes.
    const auto paintHeld = [] (bool withOldEnvelopes)
    {
        SpectrumRig rig (48000.0, 512, 600, 300);
        SpectrumComponentProbe probe (*rig.view);
        flatBands (probe, 31, -30.0f);

        if (! withOldEnvelopes)
            probe.setBands (std::vector<float> (31, -30.0f), {}, {});

        rig.view->setHoldFreeze (true);
        rig.processor.displayMode.setBandCount (124);
        rig.processor.annotations.addMeasurement (1000.0f, {})->labelVisible = false;
        return paintView (*rig.view);
    };

    const auto held = paintHeld (true);
    const auto plain = paintHeld (false);
    int differing = 0;

    for (int y = 0; y < held.getHeight(); ++y)
        for (int x = 0; x < held.getWidth(); ++x)
            differing += held.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);
}

TEST (SpectrumPainting, FrozenSnapshotsAreCopiedPixelForPixelAtAnyDisplayScale)
{
    // The cached layer is made at the physical resolution and copied back without resampling:
    // drawn through a 1.5 or 2 times context, it matches the snapshots drawn directly.
    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        SpectrumRig rig (48000.0, 512, 300, 200);
        SpectrumComponentProbe probe (*rig.view);
        flatBands (probe, 31, -100.0f);

        std::vector<float> spectrum (4097);

        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] = -60.0f + 30.0f * std::sin ((float) k * 0.01f);

        auto* snapshot = rig.processor.annotations.addSnapshot (SnapshotCaptureData { spectrum, {}, {}, 0, 48000.0, 8192,
                                                                                      AnalysisSource::mid, -1.0, {}, {} });
        snapshot->opacity = 5;

        // Two snapshots with bars, over each other and over the curve: most of a bar's pixels
        // go through to the picture at once, the rest through the snapshot's own layer.
        for (const auto opacity : { 2, 4 })
        {
            std::vector<float> levels (31), floors (31);

            for (size_t b = 0; b < levels.size(); ++b)
            {
                levels[b] = -50.0f + 20.0f * std::sin ((float) b * 0.7f + (float) opacity);
                floors[b] = levels[b] - 25.0f - (float) (b % 5) * 4.0f;
            }

            auto* withBars = rig.processor.annotations.addSnapshot (SnapshotCaptureData { spectrum, levels, floors, 31, 48000.0, 8192,
                                                                                          AnalysisSource::mid, -1.0, {}, {} });
            withBars->opacity = opacity;
        }

        const auto difference = cachedAgainstLayers (rig, probe, scale);
        EXPECT_EQ (difference.largest, 0) << "scale " << scale << ", " << difference.pixels << " pixels differ";
    }
}

TEST (SpectrumPainting, SnapshotsDrawnTogetherOnTwoThreadsMatchDrawingThemInTurn)
{
    // Whichever thread draws which band, the picture is the one of each snapshot laid through
    // its own transparency layer in turn, on every frame of a zoom and on the steady paint after
    // it. Some snapshots have bars and some not, one is hidden.
    //  - Eleven snapshots, one with a captured meter: more than one batch drawn together, and the
    //    meter's snapshot alone between two of them.
    //  - Seven without meters: one batch, each band shown as soon as it is done where the scale
    //    lets bands end on logical pixels (1 and 2), copied whole afterwards elsewhere (1.5).
    struct Case { int snapshots; bool withMeter; };

    for (const auto [numSnapshots, withMeter] : { Case { 11, true }, Case { 7, false } })
    {
        for (const auto scale : { 1.0f, 1.5f, 2.0f })
        {
            SpectrumRig rig (48000.0, 512, 420, 260);
            SpectrumComponentProbe probe (*rig.view);
            flatBands (probe, 31, -100.0f);
            auto& annotations = rig.processor.annotations;

            for (int s = 0; s < numSnapshots; ++s)
            {
                SnapshotCaptureData capture { {}, {}, {}, 0, 48000.0, 8192, AnalysisSource::mid, -1.0, {}, {} };
                capture.fftMagnitudes.resize (4097);

                for (size_t k = 0; k < capture.fftMagnitudes.size(); ++k)
                    capture.fftMagnitudes[k] = -70.0f + 3.0f * (float) s + 25.0f * std::sin ((float) k * (0.004f + 0.001f * (float) s));

                if (s % 3 != 1)
                {
                    capture.bandCount = 31;

                    for (int b = 0; b < 31; ++b)
                    {
                        capture.bandMagnitudes.push_back (-45.0f + 15.0f * std::sin ((float) (b + s) * 0.6f));
                        capture.bandDrMin.push_back (capture.bandMagnitudes.back() - 20.0f - (float) (b % 4) * 5.0f);
                    }
                }

                if (withMeter && s == 6)
                    capture.capturedMeters.push_back ({ 1000.0f, -30.0f, -45.0f, -20.0f, {}, juce::Colour (0xffe0a030), true });

                auto* snapshot = annotations.addSnapshot (std::move (capture));
                snapshot->opacity = s % 6;
                snapshot->visible = s != 5;
            }

            for (const auto& range : { std::pair (20.0f, 20000.0f), std::pair (60.0f, 9000.0f), std::pair (200.0f, 16000.0f) })
            {
                rig.processor.viewport.setFrequencyRange (range.first, range.second);

                for (const auto* paint : { "drawn", "steady" })
                {
                    const auto difference = cachedAgainstLayers (rig, probe, scale);
                    EXPECT_EQ (difference.largest, 0) << numSnapshots << " snapshots at scale " << scale << ", from " << range.first
                                                      << " Hz, " << paint << ": " << difference.pixels << " pixels differ";
                }
            }
        }
    }
}

TEST (SpectrumPainting, SnapshotCurvesLookAsJuceStrokedThemWhileTheViewZooms)
{
    // Five snapshots of an order-16 analysis of noise (131 073 bins, jumping tens of pixels from
    // column to column), with 124 bars each, at the views of a ruler drag. The picture with the
    // hand-rasterised curves and bars against the one JUCE drew: the bars are the same to the
    // bit, the curves differ only in anti-aliasing, most at the tips of spikes.
    SpectrumRig rig (48000.0, 512, 900, 568);
    SpectrumComponentProbe probe (*rig.view);
    flatBands (probe, 124, -100.0f);

    std::mt19937 random (5);
    std::normal_distribution<float> noise (0.0f, 6.0f);

    for (int s = 0; s < 5; ++s)
    {
        SnapshotCaptureData capture;
        capture.fftMagnitudes.resize (131073);

        for (auto& v : capture.fftMagnitudes)
            v = -55.0f - 4.0f * (float) s + noise (random);

        for (int b = 0; b < 124; ++b)
        {
            capture.bandMagnitudes.push_back (-35.0f - 4.0f * (float) s + 0.1f * (float) b);
            capture.bandDrMin.push_back (-70.0f - 4.0f * (float) s + 0.05f * (float) b);
        }

        capture.bandCount = 124;
        capture.sampleRate = 48000.0;
        capture.fftSize = 262144;
        rig.processor.annotations.addSnapshot (std::move (capture))->opacity = s;
    }

    for (const auto& [lo, hi] : { std::pair { 20.0f, 20000.0f }, std::pair { 120.0f, 16000.0f }, std::pair { 220.0f, 12000.0f } })
    {
        rig.processor.viewport.setFrequencyRange (lo, hi);

        juce::Image viaCache (juce::Image::ARGB, 900, 568, true), viaJuce (juce::Image::ARGB, 900, 568, true);
        {
            juce::Graphics g (viaCache);
            rig.view->paint (g);
        }
        {
            juce::Graphics g (viaJuce);
            probe.paintSnapshotsThroughJuce (g);
            rig.processor.annotations.snapshotsVisible = false;
            rig.view->paint (g);
            rig.processor.annotations.snapshotsVisible = true;
        }

        int largest = 0, over8 = 0, differing = 0;
        double sum = 0.0;

        for (int y = 0; y < 568; ++y)
        {
            for (int x = 0; x < 900; ++x)
            {
                const auto a = viaCache.getPixelAt (x, y).getARGB(), b = viaJuce.getPixelAt (x, y).getARGB();
                int worst = 0;

                for (int shift = 0; shift < 32; shift += 8)
                    worst = juce::jmax (worst, std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)));

                largest = juce::jmax (largest, worst);
                over8 += worst > 8 ? 1 : 0;
                differing += worst > 0 ? 1 : 0;
                sum += worst;
            }
        }

        std::printf ("view %.0f-%.0f Hz: %d pixels differ, %d by more than 8 levels, largest %d, mean %.3f per pixel\n",
                     lo, hi, differing, over8, largest, sum / (900.0 * 568.0));
        EXPECT_LE (largest, 48);
        EXPECT_LT (over8, 900 * 568 / 200);
    }
}

namespace
{
    /** Stands in for a component's cached image to count its repaint requests. */
    struct RepaintCounter  : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override                            { ++requests; return true; }
        bool invalidate (const juce::Rectangle<int>&) override   { ++requests; return true; }
        void releaseResources() override {}

        int requests = 0;
    };
}

TEST (SpectrumPainting, ATickRepaintsOnlyWhereThePictureChangedAndThatIsEverythingThatChanged)
{
    SpectrumRig rig (48000.0, 512, 900, 568);
    SpectrumComponentProbe probe (*rig.view);
    auto& view = *rig.view;
    const auto viewArea = view.getLocalBounds();

    // The editor's background makes the view opaque: only then is a frame drawn ahead. Changes
    // are found in strips of 16 pixel columns.
    juce::Image background (juce::Image::RGB, 1000, 700, true);
    {
        juce::Graphics g (background);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff0d2b2a), 0.0f, juce::Colour (0xff1a4745), 700.0f));
        g.fillAll();
    }

    juce::RectangleList<int> areas;
    EXPECT_FALSE (probe.drawAhead (areas)) << "nothing painted yet: the scale is not known";
    view.setBackground (background, { 40, 30 });
    flatBands (probe, 31, -40.0f);

    const auto paintAll = [&view]
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        view.paint (g);
        return image;
    };

    auto onScreen = paintAll();
    float left = 0.0f, barWidth = 0.0f;
    ASSERT_TRUE (view.barGeometry (12, 31, (float) view.getWidth(), left, barWidth));

    struct Case
    {
        const char* what;
        std::function<void()> change;
        juce::Rectangle<int> within;    // where every repainted area must lie; empty: nothing repainted
        double mostPercentOfView;
    };

    const auto bandTwelve = juce::Rectangle<float> (left, 0.0f, barWidth, (float) view.getHeight()).getSmallestIntegerContainer().expanded (16, 0);
    const auto levels = [] (float band12, float others)
    {
        std::vector<float> v (31, others);
        v[12] = band12;
        return v;
    };

    const Case cases[] {
        { "the same levels again", [&] { flatBands (probe, 31, -40.0f); }, {}, 0 },
        { "one band rises", [&] { probe.setBands (levels (-20.0f, -40.0f), levels (-30.0f, -50.0f), levels (-20.0f, -40.0f)); }, bandTwelve, 5 },
        // Two runs of changed rows in one strip: the still zone between them is not asked for
        // (asking for the strip from the first to the last changed row is 1.1 % of the view).
        { "its envelope's top and foot move apart", [&] { probe.setBands (levels (-20.0f, -40.0f), levels (-33.0f, -50.0f), levels (-14.0f, -40.0f)); }, bandTwelve, 0.8 },
        { "it falls back", [&] { probe.setBands (levels (-40.0f, -40.0f), levels (-50.0f, -50.0f), levels (-40.0f, -40.0f)); }, bandTwelve, 5 },
        { "all bands fall", [&] { flatBands (probe, 31, -60.0f); }, viewArea, 40 },
    };

    for (const auto& c : cases)
    {
        c.change();
        areas.clear();
        ASSERT_TRUE (probe.drawAhead (areas)) << c.what;

        if (c.within.isEmpty())
        {
            EXPECT_TRUE (areas.isEmpty()) << c.what;
            continue;
        }

        ASSERT_FALSE (areas.isEmpty()) << c.what;
        EXPECT_TRUE (c.within.contains (areas.getBounds())) << c.what << ": " << areas.getBounds().toString();
        juce::int64 painted = 0;

        for (const auto& area : areas)
            painted += (juce::int64) area.getWidth() * area.getHeight();

        EXPECT_LE ((double) painted * 100.0, (double) viewArea.getWidth() * viewArea.getHeight() * c.mostPercentOfView) << c.what;

        // The window as it stood, with only those areas painted, is the new picture whole.
        {
            juce::Graphics g (onScreen);
            g.reduceClipRegion (areas);
            view.paint (g);
        }

        const auto difference = comparePictures (onScreen, paintAll());
        EXPECT_EQ (difference.pixels, 0) << c.what;
    }

    // A meter added between ticks is drawn by the next paint, whatever part of the view that
    // paints: here two corners, the meter between them; the rest the view asks for again.
    auto* log = new RepaintLog (viewArea);
    view.setVisible (true);
    view.setCachedComponentImage (log);
    log->areas.clear();   // setting it asked for a repaint of everything
    rig.processor.annotations.addMeasurement (5000.0f, {});
    const auto meterX = juce::roundToInt (900.0 * std::log (5000.0 / 20.0) / std::log (1000.0));
    juce::RectangleList<int> elsewhere;
    elsewhere.add ({ 10, 10, 40, 20 });
    elsewhere.add ({ 850, 500, 40, 20 });
    {
        juce::Graphics g (onScreen);
        g.reduceClipRegion (elsewhere);
        view.paint (g);
    }

    EXPECT_TRUE (log->areas.getBounds().getHorizontalRange().contains (meterX)) << log->areas.getBounds().toString();
    {
        juce::Graphics g (onScreen);
        g.reduceClipRegion (log->areas);
        view.paint (g);
    }

    EXPECT_EQ (comparePictures (onScreen, paintAll()).pixels, 0);
    view.setCachedComponentImage (nullptr);
}

TEST (SpectrumComponent, ATickThatChangesNothingRepaintsNothing)
{
    SpectrumRig rig (48000.0, 512);
    auto* counter = new RepaintCounter();
    rig.view->setVisible (true);
    rig.view->setCachedComponentImage (counter);

    // Noise, then silence: the view repaints while the traces fall, then comes to rest (the 3 s
    // DR window's decay of 70 dB takes about 35 s of ticks).
    rig.playMono (TestSignals::whiteNoise (48000, 4));
    rig.playMono (std::vector<float> (48000, 0.0f));

    int ticks = 0;

    for (counter->requests = 0; ticks < 3000; ++ticks)
    {
        const auto before = counter->requests;
        rig.view->timerCallback();

        if (counter->requests == before)
            break;
    }

    EXPECT_LT (ticks, 1200);

    for (int i = 0; i < 60; ++i)
        rig.view->timerCallback();

    const auto atRest = counter->requests;

    for (int i = 0; i < 60; ++i)
        rig.view->timerCallback();

    EXPECT_EQ (counter->requests, atRest) << "two still seconds, nothing painted";

    // Sound again, or a zoom: painted.
    rig.playMono (TestSignals::whiteNoise (8192, 5));
    rig.view->timerCallback();
    EXPECT_GT (counter->requests, atRest);

    const auto beforeZoom = counter->requests;
    rig.processor.viewport.setFrequencyRange (100.0f, 10000.0f);
    EXPECT_GT (counter->requests, beforeZoom);
    rig.view->setCachedComponentImage (nullptr);
}
