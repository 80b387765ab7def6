// Loads the built VST3 and LV2 bundles from disk through JUCE's hosting classes, as a DAW does,
// and checks what a host sees: identity, parameters, latency, bus layouts and pass-through.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace
{
    struct Bundle
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioPluginFormat>()> makeFormat;
        juce::String path;
    };

    void PrintTo (const Bundle& bundle, std::ostream* os) { *os << bundle.name; }

    std::unique_ptr<juce::AudioPluginInstance> load (const Bundle& bundle, juce::PluginDescription& description)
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

    juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    }

    juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }

    bool isVst3 (const Bundle& bundle) { return juce::String (bundle.name) == "VST3"; }

    /** The ID a host sees: VST3 hashes the parameter ID; LV2 makes it a URI under the plug-in's
        (JUCE's LV2 host puts a "des:" prefix in front of that). */
    bool hasHostId (const Bundle& bundle, const juce::String& hostId, const juce::String& id)
    {
        if (isVst3 (bundle))
            return hostId == juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);

        return hostId.endsWith ("https://quillview.audio/plugins/quillview:" + id);
    }

    const Bundle bundles[] {
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, QUILLVIEW_VST3_BUNDLE },
        { "LV2",  [] { return std::make_unique<juce::LV2PluginFormat>(); },  QUILLVIEW_LV2_BUNDLE },
    };
}

class HostedPlugin  : public testing::TestWithParam<Bundle> {};

TEST_P (HostedPlugin, ShowsItsIdentityParametersAndBuses)
{
    juce::PluginDescription description;
    auto instance = load (GetParam(), description);
    ASSERT_NE (instance, nullptr) << GetParam().path;

    EXPECT_EQ (description.name, "Quillview");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (instance->getName(), "Quillview");

    if (isVst3 (GetParam()))
    {
        EXPECT_EQ (description.category, "Fx");
        EXPECT_EQ (description.version, "1.0.1");
    }

    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    struct Expected { const char* id; const char* name; juce::StringArray texts; int defaultIndex; };
    const Expected expected[] {
        { "bandResolution", "Band Resolution",
          { "1/1 Octave (11 bands)", "1/3 Octave (31 bands)", "1/6 Octave (62 bands)", "1/9 Octave (93 bands)", "1/12 Octave (124 bands)" }, 1 },
        { "drWindow", "DR Window",
          { "400 ms - EBU momentary (BS.1770)", "1 s", "3 s - EBU DR gating (default)", "6 s", "10 s", "30 s" }, 2 },
        { "tilt", "Spectral Tilt", { "Flat (no tilt)", "+3.0 dB/octave", "+4.5 dB/octave" }, 0 },
        { "monitoring", "Input Monitoring", {}, 1 },
    };

    int automatable = 0;

    for (auto* parameter : instance->getParameters())
        if (parameter != instance->getBypassParameter())
            ++automatable;

    EXPECT_EQ (automatable, 4) << "no hidden MIDI CC parameters";

    for (const auto& e : expected)
    {
        auto* parameter = findByName (*instance, e.name);
        ASSERT_NE (parameter, nullptr) << e.name;

        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            EXPECT_TRUE (hasHostId (GetParam(), withId->getParameterID(), e.id)) << withId->getParameterID();

        if (e.texts.isEmpty())
        {
            EXPECT_EQ (parameter->getNumSteps(), 2) << e.name;
            EXPECT_FLOAT_EQ (parameter->getDefaultValue(), 1.0f) << e.name;
            continue;
        }

        const auto steps = e.texts.size();
        EXPECT_EQ (parameter->getNumSteps(), steps) << e.name;
        EXPECT_NEAR (parameter->getDefaultValue(), (float) e.defaultIndex / (float) (steps - 1), 1.0e-4f) << e.name;

        for (int i = 0; i < steps; ++i)
            EXPECT_EQ (parameter->getText ((float) i / (float) (steps - 1), 100), e.texts[i]) << e.name << " " << i;
    }

    using Set = juce::AudioChannelSet;
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo())));

    // An LV2 plug-in's ports are fixed when it is described: it offers its default stereo only.
    if (isVst3 (GetParam()))
        EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::mono())));

    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::create5point1(), Set::create5point1())));
}

TEST_P (HostedPlugin, PassesNoiseThroughBitExact)
{
    juce::PluginDescription description;
    auto instance = load (GetParam(), description);
    ASSERT_NE (instance, nullptr);

    juce::Random random (2024);
    juce::MidiBuffer midi;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto blockSize : { 32, 483, 512, 1024 })
        {
            instance->setPlayConfigDetails (2, 2, rate, blockSize);
            instance->prepareToPlay (rate, blockSize);

            for (int block = 0; block < 20; ++block)
            {
                juce::AudioBuffer<float> buffer (2, blockSize);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

                juce::AudioBuffer<float> input;
                input.makeCopyOf (buffer);
                instance->processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (0, std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * (size_t) blockSize))
                        << rate << " Hz, block " << blockSize << ", channel " << ch;
            }

            instance->releaseResources();
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::ValuesIn (bundles),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
