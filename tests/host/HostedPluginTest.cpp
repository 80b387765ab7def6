// Loads the built VST3 and LV2 bundles from disk through JUCE's hosting classes, as a DAW does,
// and checks what a host sees: identity, parameters, latency, bus layouts and pass-through.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <map>
#include <thread>

#include "tests/host/HostedBundles.h"
#include "tests/host/PluginThreads.h"
#include "tests/support/MessagePump.h"
#include "tests/support/RealTimeNoise.h"
#include "tests/support/Pictures.h"
#include "tests/support/RealTimeSignal.h"
#include "tests/support/StateBlocks.h"

namespace
{
    juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    }

    /** A layout of the instance's buses: the main input and output, and its sidechain (off unless given). */
    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioPluginInstance& instance, juce::AudioChannelSet in, juce::AudioChannelSet out,
                                                juce::AudioChannelSet sidechain = juce::AudioChannelSet::disabled())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);

        if (instance.getBusCount (true) > 1)
            layout.inputBuses.add (sidechain);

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
    const auto supports = [&] (Set in, Set out, Set sidechain = Set::disabled())
    {
        return instance->checkBusesLayoutSupported (layoutOf (*instance, in, out, sidechain));
    };

    EXPECT_TRUE (supports (Set::stereo(), Set::stereo()));
    EXPECT_FALSE (supports (Set::mono(), Set::stereo()));
    EXPECT_FALSE (supports (Set::create5point1(), Set::create5point1()));

    // The sidechain: a second input, which a VST3 host sees as an auxiliary bus it may switch
    // on as mono or stereo.
    ASSERT_EQ (instance->getBusCount (true), 2);
    EXPECT_EQ (instance->getBusCount (false), 1);

    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (instance->getBus (true, 1)->isEnabled()) << "off until the host switches it on";

    if (isVst3 (GetParam()))
    {
        EXPECT_TRUE (supports (Set::mono(), Set::mono()));

        for (const auto& main : { Set::mono(), Set::stereo() })
        {
            EXPECT_TRUE (supports (main, main, Set::mono()));
            EXPECT_TRUE (supports (main, main, Set::stereo()));
            EXPECT_FALSE (supports (main, main, Set::createLCR()));
            EXPECT_FALSE (supports (main, main, Set::create5point1()));
        }
    }
    else
    {
        // An LV2 plug-in's ports are fixed when it is described: its stereo input, and the
        // sidechain's two ports, which a host may leave unconnected.
        EXPECT_TRUE (supports (Set::stereo(), Set::stereo(), Set::stereo()));
        EXPECT_FALSE (supports (Set::stereo(), Set::stereo(), Set::mono()));
    }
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

namespace
{
    juce::String floatsText (std::initializer_list<float> values)
    {
        const std::vector<float> v (values);
        return juce::MemoryBlock (v.data(), v.size() * sizeof (float)).toBase64Encoding();
    }

    /** A session as the plug-in stores it: one of every kind of record. */
    juce::MemoryBlock richPluginState()
    {
        const auto xml = juce::parseXML (
            "<Quillview version=\"6\" layersVisible=\"0\" analysisSource=\"side\">"
            "<Measurement id=\"00112233445566778899aabbccddeeff\" freq=\"440\" note=\"A4 &amp; more\" colour=\"ff38bdf8\" timeline=\"4.5\"/>"
            "<Band id=\"0123456789abcdef0123456789abcdef\" type=\"frequency\" value1=\"200\" value2=\"400\" note=\"mud\" colour=\"ffff8c42\"/>"
            "<Modification id=\"fedcba9876543210fedcba9876543210\" bandId=\"0123456789abcdef0123456789abcdef\" delta=\"-2\" nearIsValue1=\"1\" nearText=\"cut\" farText=\"\"/>"
            "<Stroke id=\"11112222333344445555666677778888\" note=\"air\" colour=\"ffa78bfa\" pointScale=\"3\">"
            "<SS freq=\"2000\" dB=\"-30\" cap=\"-28\"/><SS freq=\"4000\" dB=\"-33\" cap=\"-29\"/>"
            "<SS freq=\"8000\" dB=\"-36\" cap=\"-30\"/><SS freq=\"16000\" dB=\"-40\" cap=\"-31\"/></Stroke>"
            "<Stroke id=\"99990000aaaabbbbccccddddeeeeffff\" completed=\"1\"><SP freq=\"60\" dB=\"-10\"/><SP freq=\"120\" dB=\"-12\"/></Stroke>"
            "<Snapshot id=\"abababababababababababababababab\" bandCount=\"2\" sampleRate=\"48000\" fftSize=\"4\" note=\"mix A\" opacity=\"3\""
            " fftMagnitudes=\"" + floatsText ({ -12.0f, -24.5f, -100.0f }) + "\" bandMagnitudes=\"" + floatsText ({ -20.0f, -22.0f })
            + "\" bandDrMin=\"" + floatsText ({ -40.0f, -41.0f }) + "\">"
            "<M freq=\"100\" level=\"-6\" drMin=\"-18\" drMax=\"-3\" note=\"kick\" colour=\"ff00c9db\"/>"
            "<S note=\"\" colour=\"ffff6b6b\" frozenDrUpper=\"" + floatsText ({ 1.0f, 2.0f }) + "\" frozenDrLower=\"" + floatsText ({ 3.0f, 4.0f })
            + "\" frozenLevelEdge=\"" + floatsText ({ 5.0f, 6.0f }) + "\"><SP freq=\"100\" dB=\"-1\" cap=\"-2\"/><SP freq=\"300\" dB=\"-3\" cap=\"-4\"/></S>"
            "</Snapshot>"
            "<Viewport minFreq=\"30\" maxFreq=\"12000\" minDB=\"-80\" maxDB=\"6\"/>"
            "<SpectrumMode bandCount=\"62\" bandsVisible=\"1\" fftVisible=\"1\"/>"
            "<PARAMS><PARAM id=\"bandResolution\" value=\"2.0\"/><PARAM id=\"drWindow\" value=\"0.0\"/>"
            "<PARAM id=\"tilt\" value=\"2.0\"/><PARAM id=\"monitoring\" value=\"0.0\"/></PARAMS>"
            "</Quillview>");

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }
}

