#include "render/RepaintAreas.h"

namespace
{
    juce::int64 areaOf (juce::Rectangle<int> r)   { return (juce::int64) r.getWidth() * r.getHeight(); }

    /** What joining two areas paints that neither covered (or more, where they overlap). */
    juce::int64 wasteOfJoining (juce::Rectangle<int> a, juce::Rectangle<int> b)
    {
        return areaOf (a.getUnion (b)) - areaOf (a) - areaOf (b);
    }

    /** Joining covers at most half as much again as the two did. */
    bool joiningIsCheap (juce::Rectangle<int> a, juce::Rectangle<int> b)
    {
        return areaOf (a.getUnion (b)) * 2 <= (areaOf (a) + areaOf (b)) * 3;
    }
}

void RepaintAreas::addRun (juce::Rectangle<int> run)
{
    if (run.isEmpty())
        return;

    auto best = areas.size();

    for (size_t i = 0; i < areas.size(); ++i)
    {
        const auto& a = areas[i];

        if (a.getRight() == run.getX() && a.getY() <= run.getBottom() && run.getY() <= a.getBottom()
             && (best == areas.size() || wasteOfJoining (a, run) < wasteOfJoining (areas[best], run)))
            best = i;
    }

    // Measured against the run alone: measured against the two, an area that has grown long
    // would take in any run, and a change climbing across the picture would end in one box.
    if (best < areas.size() && wasteOfJoining (areas[best], run) <= areaOf (run))
        areas[best] = areas[best].getUnion (run);
    else
        areas.push_back (run);
}

void RepaintAreas::add (juce::Rectangle<int> area)
{
    if (! area.isEmpty())
        areas.push_back (area);
}

void RepaintAreas::coalesce (size_t mostAreas)
{
    if (areas.size() < 2)
        return;

    // Neighbours that touch or overlap become one while that covers at most half as much again
    // as the two did.
    size_t kept = 0;

    for (size_t i = 1; i < areas.size(); ++i)
    {
        auto& last = areas[kept];

        if (areas[i].getX() <= last.getRight() && joiningIsCheap (last, areas[i]))
            last = last.getUnion (areas[i]);
        else
            areas[++kept] = areas[i];
    }

    areas.resize (kept + 1);

    while (areas.size() > juce::jmax ((size_t) 1, mostAreas))
    {
        size_t best = 0;

        for (size_t i = 1; i + 1 < areas.size(); ++i)
            if (wasteOfJoining (areas[i], areas[i + 1]) < wasteOfJoining (areas[best], areas[best + 1]))
                best = i;

        areas[best] = areas[best].getUnion (areas[best + 1]);
        areas.erase (areas.begin() + (std::ptrdiff_t) best + 1);
    }
}
