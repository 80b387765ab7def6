/*
 * Drives a QuillviewProcessor as a host would and checks what its analyzers hear, that the audio
 * passes through unchanged, and which notices its listeners get. The routing and sidechain tests
 * feed two sines through processBlock, wait for the analysis to publish, and read the level at the
 * two tones' bins. An analyzer needs an open Reader for this, and results arrive on another
 * thread, hence the waits before reading. The notification tests change parameters as the GUI or
 * the host would and deliver the pending update by hand, so they need no message loop.
 */
#include "plugin/PluginProcessor.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    using namespace TestSignals;

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    // The bin numbers below are counted at this length and index the analyzers' spectra directly,
    // so it has to match the length the analyzers run at. One bin is 48000 / 32768 = 1.46 Hz wide,
    // and bin 800 lies at 1171.875 Hz.
    constexpr int fftLength = 32768;
    constexpr int leftBin = 800;     // 1171.9 Hz
    constexpr int rightBin = 2400;   // 3515.6 Hz

    // Keeps what the processor reports, so that a test can check both the number of notices and
    // their flags. A true flag marks an option that the host changed; GUI writes arrive with the
    // flag false.
    struct OptionsRecorder  : QuillviewProcessor::OptionsListener
    {
        struct Call { bool bandResolution, drWindow, tilt; };

        void analyzerOptionsChanged (bool b, bool d, bool t) override { calls.push_back ({ b, d, t }); }
        void monitoringChanged() override { ++monitoringCalls; }

        std::vector<Call> calls;
        int monitoringCalls = 0;
    };

    // Describes both input buses even when there is no sidechain, which is then given as disabled.
    // The output gets the main set alone. A refused layout ends this helper but not the test that
    // called it.
    void setLayout (QuillviewProcessor& processor, const juce::AudioChannelSet& set,
                    const juce::AudioChannelSet& sidechain = juce::AudioChannelSet::disabled())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set, sidechain);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }

    // Goes through the parameter rather than a setter of the processor. Its value is normalised,
    // so 0 and 1 are the two ends of the range.
    void setMonitoring (QuillviewProcessor& processor, bool on)
    {
        processor.parameters.getParameter ("monitoring")->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    /** Feeds a left sine of amplitude 1 on leftBin and a right sine of amplitude 0.5 on rightBin. */
    juce::AudioBuffer<float> runTwoTones (QuillviewProcessor& processor, int numChannels, int numBlocks)
    {
        const auto total = numBlocks * blockSize;
        // Each tone is generated once for the full length and then cut into blocks, so its phase
        // runs on across block borders. Restarting it per block would spread energy into other
        // bins.
        const auto left = sine (binFrequency (leftBin, fftLength, rate), rate, total, 1.0f);
        const auto right = sine (binFrequency (rightBin, fftLength, rate), rate, total, 0.5f);

        juce::AudioBuffer<float> lastBlock;
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::AudioBuffer<float> block (numChannels, blockSize);
            block.copyFrom (0, 0, left.data() + b * blockSize, blockSize);

            // In mono the right tone is left out altogether, which is why the mono cases expect
            // nothing at rightBin.
            if (numChannels > 1)
                block.copyFrom (1, 0, right.data() + b * blockSize, blockSize);

            // processBlock works in place, so the input has to be copied before the call to have
            // something to compare with.
            lastBlock.makeCopyOf (block);
            processor.processBlock (block, midi);

            // The comparison is bit for bit over 512 floats. Even a gain of exactly 1 that turned
            // -0 into 0 would fail it.
            for (int ch = 0; ch < numChannels; ++ch)
                EXPECT_EQ (0, std::memcmp (block.getReadPointer (ch), lastBlock.getReadPointer (ch), sizeof (float) * blockSize))
                    << "the audio must pass through untouched";

            // Leave the analysis threads time to keep up, as a real-time stream would.
            if (b % 16 == 15)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return lastBlock;
    }

    struct Heard { float left, right; bool silent, fed; };

    // Reads the newest spectrum at the two tones. Silent means that no bin rises above the floor,
    // which is also true of a spectrum without bins, so fed is needed to tell an analyzer that
    // heard silence from one that was given nothing.
    Heard hear (SpectrumAnalyzer& analyzer)
    {
        const auto spectrum = analyzer.readNewest();
        const auto silent = std::all_of (spectrum.db, spectrum.db + spectrum.numBins,
                                         [] (float v) { return v <= SpectrumAnalyzer::dbFloor; });
        return { spectrum.db[leftBin], spectrum.db[rightBin], silent, analyzer.getNumFramesPublished() > 0 };
    }
}

