// The Standalone app: one window hosting the plug-in, analysing the audio input.
// JUCE's stock app mutes the input (to avoid feedback), which would leave an analyzer blind;
// this one listens to the input and the processor plays nothing out in this wrapper.
// With --demo, or when no input device can be opened, it analyses a built-in signal instead.

#include <juce_audio_plugin_client/detail/juce_CheckSettingMacros.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "plugin/DemoSignal.h"

namespace
{
    /** Plays the demo signal into the processor in real time, in place of an audio device. */
    class DemoFeeder  : private juce::Thread
    {
    public:
        // The processor is prepared before the thread starts, because run() may call processBlock
        // as soon as it is running.
        explicit DemoFeeder (juce::AudioProcessor& processorToFeed)
            : juce::Thread ("Demo Signal"), processor (processorToFeed)
        {
            processor.prepareToPlay (sampleRate, blockSize);
            startThread (Priority::high);
        }

        // The thread is stopped first, so that resources are not released under a running
        // processBlock. The processor is only referenced and must outlive the feeder.
        ~DemoFeeder() override
        {
            stopThread (2000);
            processor.releaseResources();
        }

    private:
        void run() override
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);
            juce::MidiBuffer midi;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            juce::int64 samplesPlayed = 0;

            while (! threadShouldExit())
            {
                // Counted from the start rather than from the last wake-up, so late wake-ups do
                // not add up to drift. After 25 ms, 1200 samples are due: two blocks (960) are
                // played, and the third waits until 1440 are due.
                const auto due = (juce::int64) ((juce::Time::getMillisecondCounterHiRes() - start) * 0.001 * sampleRate);

                // A late wake-up is made good by playing several blocks back to back. The exit
                // check inside lets a stop request cut such a run short.
                while (samplesPlayed + blockSize <= due && ! threadShouldExit())
                {
                    signal.render (buffer.getWritePointer (0), blockSize);

                    // The signal is mono, so every further channel gets a copy of channel 0. This
                    // is redone for each block because processBlock works in place on the same
                    // buffer.
                    for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
                        buffer.copyFrom (ch, 0, buffer, 0, 0, blockSize);

                    processor.processBlock (buffer, midi);
                    samplesPlayed += blockSize;
                }

                // Half the 10 ms a block lasts; stopThread() wakes the thread early from this
                // wait.
                wait (5);
            }
        }

        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 480;

        juce::AudioProcessor& processor;
        DemoSignal signal { sampleRate };
    };

    // An open device with no active input channel counts as no input, just like a missing device.
    bool hasAudioInput (juce::AudioDeviceManager& devices)
    {
        auto* device = devices.getCurrentAudioDevice();
        return device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() > 0;
    }

    // The plug-in holder made in initialise() ends up with one owner: the window, or
    // headlessHolder when there is no display. The demo feeder only borrows the holder's
    // processor.
    class QuillviewStandaloneApp  : public juce::JUCEApplication
    {
    public:
        QuillviewStandaloneApp()
        {
            // Set in the constructor because initialise() asks for the user settings, which need
            // these options to locate their file.
            juce::PropertiesFile::Options options;
            options.applicationName = JucePlugin_Name;
            options.filenameSuffix = ".settings";
            options.folderName = "~/.config";
            settings.setStorageParameters (options);
        }

        const juce::String getApplicationName() override       { return JucePlugin_Name; }
        const juce::String getApplicationVersion() override    { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override             { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String& commandLine) override
        {
            // The false leaves ownership of the settings with the application's own member, which
            // still saves them after the holder is gone.
            auto holder = std::make_unique<juce::StandalonePluginHolder> (settings.getUserSettings(), false);
            holder->getMuteInputValue().setValue (false);

            if (commandLine.contains ("--demo") || ! hasAudioInput (holder->deviceManager))
            {
                // The device (if any) stops calling the processor; the demo plays into it instead.
                holder->stopPlaying();
                demo = std::make_unique<DemoFeeder> (*holder->processor);
            }

            // Without a display no window is made; keeping the holder alive lets the processor go
            // on running.
            if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            {
                headlessHolder = std::move (holder);
                return;
            }

            window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                     juce::Colour (0xff0e1111),
                                                                     std::move (holder));
            window->setVisible (true);
        }

        void shutdown() override
        {
            // The feeder goes first, since its destructor still uses the processor that the holder
            // or window owns. Saving comes last, to include what those write to the settings as
            // they close.
            demo = nullptr;
            headlessHolder = nullptr;
            window = nullptr;
            settings.saveIfNeeded();
        }

        void systemRequestedQuit() override
        {
            if (window != nullptr)
                window->pluginHolder->savePluginState();

            quit();
        }

    private:
        juce::ApplicationProperties settings;
        std::unique_ptr<DemoFeeder> demo;
        std::unique_ptr<juce::StandaloneFilterWindow> window;
        std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
    };
}

// JUCE's start-up code calls this function by name to obtain the application object.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new QuillviewStandaloneApp(); }
