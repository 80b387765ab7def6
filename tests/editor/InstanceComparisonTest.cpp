/*
 * Checks how one plug-in instance finds others in the same process, offers them in a menu and
 * draws a chosen one's spectrum in its own view. Choosing a name with toggle() hands the other's
 * outlet to the view through a callback, and follow() brings the state up to date when instances
 * come, go or are renamed. The choice is kept by track name, also in the saved state, so it can be
 * missing and come back. Since processors alive in the process see each other, each test depends
 * on which ones exist at that point.
 */
#include "editor/InstanceComparison.h"
#include "tests/support/Signals.h"
#include "tests/support/SpectrumRig.h"

#include <gtest/gtest.h>

namespace
{
    void nameTrack (QuillviewProcessor& processor, const juce::String& name)
    {
        // Names reach the processor the way a host delivers them, through its track properties.
        juce::AudioProcessor::TrackProperties properties;
        properties.name = name;
        processor.updateTrackProperties (properties);
    }

    juce::StringArray itemsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSectionHeader)
                items.add (it.getItem().text + (it.getItem().isTicked ? " [x]" : "") + (it.getItem().isEnabled ? "" : " [off]"));

        return items;
    }

    /** Plays a tone through an instance, block by block, as its host would. */
    void play (QuillviewProcessor& processor, double hz, int blocks)
    {
        // Made in one piece and cut into blocks, so the sine runs on without a jump at block
        // edges.
        const auto tone = TestSignals::sine (hz, 48000.0, blocks * 512, 0.5f);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            // Refilled for every block, because processBlock works in place and may have changed
            // the buffer.
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, tone.data() + b * 512, 512);

            processor.processBlock (buffer, midi);

            // Eight blocks are 4096 samples, or 85 ms of sound, pushed through far faster than
            // real time; the short sleep gives the analysis a chance to keep up.
            if (b % 8 == 7)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }
}

TEST (InstanceComparison, InstancesAreListedByTrackAndNumberedOtherwise)
{
    QuillviewProcessor a, b, c;
    InstanceComparison comparison (a);
    // The first instance leaves itself out but still counts, so the other two are 2 and 3.
    EXPECT_EQ (itemsOf (comparison.makeMenu()), juce::StringArray ({ "Quillview 2", "Quillview 3" }));

    nameTrack (b, "Bass");
    nameTrack (c, "Kick\nwith a second line that no menu should show");
    // The menu is built anew on each call, so the names given since the last one appear, cut at
    // the line break.
    EXPECT_EQ (itemsOf (comparison.makeMenu()), juce::StringArray ({ "Bass", "Kick" }));
}

TEST (InstanceComparison, AloneItSaysWhyNothingCanBeChosen)
{
    QuillviewProcessor alone;
    InstanceComparison comparison (alone);
    EXPECT_EQ (itemsOf (comparison.makeMenu()), juce::StringArray ({ juce::String (InstanceComparison::nobodyElseText) + " [off]" }));
    EXPECT_EQ (comparison.getState(), InstanceComparison::State::none);
}

