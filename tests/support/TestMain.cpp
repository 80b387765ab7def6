// Test entry point: brings up JUCE's GUI and message manager on the main thread, as a host does.

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include "tests/support/WindowManagerAtoms.h"

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI juce;

    return RUN_ALL_TESTS();
}
