/*
 * Supplies the host tests with a table of plug-in formats and paths, and with helpers that turn an
 * entry into an instance or convert state. wrapForVst3Host() and pluginStateOf() work in opposite
 * directions on the same base64 text, so a test can hand in chosen plug-in bytes and compare what
 * comes back.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

/** The built bundles, and loading them and moving their state as JUCE's hosting classes do. */
namespace
{
    struct Bundle
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioPluginFormat>()> makeFormat;
        juce::String path;
    };

    /* GoogleTest finds this by argument-dependent lookup and prints the name in place of the
       struct's raw bytes. */
    inline void PrintTo (const Bundle& bundle, std::ostream* os) { *os << bundle.name; }

    /* Null when the path holds no plug-in type, and `description` is then left untouched; a
       creation error is recorded without ending the test, so callers check the pointer. */
    inline std::unique_ptr<juce::AudioPluginInstance> load (const Bundle& bundle, juce::PluginDescription& description)
    {
        auto format = bundle.makeFormat();
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, bundle.path);

        if (found.isEmpty())
            return {};

        description = *found[0];
        juce::String error;
        auto instance = format->createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    /* The VST3 entry stays first: the VST3-only tests take bundles[0]. */
    const Bundle bundles[] {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, QUILLVIEW_VST3_BUNDLE },
        { "LV2",  [] { return std::make_unique<juce::LV2PluginFormat>(); },  QUILLVIEW_LV2_BUNDLE },
    };

    /** JUCE's VST3 host keeps the plug-in's own state as the "IComponent" chunk. */
    inline juce::MemoryBlock wrapForVst3Host (const juce::MemoryBlock& pluginState)
    {
        juce::XmlElement state ("VST3PluginState");
        /* JUCE's own base64 form, with the byte count in front, so fromBase64Encoding() must read
           it. */
        state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    inline juce::MemoryBlock pluginStateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState, pluginState;
        instance.getStateInformation (hostState);

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                pluginState.fromBase64Encoding (component->getAllSubText());

        return pluginState;
    }
}
