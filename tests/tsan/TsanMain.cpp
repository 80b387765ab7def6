// Entry point of the ThreadSanitizer build: no window and no message loop; the engine needs
// JUCE's core, the snapshot picture its images.

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