TEST (HostedVst3, GivesBackARichStateByteForByte)
{
    const Bundle& vst3 = bundles[0];
    juce::PluginDescription description;
    auto first = load (vst3, description);
    auto second = load (vst3, description);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const auto written = wrapForVst3Host (richPluginState());
    first->setStateInformation (written.getData(), (int) written.getSize());
    const auto saved = pluginStateOf (*first);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 9);
    EXPECT_EQ (xml->getStringAttribute ("analysisSource"), "side");
    EXPECT_NE (xml->getChildByName ("Snapshot"), nullptr);

    // What the plug-in wrote, handed back by the host as a DAW reopening the session does.
    const auto reopened = wrapForVst3Host (saved);
    second->setStateInformation (reopened.getData(), (int) reopened.getSize());
    EXPECT_EQ (pluginStateOf (*second), saved);

    // The host sees the restored parameters too.
    EXPECT_EQ (findByName (*second, "Band Resolution")->getCurrentValueAsText(), "1/6 Octave (62 bands)");
    EXPECT_EQ (findByName (*second, "Spectral Tilt")->getCurrentValueAsText(), "+4.5 dB/octave");
}

TEST (HostedVst3, DamagedStatesNeitherHangNorCrashTheHostAndChangeNothing)
{
    // The states that once hung the host (a processing instruction inside content followed by
    // text) and crashed it (100 000 levels of nesting overflowed the parser's stack).
    std::string deep;

    for (int i = 0; i < 100000; ++i)
        deep += "<Snapshot>";

    const std::string damaged[] {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quillview><Snapshot><?xml version=\"5.0\"?>M/></Snapshot></Quillview>",
        "<Quillview>" + deep,
    };

    juce::PluginDescription description;
    auto instance = load (bundles[0], description);
    ASSERT_NE (instance, nullptr);

    const auto rich = wrapForVst3Host (richPluginState());
    instance->setStateInformation (rich.getData(), (int) rich.getSize());
    const auto before = pluginStateOf (*instance);

    for (const auto& text : damaged)
    {
        const auto block = wrapForVst3Host (wrapStateText (text));
        instance->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (pluginStateOf (*instance), before) << text.substr (0, 80);
    }
}

TEST (HostedVst3, OpensItsEditorAtDefaultSizeAndOpensItAgainAfterClosing)
{
    juce::PluginDescription description;
    auto instance = load (bundles[0], description);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    for (int opening = 0; opening < 3; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 900) << "opening " << opening;
        EXPECT_EQ (editor->getHeight(), 568) << "opening " << opening;

        // On screen, as a host's plug-in window: the plug-in's view attaches and runs a while.
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pumpMessages (300);
        EXPECT_NE (editor->getPeer(), nullptr);

        // Closing as a host does: the plug-in's view is detached before the window goes away.
        editor.reset();
        pumpMessages (50);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    instance->releaseResources();
}

namespace
{
    /** What the plug-in sends its host for one parameter: values and gesture ends. */
    struct HostCallCounter  : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override              { ++values; }
        void parameterGestureChanged (int, bool starting) override    { (starting ? begun : ended)++; }
        int values = 0, begun = 0, ended = 0;
    };

    /** One block of silence, processed on a thread of its own as a host's audio thread does. */
    void processBlockOnAudioThread (juce::AudioPluginInstance& instance)
    {
        std::thread audio ([&instance]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            juce::MidiBuffer midi;
            instance.processBlock (buffer, midi);
        });
        audio.join();
    }

    /** A host changes a parameter as a DAW does: on its message thread (which reaches the edit
        controller at once), then again with the next audio block, before its message loop runs. */
    void hostChanges (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& parameter, int index)
    {
        parameter.setValue ((float) index / (float) (parameter.getNumSteps() - 1));
        processBlockOnAudioThread (instance);
        processBlockOnAudioThread (instance);
    }

    void playSilence (juce::AudioPluginInstance& instance, int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            processBlockOnAudioThread (instance);
            pumpMessages (10);
        }
    }

    /** What the X server shows of a window, including the plug-in's view embedded in it. */
    /** The window's left part, where a wheel turns up beside the left toolbar. */
    juce::Rectangle<int> wheelSide (juce::Component& window)  { return { 0, 0, 300, window.getHeight() }; }

    juce::Image grabWindow (juce::Component& window, juce::Rectangle<int> area)
    {
        juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr || window.getPeer() == nullptr)
            return picture;

        XSync (display, False);
        const auto handle = (::Window) window.getPeer()->getNativeHandle();

        if (auto* image = XGetImage (display, handle, 0, 0, (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    picture.setPixelAt (x, y, juce::Colour ((juce::uint32) (XGetPixel (image, x, y) | 0xff000000u)));

            XDestroyImage (image);
        }

        XCloseDisplay (display);
        return picture;
    }

    juce::Image grabWindow (juce::Component& window)  { return grabWindow (window, wheelSide (window)); }

    /** Where two pictures of one size differ, and by how many levels of a channel at most. */
    struct Difference
    {
        int pixels = 0, largest = 0;
        juce::Rectangle<int> bounds;
    };

    Difference differenceOf (const juce::Image& a, const juce::Image& b)
    {
        Difference d;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

                if (p == q)
                    continue;

                ++d.pixels;
                d.bounds = d.pixels == 1 ? juce::Rectangle<int> (x, y, 1, 1) : d.bounds.getUnion ({ x, y, 1, 1 });
                d.largest = juce::jmax (d.largest, std::abs ((int) p.getRed() - (int) q.getRed()),
                                        std::abs ((int) p.getGreen() - (int) q.getGreen()), std::abs ((int) p.getBlue() - (int) q.getBlue()));
            }

        return d;
    }

    int pixelsThatDiffer (const juce::Image& a, const juce::Image& b)
    {
        auto count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return count;
    }

    /** What the X server shows of `area` once the window is at rest: three pictures a second
        apart the same (a loaded machine delays the ticks, it does not stop them). */
    juce::Image grabWhenStill (juce::Component& window, juce::Rectangle<int> area)
    {
        auto last = grabWindow (window, area);

        for (int second = 0, same = 0; second < 40 && same < 2; ++second)
        {
            pumpMessages (1000);
            auto next = grabWindow (window, area);
            same = pixelsThatDiffer (last, next) == 0 ? same + 1 : 0;
            last = std::move (next);
        }

        return last;
    }
}

