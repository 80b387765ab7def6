// Feeds arbitrary blocks to the processor as a host's saved state, paints what was loaded as the
// open window would (the spectrum view with its snapshots and meters, the meters' bubbles and the
// annotation layer, at a small size), then saves, undoes and redoes, as a session reopened and
// edited would.

#include "annotation/AnnotationLayer.h"
#include "annotation/MeasurementBubbleLayer.h"
#include "display/SpectrumComponent.h"
#include "plugin/PluginProcessor.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
    struct Session
    {
        Session()
        {
            processor.prepareToPlay (48000.0, 512);
            spectrum.stopTimer();

            for (auto* c : std::initializer_list<juce::Component*> { &spectrum, &annotationLayer, &bubbles })
                c->setSize (160, 100);
        }

        /** Paints each view once, in the order the editor stacks them. */
        void paint()
        {
            for (auto* c : std::initializer_list<juce::Component*> { &spectrum, &annotationLayer, &bubbles })
            {
                juce::Graphics g (picture);
                c->paintEntireComponent (g, true);
            }
        }

        QuillviewProcessor processor;
        SpectrumComponent spectrum { processor.mainAnalyzer, processor.viewport, processor.displayMode,
                                     processor.annotations, processor.rightAnalyzer,
                                     processor.analysisSource, processor.tiltDbPerOctave };
        AnnotationLayer annotationLayer { processor.annotations, processor.viewport };
        MeasurementBubbleLayer bubbles { processor.annotations, processor.viewport, processor.displayMode };
        juce::Image picture { juce::Image::ARGB, 160, 100, true, juce::SoftwareImageType() };
    };

    /** An input may take a fixed allowance plus a cost per byte (seconds; the environment may set
        both): loading, painting and saving are linear in the state's size, so an input far over
        its allowance has found a cost that grows faster, long before a fixed timeout would. */
    double allowedSeconds (size_t size)
    {
        static const auto fixed = std::getenv ("QUILLVIEW_FUZZ_FIXED_S") != nullptr ? std::atof (std::getenv ("QUILLVIEW_FUZZ_FIXED_S")) : 0.5;
        static const auto perByte = std::getenv ("QUILLVIEW_FUZZ_PER_BYTE_S") != nullptr ? std::atof (std::getenv ("QUILLVIEW_FUZZ_PER_BYTE_S")) : 3.0e-6;
        return fixed + perByte * (double) size;
    }

    // Made once and never destroyed: libFuzzer leaves through exit(), when JUCE's own statics
    // may already be gone.
    Session& session()
    {
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        static auto* instance = new Session();
        juce::ignoreUnused (juce);
        return *instance;
    }
}

// The session is made, and painted once, before the first input: fonts and glyph caches are
// set up outside the runs whose leaks are checked.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    session().paint();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& s = session();
    auto& p = s.processor;
    const auto start = std::chrono::steady_clock::now();
    p.setStateInformation (data, (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));
    s.paint();

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    p.annotations.pushUndoState();
    p.annotations.addMeasurement (1000.0f, "edit");
    p.annotations.undo();
    p.annotations.redo();
    p.annotations.undo();

    // What was saved must load again (its picture is the one painted above).
    p.setStateInformation (saved.getData(), (int) saved.getSize());

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    if (elapsed > allowedSeconds (size))
    {
        std::fprintf (stderr, "slow input: %.3f s for %zu bytes, allowed %.3f s\n", elapsed, size, allowedSeconds (size));
        std::abort();
    }

    return 0;
}
