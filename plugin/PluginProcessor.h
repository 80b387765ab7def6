#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/AnalyzerOptions.h"
#include "plugin/SessionSpectrumRing.h"
#include "plugin/SpectralTimelineCache.h"
#include "plugin/SpectrumAnalyzer.h"
#include "plugin/SpectrumDisplayMode.h"
#include "plugin/ViewportRange.h"
#include "model/AnnotationModel.h"

/** Quillview's audio object. It routes the chosen analysis source into the analyzers, passes the
    audio through untouched, and turns parameter changes from any thread into one notification on
    the message thread. It owns everything that outlives an editor window.
*/
class QuillviewProcessor  : public juce::AudioProcessor,
                            public juce::AudioProcessorValueTreeState::Listener,
                            public juce::AsyncUpdater
{
public:
    struct OptionsListener
    {
        virtual ~OptionsListener() = default;
        /** The flags are true for changes that came from outside this plug-in's GUI. */
        virtual void analyzerOptionsChanged (bool bandResolutionChanged, bool drWindowChanged, bool tiltChanged) = 0;
        virtual void monitoringChanged() = 0;
    };

    QuillviewProcessor();
    ~QuillviewProcessor() override;

    //==============================================================================
    int getBandResolutionIndex() const;
    int getDrWindowIndex() const;
    int getTiltIndex() const;
    int readChoiceIndex (juce::StringRef id, int count, int fallback) const;

    void setBandResolutionIndex (int index);
    void setDrWindowIndex (int index);
    void setTiltIndex (int index);
    void writeChoiceIndex (juce::StringRef id, int index, int count);

    /** Message thread. While a control is held, its changes go to the host inside one gesture,
        so a host recording in touch mode sees one pass rather than one gesture per step. */
    enum class Choice { bandResolution, drWindow, tilt };
    void beginChoiceGesture (Choice);
    void endChoiceGesture (Choice);
    bool isChoiceGestureOpen (Choice c) const noexcept   { return choiceGestureOpen[(size_t) c]; }
    void markGuiWrite (juce::StringRef id, int index);

    bool isMonitoringEnabled() const;
    void setMonitoringFromGui (bool on);

    /** Message thread: an editor window opened or closed. Only an open window needs the
        notifications, and its view's tick asks for them (dispatchPendingParameterChanges), so
        the processor runs no timer of its own. */
    void windowOpened();
    void windowClosed();

    /** Any thread. Several changes before the message thread runs give one notification. */
    void parameterChanged (const juce::String& id, float newValue) override;
    /** Message thread: turns changes made on other threads (host automation on the audio
        thread) into the notification. The processor's own timer calls it every few ms. */
    void dispatchPendingParameterChanges();
    void handleAsyncUpdate() override;
    void applyParametersAndNotify (bool bandResolutionWasChanged, bool drWindowWasChanged, bool tiltWasChanged);
    void migrateLegacyAnalyzerOptions();

    //==============================================================================
    const juce::String getName() const override { return "Quillview"; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** The host names the instance's track (JUCE's track properties): it is listed by it. */
    void updateTrackProperties (const TrackProperties&) override;
    /** This instance among the others in the process. */
    int getInstanceId() const noexcept   { return instanceId; }

    /** Message thread: the other instance the window draws behind this one's signal, by its
        name (empty: none). Saved with the session; `getComparedInstanceRevision` counts its
        changes, a state loaded among them. */
    void setComparedInstanceName (const juce::String& name);
    const juce::String& getComparedInstanceName() const noexcept   { return comparedInstanceName; }
    int getComparedInstanceRevision() const noexcept               { return comparedInstanceRevision; }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    juce::ListenerList<OptionsListener> optionsListeners;

    std::atomic<int> lastBandResolutionIndex { -1 }, lastDrWindowIndex { -1 }, lastTiltIndex { -1 };
    std::atomic<float>* monitoringValue = nullptr;
    std::atomic<bool> bandResolutionChanged { false }, drWindowChanged { false }, tiltChanged { false };

    AnnotationModel annotations;
    ViewportRange viewport;
    SpectrumDisplayMode displayMode;

    /** The song's spectra while the host plays, from the main analysis. The sidechain keeps no
        history: nothing shows one, and it would double what an instance holds. */
    SpectralTimelineCache timelineCache;
    /** What a reopened window shows as the last one left it, for as long as the instance lives
        (not saved with the session): the history pane, and the height it was dragged to. */
    struct WindowMemory
    {
        bool historyShown = false;
        int historyHeight = -1;
    };
    WindowMemory windowMemory;   // message thread

    /** The last ten minutes the analysis saw, with or without a transport. */
    SessionSpectrumRing sessionRing;
    /** Whether the host's transport plays, from its play head every block. */
    std::atomic<bool> hostPlaying { false };
    /** The host's bar (from 1) and beat within it (from 1, fractional) at its position, from the
        play head every block; 0 where it gives no musical position. */
    std::atomic<int> hostBar { 0 };
    std::atomic<double> hostBeat { 0.0 };

    SpectrumAnalyzer mainAnalyzer;
    SpectrumAnalyzer rightAnalyzer;
    /** The "Sidechain" input's mix, while the host feeds it (`sidechainPresent`). */
    SpectrumAnalyzer sidechainAnalyzer;
    /** True while the host delivers more input channels than the main bus holds: the sidechain
        bus is enabled. Written by every block. */
    std::atomic<bool> sidechainPresent { false };
    /** True while the sidechain is present and has carried sound (monitored) within the last half
        second. Its silence draws nothing, so only then does a view need its analysis. */
    std::atomic<bool> sidechainSounding { false };

    std::vector<float> scratch, sidechainScratch;

    std::atomic<double> hostTimeSeconds { -1.0 };
    std::atomic<AnalysisSource> analysisSource { AnalysisSource::stereo };
    std::atomic<float> tiltDbPerOctave { 0.0f };

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void analyse (const juce::AudioBuffer<float>& buffer, int numChannels, int start, int numSamples) noexcept;
    void storeBarAndBeat (const juce::AudioPlayHead::PositionInfo&) noexcept;
    void analyseSidechain (const juce::AudioBuffer<float>& buffer, int firstChannel, int numChannels, int start, int numSamples) noexcept;
    void resetChangeTracking();

    std::atomic<bool> notificationRequested { false };
    juce::int64 sidechainQuietSamples = 0;     // audio thread: since the sidechain last sounded
    double preparedRate = 44100.0;
    std::array<bool, 3> choiceGestureOpen {};
    int openWindows = 0;
    int instanceId = 0;
    juce::String comparedInstanceName;
    int comparedInstanceRevision = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillviewProcessor)
};