TEST_P (HostedPlugin, AHostChangeShowsItsWheelAndNothingIsSentBack)
{
    // The same host actions with the window closed and open: the plug-in must send the host the
    // same values and gestures either way; with the window open, each change made by the host
    // turns its wheel into view for a moment.
    juce::PluginDescription description;
    juce::MemoryBlock savedAt62Bands;
    {
        auto source = load (GetParam(), description);
        ASSERT_NE (source, nullptr);
        source->prepareToPlay (48000.0, 512);
        hostChanges (*source, *findByName (*source, "Band Resolution"), 2);
        playSilence (*source, 5);
        source->getStateInformation (savedAt62Bands);
        source->releaseResources();
    }

    struct Calls
    {
        int values = 0, begun = 0, ended = 0;
        bool operator== (const Calls& o) const { return values == o.values && begun == o.begun && ended == o.ended; }
    };

    const char* names[] { "DR Window", "Spectral Tilt", "Band Resolution" };
    const int targets[] { 5, 2, 3 };
    Calls calls[2];

    for (const auto windowOpen : { false, true })
    {
        auto instance = load (GetParam(), description);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, 512);

        HostCallCounter counters[3];

        for (int i = 0; i < 3; ++i)
            findByName (*instance, names[i])->addListener (&counters[i]);

        std::unique_ptr<juce::AudioProcessorEditor> editor;

        if (windowOpen)
        {
            editor.reset (instance->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        playSilence (*instance, 40);

        for (int i = 0; i < 3; ++i)
        {
            const auto before = editor != nullptr ? grabWindow (*editor) : juce::Image();
            hostChanges (*instance, *findByName (*instance, names[i]), targets[i]);

            if (editor != nullptr)
            {
                // Looked at as the blocks go on, for as long as a slow (instrumented) plug-in may
                // take: the wheel turns up beside the left toolbar, then fades out again.
                const auto watch = [&] (auto&& done)
                {
                    for (int block = 0; block < 200; ++block)
                    {
                        playSilence (*instance, 1);

                        if (done (pixelsThatDiffer (before, grabWindow (*editor))))
                            return true;
                    }

                    return false;
                };

                EXPECT_TRUE (watch ([] (int differ) { return differ > 400; })) << names[i] << ": its wheel shows";
                EXPECT_TRUE (watch ([] (int differ) { return differ < 400; })) << names[i] << ": and fades out again";
                playSilence (*instance, 20);
            }
            else
            {
                playSilence (*instance, 60);
            }

            auto& parameter = *findByName (*instance, names[i]);
            EXPECT_NEAR (parameter.getValue() * (float) (parameter.getNumSteps() - 1), (float) targets[i], 1.0e-3f) << names[i];
        }

        // A session whose band count differs from the current one, loaded while blocks run.
        instance->setStateInformation (savedAt62Bands.getData(), (int) savedAt62Bands.getSize());
        playSilence (*instance, 20);
        EXPECT_EQ (findByName (*instance, "Band Resolution")->getCurrentValueAsText(), "1/6 Octave (62 bands)");

        for (int i = 0; i < 3; ++i)
        {
            findByName (*instance, names[i])->removeListener (&counters[i]);
            calls[windowOpen ? 1 : 0].values += counters[i].values;
            calls[windowOpen ? 1 : 0].begun += counters[i].begun;
            calls[windowOpen ? 1 : 0].ended += counters[i].ended;
        }

        editor.reset();
        pumpMessages (50);
        instance->releaseResources();
    }

    EXPECT_TRUE (calls[0] == calls[1]) << "window closed: " << calls[0].values << " values, " << calls[0].begun << " gestures; "
                                        << "open: " << calls[1].values << " values, " << calls[1].begun << " gestures";
}

namespace
{
    struct ThreadUse
    {
        juce::int64 wakeUps = 0;     // times it went to sleep (voluntary context switches), so woke
        juce::int64 cpuNanos = 0;    // time on a processor
    };

    /** What each thread of the process has used so far, by thread id. */
    std::map<juce::String, ThreadUse> useByThread()
    {
        std::map<juce::String, ThreadUse> threads;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        {
            ThreadUse use;

            for (const auto& line : juce::StringArray::fromLines (entry.getFile().getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    use.wakeUps = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

            use.cpuNanos = entry.getFile().getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
            threads[entry.getFile().getFileName()] = use;
        }

        return threads;
    }

    /** What the threads a bundle's library started did between two readings. */
    struct PlugInThreadUse
    {
        juce::int64 wakeUps = 0, cpuNanos = 0;
        int threads = 0;
        juce::String eachPerSecond;   // wake-ups a second, thread by thread
    };

    PlugInThreadUse plugInThreadUse (const std::map<juce::String, ThreadUse>& start, const std::map<juce::String, ThreadUse>& end,
                                     double seconds, const Bundle& bundle)
    {
        const auto plugInThreads = threadsStartedFrom (bundle.path.toRawUTF8());
        PlugInThreadUse use;

        for (const auto& [tid, now] : end)
        {
            if (start.count (tid) == 0 || plugInThreads.count (tid.getIntValue()) == 0)
                continue;

            const auto woken = now.wakeUps - start.at (tid).wakeUps;
            use.wakeUps += woken;
            use.cpuNanos += now.cpuNanos - start.at (tid).cpuNanos;
            ++use.threads;
            use.eachPerSecond << " " << juce::String ((double) woken / seconds, 1);
        }

        return use;
    }
}

TEST_P (HostedPlugin, AClosedInstanceSleepsWhileAudioRuns)
{
    // A host that loads the plug-in and plays through it, its window never opened: the threads
    // the plug-in started (its message thread, its timers, its analysers) wake a few dozen times
    // a second at most, all together. A message thread polling every millisecond wakes nearly a
    // thousand times. (JUCE's LV2 host has a worker thread of its own that does poll so: it is
    // the host's, and is not counted.)
    juce::PluginDescription description;
    auto instance = load (GetParam(), description);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    auto audio = std::make_unique<RealTimeNoise> ([&] (auto& buffer, auto& midi) { instance->processBlock (buffer, midi); }, 0.05f, 3);
    pumpMessages (1000);
    const auto start = useByThread();
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    std::this_thread::sleep_for (std::chrono::seconds (3));
    const auto end = useByThread();
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    const auto use = plugInThreadUse (start, end, seconds, GetParam());

    audio.reset();
    instance->releaseResources();

    EXPECT_GT (use.threads, 0) << "no thread of the plug-in's was seen";
    EXPECT_LT ((double) use.wakeUps / seconds, 100.0) << "wake-ups a second by thread:" << use.eachPerSecond;
    std::printf ("%s, window closed: the plug-in's %d threads woke %.1f times a second (by thread:%s) and took %.3f %% of a core\n",
                 GetParam().name, use.threads, (double) use.wakeUps / seconds, use.eachPerSecond.toRawUTF8(), (double) use.cpuNanos / (seconds * 1.0e7));
}

TEST_P (HostedPlugin, AnOpenWindowAtRestSleepsWhileAudioRuns)
{
    // The window open, noise playing, Input Monitoring switched off from the host: once the
    // picture has come to rest, the plug-in's threads (its timers, its analysers; its window's
    // refresh runs on its timer thread) wake a few dozen times a second at most. A view ticking
    // at full rate wakes them a hundred times a second or more, and a window refreshing with
    // nothing to paint some three hundred times (Xvfb reports no refresh rate: JUCE refreshes at
    // 100 Hz, each refresh a message from its timer thread).
    juce::PluginDescription description;
    auto instance = load (GetParam(), description);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    auto audio = std::make_unique<RealTimeNoise> ([&] (auto& buffer, auto& midi) { instance->processBlock (buffer, midi); }, 0.05f, 3);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (1500);

    auto* monitoring = findByName (*instance, "Input Monitoring");
    ASSERT_NE (monitoring, nullptr);
    monitoring->beginChangeGesture();
    monitoring->setValueNotifyingHost (0.0f);
    monitoring->endChangeGesture();

    // The envelopes fall for up to 3 s, the view rests a second later, and the window lets its
    // back buffer go 3 s after its last paint.
    pumpMessages (9000);
    const auto start = useByThread();
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    pumpMessages (3000);
    const auto end = useByThread();
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    const auto use = plugInThreadUse (start, end, seconds, GetParam());

    editor.reset();
    pumpMessages (100);
    audio.reset();
    instance->releaseResources();

    EXPECT_GT (use.threads, 0) << "no thread of the plug-in's was seen";
    EXPECT_LT ((double) use.wakeUps / seconds, 100.0) << "wake-ups a second by thread:" << use.eachPerSecond;
    std::printf ("%s, window open at rest: the plug-in's %d threads woke %.1f times a second (by thread:%s)\n",
                 GetParam().name, use.threads, (double) use.wakeUps / seconds, use.eachPerSecond.toRawUTF8());
}

TEST_P (HostedPlugin, AWindowPaintedInPartsShowsWhatAWholePaintShows)
{
    // With noise playing the view repaints only where its picture changed, and the window paints
    // those areas over what it showed. Once at rest, what the X server shows is what it shows
    // after the whole window has been painted again (resized and back): nothing of an earlier
    // frame, and nothing left unpainted, is in it.
    juce::PluginDescription description;
    auto instance = load (GetParam(), description);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    auto audio = std::make_unique<RealTimeNoise> ([&] (auto& buffer, auto& midi) { instance->processBlock (buffer, midi); }, 0.1f, 5);
    juce::Desktop::setMousePosition ({ 1910, 1070 });   // no hover or crosshair in either picture
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (2000);

    auto* monitoring = findByName (*instance, "Input Monitoring");
    ASSERT_NE (monitoring, nullptr);
    monitoring->setValueNotifyingHost (0.0f);

    const auto size = editor->getLocalBounds();
    const auto inParts = grabWhenStill (*editor, size);
    editor->setSize (size.getWidth() + 40, size.getHeight() + 30);
    pumpMessages (1000);
    editor->setSize (size.getWidth(), size.getHeight());
    const auto whole = grabWhenStill (*editor, size);

    editor.reset();
    pumpMessages (100);
    audio.reset();
    instance->releaseResources();

    EXPECT_GT (pixelsThatDiffer (inParts, juce::Image (juce::Image::RGB, size.getWidth(), size.getHeight(), true)), size.getWidth() * size.getHeight() / 2)
        << "the window was not grabbed";
    const auto difference = differenceOf (inParts, whole);
    EXPECT_EQ (difference.pixels, 0) << "by " << difference.largest << " levels at most, within " << difference.bounds.toString();
}

TEST_P (HostedPlugin, ASidechainSoundingIsDrawnAroundItsFrequencyAndLeavesTheSignalAsItWas)
{
    // The host switches the sidechain on as stereo (an LV2's is always there) and plays a 4 kHz
    // tone on the main input; then a 200 Hz tone on the sidechain too.
    juce::PluginDescription description;
    auto instance = load (GetParam(), description);
    ASSERT_NE (instance, nullptr);
    using Set = juce::AudioChannelSet;
    ASSERT_TRUE (instance->setBusesLayout (layoutOf (*instance, Set::stereo(), Set::stereo(), Set::stereo())));
    ASSERT_EQ (instance->getTotalNumInputChannels(), 4);
    instance->prepareToPlay (48000.0, 512);

    enum Playing { nothing, mainTone, bothTones };
    std::atomic<int> playing { nothing };
    const auto tone = [] (double hz, juce::int64 sample) { return 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) sample / 48000.0); };
    juce::AudioBuffer<float> played (2, 512);
    std::atomic<int> outputDiffers { 0 };

    auto audio = std::make_unique<RealTimeSignal> ([&] (auto& buffer, auto& midi)
    {
        played.makeCopyOf (buffer, true);
        instance->processBlock (buffer, midi);

        // What comes out is the main input, untouched: never the sidechain.
        for (int ch = 0; ch < 2; ++ch)
            if (std::memcmp (buffer.getReadPointer (ch), played.getReadPointer (ch), sizeof (float) * 512) != 0)
                ++outputDiffers;
    },
    4, [&] (auto& buffer, juce::int64 first)
    {
        const auto now = playing.load();

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto main = now >= mainTone ? tone (4000.0, first + i) : 0.0f;
            const auto side = now >= bothTones ? tone (200.0, first + i) : 0.0f;
            buffer.setSample (0, i, main);
            buffer.setSample (1, i, main);
            buffer.setSample (2, i, side);
            buffer.setSample (3, i, side);
        }
    });

    juce::Desktop::setMousePosition ({ 1910, 1070 });
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (1000);

    // The shortest DR window, so that the main tone's envelopes settle within seconds.
    auto* drWindow = findByName (*instance, "DR Window");
    ASSERT_NE (drWindow, nullptr);
    drWindow->setValueNotifyingHost (0.0f);

    const auto size = editor->getLocalBounds();
    const auto silent = grabWhenStill (*editor, size);
    playing = mainTone;
    const auto signal = grabWhenStill (*editor, size);
    playing = bothTones;
    const auto withSidechain = grabWhenStill (*editor, size);

    editor.reset();
    pumpMessages (100);
    audio.reset();
    instance->releaseResources();

    EXPECT_EQ (outputDiffers.load(), 0);

    // The columns where each sound changed the picture.
    const auto byMain = differenceOf (silent, signal), bySidechain = differenceOf (signal, withSidechain);
    const auto mainColumns = byMain.bounds.getHorizontalRange(), sideColumns = bySidechain.bounds.getHorizontalRange();
    ASSERT_GT (byMain.pixels, 500) << "the main tone is drawn";
    ASSERT_GT (bySidechain.pixels, 500) << "the sidechain's tone is drawn";

    // The sidechain's changes lie in a narrow stretch (200 Hz and its skirts, not a line along
    // the whole display), well left of the 4 kHz tone, whose columns it leaves as they were.
    EXPECT_LT (sideColumns.getLength(), size.getWidth() / 8) << sideColumns.getStart() << ".." << sideColumns.getEnd();
    EXPECT_LT (sideColumns.getEnd(), mainColumns.getStart()) << "sidechain " << sideColumns.getStart() << ".." << sideColumns.getEnd()
                                                             << ", main " << mainColumns.getStart() << ".." << mainColumns.getEnd();
    keepPicture (withSidechain, juce::String ("hosted-sidechain-") + GetParam().name);
}

