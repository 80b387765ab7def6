// What the window costs a user, measured from outside as a DAW would see it: the built VST3 is
// hosted with its real editor in a window, pink noise is pushed in real time (48 kHz, blocks of
// 512) from a thread of the host's, and the process's CPU time over wall time is printed per
// scene and size, with the window closed last: each row measured a few times over, with the
// median. The screen reports a refresh rate, as a user's monitor does. A measurement run on
// demand (scripts/cost.sh), never an assertion: it is skipped unless QUILLVIEW_MEASURE_COST is
// set.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/DisplayRefreshRate.h"
#include "tests/host/HostedBundles.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StateBlocks.h"

namespace
{
    double cpuSecondsOf (int who)
    {
        rusage usage {};
        getrusage (who, &usage);
        const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    /** The host's audio thread: pink noise (or silence) into the plug-in, one block of 512 every
        512 / 48000 s of wall time. */
    class RealTimeFeeder
    {
    public:
        explicit RealTimeFeeder (juce::AudioPluginInstance& p) : RealTimeFeeder (std::vector<juce::AudioPluginInstance*> { &p }) {}

        /** Feeds every one of `p` the same blocks, one after the other, as a host's session of
            many tracks does; `beforeBlock` is told each block's first sample first. */
        explicit RealTimeFeeder (std::vector<juce::AudioPluginInstance*> p, std::function<void (juce::int64)> beforeBlockToUse = {})
            : plugins (std::move (p)), beforeBlock (std::move (beforeBlockToUse))
        {
            // Ten seconds of stereo pink noise at -12 dBFS or so, made once and looped.
            juce::Random random (19);
            noise.setSize (2, 48000 * 10);

            for (int ch = 0; ch < 2; ++ch)
            {
                float b0 = 0, b1 = 0, b2 = 0;   // Paul Kellet's economy pink filter

                for (int i = 0; i < noise.getNumSamples(); ++i)
                {
                    const auto white = random.nextFloat() * 2.0f - 1.0f;
                    b0 = 0.99765f * b0 + white * 0.0990460f;
                    b1 = 0.96300f * b1 + white * 0.2965164f;
                    b2 = 0.57000f * b2 + white * 1.0526913f;
                    noise.setSample (ch, i, 0.05f * (b0 + b1 + b2 + white * 0.1848f));
                }
            }

            thread = std::thread ([this] { run(); });
        }

        ~RealTimeFeeder()
        {
            running = false;
            thread.join();
        }

        std::atomic<bool> silent { false };
        /** The host's own cost: the audio thread keeps its pace but leaves the plug-in out. */
        std::atomic<bool> leavePluginOut { false };

    private:
        void run()
        {
            constexpr int blockSize = 512;
            const auto period = std::chrono::duration<double> (blockSize / 48000.0);
            auto next = std::chrono::steady_clock::now();
            juce::AudioBuffer<float> buffer (2, blockSize), track (2, blockSize);
            juce::MidiBuffer midi;
            int position = 0;
            juce::int64 played = 0;

            while (running)
            {
                if (beforeBlock)
                    beforeBlock (played);

                played += blockSize;

                if (silent)
                {
                    buffer.clear();
                }
                else
                {
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.copyFrom (ch, 0, noise, ch, position, blockSize);

                    position = (position + blockSize) % (noise.getNumSamples() - blockSize);
                }

                if (! leavePluginOut)
                {
                    // Each track has a buffer of its own: one plug-in's output is not the next one's input.
                    for (size_t i = 0; i < plugins.size(); ++i)
                    {
                        if (plugins.size() > 1)
                            track.makeCopyOf (buffer, true);

                        plugins[i]->processBlock (plugins.size() > 1 ? track : buffer, midi);
                    }
                }

                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
        }

        std::vector<juce::AudioPluginInstance*> plugins;
        std::function<void (juce::int64)> beforeBlock;
        juce::AudioBuffer<float> noise;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    /** Runs the host's message loop for a while without polling it, so an idle plug-in costs
        what it costs and not what the loop's own waking would. */
    void runMessageLoop (double seconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

        while (juce::Time::getMillisecondCounterHiRes() < end)
            juce::detail::dispatchNextMessageOnSystemQueue (false);
    }

    /** CPU seconds of each thread of the process so far, by thread id, with its name. */
    std::map<juce::String, std::pair<juce::String, double>> threadSeconds()
    {
        std::map<juce::String, std::pair<juce::String, double>> threads;
        const auto ticks = (double) sysconf (_SC_CLK_TCK);

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        {
            const auto task = entry.getFile();
            const auto stat = task.getChildFile ("stat").loadFileAsString();
            // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});

            if (fields.size() > 13)
                threads[task.getFileName()] = { task.getChildFile ("comm").loadFileAsString().trim(),
                                                (fields[12].getDoubleValue() + fields[13].getDoubleValue()) / ticks };
        }

        return threads;
    }

    struct Share
    {
        double process = 0.0, messageThread = 0.0;
        juce::String threads;    // the other threads that took a share, by name
    };

    Share measureFor (double seconds)
    {
        const auto threadsBefore = threadSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        const auto processStart = cpuSecondsOf (RUSAGE_SELF), threadStart = cpuSecondsOf (RUSAGE_THREAD);
        runMessageLoop (seconds);
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
        Share share { (cpuSecondsOf (RUSAGE_SELF) - processStart) / wall * 100.0, (cpuSecondsOf (RUSAGE_THREAD) - threadStart) / wall * 100.0, {} };

        // Thread by thread, at the clock tick's resolution (0.1 % over 10 s).
        const auto self = juce::String ((int) gettid());

        for (const auto& [tid, after] : threadSeconds())
        {
            const auto before = threadsBefore.count (tid) > 0 ? threadsBefore.at (tid).second : 0.0;

            if (tid != self && after.second > before)
                share.threads << "  " << after.first << " " << juce::String ((after.second - before) / wall * 100.0, 2) << " %";
        }

        return share;
    }

    void printRow (const char* what, const juce::String& size, const Share& share)
    {
        std::printf ("%-58s %11s %8.2f %% %14.2f %%   %s\n", what, size.toRawUTF8(), share.process, share.messageThread,
                     share.threads.trim().toRawUTF8());
        std::fflush (stdout);
    }

    /** Measures a row `runs` times over, printing each, then the median with the range. On a
        shared machine one row drifts by a fifth or more between runs of the same code, more
        than the distance to a goal; the median of a few is what a goal is read against. */
    Share measureRow (const char* what, const juce::String& size, double seconds, int runs)
    {
        if (runs <= 1)
        {
            const auto share = measureFor (seconds);
            printRow (what, size, share);
            return share;
        }

        std::vector<Share> shares;

        for (int i = 0; i < runs; ++i)
        {
            shares.push_back (measureFor (seconds));
            printRow (("  run " + std::to_string (i + 1)).c_str(), size, shares.back());
        }

        const auto medianOf = [&shares] (double Share::* field)
        {
            std::vector<double> values;

            for (const auto& s : shares)
                values.push_back (s.*field);

            std::sort (values.begin(), values.end());
            const auto half = values.size() / 2;
            return values.size() % 2 != 0 ? values[half] : 0.5 * (values[half - 1] + values[half]);
        };

        const auto [lowest, highest] = std::minmax_element (shares.begin(), shares.end(),
                                                            [] (const Share& a, const Share& b) { return a.process < b.process; });
        Share median { medianOf (&Share::process), medianOf (&Share::messageThread), {} };
        median.threads << "median of " << runs << ", process from " << juce::String (lowest->process, 2)
                       << " % to " << juce::String (highest->process, 2) << " %";
        printRow (what, size, median);
        return median;
    }

    /** A window of JUCE's own holding nothing but an opaque fill: what any JUCE window costs this
        host and this X server (the peer's timers and its wake-ups), the floor under the rows. */
    class EmptyWindow : public juce::Component
    {
    public:
        EmptyWindow()  { setOpaque (true); }
        void paint (juce::Graphics& g) override  { g.fillAll (juce::Colours::black); }
    };

    /** The closed window's share of the plug-in from pairs of rows, the closed window's and the
        host's alone, taken in turn (and in the other order every other pair, so a drift of the
        machine weighs on both alike): a share below what one pair of rows resolves. */
    void measureClosedInTurn (RealTimeFeeder& feeder, double seconds, int pairs)
    {
        double sum = 0.0, lowest = 0.0, highest = 0.0;

        for (int i = 0; i < pairs; ++i)
        {
            Share closed, alone;

            for (const auto pluginOut : i % 2 == 0 ? std::array { false, true } : std::array { true, false })
            {
                feeder.leavePluginOut = pluginOut;
                runMessageLoop (1.0);
                (pluginOut ? alone : closed) = measureFor (seconds);
            }

            printRow ("window closed, noise playing", "-", closed);
            printRow ("host alone (instance loaded, not called)", "-", alone);

            const auto difference = closed.process - alone.process;
            sum += difference;
            lowest = i == 0 ? difference : juce::jmin (lowest, difference);
            highest = i == 0 ? difference : juce::jmax (highest, difference);
        }

        feeder.leavePluginOut = false;
        std::printf ("%-58s %11s %8.2f %%   over %d pairs, from %.2f %% to %.2f %%\n", "window closed, the plug-in's share", "-",
                     sum / juce::jmax (1, pairs), pairs, lowest, highest);
    }

    std::string sceneState (const char* name, bool monitoring)
    {
        auto text = juce::File (QUILLVIEW_FIXTURES_DIR "/scenes").getChildFile (juce::String (name) + ".xml").loadFileAsString();

        if (! monitoring)
        {
            if (text.contains ("<PARAMS>"))
                text = text.replace ("<PARAM id=\"monitoring\" value=\"1.0\"/>", "<PARAM id=\"monitoring\" value=\"0.0\"/>");
            else
                text = "<Quillview><PARAMS><PARAM id=\"monitoring\" value=\"0.0\"/></PARAMS></Quillview>";
        }

        return text.toStdString();
    }

    /** A click of the pointer at a point of the screen, through the X server as a user's. */
    void clickOnScreen (juce::Point<int> p)
    {
        if (auto* display = XOpenDisplay (nullptr))
        {
            XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XSync (display, False);
            XCloseDisplay (display);
        }
    }

    /** How many pixels of a stretch of the screen differ between two looks at it. */
    std::vector<juce::uint32> screenPixels (juce::Rectangle<int> area)
    {
        std::vector<juce::uint32> pixels;

        if (auto* display = XOpenDisplay (nullptr))
        {
            XSync (display, False);

            if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                         (unsigned) area.getHeight(), AllPlanes, ZPixmap))
            {
                for (int y = 0; y < area.getHeight(); ++y)
                    for (int x = 0; x < area.getWidth(); ++x)
                        pixels.push_back ((juce::uint32) XGetPixel (image, x, y));

                XDestroyImage (image);
            }

            XCloseDisplay (display);
        }

        return pixels;
    }

    /** What the process holds in memory now (resident), in MB. */
    double residentMegabytes()
    {
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        return status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getDoubleValue() / 1024.0;
    }

    double numberFromEnvironment (const char* name, double fallback)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
        return value.isEmpty() ? fallback : value.getDoubleValue();
    }
}

