// Renders the view as a user sees it (a busy scene with live noise and tones, snapshots behind,
// meters in front) and a snapshot exported alone. With QUILLVIEW_SCREENSHOT_DIR set, the
// pictures are written there as PNG files to look at.

#include "annotation/AnnotationPainter.h"
#include "display/SpectrumComponent.h"
#include "plugin/DemoSignal.h"
#include "tests/support/Pictures.h"
#include "tests/support/SpectrumRig.h"

#include <gtest/gtest.h>

namespace
{
    // The seed reaches only the noise, so takes made with different seeds share their two peaks,
    // at 110 and 3150 Hz, and differ in the floor between them. The tones fall on those
    // frequencies only if rate is also the rate the rig plays at.
    std::vector<float> noiseWithTones (double rate, int samples, juce::int64 seed)
    {
        DemoSignal::PinkNoise pink (seed);
        std::vector<float> out ((size_t) samples);

        for (int i = 0; i < samples; ++i)
        {
            // The double rate makes this a double division, which keeps the sine phases accurate
            // over the longest run used here: 4096 * 60 = 245760 samples, or 5.12 s at 48 kHz.
            const auto t = i / rate;
            out[(size_t) i] = 0.2f * pink.next()
                            + 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                            + 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 3150.0 * t);
        }

        return out;
    }

    // Copies what the view holds at this moment, so the signal has to be played first. The band
    // count is stored as given, not taken from the levels, so callers pass the number they last
    // gave setBandCount.
    SnapshotCaptureData captureOf (const SpectrumComponent& view, int bands)
    {
        SnapshotCaptureData capture;
        capture.fftMagnitudes = view.getSmoothedSpectrum();
        capture.bandMagnitudes = view.getBandLevels();
        capture.bandDrMin = view.getBandEnvelopeMin();
        capture.bandCount = bands;
        // Rate and size travel with the magnitudes because a bin index alone has no frequency: at
        // 48000 Hz and a size of 2048, bin 100 lies at about 2344 Hz.
        capture.sampleRate = view.getBinMapping().sampleRate;
        capture.fftSize = view.getBinMapping().fftSize;
        return capture;
    }

    int countOpaquePixels (const juce::Image& image)
    {
        int count = 0;

        // Steps of two in both directions visit a quarter of the pixels, so the limits in the
        // tests are counts of samples. A 900 by 568 picture has 450 * 284 = 127800 of them, and
        // 5000 is about 4 percent.
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                if (image.getPixelAt (x, y).getAlpha() > 16)
                    ++count;

        return count;
    }
}