TEST (InstanceComparison, DrawsTheOtherInstanceFollowsItsGoingAndRestoresByName)
{
    SpectrumRig rig (48000.0, 512);      // this instance, with its view
    // Held by pointer so that the test can delete this instance while it is being drawn.
    auto bass = std::make_unique<QuillviewProcessor>();
    nameTrack (rig.processor, "Kick");
    nameTrack (*bass, "Bass");
    bass->prepareToPlay (48000.0, 512);

    InstanceComparison comparison (rig.processor);
    std::vector<InstanceComparison::State> states;
    // Both callbacks are set before the first toggle, or the change to showing would go
    // unrecorded. The outlet is shared, so it lives on for as long as the view holds it, even
    // after its instance is gone.
    comparison.onOutletChanged = [&] (std::shared_ptr<SpectrumOutlet> outlet) { rig.view->setOtherInstance (std::move (outlet)); };
    comparison.onStateChanged = [&] (InstanceComparison::State s) { states.push_back (s); };

    comparison.toggle ("Bass");
    EXPECT_EQ (comparison.getState(), InstanceComparison::State::showing);
    EXPECT_EQ (itemsOf (comparison.makeMenu()), juce::StringArray ({ "Bass [x]" }));

    // Watched, the other instance analyses with no window of its own; its tone reaches this view.
    ASSERT_TRUE (TestSignals::waitUntil ([&] { return ! bass->mainAnalyzer.isAsleep(); }));
    play (*bass, 200.0, 200);
    // Playing waits for the analyser to be awake, and the view's ticks wait for its frames, so the
    // view has something to draw.
    ASSERT_TRUE (TestSignals::waitUntil ([&] { return bass->mainAnalyzer.getNumFramesPublished() >= 10; }));

    for (int tick = 0; tick < 30; ++tick)
        rig.view->advance();

    const auto& layer = rig.view->getOtherInstanceLayer();
    ASSERT_TRUE (layer.isShown());
    const auto& spectrum = layer.getSpectrum();
    const auto loudest = std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin();
    // The index of the highest level is turned into a frequency by the layer's own mapping, and
    // has to lie at the 200 Hz tone.
    EXPECT_NEAR (layer.getBinMapping().freqOf ((double) loudest), 200.0, 10.0);

    // Its host stops feeding it (bypassed, say): what it sent last goes stale and fades out.
    const auto loudestNow = *std::max_element (spectrum.begin(), spectrum.end());
    // Staleness goes by real time, so the test has to sleep past the limit; ticks alone would not
    // get there.
    std::this_thread::sleep_for (std::chrono::milliseconds (SpectrumComponent::staleAfterMs + 200));
    rig.view->advance();
    EXPECT_LT (*std::max_element (spectrum.begin(), spectrum.end()), loudestNow - 1.0f);

    // Saved with this session by name.
    juce::MemoryBlock state;
    rig.processor.getStateInformation (state);

    // The other track is deleted while it is drawn: it fades out, and is marked as not present.
    bass.reset();
    comparison.follow();
    EXPECT_EQ (comparison.getState(), InstanceComparison::State::missing);
    EXPECT_EQ (itemsOf (comparison.makeMenu()), juce::StringArray ({ "Bass (not present) [x]" }));

    // Ends as soon as the fade is over; the limit of 400 makes a layer that never fades a failed
    // check and not an endless loop.
    for (int tick = 0; tick < 400 && layer.isShown(); ++tick)
        rig.view->advance();

    EXPECT_FALSE (layer.isShown());

    // A new session with the saved state: missing until a track named Bass arrives.
    QuillviewProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // The name is back from the state alone, before any comparison object exists for this
    // processor.
    EXPECT_EQ (restored.getComparedInstanceName(), "Bass");
    InstanceComparison restoredComparison (restored);
    restoredComparison.follow();
    EXPECT_EQ (restoredComparison.getState(), InstanceComparison::State::missing);

    // Arrives without a name first, to show that a new instance is not taken for the missing one.
    QuillviewProcessor newBass;
    restoredComparison.follow();
    EXPECT_EQ (restoredComparison.getState(), InstanceComparison::State::missing) << "not by number: by name";
    nameTrack (newBass, "Bass");
    restoredComparison.follow();
    EXPECT_EQ (restoredComparison.getState(), InstanceComparison::State::showing);

    // Chosen again, it stops; and a state without a choice clears it.
    restoredComparison.toggle ("Bass");
    EXPECT_EQ (restoredComparison.getState(), InstanceComparison::State::none);
    // Only the first comparison reports into this list. It holds one entry per change, and nothing
    // from the restored comparison.
    EXPECT_EQ (states, (std::vector<InstanceComparison::State> { InstanceComparison::State::showing, InstanceComparison::State::missing }));
}
