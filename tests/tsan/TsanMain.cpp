// Entry point of the ThreadSanitizer build: the engine needs JUCE's core only, no GUI.

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