TEST (SpectrumPicture, BusySceneWithSnapshotsAndMeters)
{
    constexpr double rate = 48000.0;
    SpectrumRig rig (rate, 512);
    auto& model = rig.processor.annotations;
    rig.processor.displayMode.fftVisible = true;

    // Two earlier takes, frozen: a duller one in 1/6 octave, a brighter one in 1/3 octave.
    rig.processor.displayMode.setBandCount (62);
    rig.processor.tiltDbPerOctave.store (-1.5f);
    rig.playMono (noiseWithTones (rate, 4096 * 40, 1));
    auto* older = model.addSnapshot (captureOf (*rig.view, 62));
    model.setSnapshotColour (older->id, juce::Colour (0xffffd93d));
    model.setSnapshotOpacityIndex (older->id, 2);

    rig.processor.displayMode.setBandCount (31);
    rig.processor.tiltDbPerOctave.store (1.5f);
    rig.playMono (noiseWithTones (rate, 4096 * 40, 2));
    auto* newer = model.addSnapshot (captureOf (*rig.view, 31));
    model.setSnapshotColour (newer->id, juce::Colour (0xffa78bfa));
    model.setSnapshotOpacityIndex (newer->id, 0);
    newer->capturedMeters.push_back ({ 3150.0f, -22.0f, -30.0f, -20.0f, {}, juce::Colour (0xff00c9db), true });

    // Now live: flat, with three meters (two of them on the bars, one in free form once the
    // bars are hidden, see below).
    rig.processor.tiltDbPerOctave.store (0.0f);
    rig.playMono (noiseWithTones (rate, 4096 * 60, 3));
    model.addMeasurement (110.0f, "bass");
    model.addMeasurement (3150.0f, "presence");
    model.addMeasurement (8000.0f, "air")->labelVisible = false;

    const auto scene = rig.view->createComponentSnapshot (rig.view->getLocalBounds(), true, 1.0f);
    keepPicture (scene, "spectrum-900x568", true);
    EXPECT_GT (countOpaquePixels (scene), 5000);

    rig.processor.displayMode.bandsVisible = false;
    const auto freeForm = rig.view->createComponentSnapshot (rig.view->getLocalBounds(), true, 1.0f);
    keepPicture (freeForm, "spectrum-fft-free-meters-900x568", true);
    EXPECT_GT (countOpaquePixels (freeForm), 1000);

    // A drawing captured with its dance: the rails 8 dB either side of it, its level line 4 dB above.
    FreehandStroke stroke;
    stroke.points = { { 60.0f, -40.0f }, { 200.0f, -30.0f }, { 1000.0f, -35.0f }, { 5000.0f, -45.0f } };
    stroke.colour = juce::Colour (0xffff6b6b);

    for (const auto& [f, level] : stroke.points)
    {
        stroke.frozenDrUpper.push_back (level + 8.0f);
        stroke.frozenDrLower.push_back (level - 8.0f);
        stroke.frozenLevelEdge.push_back (level + 4.0f);
    }

    newer->capturedStrokes.push_back (stroke);

    // Exported with the strokes drawn as the window draws them.
    AnnotationPainter strokes (model, rig.processor.viewport);
    const auto exportOf = [&] (const AnnotationSnapshot& s, int w, int h)
    {
        return rig.view->renderSnapshotToImage (s, w, h, [&] (juce::Graphics& g, int width, int height)
        {
            strokes.paintCapturedStrokes (g, s, width, height);
        });
    };

    const auto exported = exportOf (*newer, 900, 568);
    keepPicture (exported, "snapshot-export-900x568");
    EXPECT_EQ (exported.getWidth(), 900);
    EXPECT_EQ (exported.getPixelAt (450, 5).getAlpha(), 255) << "the background fills the picture";
    EXPECT_EQ (exported.getPixelAt (0, 567).getAlpha(), 0) << "its bottom-left corner is rounded";
    EXPECT_EQ (exportOf (*newer, 0, 10).getWidth(), 1);

    // Inside the dance's polygon (6 dB above the line at 1 kHz, clear of the line itself) the
    // export shows the polygon, as the window does, where a bare line would leave the background.
    auto bare = *newer;
    bare.capturedStrokes.front().frozenDrUpper.clear();
    const auto withoutPolygons = exportOf (bare, 900, 568);
    const auto axes = rig.processor.viewport.mappingFor (900.0f, 568.0f);
    const auto inside = juce::Point<int> ((int) axes.xOf (1000.0f), (int) axes.yOf (-35.0f + 6.0f));
    EXPECT_NE (exported.getPixelAt (inside.x, inside.y), withoutPolygons.getPixelAt (inside.x, inside.y));
    EXPECT_GT (exported.getPixelAt (inside.x, inside.y).getRed(), withoutPolygons.getPixelAt (inside.x, inside.y).getRed())
        << "the polygon is tinted with the stroke's red";
}

// Each text is drawn once by plain JUCE calls as the reference and twice through the probe, and
// the pictures have to agree in every pixel. The second pass draws a text that was drawn a moment
// before, so a line that was kept is compared as well as one just made.
TEST (SpectrumPicture, MetersReadOutsComeOutAsJuceDrawsTheirText)
{
    SpectrumRig rig (48000.0, 512);
    SpectrumComponentProbe probe (*rig.view);

    // More texts than the painter keeps, so that its lines are made, kept, dropped and made
    // again; each drawn twice at fractional places, at two scales, in both justifications.
    for (const auto scale : { 1.0f, 2.0f })
    {
        // Steps of 7 give 186 texts for each scale, and as 7 is odd they alternate between the two
        // forms: i = 7 gives "DR 0.7" and i = 14 gives "-1.4 dB".
        for (int i = 0; i < 1300; i += 7)
        {
            const auto text = (i % 2 == 0 ? juce::String (-0.1f * (float) i, 1) + " dB" : "DR " + juce::String (0.1f * (float) i, 1));
            // The area stays inside the 120 by 30 picture, so no difference is lost by clipping:
            // it reaches at most 52.3 + 55 = 107.3 across and 10.6 + 14 = 24.6 down.
            const auto area = juce::Rectangle<float> (3.3f + (float) (i % 50), 2.6f + (float) (i % 9), 55.0f, 14.0f);
            const auto justification = i % 3 == 0 ? juce::Justification::centredRight : juce::Justification::centredLeft;

            const auto draw = [&] (bool throughPainter)
            {
                juce::Image picture (juce::Image::ARGB, (int) (120 * scale), (int) (30 * scale), true);
                juce::Graphics g (picture);
                // The scale is a transform on the context, not a larger font, so both ways of
                // drawing meet it as they would on a denser display.
                g.addTransform (juce::AffineTransform::scale (scale));
                g.setColour (juce::Colours::white);

                if (throughPainter)
                {
                    probe.drawReadOut (g, text, area, justification);
                }
                else
                {
                    g.setFont (probe.readOutFont());
                    g.drawText (text, area, justification, false);
                }

                return picture;
            };

            const auto expected = draw (false);

            for (int pass = 0; pass < 2; ++pass)
            {
                const auto difference = comparePictures (draw (true), expected);
                ASSERT_EQ (difference.largest, 0) << text << ", pass " << pass << ", scale " << scale;
            }
        }
    }
}

