// Benchmark entry point: JUCE's message manager exists (the processor owns a timer), as in a host,
// and a window can be put on Xvfb's screen.

#include <juce_events/juce_events.h>
#include <benchmark/benchmark.h>

#include "tests/support/WindowManagerAtoms.h"

int main (int argc, char** argv)
{
    WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
