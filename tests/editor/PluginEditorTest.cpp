/*
 * Exercises the editor as a host would: each test builds a processor first and an editor on top of
 * it, so the processor outlives the editor. Sizes, rulers and toolbars are checked straight after
 * a direct call, while work left to timers, such as settling after a resize, needs the test to run
 * the message loop. The analysis proceeds on its own while a test sleeps, so spectra are waited
 * for rather than expected at once. Tests that play sound call prepareToPlay before the first
 * block and releaseResources once the editor is gone.
 */
#include "editor/PluginEditor.h"
#include "plugin/DemoSignal.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Pictures.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

namespace
{
    // One row of the layout table: a window size and the bounds expected at that size. The
    // spectrum rectangle serves three checks, since the area, the view and the grid must all
    // coincide.
    struct Layout
    {
        int width, height;
        juce::Rectangle<int> dbRuler, frequencyRuler, spectrum;
    };

    /** Plays the demo signal (noise and a sweep) through the processor for a while, ticking the
        view as its timer would. */
    void playNoise (QuillviewProcessor& processor, QuillviewEditor& editor, int hops)
    {
        // A new signal for each call, so every picture starts from the same point of the demo. The
        // rate has to match the one given to prepareToPlay.
        DemoSignal demo (48000.0);
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;

        for (int hop = 0; hop < hops; ++hop)
        {
            demo.render (buffer.getWritePointer (0), 4096);
            // The signal is rendered once and copied, so both channels carry identical samples.
            buffer.copyFrom (1, 0, buffer, 0, 0, 4096);
            processor.processBlock (buffer, midi);
            // A block of 4096 samples is about 85 ms of sound but is followed by a pause of only 8
            // ms, so playback runs at up to ten times real speed. The pause gives the analysis
            // time to publish something before the view advances.
            std::this_thread::sleep_for (std::chrono::milliseconds (8));
            editor.getSpectrumView().advance();
        }
    }
}

TEST (QuillviewEditor, LaysOutTheChromeAroundTheSpectrum)
{
    // At 900 x 568, 36 px go to each side, 28 to the dB ruler and 34 to the frequency ruler,
    // leaving 900 - 100 = 800 by 534 for the spectrum. At a width of 50 the right strip comes off
    // first and leaves 14, which the left strip uses up, so the ruler starts at 14 with no width.
    // Strips shrink to zero and never go negative.
    const Layout cases[] {
        { 900, 568,   { 36, 0, 28, 534 },   { 64, 534, 800, 34 },   { 64, 0, 800, 534 } },
        { 600, 473,   { 36, 0, 28, 439 },   { 64, 439, 500, 34 },   { 64, 0, 500, 439 } },
        { 1800, 1068, { 36, 0, 28, 1034 },  { 64, 1034, 1700, 34 }, { 64, 0, 1700, 1034 } },
        { 50, 300,    { 14, 0, 0, 266 },    { 14, 266, 0, 34 },     { 14, 0, 0, 266 } },     // narrower than the strips
        { 900, 20,    { 36, 0, 28, 0 },     { 64, 0, 800, 20 },     { 64, 0, 800, 0 } },     // lower than the ruler
    };

    QuillviewProcessor processor;
    QuillviewEditor editor (processor);

    EXPECT_EQ (editor.getWidth(), 900);
    EXPECT_EQ (editor.getHeight(), 568);
    EXPECT_TRUE (editor.isOpaque());
    EXPECT_TRUE (editor.isResizable());
    ASSERT_NE (editor.getConstrainer(), nullptr);
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 600);
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 473);
    EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), 1800);
    EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), 1068);

    for (const auto& c : cases)
    {
        // setSize does not consult the constrainer, which is how the last two rows get below the
        // minimum. The first row equals the opening size, so setSize changes nothing there and the
        // direct layoutChrome call does the work.
        editor.setSize (c.width, c.height);
        editor.layoutChrome();
        const auto size = juce::String (c.width) + "x" + juce::String (c.height);

        EXPECT_EQ (editor.getDbRuler().getBounds(), c.dbRuler) << size;
        EXPECT_EQ (editor.getFrequencyRuler().getBounds(), c.frequencyRuler) << size;
        EXPECT_EQ (editor.getSpectrumArea(), c.spectrum) << size;
        EXPECT_EQ (editor.getSpectrumView().getBounds(), c.spectrum) << size;
        EXPECT_EQ (editor.getGrid().getBounds(), c.spectrum) << size;
        EXPECT_GE (editor.getSpectrumArea().getWidth(), 0) << size;
    }
}