namespace
{
    /** A window background with something different in every pixel, so that a pixel restored
        from the wrong place, or left from an earlier frame, shows. */
    juce::Image speckledBackground (int width, int height)
    {
        // The image is not cleared on creation, which is only right because the loops below write
        // every pixel.
        juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        juce::Random random (7);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (20 + random.nextInt (40)), (juce::uint8) (20 + random.nextInt (60)),
                                                      (juce::uint8) (30 + random.nextInt (50))));

        return image;
    }

    /** An analysis that jumps about from tick to tick: now loud, now silent (every bar at the
        view's foot), the envelopes sometimes of another band grid (no zones, bodies up to the
        level). Everything the view draws live moves. */
    void jumpAbout (SpectrumComponentProbe& probe, juce::Random& random, int bands)
    {
        constexpr int fftSize = 2048;
        const auto silent = random.nextInt (6) == 0;
        // About one tick in six is silent. Otherwise the centre lies between -90 and -10 dB, and
        // the bins spread up to 20 dB either side of it, so the clamp below is reached at both
        // ends: -90 - 20 would be -110 and becomes -100.
        const auto base = silent ? -100.0f : -90.0f + 80.0f * random.nextFloat();
        std::vector<float> bins (fftSize / 2 + 1), binMin (bins.size()), binMax (bins.size());

        for (size_t k = 0; k < bins.size(); ++k)
        {
            bins[k] = silent ? -100.0f : juce::jlimit (-100.0f, 0.0f, base + 40.0f * (random.nextFloat() - 0.5f));
            // The limits keep minimum <= level <= maximum within -100 to 0 for each bin. On a
            // silent tick the minimum stays at -100 while the maximum can still stand up to 15 dB
            // higher.
            binMin[k] = juce::jmax (-100.0f, bins[k] - 15.0f * random.nextFloat());
            binMax[k] = juce::jmin (0.0f, bins[k] + 15.0f * random.nextFloat());
        }

        std::vector<float> levels ((size_t) bands), bandMin, bandMax;

        for (auto& level : levels)
            level = silent ? -100.0f : juce::jlimit (-100.0f, 0.0f, base + 30.0f * (random.nextFloat() - 0.5f));

        // One tick in five leaves both envelopes empty, so their size no longer matches the band
        // count. They are filled in the same loop and therefore have equal sizes.
        if (random.nextInt (5) != 0)
        {
            for (const auto level : levels)
            {
                bandMin.push_back (juce::jmax (-100.0f, level - 25.0f * random.nextFloat()));
                bandMax.push_back (juce::jmin (0.0f, level + 25.0f * random.nextFloat()));
            }
        }

        probe.setBins (bins, binMin, binMax, { fftSize, 48000.0 });
        probe.setBands (levels, bandMin, bandMax);
    }
}

