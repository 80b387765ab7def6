/*
 * Mirrors a list of entries as child components that exist for assistive technology alone.
 * update() swaps in the new entries, adds or drops items at the end until both lists have the same
 * length, then places each item and announces the changed ones. An item stores no text: it keeps
 * its index and, through its handler, reads the owner's current entry whenever a client asks.
 */
#include "controls/AccessibleItems.h"

class AccessibleItems::Item  : public juce::Component
{
public:
    Item (AccessibleItems& o, int i) : owner (o), index (i)
    {
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (false);
    }

    const Entry& entry() const   { return owner.entries[(size_t) index]; }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<Handler> (*this);
    }

private:
    class Value  : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit Value (const Item& i) : item (i) {}

        bool isReadOnly() const override                        { return true; }
        juce::String getCurrentValueAsString() const override   { return item.entry().value; }
        void setValueAsString (const juce::String&) override    {}

    private:
        const Item& item;
    };

    class Handler  : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (Item& i)
            : AccessibilityHandler (i, i.entry().role, {}, { std::make_unique<Value> (i) }),
              item (i)
        {
        }

        juce::String getTitle() const override   { return item.entry().title; }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = AccessibilityHandler::getCurrentState();

            // An entry without a checked value is not checkable at all, which differs from one
            // that is checkable and unchecked.
            if (const auto checked = item.entry().checked; checked.has_value())
            {
                state = state.withCheckable();

                if (*checked)
                    state = state.withChecked();
            }

            return state;
        }

    private:
        Item& item;
    };

    AccessibleItems& owner;
    const int index;
};

AccessibleItems::AccessibleItems (juce::Component& o)
    : owner (o)
{
}

AccessibleItems::~AccessibleItems()
{
    for (auto& item : items)
        owner.removeChildComponent (item.get());
}

juce::Component& AccessibleItems::getItem (int index) const
{
    return *items[(size_t) index];
}

void AccessibleItems::update (const std::vector<Entry>& newEntries)
{
    const auto before = entries;
    // The new entries go in before any item is made, because a handler takes its role from its
    // entry on construction.
    entries = newEntries;

    while (items.size() > entries.size())
    {
        owner.removeChildComponent (items.back().get());
        items.pop_back();
    }

    while (items.size() < entries.size())
    {
        // The index is the size before the push, so with two items present the new one gets index
        // 2.
        items.push_back (std::make_unique<Item> (*this, (int) items.size()));
        owner.addAndMakeVisible (*items.back(), 0);   // behind whatever the owner shows
    }

    for (size_t i = 0; i < items.size(); ++i)
    {
        auto& item = *items[i];
        // Kept inside the owner, so an item beyond the part shown still counts as on screen.
        const auto& b = entries[i].bounds;
        // An empty entry still gets one pixel each way: 0 by 12 becomes 1 by 12.
        item.setBounds (b.withSize (juce::jmax (1, b.getWidth()), juce::jmax (1, b.getHeight())).constrainedWithin (owner.getLocalBounds()));

        // Bounds are left out of the comparison, so an item that merely moves announces nothing.
        const auto changed = i >= before.size() || before[i].title != entries[i].title || before[i].value != entries[i].value
                          || before[i].checked != entries[i].checked || before[i].role != entries[i].role;

        if (! changed)
            continue;

        if (i < before.size() && before[i].role != entries[i].role)
            item.invalidateAccessibilityHandler();   // a role is fixed when the handler is made
        else if (auto* handler = item.getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
    }
}