TEST (QuillviewEditor, PausesTheViewWhileResizingAndRebuildsTheTextureAfterwards)
{
    QuillviewProcessor processor;
    QuillviewEditor editor (processor);
    // Gives the texture a known width of 900, so that the check after the resize can tell the old
    // texture from a new one.
    editor.rebuildDomeTexture();

    editor.setSize (1200, 700);
    EXPECT_TRUE (editor.isSettlingAfterResize());
    EXPECT_FALSE (editor.getSpectrumView().isTimerRunning());
    EXPECT_EQ (editor.getDomeTexture().getWidth(), 900) << "stretched until the resize settles";

    // The settling delay runs on the message loop; until messages are pumped, the editor stays in
    // its paused state. 400 ms leaves a margin over that delay.
    pumpMessages (400);

    EXPECT_FALSE (editor.isSettlingAfterResize());
    EXPECT_TRUE (editor.getSpectrumView().isTimerRunning());
    EXPECT_EQ (editor.getDomeTexture().getWidth(), 1200);
    EXPECT_EQ (editor.getDomeTexture().getHeight(), 700);
}

TEST (QuillviewEditor, DomeTextureIsAFaintDitheredGlowTopAndBottom)
{
    QuillviewProcessor processor;
    QuillviewEditor editor (processor);
    // The clear rows tested further down depend on this height. 0.32 x 1068 is about 342, so row
    // 345 lies just under the top glow; 342 / sqrt (4.1) is about 169, so the bottom glow begins
    // near row 899 and row 895 lies just above it. Another height needs other rows.
    editor.setSize (1800, 1068);
    editor.rebuildDomeTexture();

    const auto& texture = editor.getDomeTexture();
    ASSERT_EQ (texture.getWidth(), 1800);

    int peak = 0;

    for (int y = 0; y < texture.getHeight(); y += 3)
        for (int x = 0; x < texture.getWidth(); x += 3)
            peak = juce::jmax (peak, (int) texture.getPixelAt (x, y).getAlpha());

    // 2 % of 255 is 5.1, and dithering spreads that over neighbouring whole alpha values, hence a
    // range instead of one number.
    EXPECT_GE (peak, 4);
    EXPECT_LE (peak, 6) << "about 2 % at the centre of each glow";

    // Outside both ellipses (below 0.32 H from the top, above 0.32 H / sqrt (4.1) from the
    // bottom) every pixel stays clear.
    for (const auto y : { 345, 534, 895 })
        for (int x = 0; x < texture.getWidth(); ++x)
            ASSERT_EQ (texture.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    EXPECT_GT (texture.getPixelAt (900, 2).getAlpha(), 0);
    EXPECT_GT (texture.getPixelAt (900, 1066).getAlpha(), 0);
}

TEST (QuillviewEditor, RulerLabelTablesAndTexts)
{
    const std::pair<float, const char*> frequencies[] { { 20.0f, "20" }, { 31.5f, "31.5" }, { 100.0f, "100" }, { 1000.0f, "1k" },
                                                        { 1100.0f, "1.1k" }, { 12500.0f, "12.5k" }, { 20000.0f, "20k" } };

    for (const auto& [hz, text] : frequencies)
        EXPECT_EQ (QuillviewEditor::frequencyLabelText (hz), text);

    EXPECT_EQ (QuillviewEditor::decibelLabelText (6), "+6");
    EXPECT_EQ (QuillviewEditor::decibelLabelText (0), "0");
    EXPECT_EQ (QuillviewEditor::decibelLabelText (-120), "-120");

    QuillviewProcessor processor;
    QuillviewEditor editor (processor);
    const auto& hz = editor.getFrequencyRuler().getLabels();
    const auto& db = editor.getDbRuler().getLabels();
    // The dB table has one label per decibel from -120 to +20, ends included, which makes 141. The
    // references point into the rulers, so they are good only while the editor lives.
    ASSERT_EQ (hz.size(), 69u);
    ASSERT_EQ (db.size(), 141u);

    for (const auto& label : hz)
    {
        const auto decade = juce::exactlyEqual (label.value, 100.0f) || juce::exactlyEqual (label.value, 1000.0f)
                         || juce::exactlyEqual (label.value, 10000.0f);
        EXPECT_FLOAT_EQ (label.alpha, decade ? 0.55f : 0.4f) << label.text;
    }

    // Turns a level into its index: -120 is entry 0, -12 is entry 108 and 0 is entry 120. This
    // relies on the table rising in steps of one decibel.
    const auto dbAlpha = [&db] (int value) { return db[(size_t) (value + 120)].alpha; };
    EXPECT_EQ (db.front().text, "-120");
    EXPECT_EQ (db.back().text, "+20");
    EXPECT_FLOAT_EQ (dbAlpha (0), 0.55f);
    EXPECT_FLOAT_EQ (dbAlpha (-12), 0.5f);
    EXPECT_FLOAT_EQ (dbAlpha (-6), 0.45f);
    EXPECT_FLOAT_EQ (dbAlpha (-5), 0.35f);
}

TEST (QuillviewEditor, PicturesAtThreeSizesAndDuringAResize)
{
    QuillviewProcessor processor;
    processor.prepareToPlay (48000.0, 4096);
    processor.displayMode.fftVisible = true;

    {
        // The inner scope destroys the editor before releaseResources is called on the processor.
        QuillviewEditor editor (processor);
        editor.getSpectrumView().stopTimer();

        for (const auto& [w, h] : { std::pair { 600, 473 }, std::pair { 900, 568 }, std::pair { 1800, 1068 } })
        {
            editor.setSize (w, h);
            editor.rebuildDomeTexture();
            // With the timer stopped, the view moves only through the advance() calls in
            // playNoise, so each picture follows the same number of ticks.
            editor.getSpectrumView().stopTimer();
            playNoise (processor, editor, 40);

            const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            keepPicture (picture, "editor-" + juce::String (w) + "x" + juce::String (h));
            EXPECT_EQ (picture.getWidth(), w);
            EXPECT_EQ (picture.getPixelAt (w / 2, h / 2).getAlpha(), 255) << "the editor is opaque";
        }

        // Mid-resize: the 1800 px texture is drawn squeezed into 1000 px until the resize settles.
        editor.setSize (1000, 600);
        EXPECT_EQ (editor.getDomeTexture().getWidth(), 1800);
        const auto resizing = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        keepPicture (resizing, "editor-resizing-1000x600");
        EXPECT_EQ (resizing.getWidth(), 1000);
    }

    processor.releaseResources();
}

TEST (QuillviewEditor, EveryControlIsReachableAtEverySizeTheWindowAllows)
{
    QuillviewProcessor processor;
    auto* stroke = processor.annotations.addStroke ({ { 100.0f, -30.0f }, { 1000.0f, -30.0f } });
    auto* meter = processor.annotations.addMeasurement (1000.0f, {});
    processor.annotations.snapshots.add (new AnnotationSnapshot());
    QuillviewEditor editor (processor);
    auto& toolbars = editor.getToolbars();

    // Climbs from a component to the toolbars and fails if it or a parent on the way is hidden, or
    // if the climb runs out of parents, meaning the component is not inside the toolbars at all.
    // It goes by visibility flags, not by bounds.
    const auto shownWithin = [&toolbars] (juce::Component& c)
    {
        for (auto* p = &c; p != &toolbars; p = p->getParentComponent())
            if (p == nullptr || ! p->isVisible())
                return false;

        return true;
    };

    // The right toolbar is longest while a selection's options are shown: each kind in turn.
    const std::function<void()> selections[] {
        [] {},   // no options shown
        [&] { toolbars.setSelectedStroke (stroke); },
        [&] { toolbars.setSelectedStroke (nullptr); toolbars.setSelectedMeasurement (meter); },
        [&] { toolbars.setSelectedMeasurement (nullptr); toolbars.setSelectedSnapshot (processor.annotations.snapshots[0]); },
    };

    const char* always[] { "Hold", "History", "FFT", "RTA", "Bands", "Window", "Tilt", "Stereo", "Left", "Right", "Mid (M)", "Side (S)",
                           "Monitoring", "Select", "Measure", "Pencil", "Snap", "Layers", "Snapshots", "Help" };

    for (const auto& select : selections)
    {
        select();
        // The loop variable is a reference into the array, so comparing addresses identifies the
        // first entry, the one without a selection.
        const auto optionsShown = &select != &selections[0];
        const auto options = toolbars.getAnnotationOptionsNotch().getChildren();

        for (auto height = QuillviewEditor::minimumHeight; height <= QuillviewEditor::maximumHeight; height += 13)
        {
            // The width stays at its minimum while the height varies, so the toolbars are tried in
            // the narrowest window throughout.
            editor.setSize (QuillviewEditor::minimumWidth, height);

            for (const auto* name : always)
                EXPECT_TRUE (shownWithin (*toolbars.findButton (name))) << name << " at height " << height;

            for (auto* option : options)
            {
                // An option that is itself hidden does not belong to the current selection and is
                // skipped. A visible one must also have every parent up to the toolbars visible.
                if (optionsShown && option->isVisible())
                {
                    EXPECT_TRUE (shownWithin (*option)) << option->getName() << " at height " << height;
                }
            }
        }
    }
}

TEST (QuillviewEditor, AClosedWindowLeavesTheAnalysisAsleepAndAnOpenedOneShowsASpectrumAtOnce)
{
    QuillviewProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& analyzers = processor;
    const auto bothAsleep = [&] { return analyzers.mainAnalyzer.isAsleep() && analyzers.rightAnalyzer.isAsleep(); };
    ASSERT_TRUE (TestSignals::waitUntil (bothAsleep));

    // Two seconds of sound with no window: nothing is analysed.
    DemoSignal demo (48000.0);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    const auto playBlocks = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            demo.render (buffer.getWritePointer (0), 512);
            buffer.copyFrom (1, 0, buffer, 0, 0, 512);
            processor.processBlock (buffer, midi);
        }
    };

    // 188 x 512 = 96256 samples, just over two seconds at 48 kHz.
    playBlocks (188);
    EXPECT_EQ (processor.mainAnalyzer.getNumFramesPublished() + processor.rightAnalyzer.getNumFramesPublished(), 0u);

    // The host moves the band resolution from its audio thread meanwhile: the saved state
    // follows it although no window took the notification.
    std::thread host ([&] { processor.parameters.getParameter ("bandResolution")->setValueNotifyingHost (1.0f); });
    // Joining first guarantees that the parameter change is complete before the state is saved.
    // The 1.0 is a normalised value, the top of the range, which the saved state must show as 124
    // bands.
    host.join();
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("SpectrumMode")->getIntAttribute ("bandCount"), 124);

    {
        // The window opens on the current values, and the analysis wakes on the newest window
        // the ring kept: one spectrum, made at once, not a backlog of two seconds.
        QuillviewEditor editor (processor);
        EXPECT_EQ (processor.displayMode.bandCount, 124);
        ASSERT_TRUE (TestSignals::waitUntil ([&] { return processor.mainAnalyzer.getNumFramesPublished() >= 1
                                                        && processor.rightAnalyzer.getNumFramesPublished() >= 1; }));
        // Reaching one frame does not prove that no more are coming. The pause gives a backlog
        // time to appear, so a count still at exactly 1 shows there was none.
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        EXPECT_EQ (processor.mainAnalyzer.getNumFramesPublished(), 1u);

        auto& view = editor.getSpectrumView();
        view.advance();
        const auto& levels = view.getSmoothedSpectrum();
        EXPECT_GT (*std::max_element (levels.begin(), levels.end()), SpectrumComponent::dbFloor + 20.0f);

        playBlocks (16);
        EXPECT_TRUE (TestSignals::waitUntil ([&] { return processor.mainAnalyzer.getNumFramesPublished() > 1; }));
    }

    // The editor has just been destroyed, and that alone must send both analyzers back to sleep.
    EXPECT_TRUE (TestSignals::waitUntil (bothAsleep));
    processor.releaseResources();
}