TEST (SpectrumPicture, AFrameRebuiltOnlyWhereItMovesIsTheFrameDrawnWhole)
{
    struct Case { const char* what; int bands; bool bars, trace, meters; float scale; bool sidechain = false; };
    const Case cases[] {
        { "124 bands, the trace, three meters",        124, true,  true,  true,  1.0f },
        { "the same at display scale 2",               124, true,  true,  true,  2.0f },
        { "31 bands alone",                            31,  true,  false, false, 1.0f },
        { "62 bands and meters at display scale 1.5",  62,  true,  false, true,  1.5f },
        { "the trace and free meters, no bars",        31,  false, true,  true,  1.0f },
        { "a sidechain behind 31 bands and the trace", 31,  true,  true,  true,  1.0f, true },
        { "a sidechain's trace alone at scale 1.5",    62,  false, true,  false, 1.5f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SpectrumRig rig (48000.0, 512, 420, 260);
        auto& mode = rig.processor.displayMode;
        mode.setBandCount (c.bands);
        mode.bandsVisible = c.bars;
        mode.fftVisible = c.trace;

        if (c.meters)
        {
            rig.processor.annotations.addMeasurement (110.0f, "bass");
            rig.processor.annotations.addMeasurement (1000.0f, "mid")->labelVisible = false;
            rig.processor.annotations.addMeasurement (6300.0f, "air")->colour = juce::Colour (0xffff6b6b);
        }

        const auto background = speckledBackground (500, 320);
        const juce::Point<int> position (30, 20);
        rig.view->setBackground (background, position);
        SpectrumComponentProbe probe (*rig.view);
        juce::Random random (1 + (juce::int64) (&c - cases));
        auto before = probe.paintedAt (c.scale);   // the first paint sets the scale the ticks draw at

        for (int tick = 0; tick < 30; ++tick)
        {
            SCOPED_TRACE ("tick " + std::to_string (tick));
            jumpAbout (probe, random, c.bands);

            if (c.sidechain)
            {
                // Loud, then gone for a while (fading), in a bin geometry of its own.
                std::vector<float> sidechain (1025);

                for (auto& v : sidechain)
                    v = -95.0f + 90.0f * random.nextFloat();

                const SpectrumAnalyzer::Spectrum spectrum { sidechain.data(), (int) sidechain.size(), 2048, 44100.0, (std::uint64_t) tick + 1 };
                probe.advanceSidechain (tick % 10 < 6 ? &spectrum : nullptr);
            }

            juce::RectangleList<int> changed;
            ASSERT_TRUE (probe.drawAhead (changed));

            const auto kept = probe.paintedAt (c.scale);
            const auto whole = probe.paintedWholeAt (c.scale, background, position);
            const auto difference = comparePictures (kept, whole);
            ASSERT_EQ (difference.pixels, 0) << "largest " << difference.largest;

            // And every pixel that changed since the last tick is in an area the tick asks to repaint.
            int outside = 0;

            for (int y = 0; y < kept.getHeight(); ++y)
                for (int x = 0; x < kept.getWidth(); ++x)
                    if (kept.getPixelAt (x, y) != before.getPixelAt (x, y)
                        && ! changed.containsPoint (juce::Point<int> ((int) ((float) x / c.scale), (int) ((float) y / c.scale))))
                        ++outside;

            ASSERT_EQ (outside, 0);
            before = kept;
        }
    }
}

TEST (SpectrumPicture, ASidechainToneIsDrawnAroundItsFrequencyBehindTheSignalAndNowhereElse)
{
    SpectrumRig rig (48000.0, 512, 900, 568);
    rig.enableSidechain (juce::AudioChannelSet::stereo());
    rig.processor.analysisSource.store (AnalysisSource::mid);
    rig.processor.displayMode.setBandCount (62);
    rig.processor.displayMode.fftVisible = true;
    const auto background = speckledBackground (960, 620);
    rig.view->setBackground (background, { 30, 20 });
    SpectrumComponentProbe probe (*rig.view);

    // A 4 kHz tone on the main input, a 200 Hz one on the sidechain, until both have settled.
    const auto samples = 48000 * 3;
    const auto main = TestSignals::sine (4000.0, 48000.0, samples, 0.5f);
    const auto sidechain = TestSignals::sine (200.0, 48000.0, samples, 0.5f);
    rig.playWithSidechain (main, sidechain);
    ASSERT_TRUE (rig.processor.sidechainPresent.load());
    ASSERT_TRUE (rig.view->getSidechainLayer().isShown());

    const auto withSidechain = probe.paintedAt (1.0f);
    keepPicture (withSidechain, "sidechain-behind-900x568");
    probe.hideSidechain();
    const auto without = probe.paintedAt (1.0f);

    // Every pixel that differs lies within an octave of 200 Hz: the main tone's bars and curve
    // at 4 kHz are untouched, and where the sidechain is silent it draws nothing, not even a
    // line along the view's foot.
    const auto axes = rig.processor.viewport.mappingFor (900.0f, 568.0f);
    const auto lo = (int) std::floor (axes.xOf (100.0f)), hi = (int) std::ceil (axes.xOf (400.0f));
    int inside = 0, outside = 0;

    for (int y = 0; y < without.getHeight(); ++y)
    {
        for (int x = 0; x < without.getWidth(); ++x)
        {
            if (withSidechain.getPixelAt (x, y) == without.getPixelAt (x, y))
                continue;

            (x >= lo && x <= hi ? inside : outside)++;
        }
    }

    EXPECT_GT (inside, 2000) << "the sidechain's bars and curve are drawn";
    EXPECT_EQ (outside, 0);

}

TEST (SpectrumPicture, WhereTheSignalAndTheSidechainCollideTheBandIsMarkedAndReadOut)
{
    // The kick and the bass both at 100 Hz, 1 dB apart; the bass alone at 1 kHz.
    SpectrumRig rig (48000.0, 512, 900, 568);
    rig.enableSidechain (juce::AudioChannelSet::mono());
    rig.processor.analysisSource.store (AnalysisSource::mid);
    rig.processor.displayMode.setBandCount (31);
    const auto background = speckledBackground (960, 620);
    rig.view->setBackground (background, { 30, 20 });
    SpectrumComponentProbe probe (*rig.view);

    const auto samples = 48000 * 3;
    const auto main = TestSignals::sine (100.0, 48000.0, samples, 0.5f);
    auto sidechain = TestSignals::sine (100.0, 48000.0, samples, 0.5f * juce::Decibels::decibelsToGain (-1.0f));
    const auto high = TestSignals::sine (1000.0, 48000.0, samples, 0.3f);

    for (size_t i = 0; i < sidechain.size(); ++i)
        sidechain[i] += high[i];

    rig.playWithSidechain (main, sidechain);
    // The band of 100 Hz collides (and its neighbour, where both tones' skirts lie alike);
    // 1 kHz, where only the sidechain sounds, does not.
    const auto& collisions = rig.view->getCollisions().of (0);
    const auto band = BandGrid::bandOf (100.0, 31);
    ASSERT_GE (collisions.size(), 1u);
    ASSERT_LE (collisions.size(), 3u);
    const auto at100 = rig.view->getCollisions().at (0, band);
    ASSERT_TRUE (at100.has_value());
    EXPECT_NEAR (at100->difference, 1.0f, 0.2f);

    for (const auto& c : collisions)
        EXPECT_LE (std::abs (c.band - band), 1);

    EXPECT_TRUE (rig.view->collisionTextAt (100.0f).startsWith ("collides with the sidechain +1.")) << rig.view->collisionTextAt (100.0f);
    EXPECT_TRUE (rig.view->collisionTextAt (1000.0f).isEmpty());

    const auto picture = probe.paintedAt (1.0f);
    keepPicture (picture, "collision-marked-900x568");

    // The marks: the sidechain's colour along the foot of the colliding bands, and nowhere else.
    float left, width, lastLeft, lastWidth;
    ASSERT_TRUE (rig.view->barGeometry (band, 31, 900.0f, left, width));
    const auto centre = juce::roundToInt (left + width * 0.5f);
    ASSERT_TRUE (rig.view->barGeometry (collisions.front().band, 31, 900.0f, left, width));
    ASSERT_TRUE (rig.view->barGeometry (collisions.back().band, 31, 900.0f, lastLeft, lastWidth));
    width = lastLeft + lastWidth - left;
    const auto markRow = 568 - 2;
    const auto isMark = [&] (int x)
    {
        const auto p = picture.getPixelAt (x, markRow);
        return p.getRed() > 170 && p.getGreen() > 150 && p.getBlue() > 110;
    };

    EXPECT_TRUE (isMark (centre));

    for (int x = 0; x < 900; ++x)
    {
        if (x < (int) left - 1 || x > (int) (left + width) + 1)
        {
            ASSERT_FALSE (isMark (x)) << x;
        }
    }
}

TEST (SpectrumPicture, MovingAStoppedTransportToARecordedMomentShowsThatMoment)
{
    struct Transport  : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSeconds (seconds);
            info.setIsPlaying (playing);
            info.setPpqPosition (seconds * 2.0);   // 120 bpm in 4/4
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            return info;
        }

        std::atomic<double> seconds { 0.0 };
        std::atomic<bool> playing { false };
    } transport;

    SpectrumRig rig (48000.0, 512, 900, 568);
    rig.processor.setPlayHead (&transport);
    rig.processor.analysisSource.store (AnalysisSource::mid);
    rig.processor.displayMode.fftVisible = true;
    const auto background = speckledBackground (960, 620);
    rig.view->setBackground (background, { 30, 20 });
    SpectrumComponentProbe probe (*rig.view);
    const auto seconds = 48000 * 2;

    // The song: 1 kHz from 0:10, 5 kHz from 0:20, played; the transport stops at 0:22.
    const auto playFrom = [&] (double from, double hz, bool playing)
    {
        transport.playing = playing;
        const auto tone = TestSignals::sine (hz, 48000.0, seconds, 0.5f);
        const auto blocks = seconds / 512;

        for (int b = 0; b < blocks; ++b)
        {
            transport.seconds = from + b * 512 / 48000.0;
            std::vector<float> block (tone.begin() + b * 512, tone.begin() + (b + 1) * 512);
            rig.playMono (block);
        }
    };

    playFrom (10.0, 1000.0, true);
    playFrom (20.0, 5000.0, true);
    transport.playing = false;
    rig.playMono (std::vector<float> (512, 0.0f));
    EXPECT_FALSE (rig.view->getRecalledMoment().isShown()) << "stopped where it played: live";

    // Moved back to 0:11: that moment is shown, its 1 kHz, in place of the live 5 kHz.
    transport.seconds = 11.0;
    rig.playMono (std::vector<float> (512, 0.0f));
    std::vector<float> slot (SpectralTimelineCache::numColumns);
    ASSERT_TRUE (rig.processor.timelineCache.readSlot (11.0, slot.data())) << rig.processor.timelineCache.getNumSlots() << " slots";
    ASSERT_TRUE (rig.view->getRecalledMoment().isShown());
    EXPECT_GT (rig.view->getRecalledMoment().levelAt (1000.0), -20.0f);
    EXPECT_LT (rig.view->getRecalledMoment().levelAt (5000.0), -60.0f);
    EXPECT_EQ (rig.view->getRecalledMoment().describe(), juce::String (juce::CharPointer_UTF8 ("Song 0:11.0 \xc2\xb7 bar 6, beat 3")));

    const auto recalled = probe.paintedAt (1.0f);
    keepPicture (recalled, "recalled-moment-900x568");
    const auto axes = rig.processor.viewport.mappingFor (900.0f, 568.0f);
    const auto columnOf = [&] (float hz) { return juce::roundToInt (axes.xOf (hz)); };
    const auto lit = [&] (int x)
    {
        // How high the drawing reaches in that column: the first row that is not background.
        for (int y = 0; y < 568; ++y)
            if (recalled.getPixelAt (x, y) != background.getPixelAt (x + 30, y + 20))
                return y;

        return 568;
    };

    EXPECT_LT (lit (columnOf (1000.0f)), lit (columnOf (5000.0f)) - 100) << "the recalled 1 kHz stands far above 5 kHz";

    // Moved to a moment never recorded, the live display is back; and when it plays, too.
    transport.seconds = 15.0;
    rig.playMono (std::vector<float> (512, 0.0f));
    EXPECT_FALSE (rig.view->getRecalledMoment().isShown());
    transport.seconds = 11.5;
    rig.playMono (std::vector<float> (512, 0.0f));
    EXPECT_TRUE (rig.view->getRecalledMoment().isShown());

    // Back to live by the user: the transport standing there keeps it live; a new move recalls.
    rig.view->returnToLive();
    rig.playMono (std::vector<float> (512, 0.0f));
    EXPECT_FALSE (rig.view->getRecalledMoment().isShown());
    transport.seconds = 11.0;
    rig.playMono (std::vector<float> (512, 0.0f));
    EXPECT_TRUE (rig.view->getRecalledMoment().isShown());

    // A row of the session picked in the history stays until the transport plays.
    std::vector<float> row (SpectralTimelineCache::numColumns, -30.0f);
    rig.view->recall (row.data(), -1.0, 12.5);
    rig.playMono (std::vector<float> (512, 0.0f));
    EXPECT_TRUE (rig.view->getRecalledMoment().isPinned());
    EXPECT_EQ (rig.view->getRecalledMoment().describe(), juce::String (juce::CharPointer_UTF8 ("Session \xe2\x88\x92" "0:12.5")));
    EXPECT_FLOAT_EQ (rig.view->getRecalledMoment().levelAt (440.0), -30.0f);

    transport.playing = true;
    rig.playMono (std::vector<float> (512, 0.0f));
    EXPECT_FALSE (rig.view->getRecalledMoment().isShown());
    rig.processor.setPlayHead (nullptr);
}
