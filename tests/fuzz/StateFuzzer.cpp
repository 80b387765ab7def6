// Feeds arbitrary blocks to the processor as a host's saved state, then saves, undoes and redoes,
// as a session reopened and edited would.

#include "plugin/PluginProcessor.h"

#include <cstdint>

namespace
{
    // Made once and never destroyed: libFuzzer leaves through exit(), when JUCE's own statics
    // may already be gone.
    QuillviewProcessor& processor()
    {
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        static auto* instance = new QuillviewProcessor();
        juce::ignoreUnused (juce);
        return *instance;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    p.annotations.pushUndoState();
    p.annotations.addMeasurement (1000.0f, "edit");
    p.annotations.undo();
    p.annotations.redo();
    p.annotations.undo();

    // What was saved must load again.
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    return 0;
}
