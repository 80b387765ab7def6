#include "display/RepaintAreas.h"

namespace
{
    juce::int64 areaOf (juce::Rectangle<int> r)   { return (juce::int64) r.getWidth() * r.getHeight(); }

    /** What joining two areas paints that neither covered (or more, where they overlap). */
    juce::int64 wasteOfJoining (juce::Rectangle<int> a, juce::Rectangle<int> b)
    {
        return areaOf (a.getUnion (b)) - areaOf (a) - areaOf (b);
    }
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
        const auto joined = last.getUnion (areas[i]);

        if (areas[i].getX() <= last.getRight() && areaOf (joined) * 2 <= (areaOf (last) + areaOf (areas[i])) * 3)
            last = joined;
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
