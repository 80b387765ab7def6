#pragma once

#include <juce_events/juce_events.h>

// JUCE's own message pump on Linux, as its modal loops use it.
namespace juce::detail { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

/** Runs the message loop for a while, so timers fire and windows paint as they would in a host. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Runs the message loop until `done` holds or `limitMilliseconds` have passed; true when it held.
    For what a test waits on through timers: a loaded machine delays them, it does not stop them. */
template <typename Condition>
bool pumpMessagesUntil (Condition&& done, int limitMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMilliseconds;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}