//==============================================================================
struct RoutingCase
{
    const char* name;
    int numChannels;
    // Held as an int and cast in the test, so that a number outside the enumeration can be tried
    // as well.
    int source;
    bool monitoring;
    // Expected levels in dB at the two tones for each analyzer; nullopt where the analyzer must
    // hear silence (or, for the right one, not be fed at all).
    std::optional<std::pair<float, float>> main, right;
    // Separate from the expected levels, because an analyzer can be fed and still hear silence:
    // with monitoring off, the stereo source still feeds the right one.
    bool rightFed;
};

class ProcessorRouting  : public testing::TestWithParam<RoutingCase> {};

TEST_P (ProcessorRouting, RoutesTheSourceIntoTheAnalyzersAndPassesAudioThrough)
{
    const auto& c = GetParam();
    QuillviewProcessor processor;
    setLayout (processor, c.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    // Source, monitoring and readers are set before prepareToPlay, so the very first block is
    // already routed as the case asks.
    processor.analysisSource.store ((AnalysisSource) c.source);
    setMonitoring (processor, c.monitoring);
    // A window open on the analysis, or it sleeps.
    const SpectrumAnalyzer::Reader mainReader (processor.mainAnalyzer), rightReader (processor.rightAnalyzer);
    processor.prepareToPlay (rate, blockSize);

    // 32768 samples: 7 spectra, or one for silence (more of it changes nothing, so it is not
    // published again).
    runTwoTones (processor, c.numChannels, 64);
    // Publishing happens on the analysis thread, so the count may still be rising when the last
    // block has been processed. Waiting for more than one spectrum of silence would time out.
    ASSERT_TRUE (waitUntil ([&] { return processor.mainAnalyzer.getNumFramesPublished() >= (c.main.has_value() ? 7u : 1u); }));

    constexpr float tolerance = 0.1f;
    const auto main = hear (processor.mainAnalyzer);

    if (c.main.has_value())
    {
        EXPECT_NEAR (main.left, c.main->first, tolerance);
        EXPECT_NEAR (main.right, c.main->second, tolerance);
    }
    else
    {
        EXPECT_TRUE (main.silent);
    }

    // There is nothing to wait for when the right analyzer is not fed; hear then has to report
    // that no frame was published.
    if (c.rightFed)
    {
        ASSERT_TRUE (waitUntil ([&] { return processor.rightAnalyzer.getNumFramesPublished() >= (c.right.has_value() ? 7u : 1u); }));
    }

    const auto right = hear (processor.rightAnalyzer);
    EXPECT_EQ (right.fed, c.rightFed);

    if (c.right.has_value())
    {
        EXPECT_NEAR (right.left, c.right->first, tolerance);
        EXPECT_NEAR (right.right, c.right->second, tolerance);
    }
    else
    {
        // Holds for both reasons a case gives no levels: the analyzer was fed silence, or it was
        // not fed.
        EXPECT_TRUE (right.silent);
    }

    processor.releaseResources();
}

namespace
{
    // A sine of amplitude 1 reads -6.02 dB here and each halving takes off another 6.02 dB, so
    // amplitude 0.5 reads -12.04 and 0.25 reads -18.06. The value none is the reading at a tone
    // that is absent.
    constexpr float full = -6.02f, half = -12.04f, quarter = -18.06f, none = -100.0f;
    using Levels = std::pair<float, float>;
}

// Mid is the mean of the channels: the left tone comes to (1 + 0) / 2 = 0.5 and the right one to
// (0 + 0.5) / 2 = 0.25. Side differs only in the sign of the right tone, so its levels are the
// same. In mono the one channel stands for both, which leaves mid at full level and side at zero.
// Source 9 must behave as mid. The names become part of the test names, so they have to be unique
// and without spaces.
INSTANTIATE_TEST_SUITE_P (EverySource, ProcessorRouting, testing::Values (
    RoutingCase { "StereoLeft",          2, 0, true,  Levels { full, none },       std::nullopt,             false },
    RoutingCase { "StereoRight",         2, 1, true,  Levels { none, half },       std::nullopt,             false },
    RoutingCase { "StereoMid",           2, 2, true,  Levels { half, quarter },    std::nullopt,             false },
    RoutingCase { "StereoSide",          2, 3, true,  Levels { half, quarter },    std::nullopt,             false },
    RoutingCase { "StereoStereo",        2, 4, true,  Levels { full, none },       Levels { none, half },    true },
    RoutingCase { "StereoOutOfRangeMid", 2, 9, true,  Levels { half, quarter },    std::nullopt,             false },
    RoutingCase { "MonoLeft",            1, 0, true,  Levels { full, none },       std::nullopt,             false },
    RoutingCase { "MonoRight",           1, 1, true,  Levels { full, none },       std::nullopt,             false },
    RoutingCase { "MonoMid",             1, 2, true,  Levels { full, none },       std::nullopt,             false },
    RoutingCase { "MonoSideIsSilence",   1, 3, true,  std::nullopt,                std::nullopt,             false },
    RoutingCase { "MonoStereoFeedsBoth", 1, 4, true,  Levels { full, none },       Levels { full, none },    true },
    RoutingCase { "MonitoringOffMid",    2, 2, false, std::nullopt,                std::nullopt,             false },
    RoutingCase { "MonitoringOffStereo", 2, 4, false, std::nullopt,                std::nullopt,             true },
    RoutingCase { "MonitoringOffMono",   1, 4, false, std::nullopt,                std::nullopt,             true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (ProcessorBuses, AcceptsMatchingMonoOrStereoOnly)
{
    QuillviewProcessor processor;
    // Asks about a layout without applying it, so one processor can answer for all the
    // combinations.
    const auto supports = [&] (juce::AudioChannelSet in, juce::AudioChannelSet out,
                               juce::AudioChannelSet sidechain = juce::AudioChannelSet::disabled())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in, sidechain);
        layout.outputBuses.add (out);
        return processor.checkBusesLayoutSupported (layout);
    };

    EXPECT_TRUE (supports (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    EXPECT_TRUE (supports (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    EXPECT_FALSE (supports (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
    EXPECT_FALSE (supports (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono()));
    EXPECT_FALSE (supports (juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1()));

    // The sidechain: off, mono or stereo, beside either main layout.
    using Set = juce::AudioChannelSet;

    // The sidechain's width does not depend on the main bus: a mono main takes a stereo sidechain
    // and the reverse. Three channels or more are refused.
    for (const auto& main : { Set::mono(), Set::stereo() })
    {
        EXPECT_TRUE (supports (main, main, Set::mono()));
        EXPECT_TRUE (supports (main, main, Set::stereo()));
        EXPECT_FALSE (supports (main, main, Set::createLCR()));
        EXPECT_FALSE (supports (main, main, Set::create5point1()));
    }

    // A valid sidechain does not excuse main buses that differ from each other.
    EXPECT_FALSE (supports (Set::mono(), Set::stereo(), Set::stereo()));

    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    // Off by default, so a host that knows nothing of sidechains gets the plain layout.
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabledByDefault());
    EXPECT_EQ (processor.getBusCount (false), 1);
}

struct SidechainCase
{
    const char* name;
    juce::AudioChannelSet main, sidechain;
    bool monitoring;
    float left, right;   // expected at the two tones from the sidechain analyzer (none: silent)
};

class ProcessorSidechain  : public testing::TestWithParam<SidechainCase> {};

TEST_P (ProcessorSidechain, AnalysesTheSidechainAloneAndNeverPlaysIt)
{
    const auto& c = GetParam();
    QuillviewProcessor processor;
    setLayout (processor, c.main, c.sidechain);
    // With the left source the main analyzer should show the left tone alone, so a right tone
    // found there could only have come from the sidechain.
    processor.analysisSource.store (AnalysisSource::left);
    setMonitoring (processor, c.monitoring);
    // Two analyzers are waited for below, so both need a reader. Being declared after the
    // processor, the readers are destroyed before it.
    const SpectrumAnalyzer::Reader mainReader (processor.mainAnalyzer), sidechainReader (processor.sidechainAnalyzer);
    processor.prepareToPlay (rate, blockSize);

    // The main bus carries the left tone; the sidechain the right tone on its first channel
    // and the left tone at a quarter on its second (if any).
    const auto mainChannels = c.main.size(), total = mainChannels + c.sidechain.size();
    const auto numBlocks = 64;
    const auto left = sine (binFrequency (leftBin, fftLength, rate), rate, numBlocks * blockSize, 1.0f);
    const auto right = sine (binFrequency (rightBin, fftLength, rate), rate, numBlocks * blockSize, 0.5f);
    juce::MidiBuffer midi;

    for (int b = 0; b < numBlocks; ++b)
    {
        // One buffer carries both buses, the main channels first and the sidechain's after them.
        // With a mono main and a stereo sidechain that makes three channels, the sidechain at 1
        // and 2.
        juce::AudioBuffer<float> block (total, blockSize);

        for (int ch = 0; ch < mainChannels; ++ch)
            block.copyFrom (ch, 0, left.data() + b * blockSize, blockSize);

        if (total > mainChannels)
            block.copyFrom (mainChannels, 0, right.data() + b * blockSize, blockSize);

        if (total > mainChannels + 1)
            block.copyFrom (mainChannels + 1, 0, left.data() + b * blockSize, blockSize, 0.25f);

        processor.processBlock (block, midi);

        // Only the main channels are compared, and against the generated tone itself, so any
        // sidechain signal mixed into the output would show.
        for (int ch = 0; ch < mainChannels; ++ch)
            EXPECT_EQ (0, std::memcmp (block.getReadPointer (ch), left.data() + b * blockSize, sizeof (float) * blockSize))
                << "the main bus passes through untouched";

        if (b % 16 == 15)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    // Present follows the bus layout alone. Sounding also needs monitoring, so a connected
    // sidechain carrying a tone does not count as sounding while monitoring is off.
    EXPECT_EQ (processor.sidechainPresent.load(), ! c.sidechain.isDisabled());
    EXPECT_EQ (processor.sidechainSounding.load(), ! c.sidechain.isDisabled() && c.monitoring);

    // This case ends here: no spectrum will be published for the sidechain, so the waits below
    // would time out.
    if (c.sidechain.isDisabled())
    {
        EXPECT_EQ (processor.sidechainAnalyzer.getNumFramesPublished(), 0u) << "nothing is fed without a sidechain";
        processor.releaseResources();
        return;
    }

    const auto expectedFrames = c.monitoring ? 7u : 1u;
    // Waits for both analyzers, since they publish independently and each is read below.
    ASSERT_TRUE (waitUntil ([&] { return processor.sidechainAnalyzer.getNumFramesPublished() >= expectedFrames
                                      && processor.mainAnalyzer.getNumFramesPublished() >= expectedFrames; }));

    constexpr float tolerance = 0.1f;
    const auto sidechain = hear (processor.sidechainAnalyzer);
    // With monitoring off both expected levels are none: the analyzer is still fed, but with
    // silence.
    EXPECT_NEAR (sidechain.left, c.left, tolerance);
    EXPECT_NEAR (sidechain.right, c.right, tolerance);

    // The main analysis hears the main bus alone.
    const auto main = hear (processor.mainAnalyzer);

    if (c.monitoring)
    {
        EXPECT_NEAR (main.left, full, tolerance);
        EXPECT_NEAR (main.right, none, tolerance);

        // Half a second of digital silence (an unconnected sidechain) and it no longer sounds.
        juce::AudioBuffer<float> quiet (total, blockSize);
        // An AudioBuffer made with a size is not zeroed, so without this the blocks could hold
        // anything but silence.
        quiet.clear();

        // 40 blocks of 512 samples are 20480 / 48000 = 0.43 s, just short of the half second after
        // which the sidechain counts as silent.
        for (int b = 0; b < 40; ++b)
            processor.processBlock (quiet, midi);

        EXPECT_TRUE (processor.sidechainSounding.load()) << "a gap of 0.43 s is not the end";

        // Ten more blocks make 25600 samples, 0.53 s in a row. The silence has to be unbroken, so
        // these must follow the first 40 directly.
        for (int b = 0; b < 10; ++b)
            processor.processBlock (quiet, midi);

        EXPECT_FALSE (processor.sidechainSounding.load());
        EXPECT_TRUE (processor.sidechainPresent.load());
    }

    processor.releaseResources();
}

namespace
{
    using Set = juce::AudioChannelSet;
    // The stereo sidechain is mixed as the mean of its channels: the right tone at half its
    // level, the quarter-level left tone at an eighth.
    constexpr float eighth = -24.08f;
}

// In the stereo mix the right tone comes to 0.5 / 2 = 0.25 and the left one to 0.25 / 2 = 0.125,
// whatever the width of the main bus. A mono sidechain is taken as it is, so its right tone keeps
// amplitude 0.5. The levels given for NoSidechain are not compared, because that case returns
// early.
INSTANTIATE_TEST_SUITE_P (EveryLayout, ProcessorSidechain, testing::Values (
    SidechainCase { "NoSidechain",         Set::stereo(), Set::disabled(), true,  none,   none },
    SidechainCase { "MonoSidechain",       Set::stereo(), Set::mono(),     true,  none,   half },
    SidechainCase { "StereoSidechain",     Set::stereo(), Set::stereo(),   true,  eighth, quarter },
    SidechainCase { "MonoMainStereoSide",  Set::mono(),   Set::stereo(),   true,  eighth, quarter },
    SidechainCase { "MonitoringOff",       Set::stereo(), Set::stereo(),   false, none,   none }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ProcessorBuses, IgnoresBlocksWithoutChannelsOrSamplesAndReadsThePlayHead)
{
    struct FixedPlayHead  : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSeconds (12.5);
            return info;
        }
    } playHead;

    QuillviewProcessor processor;
    processor.setPlayHead (&playHead);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> empty (0, 0);
    processor.processBlock (empty, midi);   // before prepareToPlay, and with nothing in it
    // The host's time is taken over even from a block without channels, and before prepareToPlay.
    EXPECT_DOUBLE_EQ (processor.hostTimeSeconds.load(), 12.5);

    processor.prepareToPlay (rate, blockSize);
    // The other kind of empty block: channels exist but hold no samples.
    juce::AudioBuffer<float> noSamples (2, 0);
    processor.processBlock (noSamples, midi);

    // A block longer than promised is analysed in pieces rather than overrunning the work buffer.
    processor.analysisSource.store (AnalysisSource::mid);
    // 512 * 5 + 3 = 2563 samples: five full pieces and a last one of 3, so the remainder is
    // exercised as well. Mid needs a mix of the two channels, unlike a source that is one channel
    // as it stands.
    juce::AudioBuffer<float> oversized (2, blockSize * 5 + 3);
    oversized.clear();
    processor.processBlock (oversized, midi);

    // The processor holds a plain pointer to the play head, so it is cleared before the test's
    // objects go away.
    processor.setPlayHead (nullptr);
    processor.releaseResources();
}

//==============================================================================
class ProcessorNotifications  : public testing::Test
{
protected:
    ProcessorNotifications()  { processor.optionsListeners.add (&recorder); }
    // The recorder is declared after the processor and so is destroyed first. Removing it here
    // keeps the processor from holding a listener that no longer exists.
    ~ProcessorNotifications() override { processor.optionsListeners.remove (&recorder); }

    // Sets a choice as host automation does: the index is converted to the parameter's 0 to 1
    // range, and nothing marks the write as coming from the GUI.
    void hostSets (const juce::String& id, int index)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    }

    // Runs a pending asynchronous update at once on this thread. Without a pending update it does
    // nothing, so a test can also show that no notice was due.
    void deliver() { processor.handleUpdateNowIfNeeded(); }

    QuillviewProcessor processor;
    OptionsRecorder recorder;
};

TEST_F (ProcessorNotifications, GuiWritesAreNotTouchedButHostChangesAre)
{
    // The GUI made this change itself, so the listener is told of an update but no option is
    // flagged. The value still takes effect: index 1 is 3 dB per octave.
    processor.setTiltIndex (1);
    deliver();
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_FALSE (recorder.calls[0].bandResolution || recorder.calls[0].drWindow || recorder.calls[0].tilt);
    EXPECT_EQ (recorder.monitoringCalls, 1);
    EXPECT_FLOAT_EQ (processor.tiltDbPerOctave.load(), 3.0f);

    hostSets ("tilt", 2);
    deliver();
    ASSERT_EQ (recorder.calls.size(), 2u);
    EXPECT_FALSE (recorder.calls[1].bandResolution);
    EXPECT_FALSE (recorder.calls[1].drWindow);
    // The same parameter as before, now written by the host: only its own flag is raised, and
    // index 2 gives 4.5 dB per octave.
    EXPECT_TRUE (recorder.calls[1].tilt);
    EXPECT_FLOAT_EQ (processor.tiltDbPerOctave.load(), 4.5f);
}

TEST_F (ProcessorNotifications, FirstHostChangeAfterConstructionCountsAsChanged)
{
    // The option stands at index 1 from the start, but the host has not reported a value yet, so
    // its first report counts as a change even though it equals the current value.
    processor.parameterChanged ("bandResolution", 1.0f);   // the value it already has
    deliver();
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_TRUE (recorder.calls[0].bandResolution);

    processor.parameterChanged ("bandResolution", 1.0f);
    deliver();
    ASSERT_EQ (recorder.calls.size(), 2u);
    // The repeat is still delivered as a call, but with the flag down, since the host's value is
    // the one it gave before.
    EXPECT_FALSE (recorder.calls[1].bandResolution);
}

TEST_F (ProcessorNotifications, TwoHostChangesBeforeDeliveryCollapseAndStayChanged)
{
    // A host hands one change over twice, to the controller on its message thread and again
    // with the next block (another thread): the repeat must not lower the flag.
    processor.parameterChanged ("drWindow", 4.0f);   // -1 -> 4: changed
    std::thread audio ([this] { processor.parameterChanged ("drWindow", 4.0f); });
    // Joining before going on makes the order certain: both reports are in before anything is
    // dispatched or delivered.
    audio.join();
    processor.dispatchPendingParameterChanges();
    deliver();
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_TRUE (recorder.calls[0].drWindow);

    // Two different values, 3 and then 5, before one delivery: the listener gets a single call,
    // with the flag still raised.
    processor.parameterChanged ("drWindow", 3.0f);
    processor.parameterChanged ("drWindow", 5.0f);
    deliver();
    ASSERT_EQ (recorder.calls.size(), 2u);
    EXPECT_TRUE (recorder.calls[1].drWindow);
}

TEST_F (ProcessorNotifications, MonitoringAloneNotifiesWithAllFlagsFalse)
{
    // Monitoring is on by default, so this is a real change. It has no flag among the options; the
    // listener learns of it from monitoringChanged.
    processor.setMonitoringFromGui (false);
    EXPECT_FALSE (processor.isMonitoringEnabled());
    deliver();
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_FALSE (recorder.calls[0].bandResolution || recorder.calls[0].drWindow || recorder.calls[0].tilt);
    EXPECT_EQ (recorder.monitoringCalls, 1);

    processor.setMonitoringFromGui (false);   // already off: nothing happens
    EXPECT_FALSE (processor.isUpdatePending());
}

TEST_F (ProcessorNotifications, WritingTheCurrentIndexDoesNothingAndOutOfRangeIsClamped)
{
    // Index 2 is the default of this option, so the write changes nothing and must not schedule an
    // update.
    processor.setDrWindowIndex (2);
    EXPECT_FALSE (processor.isUpdatePending());
    deliver();
    EXPECT_TRUE (recorder.calls.empty());

    // An index past either end is held to the nearest valid choice: 99 becomes 2, the last tilt,
    // and -4 becomes 0.
    processor.setTiltIndex (99);
    EXPECT_EQ (processor.getTiltIndex(), 2);
    processor.setBandResolutionIndex (-4);
    EXPECT_EQ (processor.getBandResolutionIndex(), 0);
    deliver();
    // Read after the delivery; index 0 stands for 11 bands.
    EXPECT_EQ (processor.displayMode.bandCount, 11);

    processor.writeChoiceIndex ("noSuchParameter", 1, 3);   // ignored
    processor.markGuiWrite ("monitoring", 1);               // ignored
    // An unknown id must yield a usable number instead of failing; here it is the last argument,
    // 3, and not the 5 before it.
    EXPECT_EQ (processor.readChoiceIndex ("noSuchParameter", 5, 3), 3);
}

TEST_F (ProcessorNotifications, LegacyMigrationTakesTheBandCountOfTheDisplayMode)
{
    // Both options are moved off their defaults first, or the test could not tell a reset from a
    // value left alone.
    processor.setDrWindowIndex (5);
    processor.setTiltIndex (2);
    processor.displayMode.setBandCount (93);
    processor.migrateLegacyAnalyzerOptions();

    // The band count of 93 is turned into its choice, index 3, while the other two options return
    // to their defaults, 2 and 0.
    EXPECT_EQ (processor.getBandResolutionIndex(), 3);
    EXPECT_EQ (processor.getDrWindowIndex(), 2);
    EXPECT_EQ (processor.getTiltIndex(), 0);
}

TEST (ProcessorIdentity, NameProgramsAndMidi)
{
    QuillviewProcessor processor;
    EXPECT_EQ (processor.getName(), "Quillview");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    // The defaults of a new processor. The notification tests build on them: writing DR window 2
    // there must be no change, and switching monitoring off must be one.
    EXPECT_TRUE (processor.isMonitoringEnabled());
    EXPECT_EQ (processor.getBandResolutionIndex(), 1);
    EXPECT_EQ (processor.getDrWindowIndex(), 2);
    EXPECT_EQ (processor.getTiltIndex(), 0);
}
