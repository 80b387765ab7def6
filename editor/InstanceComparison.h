#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/InstanceRegistry.h"
#include "plugin/PluginProcessor.h"

#include <functional>
#include <memory>

/** The window's comparison with another instance of Quillview in the same host: it follows the
    choice the processor keeps (by the other instance's name, saved with the session) and the
    instances arriving, going and being renamed, watches the one of that name, and hands its
    spectra to the view. It offers the choice as a menu of the other instances.

    Message thread only.
*/
class InstanceComparison
{
public:
    enum class State { none, showing, missing };

    explicit InstanceComparison (QuillviewProcessor&);
    ~InstanceComparison();

    /** Takes up whatever changed since the last call (cheap when nothing did): call it often. */
    void follow();

    /** The menu of the other instances, the one chosen ticked; choosing it again stops. */
    juce::PopupMenu makeMenu();
    void showMenu (juce::Component& target);
    /** Chooses the instance of that name, or stops when it is the one chosen already. */
    void toggle (const juce::String& name);

    State getState() const noexcept                   { return state; }
    /** The name of the instance drawn, or chosen and missing. */
    const juce::String& getChosenName() const noexcept { return processor.getComparedInstanceName(); }

    /** The outlet to draw from changed (null: none). */
    std::function<void (std::shared_ptr<SpectrumOutlet>)> onOutletChanged;
    std::function<void (State)> onStateChanged;

    static constexpr auto nobodyElseText = "No other Quillview can be seen in this host. Hosts that run each plug-in in a process of its own keep instances apart.";

private:
    void reconnect();
    void stopWatching();
    void setState (State);

    QuillviewProcessor& processor;
    int choiceRevisionSeen = -1;
    juce::uint32 registryRevisionSeen = 0;
    int watchedId = 0;
    std::shared_ptr<SpectrumOutlet> outlet;
    State state = State::none;
    std::vector<InstanceRegistry::Entry> offered;   // the menu's items, by their number less one

    JUCE_DECLARE_NON_COPYABLE (InstanceComparison)
};
