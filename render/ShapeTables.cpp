/*
 * A lookup tries the kept tables, then the ring of shapes seen once; a match in the ring builds
 * the table that later lookups reuse.
 */
#include "render/ShapeTables.h"

const juce::EdgeTable* ShapeTables::find (const juce::Path& path, const juce::AffineTransform& transform, juce::Rectangle<int> area)
{
    const Key key { path.getBounds(), transform, area };
    ++uses;

    for (auto& k : kept)
    {
        // The cheap key test spares most shapes the full path comparison.
        if (k.key == key && k.path == path)
        {
            k.lastUse = uses;
            return k.table.get();
        }
    }

    const auto wasSeen = std::find_if (seen.begin(), seen.end(), [&] (const auto& s) { return s.key == key && s.path == path; });

    if (wasSeen == seen.end())
    {
        if (seen.size() < maxSeen)
            seen.push_back ({ key, path });
        else
            seen[nextSeen] = { key, path };

        // Advances while the ring fills too, so after 16 pushes it is back at 0, the oldest entry.
        nextSeen = (nextSeen + 1) % maxSeen;
        return nullptr;
    }

    // Emptied in place, since erasing would shift entries under nextSeen.
    wasSeen->key = {};   // kept from here on
    wasSeen->path.clear();

    // Seen before: kept from now on, in place of the one least lately used.
    auto slot = kept.end();

    if (kept.size() < maxKept)
        slot = kept.emplace (kept.end());
    else
        slot = std::min_element (kept.begin(), kept.end(), [] (const auto& a, const auto& b) { return a.lastUse < b.lastUse; });

    slot->key = key;
    slot->path = path;
    // Replacing a slot's table destroys the old one, ending pointers returned for it.
    slot->table = std::make_unique<juce::EdgeTable> (area, path, transform);
    slot->lastUse = uses;
    return slot->table.get();
}
