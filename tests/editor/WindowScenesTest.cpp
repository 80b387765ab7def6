// The scenes the window's cost is measured on (scripts/cost.sh): the busy one built through the
// window as a user builds it, and pictures of every scene that must stay as they are while the
// painting is made cheaper.
//
// QUILLVIEW_SCENE_DIR=folder makes the builder write the busy scene's state there (the committed
// one in tests/fixtures/scenes came from it); QUILLVIEW_WRITE_REFERENCE_PICTURES=1 writes the
// reference pictures again from the code as it stands.

#include "tests/support/EditorRig.h"
#include "tests/support/Pictures.h"
#include "tests/support/RealTimeNoise.h"
#include "tests/support/RepaintLog.h"
#include "tests/support/SpectrumRig.h"
#include "tests/support/StateBlocks.h"

#include <gtest/gtest.h>

namespace
{
    const juce::File scenesFolder { QUILLVIEW_FIXTURES_DIR "/scenes" };

    std::string sceneText (const char* name)
    {
        return scenesFolder.getChildFile (juce::String (name) + ".xml").loadFileAsString().toStdString();
    }

    /** A spectrum as noise with a few tones leaves it, the same on every run: a pink slope with
        ripple, peaks at 110 Hz and 3.15 kHz, and envelopes a few dB either side. */
    void settleOnAFixedSpectrum (QuillviewEditor& editor)
    {
        auto& view = editor.getSpectrumView();
        const SpectrumComponent::BinMapping mapping { 32768, 48000.0 };
        std::vector<float> bins (16385), low (bins.size()), high (bins.size());

        for (size_t k = 0; k < bins.size(); ++k)
        {
            const auto f = juce::jmax (1.0, mapping.freqOf ((double) k));
            const auto tone = [f] (double centre, double height) { return height * std::exp (-std::pow (std::log2 (f / centre) * 12.0, 2.0)); };
            bins[k] = (float) (-30.0 - 3.0 * std::log2 (f / 100.0) + 4.0 * std::sin ((double) k * 0.013) + tone (110.0, 18.0) + tone (3150.0, 12.0));
            low[k] = bins[k] - 9.0f;
            high[k] = bins[k] + 3.5f;
        }

        SpectrumComponentProbe probe (view);
        probe.setBins (bins, low, high, mapping);
        view.aggregateBandMagnitudes();

        auto levels = view.getBandLevels(), bandLow = levels, bandHigh = levels;

        for (size_t b = 0; b < levels.size(); ++b)
        {
            bandLow[b] -= 7.0f + (float) (b % 5);
            bandHigh[b] += 2.5f;
        }

        probe.setBands (levels, bandLow, bandHigh);

        // The strokes' dance comes to rest on the fixed spectrum.
        for (int i = 0; i < 400; ++i)
            editor.getAnnotationLayer().updateStrokePolySmoothing();
    }

    struct ScenePicture { const char* scene; int width, height; float scale; };

    const ScenePicture scenePictures[] {
        { "busy", 1800, 1068, 1.0f },
        { "busy", 900, 568, 1.0f },
        { "busy", 900, 568, 2.0f },
        { "default", 1800, 1068, 1.0f },
        { "default", 900, 568, 1.0f },
        { "default", 900, 568, 2.0f },
    };

    juce::String pictureName (const ScenePicture& p)
    {
        return juce::String (p.scene) + "-" + juce::String (p.width) + "x" + juce::String (p.height) + "@" + juce::String ((int) p.scale);
    }

    juce::Image pictureOf (const ScenePicture& p, bool withFFTTrace = true)
    {
        QuillviewProcessor processor;
        const auto state = wrapStateText (sceneText (p.scene));
        processor.setStateInformation (state.getData(), (int) state.getSize());

        if (! withFFTTrace)
            processor.displayMode.fftVisible = false;

        QuillviewEditor editor (processor);
        editor.getSpectrumView().stopTimer();
        editor.setSize (p.width, p.height);
        settleOnAFixedSpectrum (editor);
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, p.scale);
    }
}