TEST (HostedVst3, WhatTheWindowCosts)
{
    if (juce::SystemStats::getEnvironmentVariable ("QUILLVIEW_MEASURE_COST", {}).isEmpty())
        GTEST_SKIP() << "set QUILLVIEW_MEASURE_COST=1 to measure";

    // A user's monitor reports its refresh rate and JUCE repaints a window at that pace; a bare
    // Xvfb reports none, and JUCE then takes 100 Hz. The screen is given a mode at the rate asked
    // for (60 Hz unless told; 0 leaves the X server as it is) before anything looks at it: JUCE
    // reads the displays once, so this is run alone, as scripts/cost.sh runs it.
    const auto refreshHz = (int) numberFromEnvironment ("QUILLVIEW_COST_REFRESH_HZ", 60.0);
    const auto reportedHz = refreshHz > 0 ? makeScreenReportRefreshRate (refreshHz) : 0.0;
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto seenHz = primary != nullptr ? primary->verticalFrequencyHz.value_or (0.0) : 0.0;

    if (seenHz > 0.0)
        std::printf ("\nThe screen reports %.0f Hz: JUCE repaints the windows at that pace.\n", seenHz);
    else
        std::printf ("\nThe screen reports no refresh rate%s: JUCE repaints the windows at 100 Hz.\n",
                     refreshHz > 0 && reportedHz <= 0.0 ? " (the X server took no mode)" : "");

    const auto seconds = numberFromEnvironment ("QUILLVIEW_COST_SECONDS", 10.0);
    const auto runs = juce::jmax (1, (int) numberFromEnvironment ("QUILLVIEW_COST_RUNS", 3.0));
    // A still picture is measured once whatever was moving has come to rest: the DR envelopes
    // of the last sound take the longest (the 3 s window's decay).
    const auto settleStill = numberFromEnvironment ("QUILLVIEW_COST_SETTLE_S", 30.0);

    // `offAfterNoise`: built with noise playing and Input Monitoring then switched off in the
    // window, the pointer resting over the frequency ruler, as a user leaves a finished scene.
    // `history`: the History button clicked, so the pane under the display is open.
    struct Scene { const char* what; const char* state; int width, height; bool monitoring, silence, still, pointerAway = false, offAfterNoise = false, history = false; };
    const Scene scenes[] {
        { "busy: 124 bands, FFT, 3 meters, 3 strokes, 5 snapshots", "busy", 1800, 1068, true, false, false },
        { "busy", "busy", 900, 568, true, false, false },
        { "default view (31 bands, no FFT, nothing drawn)", "default", 900, 568, true, false, false },
        { "default view, Input Monitoring off", "default", 900, 568, false, false, true },
        { "default view, Input Monitoring off", "default", 1800, 1068, false, false, true },
        { "default view, digital silence", "default", 900, 568, true, true, true },
        { "busy, Input Monitoring off, settled", "busy", 1800, 1068, false, false, true },
        { "default view, Input Monitoring off, pointer moved elsewhere", "default", 900, 568, false, false, true, true },
        { "busy, noise then Input Monitoring off, pointer on the ruler", "busy", 900, 568, true, false, true, false, true },
        { "busy, history pane open", "busy", 1800, 1068, true, false, false, false, false, true },
        { "busy, history pane open", "busy", 900, 568, true, false, false, false, false, true },
    };

    juce::PluginDescription description;
    auto instance = load (bundles[0], description);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    RealTimeFeeder feeder (*instance);

    // QUILLVIEW_COST_ONLY=n measures the nth scene alone (from 1), to profile it (with
    // QUILLVIEW_COST_RUNS=1 for one long row); "closed" measures the closed window alone, in
    // QUILLVIEW_COST_PAIRS pairs of rows (6) after a window was open.
    const auto onlyText = juce::SystemStats::getEnvironmentVariable ("QUILLVIEW_COST_ONLY", "0");
    // A list ("2,3") measures those scenes in that order, one after another in one window's
    // lifetime each, as the whole run does.
    std::vector<int> only;

    for (const auto& item : juce::StringArray::fromTokens (onlyText, ",", {}))
        if (item.getIntValue() >= 1 && item.getIntValue() <= (int) std::size (scenes))
            only.push_back (item.getIntValue() - 1);
    std::printf ("\n%-58s %11s %10s %16s   %s\n", "scene", "size", "process", "message thread", "other threads");

    if (onlyText == "closed")
    {
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            editor->addToDesktop (0);
            editor->setVisible (true);
            runMessageLoop (2.0);
        }

        runMessageLoop (2.0);
        measureClosedInTurn (feeder, seconds, (int) numberFromEnvironment ("QUILLVIEW_COST_PAIRS", 6.0));
        return instance->releaseResources();
    }

    std::vector<int> order (only);

    if (order.empty())
        for (int i = 0; i < (int) std::size (scenes); ++i)
            order.push_back (i);

    for (const auto index : order)
    {
        const auto& scene = scenes[index];

        const auto state = wrapForVst3Host (wrapStateText (sceneState (scene.state, scene.monitoring)));
        instance->setStateInformation (state.getData(), (int) state.getSize());
        feeder.silent = scene.silence;

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->setSize (scene.width, scene.height);

        // The pointer moving over the rest of the desktop (the host's own window, in a DAW)
        // reaches the plug-in only through whatever JUCE polls for it.
        if (scene.pointerAway)
        {
            runMessageLoop (0.5);
            juce::Desktop::setMousePosition ({ 1910, 1070 });
            runMessageLoop (0.5);
            juce::Desktop::setMousePosition ({ 1900, 1060 });
        }

        if (scene.offAfterNoise)
        {
            const auto ruler = editor->getScreenPosition() + juce::Point<int> (editor->getWidth() / 2, editor->getHeight() - 8);
            juce::Desktop::setMousePosition (ruler);
            runMessageLoop (3.0);

            for (auto* parameter : instance->getParameters())
                if (parameter->getName (100) == "Input Monitoring")
                    parameter->setValueNotifyingHost (0.0f);
        }

        if (scene.history)
        {
            // The History button sits under Hold at the top of the left toolbar; the pane opens
            // over the window's foot, which says whether it did.
            runMessageLoop (0.5);
            const auto foot = juce::Rectangle<int> (200, editor->getHeight() - 60, 400, 40) + editor->getScreenPosition();
            const auto before = screenPixels (foot);
            clickOnScreen (editor->getScreenPosition() + juce::Point<int> (21, 54));
            runMessageLoop (0.5);
            juce::Desktop::setMousePosition ({ 1910, 1070 });
            runMessageLoop (0.5);
            const auto after = screenPixels (foot);
            const auto changed = std::inner_product (before.begin(), before.end(), after.begin(), 0, std::plus<>(), std::not_equal_to<>());
            std::printf ("(the History button clicked: %d of the window foot's %d pixels changed)\n", changed, (int) before.size());
        }

        // The goal for a scene left alone: at rest 10 s after the last change.
        runMessageLoop (scene.offAfterNoise ? 10.0 : scene.still ? settleStill : 2.0);

        measureRow (scene.what, juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()), seconds, runs);

        editor.reset();
        runMessageLoop (0.2);
    }

    if (! only.empty())
        return instance->releaseResources();

    {
        // The floor: the same host and noise, the plug-in's window closed, an empty JUCE window
        // of the largest size open instead.
        EmptyWindow empty;
        empty.addToDesktop (0);
        empty.setVisible (true);
        empty.setSize (1800, 1068);
        runMessageLoop (2.0);
        measureRow ("floor: an empty JUCE window instead of the plug-in's", "1800 x 1068", seconds, runs);
    }

    feeder.silent = false;
    runMessageLoop (2.0);
    const auto closed = measureRow ("window closed, noise playing", "-", seconds, runs);

    // The same host with the plug-in left out of its audio thread: what the harness itself costs,
    // to be taken off the row above.
    feeder.leavePluginOut = true;
    runMessageLoop (1.0);
    const auto hostAlone = measureRow ("host alone (instance loaded, not called)", "-", seconds, runs);
    std::printf ("%-58s %11s %8.2f %%\n", "window closed, the plug-in's share", "-", closed.process - hostAlone.process);
    feeder.leavePluginOut = false;

    instance->releaseResources();
}

