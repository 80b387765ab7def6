// Renders the view as a user sees it (a busy scene with live noise and tones, snapshots behind,
// meters in front) and a snapshot exported alone. With QUILLVIEW_SCREENSHOT_DIR set, the
// pictures are written there as PNG files to look at.

#include "display/SpectrumComponent.h"
#include "plugin/DemoSignal.h"
#include "tests/support/Pictures.h"
#include "tests/support/SpectrumRig.h"

#include <gtest/gtest.h>

namespace
{
    std::vector<float> noiseWithTones (double rate, int samples, juce::int64 seed)
    {
        DemoSignal::PinkNoise pink (seed);
        std::vector<float> out ((size_t) samples);

        for (int i = 0; i < samples; ++i)
        {
            const auto t = i / rate;
            out[(size_t) i] = 0.2f * pink.next()
                            + 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                            + 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 3150.0 * t);
        }

        return out;
    }

    SnapshotCaptureData captureOf (const SpectrumComponent& view, int bands)
    {
        SnapshotCaptureData capture;
        capture.fftMagnitudes = view.getSmoothedSpectrum();
        capture.bandMagnitudes = view.getBandLevels();
        capture.bandDrMin = view.getBandEnvelopeMin();
        capture.bandCount = bands;
        capture.sampleRate = view.getBinMapping().sampleRate;
        capture.fftSize = view.getBinMapping().fftSize;
        return capture;
    }

    int countOpaquePixels (const juce::Image& image)
    {
        int count = 0;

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

    FreehandStroke stroke;
    stroke.points = { { 60.0f, -40.0f }, { 200.0f, -30.0f }, { 1000.0f, -35.0f }, { 5000.0f, -45.0f } };
    stroke.colour = juce::Colour (0xffff6b6b);
    newer->capturedStrokes.push_back (stroke);

    const auto exported = rig.view->renderSnapshotToImage (*newer, 900, 568);
    keepPicture (exported, "snapshot-export-900x568");
    EXPECT_EQ (exported.getWidth(), 900);
    EXPECT_EQ (exported.getPixelAt (450, 5).getAlpha(), 255) << "the background fills the picture";
    EXPECT_EQ (exported.getPixelAt (0, 567).getAlpha(), 0) << "its bottom-left corner is rounded";
    EXPECT_EQ (rig.view->renderSnapshotToImage (*newer, 0, 10).getWidth(), 1);
}

TEST (SpectrumPicture, MetersReadOutsComeOutAsJuceDrawsTheirText)
{
    SpectrumRig rig (48000.0, 512);
    SpectrumComponentProbe probe (*rig.view);

    // More texts than the painter keeps, so that its lines are made, kept, dropped and made
    // again; each drawn twice at fractional places, at two scales, in both justifications.
    for (const auto scale : { 1.0f, 2.0f })
    {
        for (int i = 0; i < 1300; i += 7)
        {
            const auto text = (i % 2 == 0 ? juce::String (-0.1f * (float) i, 1) + " dB" : "DR " + juce::String (0.1f * (float) i, 1));
            const auto area = juce::Rectangle<float> (3.3f + (float) (i % 50), 2.6f + (float) (i % 9), 55.0f, 14.0f);
            const auto justification = i % 3 == 0 ? juce::Justification::centredRight : juce::Justification::centredLeft;

            const auto draw = [&] (bool throughPainter)
            {
                juce::Image picture (juce::Image::ARGB, (int) (120 * scale), (int) (30 * scale), true);
                juce::Graphics g (picture);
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
