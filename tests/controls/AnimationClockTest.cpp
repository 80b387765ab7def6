#include "controls/AnimationClock.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    juce::Animator fadeOf (float& value, double ms)
    {
        return juce::ValueAnimatorBuilder {}
                   .withDurationMs (ms)
                   .withValueChangedCallback ([&value] (float v) { value = v; })
                   .build();
    }
}

TEST (AnimationClock, ListensToTheRefreshOnlyWhileAnAnimatorRuns)
{
    juce::Component window;
    window.setSize (100, 100);
    window.addToDesktop (0);
    window.setVisible (true);

    AnimationClock clock (window);
    EXPECT_FALSE (clock.isListening());

    // One runs to its end: stepped on the refresh, finished once, and the clock then lets go.
    float value = 0.0f;
    int finished = 0;
    auto fade = fadeOf (value, 100.0);
    clock.addAnimator (fade, [&finished] { ++finished; });
    fade.start();
    EXPECT_TRUE (clock.isListening());
    ASSERT_TRUE (pumpMessagesUntil ([&clock] { return ! clock.isListening(); }, 5000));
    EXPECT_FLOAT_EQ (value, 1.0f);
    EXPECT_EQ (finished, 1);
    pumpMessages (100);
    EXPECT_EQ (finished, 1);

    // Two at once: removing one leaves the other running; removing that too stops the clock.
    float a = 0.0f, b = 0.0f;
    auto first = fadeOf (a, 60000.0), second = fadeOf (b, 60000.0);
    clock.addAnimator (first);
    clock.addAnimator (second);
    first.start();
    second.start();
    clock.removeAnimator (first);
    pumpMessages (100);
    EXPECT_TRUE (clock.isListening());
    EXPECT_GT (b, 0.0f);
    clock.removeAnimator (second);
    EXPECT_TRUE (pumpMessagesUntil ([&clock] { return ! clock.isListening(); }, 1000));

    // An animator its owner deleted without removing it runs no more either.
    {
        auto dropped = fadeOf (a, 60000.0);
        clock.addAnimator (dropped);
        dropped.start();
    }
    EXPECT_TRUE (pumpMessagesUntil ([&clock] { return ! clock.isListening(); }, 1000));
}
