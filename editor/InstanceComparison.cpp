/*
 * Keeps one outlet in step with the instance name the processor stores. follow() compares two
 * revision counters, reconnect() turns the name into a watched id or into the state none or
 * missing, and the callbacks pass the result on. The menu changes nothing but the stored name,
 * through toggle(), so a choice made here takes the same path as a name changed in the processor.
 */
#include "editor/InstanceComparison.h"

InstanceComparison::InstanceComparison (QuillviewProcessor& p)  : processor (p)
{
}

InstanceComparison::~InstanceComparison()
{
    // Still reports a null outlet through onOutletChanged, so whatever that callback uses has to
    // be alive here.
    stopWatching();
}

void InstanceComparison::follow()
{
    auto& registry = InstanceRegistry::get();

    if (choiceRevisionSeen == processor.getComparedInstanceRevision() && registryRevisionSeen == registry.getRevision()
         && (outlet == nullptr || ! outlet->isOrphaned()))
        return;

    // Recorded before reconnecting, so a change made while the callbacks run is picked up by the
    // next call.
    choiceRevisionSeen = processor.getComparedInstanceRevision();
    registryRevisionSeen = registry.getRevision();
    reconnect();
}

void InstanceComparison::reconnect()
{
    const auto& name = processor.getComparedInstanceName();

    if (name.isEmpty())
    {
        stopWatching();
        return setState (State::none);
    }

    const auto found = InstanceRegistry::get().findByName (name, processor.getInstanceId());

    if (! found.has_value())
    {
        stopWatching();
        return setState (State::missing);
    }

    // The id decides, not the name: the same id with a live outlet keeps its watch and sends no
    // second onOutletChanged.
    if (found->id != watchedId || outlet == nullptr || outlet->isOrphaned())
    {
        stopWatching();
        outlet = InstanceRegistry::get().watch (found->id);
        watchedId = outlet != nullptr ? found->id : 0;

        if (onOutletChanged)
            onOutletChanged (outlet);
    }

    setState (outlet != nullptr ? State::showing : State::missing);
}

void InstanceComparison::stopWatching()
{
    if (outlet == nullptr)
        return;

    // Needs the id and the outlet, so both are cleared afterwards.
    InstanceRegistry::get().unwatch (watchedId, outlet);
    outlet = nullptr;
    watchedId = 0;

    if (onOutletChanged)
        onOutletChanged (nullptr);
}

void InstanceComparison::setState (State newState)
{
    if (std::exchange (state, newState) != newState && onStateChanged)
        onStateChanged (newState);
}

juce::PopupMenu InstanceComparison::makeMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Draw behind this one");
    offered.clear();

    const auto& chosen = processor.getComparedInstanceName();
    auto chosenListed = false;

    for (const auto& entry : InstanceRegistry::get().list())
    {
        if (entry.id == processor.getInstanceId())
            continue;

        offered.push_back (entry);
        // Instances may share a name; the first of that name gets the tick.
        const auto isChosen = entry.name == chosen && ! chosenListed;
        chosenListed = chosenListed || isChosen;
        menu.addItem ((int) offered.size(), entry.name, true, isChosen);
    }

    if (chosen.isNotEmpty() && ! chosenListed)
    {
        // Chosen, but not here: shown as such, and choosing it stops the comparison.
        offered.push_back ({ 0, chosen, std::nullopt });
        menu.addItem ((int) offered.size(), chosen + " (not present)", true, true);
    }

    if (offered.empty())
        menu.addItem (-1, nobodyElseText, false, false);

    return menu;
}

void InstanceComparison::showMenu (juce::Component& target)
{
    juce::Component::SafePointer<juce::Component> safeTarget (&target);
    makeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                              [this, safeTarget] (int item)
                              {
                                  // The window (and this) may have closed while the menu was up.
                                  if (safeTarget == nullptr || item <= 0 || item > (int) offered.size())
                                      return;

                                  // Item numbers start at 1, because JUCE reports 0 for a menu
                                  // closed without a choice.
                                  toggle (offered[(size_t) item - 1].name);
                              });
}

void InstanceComparison::toggle (const juce::String& name)
{
    processor.setComparedInstanceName (name == processor.getComparedInstanceName() ? juce::String() : name);
    follow();
}