TEST (HostedVst3, WhatFiftyClosedInstancesCost)
{
    if (juce::SystemStats::getEnvironmentVariable ("QUILLVIEW_MEASURE_COST", {}).isEmpty())
        GTEST_SKIP() << "set QUILLVIEW_MEASURE_COST=1 to measure";

    // A session of fifty tracks, each with its instance and its window closed, the transport
    // playing: what the process holds and spends. QUILLVIEW_COST_VST3 names another build's
    // bundle to measure the same way (the one before a change, say).
    struct Transport  : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSeconds (seconds.load());
            info.setTimeInSamples ((juce::int64) std::llround (seconds.load() * 48000.0));
            info.setIsPlaying (true);
            return info;
        }

        std::atomic<double> seconds { 0.0 };
    } transport;

    auto bundle = bundles[0];
    bundle.path = juce::SystemStats::getEnvironmentVariable ("QUILLVIEW_COST_VST3", bundle.path);
    const auto seconds = numberFromEnvironment ("QUILLVIEW_COST_SECONDS", 10.0);
    const auto runs = juce::jmax (1, (int) numberFromEnvironment ("QUILLVIEW_COST_RUNS", 3.0));
    const auto count = juce::jmax (1, (int) numberFromEnvironment ("QUILLVIEW_COST_INSTANCES", 50.0));

    const auto before = residentMegabytes();
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    std::vector<juce::AudioPluginInstance*> tracks;

    for (int i = 0; i < count; ++i)
    {
        juce::PluginDescription description;
        instances.push_back (load (bundle, description));
        ASSERT_NE (instances.back(), nullptr) << bundle.path;
        instances.back()->setPlayHead (&transport);
        instances.back()->prepareToPlay (48000.0, 512);
        tracks.push_back (instances.back().get());
    }

    const auto loaded = residentMegabytes();
    std::printf ("\n%s: %d instances\n", bundle.path.toRawUTF8(), count);
    std::printf ("%-58s %11s %10s %16s   %s\n", "scene", "size", "process", "message thread", "other threads");

    {
        RealTimeFeeder feeder (tracks, [&transport] (juce::int64 sample) { transport.seconds = (double) sample / 48000.0; });
        runMessageLoop (20.0);
        measureRow ("fifty instances, windows closed, playing noise", "-", seconds, runs);
        const auto playing = residentMegabytes();
        std::printf ("%-58s %11s %8.1f MB\n", "resident before loading", "-", before);
        std::printf ("%-58s %11s %8.1f MB   (%.2f MB an instance)\n", "resident with the instances loaded", "-", loaded, (loaded - before) / count);
        std::printf ("%-58s %11s %8.1f MB   (%.2f MB an instance)\n", "resident after playing", "-", playing, (playing - before) / count);
    }

    for (auto& instance : instances)
    {
        instance->releaseResources();
        instance->setPlayHead (nullptr);
    }
}
