// The Standalone app: one window hosting the plug-in, analysing the audio input.
// JUCE's stock app mutes the input (to avoid feedback), which would leave an analyzer blind;
// this one listens to the input and the processor plays nothing out in this wrapper.

#include <juce_audio_plugin_client/detail/juce_CheckSettingMacros.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
    class QuillviewStandaloneApp  : public juce::JUCEApplication
    {
    public:
        QuillviewStandaloneApp()
        {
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

        void initialise (const juce::String&) override
        {
            auto holder = std::make_unique<juce::StandalonePluginHolder> (settings.getUserSettings(), false);
            holder->getMuteInputValue().setValue (false);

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
        std::unique_ptr<juce::StandaloneFilterWindow> window;
        std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
    };
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new QuillviewStandaloneApp(); }