TEST_P (HostedPlugin, LocatingAStoppedTransportShowsWhatWasPlayedThere)
{
    // A host's transport: it plays from 0:00 while the audio runs, then stops and is located.
    struct Transport  : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSeconds (seconds.load());
            info.setTimeInSamples ((juce::int64) std::llround (seconds.load() * 48000.0));
            info.setIsPlaying (playing.load());
            info.setBpm (120.0);
            info.setPpqPosition (seconds.load() * 2.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            return info;
        }

        std::atomic<double> seconds { 0.0 };
        std::atomic<bool> playing { true };
    } transport;

    juce::PluginDescription description;
    auto instance = load (GetParam(), description);
    ASSERT_NE (instance, nullptr);
    using Set = juce::AudioChannelSet;
    ASSERT_TRUE (instance->setBusesLayout (layoutOf (*instance, Set::stereo(), Set::stereo())));
    instance->setPlayHead (&transport);
    instance->prepareToPlay (48000.0, 512);

    // The song: 1 kHz from 0:00 to 0:04, 4 kHz to 0:08; then the transport stops in silence.
    const auto songSamples = (juce::int64) 8 * 48000;
    auto audio = std::make_unique<RealTimeSignal> ([&] (auto& buffer, auto& midi) { instance->processBlock (buffer, midi); },
                                                   2, [&] (auto& buffer, juce::int64 first)
    {
        const auto playing = first < songSamples;
        transport.playing = playing;

        if (playing)
            transport.seconds = (double) first / 48000.0;

        const auto hz = first < songSamples / 2 ? 1000.0 : 4000.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto value = playing ? 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) (first + i) / 48000.0) : 0.0f;
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }
    });

    juce::Desktop::setMousePosition ({ 1910, 1070 });
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // Played to the end and stopped there: the live display falls to silence.
    while (transport.playing.load() || transport.seconds.load() < 7.9)
        pumpMessages (100);

    const auto size = editor->getLocalBounds();
    const auto live = grabWhenStill (*editor, size);

    const auto locateTo = [&] (double seconds)
    {
        transport.seconds = seconds;
        return grabWhenStill (*editor, size);
    };

    const auto at2 = locateTo (2.0);
    const auto at6 = locateTo (6.0);
    const auto at30 = locateTo (30.0);
    keepPicture (at2, juce::String ("hosted-recalled-2s-") + GetParam().name);

    editor.reset();
    pumpMessages (100);
    audio.reset();
    instance->releaseResources();
    instance->setPlayHead (nullptr);

    // Where a frequency's column of the display is drawn highest against the live picture.
    const auto area = juce::Rectangle<int> (64, 0, size.getWidth() - 100, size.getHeight() - 34);
    const auto columnOf = [&] (double hz) { return area.getX() + juce::roundToInt (area.getWidth() * std::log (hz / 20.0) / std::log (1000.0)); };
    const auto reach = [&] (const juce::Image& picture, double hz)
    {
        auto highest = area.getBottom();

        for (int x = columnOf (hz) - 2; x <= columnOf (hz) + 2; ++x)
            for (int y = area.getY() + 30; y < area.getBottom(); ++y)
                if (picture.getPixelAt (x, y) != live.getPixelAt (x, y))
                {
                    highest = juce::jmin (highest, y);
                    break;
                }

        return area.getBottom() - highest;   // how far above the foot
    };

    EXPECT_GT (reach (at2, 1000.0), area.getHeight() / 2) << "0:02 shows its 1 kHz";
    EXPECT_LT (reach (at2, 4000.0), reach (at2, 1000.0) - 150) << "and no 4 kHz";
    EXPECT_GT (reach (at6, 4000.0), area.getHeight() / 2) << "0:06 shows its 4 kHz";
    EXPECT_LT (reach (at6, 1000.0), reach (at6, 4000.0) - 150) << "and no 1 kHz";
    EXPECT_LT (pixelsThatDiffer (at30, live), 50) << "0:30 was never played: the live display";
}

