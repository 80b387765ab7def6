/*
 * Feeds made-up runs of changed rows, strip by strip, to RepaintAreas and checks the few
 * rectangles they are merged into. areasOfRuns builds the areas and hands back the runs it added,
 * so that the two can be compared. Each case then asks that every run is covered, that the number
 * of areas keeps to its limit, and that their total area stays within a given share of the runs'
 * bounding box.
 */
#include "render/RepaintAreas.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    constexpr int strip = 16;

    /** Runs of one row range per strip, as the painter finds them: strips left to right, each
        strip's runs top to bottom. */
    RepaintAreas areasOfRuns (int numStrips, const std::function<std::vector<juce::Range<int>> (int)>& runsOfStrip,
                              std::vector<juce::Rectangle<int>>& runs, size_t mostAreas)
    {
        RepaintAreas areas;

        for (int s = 0; s < numStrips; ++s)
        {
            for (const auto rows : runsOfStrip (s))
            {
                runs.push_back ({ s * strip, rows.getStart(), strip, rows.getLength() });
                areas.addRun (runs.back());
            }
        }

        areas.coalesce (mostAreas);
        return areas;
    }

    // Pixels that two areas share count twice, so areas that overlap use up more of a case's
    // share.
    juce::int64 totalArea (const RepaintAreas& areas)
    {
        juce::int64 sum = 0;

        for (const auto& a : areas.getAreas())
            sum += (juce::int64) a.getWidth() * a.getHeight();

        return sum;
    }

    // Several areas may cover a run together: the list is asked as a whole, not one rectangle at a
    // time.
    bool covers (const RepaintAreas& areas, juce::Rectangle<int> run)
    {
        juce::RectangleList<int> list;

        for (const auto& a : areas.getAreas())
            list.add (a);

        return list.containsRectangle (run);
    }
}

TEST (RepaintAreas, RunsAreFollowedByFewTightAreasThatCoverThemAll)
{
    struct Case
    {
        const char* name;
        int numStrips;
        std::function<std::vector<juce::Range<int>> (int)> runsOfStrip;
        // An expectedAreas of 0 leaves the exact count open, and mostAreas alone limits it.
        size_t mostAreas, expectedAreas;
        double mostOfTheBounds;   // the areas' total over their bounding box's
    };

    // In the second case two bands of 640 x 6 pixels total 7680 against bounds of 640 x 386, about
    // 0.03. One area over both would give 1.0 and fail the 0.05.
    const Case cases[] {
        { "a level band", 40, [] (int) { return std::vector<juce::Range<int>> { { 100, 106 } }; }, 32, 1, 1.0 },
        { "two bands far apart", 40, [] (int) { return std::vector<juce::Range<int>> { { 20, 26 }, { 400, 406 } }; }, 32, 2, 0.05 },
        { "a band climbing across the picture", 100, [] (int s) { return std::vector<juce::Range<int>> { { 500 - 4 * s, 508 - 4 * s } }; }, 32, 0, 0.1 },
        { "scattered runs, held to eight areas", 100, [] (int s) { return std::vector<juce::Range<int>> { { (s * 37) % 500, (s * 37) % 500 + 3 } }; }, 8, 8, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<juce::Rectangle<int>> runs;
        const auto areas = areasOfRuns (c.numStrips, c.runsOfStrip, runs, c.mostAreas);

        for (const auto& run : runs)
            EXPECT_TRUE (covers (areas, run)) << run.toString();

        EXPECT_LE (areas.getAreas().size(), c.mostAreas);

        if (c.expectedAreas > 0)
        {
            EXPECT_EQ (areas.getAreas().size(), c.expectedAreas);
        }

        juce::Rectangle<int> bounds;

        for (const auto& run : runs)
            bounds = bounds.isEmpty() ? run : bounds.getUnion (run);

        EXPECT_LE ((double) totalArea (areas), c.mostOfTheBounds * (double) bounds.getWidth() * bounds.getHeight());
    }
}