TEST (WindowScenes, TheBusySceneIsBuiltThroughTheWindow)
{
    EditorRig rig;
    auto& robot = *rig.robot;
    auto& model = rig.processor.annotations;
    rig.editor->setSize (1800, 1068);

    rig.processor.setBandResolutionIndex (4);
    rig.clickButton ("FFT");
    rig.play (30);

    for (const auto x : { 0.25f, 0.5f, 0.75f })
        robot.click (rig.inDisplay (x, 0.5f));

    rig.clickButton ("Pencil");

    for (int s = 0; s < 3; ++s)
    {
        const auto y = 0.3f + 0.15f * (float) s;
        robot.press (rig.inDisplay (0.1f + 0.05f * (float) s, y));

        for (int i = 1; i <= 30; ++i)
            robot.dragTo (rig.inDisplay (0.1f + 0.05f * (float) s + 0.02f * (float) i, y + 0.05f * std::sin ((float) i / 4.0f)));

        robot.release (rig.inDisplay (0.7f + 0.05f * (float) s, y));
    }

    for (int s = 0; s < 5; ++s)
    {
        rig.play (8);
        rig.clickButton ("Snap");
    }

    EXPECT_EQ (rig.processor.displayMode.bandCount, 124);
    EXPECT_TRUE (rig.processor.displayMode.fftVisible);
    EXPECT_EQ (model.measurements.size(), 3);
    EXPECT_EQ (model.strokes.size(), 3);
    ASSERT_EQ (model.snapshots.size(), 5);
    EXPECT_EQ (model.snapshots.getLast()->capturedStrokes.size(), 3u);
    EXPECT_EQ (model.snapshots.getLast()->capturedMeters.size(), 3u);

    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("QUILLVIEW_SCENE_DIR", {}); folder.isNotEmpty())
    {
        juce::MemoryBlock state;
        rig.processor.getStateInformation (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        juce::File (folder).createDirectory();
        juce::File (folder).getChildFile ("busy.xml").replaceWithText (xml->toString());
    }
}

/** Where the live FFT curves draw in the scene's picture: the pixels that differ from the same
    scene with the trace hidden, and their neighbours (an edge pixel the new stroke covers
    faintly may be one JUCE's left clear). */
static juce::Image curvePixels (const ScenePicture& p, const juce::Image& picture)
{
    const auto without = pictureOf (p, false);
    juce::Image mask (juce::Image::SingleChannel, picture.getWidth(), picture.getHeight(), true);

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt (x, y) != without.getPixelAt (x, y))
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        mask.setPixelAt (x + dx, y + dy, juce::Colours::white);

    return mask;
}

TEST (WindowScenes, PicturesOfTheScenesStayAsTheyWere)
{
    const auto writeReferences = juce::SystemStats::getEnvironmentVariable ("QUILLVIEW_WRITE_REFERENCE_PICTURES", {}).isNotEmpty();

    for (const auto& p : scenePictures)
    {
        const auto picture = pictureOf (p);
        const auto reference = scenesFolder.getChildFile (pictureName (p) + ".png");
        keepPicture (picture, "scene-" + pictureName (p));

        if (writeReferences)
        {
            reference.deleteFile();
            juce::FileOutputStream out (reference);
            juce::PNGImageFormat().writeImageToStream (picture, out);
            continue;
        }

        const auto expected = juce::ImageFileFormat::loadFrom (reference);
        ASSERT_TRUE (expected.isValid()) << reference.getFullPathName();
        ASSERT_EQ (expected.getWidth(), picture.getWidth()) << pictureName (p);
        ASSERT_EQ (expected.getHeight(), picture.getHeight()) << pictureName (p);

        // Faster paths round differently in a few places, by two levels at most:
        //  - the strokes' dance now comes to rest exactly on its targets, where it used to stop a
        //    rounding step short, and the live drawing is blended in a picture of the view's own:
        //    a handful of edge pixels (6 at most in these scenes);
        //  - at a scale of 2 the background under the spectrum is resampled into that picture,
        //    which rounds its last pixel column differently.
        // The live FFT curves (the busy scene's) are stroked by hand, which covers their edge
        // pixels a little differently from JUCE's stroke: there, and only there, by up to 32 levels.
        // Anything more is a change in what is drawn.
        // The busy scene's references were written again when the strokes frozen in snapshots
        // stopped taking the opacity of the shape drawn just before them, and all of them when
        // the Compare button joined Snap in the right toolbar, and again when the History button
        // joined Hold in the left one (each time the only pixels that changed).
        const auto allowed = 16 + (p.scale > 1.0f ? picture.getHeight() : 0);
        const auto curves = curvePixels (p, picture);
        const auto difference = comparePictures (expected, picture, &curves);
        EXPECT_LE (difference.largest, 2) << pictureName (p);
        EXPECT_LE (difference.pixels, allowed) << pictureName (p) << ": largest difference " << difference.largest;
        EXPECT_LE (difference.largestMasked, 32) << pictureName (p);
        std::printf ("%s: %d pixels of the curves differ, by %d levels at most\n", pictureName (p).toRawUTF8(),
                     difference.pixelsMasked, difference.largestMasked);
    }
}