TEST (HostedVst3, AnotherInstanceIsDrawnBehindByItsTrackNameAndFadesWhenItsTrackGoes)
{
    // Two instances in one host, on tracks the host names: "Kick" plays 4 kHz, "Bass" 200 Hz.
    // Kick's session says to compare with Bass.
    juce::PluginDescription description;
    auto kick = load (bundles[0], description);
    auto bass = load (bundles[0], description);
    ASSERT_NE (kick, nullptr);
    ASSERT_NE (bass, nullptr);

    for (auto [instance, name] : { std::pair { kick.get(), "Kick" }, std::pair { bass.get(), "Bass" } })
    {
        juce::AudioProcessor::TrackProperties track;
        track.name = juce::String (name);
        instance->updateTrackProperties (track);
        instance->prepareToPlay (48000.0, 512);
    }

    const auto playTone = [] (juce::AudioPluginInstance& instance, double hz)
    {
        return std::make_unique<RealTimeSignal> ([&instance] (auto& buffer, auto& midi) { instance.processBlock (buffer, midi); }, 2,
                                                 [hz] (auto& buffer, juce::int64 first)
                                                 {
                                                     for (int i = 0; i < buffer.getNumSamples(); ++i)
                                                         for (int ch = 0; ch < 2; ++ch)
                                                             buffer.setSample (ch, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) (first + i) / 48000.0));
                                                 });
    };

    auto kickAudio = playTone (*kick, 4000.0);
    auto bassAudio = playTone (*bass, 200.0);

    juce::Desktop::setMousePosition ({ 1910, 1070 });
    std::unique_ptr<juce::AudioProcessorEditor> editor (kick->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (1000);

    auto* drWindow = findByName (*kick, "DR Window");
    ASSERT_NE (drWindow, nullptr);
    drWindow->setValueNotifyingHost (0.0f);

    const auto size = editor->getLocalBounds();
    const auto alone = grabWhenStill (*editor, size);

    // The session's choice, restored as a host restores a session: by the other track's name.
    const auto stateComparingWith = [&] (const juce::String& name)
    {
        const auto pluginState = pluginStateOf (*kick);
        auto xml = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
        xml->setAttribute ("compareWith", name);
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        return wrapForVst3Host (changed);
    };

    const auto comparing = stateComparingWith ("Bass");
    kick->setStateInformation (comparing.getData(), (int) comparing.getSize());
    const auto withBass = grabWhenStill (*editor, size);
    EXPECT_GT (pixelsThatDiffer (alone.getClippedImage (size.withTrimmedLeft (size.getWidth() - 48)),
                                 withBass.getClippedImage (size.withTrimmedLeft (size.getWidth() - 48))), 20)
        << "the Compare button lights up";
    keepPicture (withBass, "hosted-other-instance-VST3");

    // Bass's track is deleted while Kick draws it.
    bassAudio.reset();
    bass->releaseResources();
    bass.reset();
    const auto afterBass = grabWhenStill (*editor, size);

    const auto saved = pluginStateOf (*kick);
    editor.reset();
    pumpMessages (100);
    kickAudio.reset();
    kick->releaseResources();

    // Bass drew only around 200 Hz, well left of Kick's own 4 kHz, which it left as it was;
    // gone, it faded out completely, and the choice stays in the session, by name. (The right
    // toolbar's Compare button shows the comparison, lit, then marked as not present.)
    const auto display = size.withTrimmedRight (48);
    const auto drawn = differenceOf (alone.getClippedImage (display), withBass.getClippedImage (display));
    const auto columns = drawn.bounds.getHorizontalRange();
    EXPECT_GT (drawn.pixels, 500) << "the other instance is drawn";
    EXPECT_LT (columns.getLength(), size.getWidth() / 8) << columns.getStart() << ".." << columns.getEnd();
    EXPECT_LT (columns.getEnd(), size.getWidth() / 2);
    const auto difference = differenceOf (alone.getClippedImage (display), afterBass.getClippedImage (display));
    EXPECT_EQ (difference.pixels, 0) << "by " << difference.largest << " levels at most, within " << difference.bounds.toString();
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("compareWith"), "Bass");
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::ValuesIn (bundles),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
namespace
{
    /** The most the process has held at once since the last reset, in bytes (Linux). */
    juce::int64 peakResidentBytes()
    {
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        const auto line = status.fromFirstOccurrenceOf ("VmHWM:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.trim().getLargeIntValue() * 1024;
    }

    void resetPeakResident()
    {
        juce::File ("/proc/self/clear_refs").replaceWithText ("5");
    }

    double millisecondsOf (const std::function<void()>& work)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        work();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    /** Runs the message loop for a while and gives the longest any one message held it. */
    double longestStallWhilePumping (int milliseconds)
    {
        double longest = 0.0;
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();

            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
            else
                longest = std::max (longest, juce::Time::getMillisecondCounterHiRes() - start);
        }

        return longest;
    }

