#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Stand-ins for what a view draws but holds no component for (the meters on the display, the
    rows of a sidebar), so that assistive technology can read them: one invisible child component
    per item, placed where the item is drawn, taking no clicks and painting nothing. The owner
    hands over the current items whenever they change; an item whose text changed tells the
    accessibility clients. The owner should be a focus container, so the items are its children
    in the accessibility tree. */
class AccessibleItems
{
public:
    struct Entry
    {
        juce::String title;
        juce::Rectangle<int> bounds;
        juce::AccessibilityRole role = juce::AccessibilityRole::listItem;
        juce::String value;                  // read-only value, if any ("Shown", "Hidden")
        std::optional<bool> checked;         // a check box's state, if the item has one
    };

    explicit AccessibleItems (juce::Component& owner);
    ~AccessibleItems();

    void update (const std::vector<Entry>&);

    int size() const noexcept                           { return (int) items.size(); }
    juce::Component& getItem (int index) const;
    const Entry& getEntry (int index) const             { return entries[(size_t) index]; }

private:
    class Item;

    juce::Component& owner;
    std::vector<std::unique_ptr<Item>> items;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibleItems)
};
