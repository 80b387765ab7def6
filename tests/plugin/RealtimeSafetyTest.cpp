/*
 * Runs the processor's audio callback under changing parameters, sources and bus layouts, and
 * checks that it makes no heap allocation. For each layout the test prepares the processor, warms
 * it up on the test's own thread, flushes pending notifications, then repeats the same block
 * routine on a second thread while an allocation counter is alive. A separate test makes
 * deliberate allocations, so that a zero from the counter means something.
 */
#include "plugin/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocksPerLayout = 5000;

    void prepare (QuillviewProcessor& processor, const juce::AudioChannelSet& set, const juce::AudioChannelSet& sidechain)
    {
        // Resources are released before the layout changes, because the same processor is reused
        // from one layout to the next.
        processor.releaseResources();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set, sidechain);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (rate, blockSize);
    }

    void setFromAudioThread (QuillviewProcessor& processor, const char* id, float normalised)
    {
        processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
    }

    /** One block of the host's audio thread: parameter automation now and then, the source
        switched by the GUI, then the callback itself. */
    void renderBlock (QuillviewProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int b)
    {
        // Integer division steps each value through its whole normalised range: tilt takes 0, 0.5
        // and 1, so block 400 gives (4 % 3) / 2 = 0.5.
        if (b % 100 == 0)
        {
            setFromAudioThread (processor, "tilt", (float) ((b / 100) % 3) / 2.0f);
            setFromAudioThread (processor, "drWindow", (float) ((b / 100) % 6) / 5.0f);
            setFromAudioThread (processor, "bandResolution", (float) ((b / 100) % 5) / 4.0f);
        }

        if (b % 250 == 0)
            setFromAudioThread (processor, "monitoring", (b / 250) % 2 == 0 ? 1.0f : 0.0f);

        // The value changes every 50 blocks and repeats after 300, so the 300 warm-up blocks visit
        // all six.
        processor.analysisSource.store ((AnalysisSource) ((b / 50) % 6), std::memory_order_relaxed);   // 5 is out of range
        processor.processBlock (buffer, midi);
    }
}

TEST (RealtimeSafety, ProcessBlockNeverAllocatesAcrossSourcesLayoutsAndAutomation)
{
    QuillviewProcessor processor;
    const auto noise = TestSignals::whiteNoise (blockSize * 2, 99);

    using Set = juce::AudioChannelSet;
    const std::pair<Set, Set> layouts[] { { Set::stereo(), Set::disabled() }, { Set::mono(), Set::disabled() },
                                          { Set::stereo(), Set::stereo() }, { Set::mono(), Set::mono() } };

    for (const auto& [set, sidechain] : layouts)
    {
        prepare (processor, set, sidechain);

        const auto channels = set.size() + sidechain.size();
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (256);

        // Even channels take the first half of the noise and odd ones the second, so left and
        // right differ.
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, noise.data() + (ch % 2) * blockSize, blockSize);

        // Warm up once (first listener calls may size their bookkeeping), and let the message
        // thread deliver what that raised.
        for (int b = 0; b < 300; ++b)
            renderBlock (processor, buffer, midi, b);

        // Leaves no update pending, which the check after the thread has joined relies on.
        processor.dispatchPendingParameterChanges();
        processor.handleUpdateNowIfNeeded();

        std::size_t allocations = 0;

        std::thread audioThread ([&]
        {
            // Constructed inside the thread, after the allocations made to launch it.
            const AllocationCounter counter;

            for (int b = 0; b < blocksPerLayout; ++b)
            {
                renderBlock (processor, buffer, midi, b);

                if (b % 64 == 0)
                    std::this_thread::sleep_for (std::chrono::microseconds (500));
            }

            allocations = counter.count();
        });

        audioThread.join();
        EXPECT_EQ (allocations, 0u) << set.getDescription() << " + " << sidechain.getDescription();

        // Changes made on the audio thread still reach the message thread as one notification.
        EXPECT_FALSE (processor.isUpdatePending());
        processor.dispatchPendingParameterChanges();
        EXPECT_TRUE (processor.isUpdatePending());
        processor.handleUpdateNowIfNeeded();
    }

    processor.releaseResources();
}

TEST (RealtimeSafety, TheCounterSeesAllocations)
{
    const AllocationCounter counter;
    auto vector = std::make_unique<std::vector<float>> (100);
    juce::HeapBlock<float> block (100);
    // The empty assembly takes both pointers as inputs and clobbers memory, so the optimiser can't
    // remove the otherwise unused allocations.
    asm volatile ("" : : "g" (vector.get()), "g" (block.get()) : "memory");
    // Three are the vector object, its storage for 100 floats, and the HeapBlock's memory.
    EXPECT_GE (counter.count(), 3u);
}