    std::string repeated (const std::string& unit, size_t count)
    {
        std::string text;
        text.reserve (unit.size() * count);

        for (size_t i = 0; i < count; ++i)
            text += unit;

        return text;
    }

    /** A state, and the text whose parse by JUCE is its baseline (its own, when empty: JUCE's
        parse of a value full of references is itself quadratic, so there the baseline is plain
        text of the same length). */
    struct MeasuredState { const char* name; std::string text, baseline = {}; };

    /** The states of the hostile-state report, and one at every bound of a document. */
    std::vector<MeasuredState> statesToMeasure()
    {
        std::vector<MeasuredState> states;
        const size_t references = 1600000;
        const auto plain = "<Quillview><Measurement freq=\"440\" note=\"" + repeated ("abcd", references) + "\"/></Quillview>";
        states.push_back ({ "note of 1.6 M references", "<Quillview><Measurement freq=\"440\" note=\"" + repeated ("&lt;", references) + "\"/></Quillview>", plain });
        states.push_back ({ "note of plain text, same length", plain });

        std::string strokes = "<Quillview>";

        for (int s = 0; s < 40; ++s)
        {
            strokes += "<Stroke pointScale=\"8\">";

            for (int i = 0; i < 600; ++i)
                strokes += "<SP freq=\"" + std::to_string (100 + i * 10) + "\" dB=\"-" + std::to_string (10 + (i % 30)) + "\"/>";

            strokes += "</Stroke>";
        }

        states.push_back ({ "strokes at point scale 16 (about 850 KB)", strokes + "</Quillview>" });

        std::string crowded = "<Quillview>";

        for (int i = 0; i < 10000; ++i)
            crowded += "<Measurement freq=\"" + std::to_string (20 + i) + "\" note=\"m\"/><Band value1=\"" + std::to_string (20 + i)
                     + "\" value2=\"" + std::to_string (30 + i) + "\"/>";

        states.push_back ({ "10 000 meters and 10 000 bands", crowded + "</Quillview>" });

        // Everything a document keeps, each kind at its bound.
        std::string full = "<Quillview>";

        for (int i = 0; i < 256; ++i)
            full += "<Measurement freq=\"" + std::to_string (20.0 * std::pow (1000.0, i / 256.0)) + "\" note=\"meter\"/>";

        for (int i = 0; i < 128; ++i)
            full += "<Band value1=\"" + std::to_string (20.0 * std::pow (1000.0, i / 128.0)) + "\" value2=\""
                  + std::to_string (22.0 * std::pow (1000.0, i / 128.0)) + "\"/>";

        const auto numStrokes = juce::SystemStats::getEnvironmentVariable ("QUILLVIEW_MEASURE_STROKES", "128").getIntValue();

        for (int s = 0; s < numStrokes; ++s)
        {
            full += "<Stroke>";

            for (int i = 0; i < 512; ++i)
                full += "<SP freq=\"" + std::to_string (20.0 * std::pow (1000.0, i / 512.0)) + "\" dB=\"" + std::to_string (-20.0 - 20.0 * std::sin (i * 0.025 + s)) + "\"/>";

            full += "</Stroke>";
        }

        std::vector<float> spectrum (16385);

        for (size_t i = 0; i < spectrum.size(); ++i)
            spectrum[i] = -30.0f - 40.0f * (float) i / (float) spectrum.size() + 6.0f * std::sin ((float) i * 0.01f);

        const auto encoded = juce::MemoryBlock (spectrum.data(), spectrum.size() * sizeof (float)).toBase64Encoding().toStdString();

        for (int i = 0; i < 128; ++i)
            full += "<Snapshot sampleRate=\"48000\" fftSize=\"32768\" fftMagnitudes=\"" + encoded + "\"><M freq=\"1000\" level=\"-10\"/></Snapshot>";

        states.push_back ({ "every kind of record at its bound", full + "</Quillview>" });
        return states;
    }
}

