#pragma once

#include <juce_graphics/juce_graphics.h>

#include "plugin/SpectrumOutlet.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/** The instances of Quillview alive in this process, so that one can show another's spectrum:
    no server, no file, no network; instances in other processes (a host that runs each plug-in
    apart) cannot be seen.

    Each instance is named by its track where the host says it ("Bass"), else "Quillview N" with
    N its number among the instances (the smallest free one). A reader asks for an instance's
    spectrum by its id (`watch`) and gets an outlet of its own, which stays valid when the
    instance goes: it is then orphaned. Message threads only; the list is guarded by a mutex
    held for a few instructions, never by the audio thread.
*/
class InstanceRegistry
{
public:
    struct Entry
    {
        int id = 0;
        juce::String name;
        std::optional<juce::Colour> colour;   // the track's, where the host gives one
    };

    /** The one registry of this process (of this plug-in's library). */
    static InstanceRegistry& get();

    /** Adds an instance whose spectrum `analyzer` makes; returns its id. */
    int add (SpectrumAnalyzer& analyzer);
    /** Takes an instance out: nobody can watch it from now on. Its analyzer orphans the outlets
        attached to it when it goes. */
    void remove (int id);
    /** The host's name for the instance's track (empty: none), and its colour. */
    void setTrack (int id, const juce::String& trackName, std::optional<juce::Colour> colour);

    /** Every instance, in the order they arrived. */
    std::vector<Entry> list() const;
    std::optional<Entry> find (int id) const;
    /** The first instance of that name other than `except`. */
    std::optional<Entry> findByName (const juce::String& name, int except) const;

    /** Starts copying instance `id`'s spectrum into a new outlet for the caller; null when the
        instance is gone or has as many readers as it takes. Give it back with `unwatch`. */
    std::shared_ptr<SpectrumOutlet> watch (int id);
    void unwatch (int id, const std::shared_ptr<SpectrumOutlet>& outlet);

    /** Changes whenever an instance arrives, goes or is renamed. */
    juce::uint32 getRevision() const noexcept    { return revision.load (std::memory_order_acquire); }

private:
    struct Instance
    {
        Entry entry;
        int number = 0;               // in "Quillview N"
        juce::String trackName;
        SpectrumAnalyzer* analyzer = nullptr;
    };

    static juce::String nameOf (const Instance&);
    const Instance* findInstance (int id) const;

    mutable std::mutex lock;
    std::vector<Instance> instances;
    int nextId = 1;
    std::atomic<juce::uint32> revision { 1 };
};
