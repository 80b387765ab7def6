#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

/** The edge tables of shapes a window fills unchanged paint after paint (a stroke's line, which
    stays put while the dance moves around it), kept from one paint to the next.

    Turning a shape into its edge table is most of what filling a thin one costs, and a table
    made over the whole shape serves every repaint's areas. A shape is kept once it comes again
    exactly as one of the last few filled, under the same transform and over the same area; the
    shapes that move (the dance's polygons) differ on every tick and are never kept.

    Message thread only, shared by the windows of a process.
*/
class ShapeTables
{
public:
    /** The kept table of `path` under `transform` over `area`, made now if the shape was seen
        before; nullptr for a shape seen the first time. */
    const juce::EdgeTable* find (const juce::Path& path, const juce::AffineTransform& transform, juce::Rectangle<int> area);

    static constexpr size_t maxKept = 8, maxSeen = 16;

private:
    struct Key
    {
        juce::Rectangle<float> pathBounds;
        juce::AffineTransform transform;
        juce::Rectangle<int> area;

        bool operator== (const Key& other) const noexcept
        {
            return pathBounds == other.pathBounds && transform == other.transform && area == other.area;
        }
    };

    struct Kept
    {
        Key key;
        juce::Path path;
        std::unique_ptr<juce::EdgeTable> table;
        juce::uint64 lastUse = 0;
    };

    struct Seen
    {
        Key key;
        juce::Path path;
    };

    std::vector<Kept> kept;
    std::vector<Seen> seen;    // a ring of the shapes last filled and not kept
    size_t nextSeen = 0;
    juce::uint64 uses = 0;
};