TEST (HostedVst3, WhatSavedStatesCost)
{
    // A measurement, run on demand (scripts/measure-state-cost.sh): each state loaded and saved
    // through the hosted VST3, against JUCE parsing the same text, with the peak memory and the
    // longest the message thread is held while the window is open.
    if (juce::SystemStats::getEnvironmentVariable ("QUILLVIEW_MEASURE_STATES", {}).isEmpty())
        GTEST_SKIP() << "set QUILLVIEW_MEASURE_STATES=1 to measure";

    juce::PluginDescription description;
    auto instance = load (bundles[0], description);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    // The host's audio thread, so the view has something to show and repaints as it would.
    auto audio = std::make_unique<RealTimeNoise> ([&] (auto& buffer, auto& midi) { instance->processBlock (buffer, midi); }, 0.1f, 7);

    const auto fresh = wrapForVst3Host (wrapStateText ("<Quillview/>"));

    for (const auto& state : statesToMeasure())
    {
        const auto block = wrapForVst3Host (wrapStateText (state.text));
        const auto& baseline = state.baseline.empty() ? state.text : state.baseline;
        const auto text = juce::String::fromUTF8 (baseline.data(), (int) baseline.size());

        instance->setStateInformation (fresh.getData(), (int) fresh.getSize());
        const auto parse = millisecondsOf ([&] { juce::parseXML (text); });

        resetPeakResident();
        const auto before = peakResidentBytes();
        const auto load = millisecondsOf ([&] { instance->setStateInformation (block.getData(), (int) block.getSize()); });
        juce::MemoryBlock saved;
        const auto save = millisecondsOf ([&] { instance->getStateInformation (saved); });
        const auto peak = peakResidentBytes() - before;

        // What JUCE's VST3 host does around the plug-in's own load and save (its XML wrapper and
        // base64), which no plug-in can avoid.
        const auto hostLoad = millisecondsOf ([&]
        {
            juce::MemoryBlock decoded;

            if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
                if (auto* component = xml->getChildByName ("IComponent"))
                    decoded.fromBase64Encoding (component->getAllSubText());
        });
        const auto pluginState = pluginStateOf (*instance);
        const auto hostSave = millisecondsOf ([&] { wrapForVst3Host (pluginState); });

        // With the window open: the load as the host makes it, then what painting costs.
        instance->setStateInformation (fresh.getData(), (int) fresh.getSize());
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (300);
        const auto loadWithWindow = millisecondsOf ([&] { instance->setStateInformation (block.getData(), (int) block.getSize()); });
        const auto stall = longestStallWhilePumping (1500);
        editor->setVisible (false);
        editor.reset();
        pumpMessages (50);

        std::printf ("%-44s %6.1f MB text | parse %7.1f ms | load %7.1f ms, host %6.1f, own %5.2fx parse | save %7.1f ms, host ~%6.1f, own %5.2fx parse"
                     " -> %5.1f MB | peak +%6.1f MB | load with window %7.1f ms | longest message after %6.1f ms\n",
                     state.name, (double) state.text.size() / 1.0e6, parse, load, hostLoad, (load - hostLoad) / parse,
                     save, hostSave, (save - hostSave) / parse,
                     (double) saved.getSize() / 1.0e6, (double) peak / 1.0e6, loadWithWindow, stall);
        std::fflush (stdout);
    }

    audio.reset();
    instance->releaseResources();
}

