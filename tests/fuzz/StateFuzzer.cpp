// Feeds arbitrary blocks to the processor as a host's saved state, paints what was loaded as the
// open window would (the spectrum view with its snapshots and meters, the meters' bubbles and the
// annotation layer, at a small size), then saves, undoes and redoes, as a session reopened and
// edited would.

#include "tests/support/PaintedSession.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
    /** An input may take a fixed allowance plus a cost per byte (seconds; the environment may set
        both): loading, painting and saving are linear in the state's size, so an input far over
        its allowance has found a cost that grows faster, long before a fixed timeout would. (The
        fixed part covers what any input may cost once, such as an analysis setting that makes
        the views allocate their buffers again.)
        The thread's CPU time is what counts, so a busy or paused machine flags nothing. */
    double allowedSeconds (size_t size)
    {
        static const auto fixed = std::getenv ("QUILLVIEW_FUZZ_FIXED_S") != nullptr ? std::atof (std::getenv ("QUILLVIEW_FUZZ_FIXED_S")) : 1.5;
        static const auto perByte = std::getenv ("QUILLVIEW_FUZZ_PER_BYTE_S") != nullptr ? std::atof (std::getenv ("QUILLVIEW_FUZZ_PER_BYTE_S")) : 20.0e-6;
        return fixed + perByte * (double) size;
    }

    /** Seconds of CPU time this thread has used: the views paint on it alone (see below). */
    double cpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    // Made once and never destroyed: libFuzzer leaves through exit(), when JUCE's own statics
    // may already be gone.
    PaintedSession& session()
    {
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        static auto* instance = []
        {
            // On one thread, so this thread's CPU time is the input's own: a caller waiting
            // for a descheduled helper would spin.
            auto* made = new PaintedSession();
            made->spectrum.setPaintHelperEnabled (false);
            return made;
        }();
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
    const auto start = cpuSeconds();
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

    const auto elapsed = cpuSeconds() - start;

    if (elapsed > allowedSeconds (size))
    {
        std::fprintf (stderr, "slow input: %.3f s for %zu bytes, allowed %.3f s\n", elapsed, size, allowedSeconds (size));
        std::abort();
    }

    return 0;
}
