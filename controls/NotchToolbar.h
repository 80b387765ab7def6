#pragma once

#include <array>

#include "controls/Notch.h"

/** A dark toolbar strip, 36 px thick, whose outline is bitten into by the pockets of its notches.
    Notches and loose buttons are arranged in three stacks (start, middle, end) along the bar; the
    start stack gives up items from its far end when the bar is short, the middle and end stacks
    show whole or not at all. Open pockets show whatever lies behind the bar. The bar also paints
    its buttons' count badges. */
class NotchToolbar  : public juce::Component
{
public:
    /** A container only: its controls stand for themselves to assistive technology. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::ignored);
    }

    enum class Orientation { horizontal = 0, vertical = 1 };
    enum class Stack { start = 0, middle = 1, end = 2 };

    NotchToolbar (Orientation, bool inboardOnPositiveSide);

    Notch& addNotch (Notch::OpensToward, Stack, bool solidPocket);
    LedToolButton* addLooseButton (Stack, const juce::String& name);
    void setNotchVisible (Notch&, bool);
    void setButtonVisible (LedToolButton&, bool);
    void setInboardOnPositiveSide (bool);

    static constexpr int getThickness() noexcept  { return thickness; }
    int minimumAxialLength() const;

    /** Whether an item found room in the last layout. */
    bool isLaidOut (const juce::Component& item) const;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void paintCountBadge (juce::Graphics&, const juce::String& text, juce::Rectangle<float> r) const;
    static juce::Rectangle<float> countBadgeBounds (const juce::String& text, juce::Rectangle<float> r);

    //==============================================================================
    // The outline: the bar's rectangle walked clockwise, with a detour into every pocket.
    enum class VertexKind { outerCorner = 0, mouthLow = 1, mouthHigh = 2, innerLow = 3, innerHigh = 4 };

    struct Cutout
    {
        int pocketSide;
        juce::Rectangle<float> rect;
        bool solidPocket;
    };

    struct Vertex
    {
        juce::Point<float> point;
        VertexKind kind;
    };

    struct CornerRadii
    {
        float radius[5];   // one per vertex kind
    };

    static constexpr CornerRadii barRadii { { 0.0f, 4.0f, 4.0f, 7.0f, 7.0f } };

    static std::vector<Vertex> buildOutline (juce::Rectangle<float> bounds, const std::vector<Cutout>& cutouts, bool cutSolidPockets);
    static juce::Path outlinePath (const std::vector<Vertex>& vertices, const CornerRadii& radii);

    static constexpr int thickness = 36;
    static constexpr int looseButtonLength = 24;
    static constexpr int gap = 9;
    static constexpr int endMargin = 8;

private:
    struct Item
    {
        Notch* notch = nullptr;
        LedToolButton* button = nullptr;
        Stack stack = Stack::start;
        bool visible = true;
        bool laidOut = true;
    };

    struct Edge
    {
        juce::Point<float> from, to, inwardNormal;
        int pocketSide;
    };

    static void addEdge (std::vector<Vertex>&, const Edge&, const std::vector<Cutout>&, bool cutSolidPockets);
    static void pushVertex (std::vector<Vertex>&, juce::Point<float>, VertexKind);

    void applyNotchLayout (Notch&);
    int itemAxialLength (const Item&) const;
    int stackLength (const std::vector<Item*>&) const;

    /** Which visible items fit along `length`, by stack, and where each stack starts: the start
        stack sheds items from its far end, the end stack shows whole or not at all, the middle
        one is centred clear of the others or dropped. Marks each item laid out or not. */
    struct StackPlan
    {
        std::array<std::vector<Item*>, 3> stacks;
        int startAt = 0, middleAt = 0, endAt = 0;
    };

    StackPlan planStacks (int length);
    /** Shows the items laid out and hides the rest; true when any changed. */
    bool showLaidOutItems();
    void placeStack (const std::vector<Item*>&, int position, int cross);
    juce::Component* componentOf (const Item&) const;
    std::vector<Cutout> currentCutouts() const;

    const Orientation orientation;
    bool inboardOnPositiveSide;
    juce::OwnedArray<Notch> notches;
    juce::OwnedArray<LedToolButton> looseButtons;
    std::vector<Item> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotchToolbar)
};