namespace
{
    /** The deepest window under `root` of the given size: the plug-in's own view, embedded in the
        host's window of the same size. */
    ::Window deepestWindowOfSize (::Display* display, ::Window root, int width, int height, int depth, int& foundDepth)
    {
        ::Window found = 0, rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XWindowAttributes attributes;

        if (XGetWindowAttributes (display, root, &attributes) && attributes.width == width && attributes.height == height
            && attributes.map_state == IsViewable && depth > foundDepth)
        {
            found = root;
            foundDepth = depth;
        }

        if (XQueryTree (display, root, &rootReturn, &parent, &children, &count))
        {
            for (unsigned int i = 0; i < count; ++i)
                if (const auto deeper = deepestWindowOfSize (display, children[i], width, height, depth + 1, foundDepth); deeper != 0)
                    found = deeper;

            XFree (children);
        }

        return found;
    }

    /** Pixels of the lit LED colour, in which a focused control wears its ring. */
    int ringPixels (const juce::Image& picture, juce::Rectangle<int> area)
    {
        auto count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = picture.getPixelAt (x, y); c.getRed() < 150 && c.getGreen() > 150 && c.getBlue() > 150)
                    ++count;

        return count;
    }
}

TEST (HostedVst3, TheKeyboardFindsItsWayInAndKeysAtAnEndSendTheHostNothing)
{
    // Keys typed as a user types them: the X server's focus on the plug-in's view, keys faked
    // through XTest, delivered by the server to the plug-in's own window peer.
    juce::PluginDescription description;
    auto instance = load (bundles[0], description);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    HostCallCounter bandCalls;
    auto& bands = *findByName (*instance, "Band Resolution");
    bands.addListener (&bandCalls);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    playSilence (*instance, 40);

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    int xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
    ASSERT_TRUE (XTestQueryExtension (display, &xtestEvent, &xtestError, &major, &minor)) << "the X server has no XTest";

    auto depth = -1;
    const auto view = deepestWindowOfSize (display, (::Window) editor->getPeer()->getNativeHandle(), editor->getWidth(), editor->getHeight(), 0, depth);
    ASSERT_NE (view, 0u);
    ASSERT_GT (depth, 0) << "the plug-in's view is a window of its own inside the host's";

    const auto type = [&] (KeySym symbol)
    {
        const auto code = XKeysymToKeycode (display, symbol);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XSync (display, False);
        playSilence (*instance, 3);
    };

    // The host gives the plug-in's view the focus: no control lights up.
    const auto toolbarTop = juce::Rectangle<int> (0, 0, 60, 140);
    const auto before = grabWindow (*editor);
    XSetInputFocus (display, view, RevertToParent, CurrentTime);
    XSync (display, False);
    playSilence (*instance, 10);
    EXPECT_LT (std::abs (ringPixels (grabWindow (*editor), toolbarTop) - ringPixels (before, toolbarTop)), 10);

    // The first Tab lands on the first control, Hold at the top of the left toolbar: its ring shows.
    type (XK_Tab);
    EXPECT_GT (ringPixels (grabWindow (*editor), toolbarTop), ringPixels (before, toolbarTop) + 30) << "Hold wears its ring";

    // Four more to the band resolution (Hold, History, FFT, RTA, Bands). Its option starts at 1/3
    // octave, the second of five. Keys at an end change nothing and send the host nothing.
    for (int i = 0; i < 4; ++i)
        type (XK_Tab);

    for (const auto symbol : { XK_Home, XK_Home, XK_Up, XK_End, XK_End, XK_Down })
        type (symbol);

    playSilence (*instance, 20);
    EXPECT_NEAR (bands.getValue() * (float) (bands.getNumSteps() - 1), 4.0f, 1.0e-3f) << "Home, then End";
    EXPECT_EQ (bandCalls.begun, 2) << "one gesture for Home and one for End; none for the keys at an end";
    EXPECT_EQ (bandCalls.ended, 2);
    EXPECT_EQ (bandCalls.values, 2);

    XCloseDisplay (display);
    bands.removeListener (&bandCalls);
    editor.reset();
    pumpMessages (50);
    instance->releaseResources();
}