TEST (QuillviewEditor, TheViewAndTheLayerTickInOneMessage)
{
    // Each message the loop dispatches is numbered; a tick records the number it ran in. The view
    // ticks once the window's first size has settled, the layer from when a stroke appears (at
    // a moment of its own), and both again after a resize has paused the view.
    QuillviewProcessor processor;
    QuillviewEditor editor (processor);
    auto& view = editor.getSpectrumView();
    auto& layer = editor.getAnnotationLayer();

    juce::int64 message = 0;
    std::vector<juce::int64> viewTicks, layerTicks;

    // The old callback is copied into the capture before the new one is assigned. Captured by
    // reference, it would end up calling itself without end.
    view.onTick = [&, before = view.onTick]
    {
        viewTicks.push_back (message);
        before();
    };

    // The dance reads the bands under a stroke once per point on every tick of the layer.
    layer.bandDanceDataAt = [&, before = layer.bandDanceDataAt] (float f, float& level, float& activity, float& lo, float& hi)
    {
        // A stroke of three points calls this several times within one tick, so the message number
        // is stored only when it differs from the last one.
        if (layerTicks.empty() || layerTicks.back() != message)
            layerTicks.push_back (message);

        return before (f, level, activity, lo, hi);
    };

    const auto run = [&] (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
        {
            // Numbers are also used up by polls that find no message. That does no harm, because
            // they are only compared for equality.
            ++message;

            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
    };

    const auto expectInStep = [&] (const char* when)
    {
        viewTicks.clear();
        layerTicks.clear();
        run (400);

        // Without a minimum count, a layer that never ticked would pass the loop below with
        // nothing to check. A failure here leaves only this lambda, so the test still goes on to
        // the resize.
        ASSERT_GE (layerTicks.size(), 6u) << when;

        // The check runs one way: every layer tick needs a view tick in the same message, but the
        // view may tick without the layer.
        for (auto tick : layerTicks)
            EXPECT_NE (std::find (viewTicks.begin(), viewTicks.end(), tick), viewTicks.end()) << when << ": a tick of the layer alone";
    };

    run (250);   // the window's first size settles: the view ticks
    ASSERT_TRUE (view.isTimerRunning());
    // Shifts the stroke's arrival away from the moment the previous run ended, so the layer has to
    // fall in step with a view that is already ticking.
    run (15);
    processor.annotations.addStroke ({ { 100.0f, -30.0f }, { 1000.0f, -20.0f }, { 8000.0f, -40.0f } });
    expectInStep ("a stroke drawn");

    editor.setSize (1000, 640);
    run (250);   // the resize settles and the view resumes
    expectInStep ("after a resize");
}
