/*
 * Keeps one process-wide list of analyzers, so that one instance can find another by id or name
 * and watch its spectrum through an outlet. Public calls on the list take the same lock, and
 * lookups hand out copies of entries rather than references into it. Changes to the list also
 * advance a revision counter. The list holds plain pointers to analyzers, so an analyzer must be
 * removed before it is destroyed.
 */
#include "plugin/InstanceRegistry.h"

InstanceRegistry& InstanceRegistry::get()
{
    static InstanceRegistry registry;
    return registry;
}

juce::String InstanceRegistry::nameOf (const Instance& instance)
{
    return instance.trackName.isNotEmpty() ? instance.trackName : "Quillview " + juce::String (instance.number);
}

// Takes no lock itself: the caller must hold it for as long as it uses the pointer, because adding
// or removing an instance can move the vector's elements.
const InstanceRegistry::Instance* InstanceRegistry::findInstance (int id) const
{
    for (const auto& instance : instances)
        if (instance.entry.id == id)
            return &instance;

    return nullptr;
}

int InstanceRegistry::add (SpectrumAnalyzer& analyzer)
{
    const std::scoped_lock guard (lock);
    Instance instance;
    instance.entry.id = nextId++;
    instance.analyzer = &analyzer;

    // Takes the lowest free number: with 1 and 3 in use, the new instance gets 2. Ids, by
    // contrast, only count up.
    for (instance.number = 1;; ++instance.number)
        if (std::none_of (instances.begin(), instances.end(), [&] (const auto& i) { return i.number == instance.number; }))
            break;

    instance.entry.name = nameOf (instance);
    instances.push_back (instance);
    revision.fetch_add (1, std::memory_order_acq_rel);
    return instance.entry.id;
}

void InstanceRegistry::remove (int id)
{
    const std::scoped_lock guard (lock);
    instances.erase (std::remove_if (instances.begin(), instances.end(), [id] (const auto& i) { return i.entry.id == id; }),
                     instances.end());
    revision.fetch_add (1, std::memory_order_acq_rel);
}

void InstanceRegistry::setTrack (int id, const juce::String& trackName, std::optional<juce::Colour> colour)
{
    const std::scoped_lock guard (lock);

    for (auto& instance : instances)
    {
        if (instance.entry.id != id)
            continue;

        // A name is a label in a list, not a document: one line, and not endless.
        instance.trackName = trackName.trim().upToFirstOccurrenceOf ("\n", false, false).substring (0, 64);
        // An empty track name brings back the numbered name.
        instance.entry.name = nameOf (instance);
        instance.entry.colour = colour;
        revision.fetch_add (1, std::memory_order_acq_rel);
    }
}

std::vector<InstanceRegistry::Entry> InstanceRegistry::list() const
{
    const std::scoped_lock guard (lock);
    std::vector<Entry> entries;

    for (const auto& instance : instances)
        entries.push_back (instance.entry);

    return entries;
}

std::optional<InstanceRegistry::Entry> InstanceRegistry::find (int id) const
{
    const std::scoped_lock guard (lock);

    if (const auto* instance = findInstance (id))
        return instance->entry;

    return std::nullopt;
}

std::optional<InstanceRegistry::Entry> InstanceRegistry::findByName (const juce::String& name, int except) const
{
    const std::scoped_lock guard (lock);

    for (const auto& instance : instances)
        if (instance.entry.id != except && instance.entry.name == name)
            return instance.entry;

    return std::nullopt;
}

std::shared_ptr<SpectrumOutlet> InstanceRegistry::watch (int id)
{
    // Made before the lock is taken: the outlet's memory is the one allocation here.
    auto outlet = std::make_shared<SpectrumOutlet>();
    const std::scoped_lock guard (lock);

    // Attaching under the lock keeps remove() from completing between the lookup and the use of
    // the analyzer. An unknown id or a refused outlet gives null.
    if (const auto* instance = findInstance (id); instance != nullptr && instance->analyzer->attachOutlet (outlet))
        return outlet;

    return nullptr;
}

void InstanceRegistry::unwatch (int id, const std::shared_ptr<SpectrumOutlet>& outlet)
{
    const std::scoped_lock guard (lock);

    // Once the instance has been removed, its id finds nothing and the analyzer is not touched.
    if (const auto* instance = findInstance (id); instance != nullptr && outlet != nullptr)
        instance->analyzer->detachOutlet (outlet.get());
}