TEST (WindowScenes, PaintingOnlyWhatATickAsksForShowsTheWholeNewPicture)
{
    // As the window does it: each tick's areas cleared and painted again over what was shown,
    // through the window's own renderer.
    // Anything a tick changes outside the areas it asks for stays stale and shows here.
    for (const auto* scene : { "busy", "default" })
    {
        EditorRig rig;
        const auto state = wrapStateText (sceneText (scene));
        rig.processor.setStateInformation (state.getData(), (int) state.getSize());
        rig.reopen();
        auto& editor = *rig.editor;
        editor.setSize (900, 568);
        ASSERT_TRUE (pumpMessagesUntil ([&editor] { return ! editor.isSettlingAfterResize(); }, 5000));
        editor.getSpectrumView().stopTimer();   // the test ticks it, as below
        rig.play (12);

        const auto paintAll = [&editor]
        {
            juce::Image picture (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
            juce::Graphics g (picture);
            editor.paintEntireComponent (g, true);
            return picture;
        };

        auto shown = paintAll();
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        juce::int64 repainted = 0;

        for (int tick = 0; tick < 16; ++tick)
        {
            auto* log = new RepaintLog (editor.getLocalBounds());
            editor.setCachedComponentImage (log);
            log->areas.clear();

            rig.demo.render (buffer.getWritePointer (0), 4096);
            buffer.copyFrom (1, 0, buffer, 0, 0, 4096);
            rig.processor.processBlock (buffer, midi);
            pumpMessages (8);
            editor.getSpectrumView().timerCallback();
            editor.getAnnotationLayer().tick();

            const auto areas = log->areas;
            editor.setCachedComponentImage (nullptr);

            juce::RectangleList<int> covered;   // without overlaps

            for (const auto& area : areas)
            {
                shown.clear (area);
                covered.add (area);
            }

            for (const auto& area : covered)
                repainted += (juce::int64) area.getWidth() * area.getHeight();

            {
                // Through the context the window paints with, clipped to the areas as a window is.
                const auto context = editor.getLookAndFeel().createGraphicsContext (shown, {}, covered);
                juce::Graphics g (*context);
                editor.paintEntireComponent (g, true);
            }

            // The window's renderer lays pictures and fills shapes inside the areas as a paint
            // of the whole window does, but for a level or two: text still goes through JUCE,
            // which rounds a glyph's coverage where an area cuts it, and a shape crossing a side
            // of the window is not pulled onto its outer column as a whole paint pulls it. A
            // stale pixel of a moving spectrum is off by far more.
            const auto difference = comparePictures (shown, paintAll());
            EXPECT_LE (difference.largest, 2) << scene << ", tick " << tick;
        }

        // The view draws its frame ahead and asks only for where it differs; a whole repaint of
        // the display is 84 % of the window.
        const auto share = (double) repainted / (16.0 * editor.getWidth() * editor.getHeight());
        EXPECT_LT (share, juce::String (scene) == "busy" ? 0.7 : 0.25) << scene;
        std::printf ("%s: a tick repainted %.0f %% of the window on average\n", scene, 100.0 * share);
    }
}

TEST (WindowScenes, TheSettledBusySceneComesToRestInARealWindow)
{
    // As a user leaves it: the busy scene in a window of its own with its timers running, noise
    // arriving in real time, then Input Monitoring switched off, the pointer resting over the
    // frequency ruler. Within 10 s of ticks the view and the strokes' dance come to rest: a tick
    // then draws nothing ahead and asks for no repaint, the picture taken 3 s later is the same
    // to the pixel, and the view looks only a few times a second, until sound wakes it.
    QuillviewProcessor processor;
    const auto state = wrapStateText (sceneText ("busy"));
    processor.setStateInformation (state.getData(), (int) state.getSize());
    processor.prepareToPlay (48000.0, 512);

    {
        const RealTimeNoise host ([&processor] (auto& buffer, auto& midi) { processor.processBlock (buffer, midi); }, 0.1f, 7);
        QuillviewEditor editor (processor);
        PointerRobot robot (editor);
        editor.setSize (900, 568);
        robot.moveTo (robot.centreOf (editor.getFrequencyRuler()));

        int framesDrawn = 0, ticks = 0;
        auto& view = editor.getSpectrumView();
        view.onMoved = [&framesDrawn, moved = view.onMoved]
        {
            ++framesDrawn;

            if (moved)
                moved();
        };
        view.onTick = [&ticks, tick = view.onTick]
        {
            ++ticks;

            if (tick)
                tick();
        };

        pumpMessages (3000);
        ASSERT_GT (framesDrawn, 30) << "the noise was not drawn";
        ASSERT_FALSE (view.isResting());
        ASSERT_TRUE (editor.getAnnotationLayer().isTicking()) << "the strokes that came with the session dance";
        processor.setMonitoringFromGui (false);

        // At rest within 10 s of ticks (counted in ticks: a loaded machine delays timers), the
        // strokes' dance with it.
        auto& layer = editor.getAnnotationLayer();
        const auto start = ticks;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return view.isResting() && ! layer.isTicking(); }, 60000));
        EXPECT_LE (ticks - start, 300);
        EXPECT_TRUE (layer.isTickResting());

        auto* log = new RepaintLog (editor.getLocalBounds());
        editor.setCachedComponentImage (log);
        log->areas.clear();   // setting it asked for everything
        framesDrawn = 0;
        const auto restingFrom = ticks;
        const auto before = editor.createComponentSnapshot (editor.getLocalBounds());
        pumpMessages (3000);
        const auto after = editor.createComponentSnapshot (editor.getLocalBounds());
        const auto areas = log->areas;
        editor.setCachedComponentImage (nullptr);

        EXPECT_EQ (framesDrawn, 0);
        EXPECT_TRUE (areas.isEmpty()) << "asked to repaint " << areas.getBounds().toString();
        const auto difference = comparePictures (before, after);
        EXPECT_EQ (difference.pixels, 0) << "by " << difference.largest << " levels at most";
        EXPECT_LE (ticks - restingFrom, 3 * SpectrumComponent::restingTicksPerSecond + 2) << "it looks a few times a second";
        EXPECT_TRUE (view.isResting());
        EXPECT_FALSE (layer.isTicking());

        // A setting that changes what is drawn wakes it too, without waiting for its next look.
        view.setHoldFreeze (true);
        EXPECT_FALSE (view.isResting());
        view.setHoldFreeze (false);
        ASSERT_TRUE (pumpMessagesUntil ([&view] { return view.isResting(); }, 10000));

        // Sound again: the first spectrum wakes the view at once, and the dance with it.
        processor.setMonitoringFromGui (true);
        ASSERT_TRUE (pumpMessagesUntil ([&framesDrawn] { return framesDrawn > 0; }, 5000));
        EXPECT_FALSE (view.isResting());
        EXPECT_TRUE (layer.isTicking());
        const auto wokenAt = ticks;
        pumpMessages (1000);
        EXPECT_GT (ticks - wokenAt, SpectrumComponent::ticksPerSecond / 2) << "full rate again";
    }

    processor.releaseResources();
}
