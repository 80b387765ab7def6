#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Stands in for a component's cached image to collect every area it (or a child) is asked to
    repaint; a repaint of everything adds `bounds`. The component then paints nothing itself:
    set it, act, read `areas`, and take it away (which deletes it) before painting. */
struct RepaintLog  : juce::CachedComponentImage
{
    explicit RepaintLog (juce::Rectangle<int> b) : bounds (b) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override                               { areas.add (bounds); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return true; }
    void releaseResources() override {}

    juce::Rectangle<int> bounds;
    juce::RectangleList<int> areas;
};
