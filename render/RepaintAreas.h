#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The areas a repaint is asked for, few and tight. A window clears, paints and sends every area
    it is given on its own, so many small areas cost more than a few larger ones; one area over
    everything that changed paints much that did not.

    Areas are collected left to right (by their left edge); `coalesce` joins neighbours while the
    join covers little more than the two did, then the pairs whose join wastes least until at most
    `mostAreas` are left. Scratch storage is kept, so a steady use allocates nothing. */
class RepaintAreas
{
public:
    void clear() noexcept   { areas.clear(); }

    /** Adds an area to the right of (or level with) the last one added. Empty areas are dropped. */
    void add (juce::Rectangle<int> area);

    /** Adds a run of changed rows in a strip of columns; strips come left to right, and a strip's
        runs top to bottom. The run joins the area that reaches its strip from the one before and
        meets it, when that adds no more than the run's own size of what did not change; else it
        starts an area of its own. So a change that wanders up and down across the picture (a
        spectrum's top) is followed by a few areas, not covered by one. */
    void addRun (juce::Rectangle<int> run);

    /** Joins areas as described above. */
    void coalesce (size_t mostAreas);

    bool isEmpty() const noexcept                                     { return areas.empty(); }
    const std::vector<juce::Rectangle<int>>& getAreas() const noexcept { return areas; }

private:
    std::vector<juce::Rectangle<int>> areas;
};
