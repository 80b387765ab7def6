/*
 * Routes each audio block to background analyzers, tracks the host's transport, and keeps the
 * choice parameters, open windows and saved session in step. The audio callback hands samples to
 * the analyzers and publishes transport facts through atomics. Parameter changes from any thread
 * raise flags, which the message thread turns into one listener call, directly or at an open
 * window's tick. GUI writes record their index first, so their echo is not taken for an outside
 * change. A state load replaces the parameters and then clears all that tracking.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/InstanceRegistry.h"
#include "editor/PluginEditor.h"
#include "plugin/SavedStateReader.h"

namespace
{
    namespace ParameterIds
    {
        // These strings are also the "id" values in the saved session. A renamed one would not be
        // found in older states, and its parameter would load at its default.
        const juce::String bandResolution { "bandResolution" };
        const juce::String drWindow { "drWindow" };
        const juce::String tilt { "tilt" };
        const juce::String monitoring { "monitoring" };
    }

    // Taken from the option tables themselves, so an index clamped to one of these counts can be
    // used to index its table.
    constexpr int numBandResolutions = (int) AnalyzerOptions::bandResolutions.size();
    constexpr int numDrWindows = (int) AnalyzerOptions::drWindows.size();
    constexpr int numTilts = (int) AnalyzerOptions::tilts.size();

    // A choice parameter's raw value is its index held as a float. Rounding undoes small float
    // errors and the clamp keeps table lookups in range: with three choices 1.9999 gives 2, and
    // 7.0 also gives 2.
    int choiceIndexOf (float rawValue, int count) noexcept
    {
        return juce::jlimit (0, count - 1, juce::roundToInt (rawValue));
    }
}

//==============================================================================
QuillviewProcessor::QuillviewProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMS", createParameterLayout())
{
    // Monitoring has no "changed" flag of its own, but listening to it makes its changes ask for a
    // notification too.
    for (const auto& id : { ParameterIds::bandResolution, ParameterIds::drWindow, ParameterIds::monitoring, ParameterIds::tilt })
        parameters.addParameterListener (id, this);

    // Looked up once here, so the audio thread reads the value through the pointer with no search
    // by id in each block.
    monitoringValue = parameters.getRawParameterValue (ParameterIds::monitoring);
    mainAnalyzer.setTimeline (timelineCache, sessionRing, hostTimeSeconds, hostPlaying);
    // Comes last because the registry keeps a pointer to the analyzer: once listed, another
    // instance may start watching it, so its timeline must be set by then.
    instanceId = InstanceRegistry::get().add (mainAnalyzer);
}

QuillviewProcessor::~QuillviewProcessor()
{
    // Out of the registry before anything goes: nobody can start watching it from here on.
    InstanceRegistry::get().remove (instanceId);
    cancelPendingUpdate();

    for (const auto& id : { ParameterIds::bandResolution, ParameterIds::drWindow, ParameterIds::monitoring, ParameterIds::tilt })
        parameters.removeParameterListener (id, this);

    // The main analyzer works with references to members of this object, and hostTimeSeconds,
    // declared after it, is destroyed before it. The threads therefore have to end here, while all
    // members still exist. The argument is the longest wait in milliseconds.
    mainAnalyzer.stopThread (2000);
    rightAnalyzer.stopThread (2000);
    sidechainAnalyzer.stopThread (2000);
}

// Static because it runs in the constructor's initialiser list, before the members declared after
// `parameters` exist.
juce::AudioProcessorValueTreeState::ParameterLayout QuillviewProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParameterIds::bandResolution, 1 },
                                                              "Band Resolution",
                                                              AnalyzerOptions::bandResolutionChoices(),
                                                              AnalyzerOptions::defaultBandResolutionIndex));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParameterIds::drWindow, 1 },
                                                              "DR Window",
                                                              AnalyzerOptions::drWindowChoices(),
                                                              AnalyzerOptions::defaultDrWindowIndex));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParameterIds::tilt, 1 },
                                                              "Spectral Tilt",
                                                              AnalyzerOptions::tiltChoices(),
                                                              AnalyzerOptions::defaultTiltIndex));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::monitoring, 1 },
                                                            "Input Monitoring",
                                                            true));
    return layout;
}

//==============================================================================
int QuillviewProcessor::readChoiceIndex (juce::StringRef id, int count, int fallback) const
{
    // The result is clamped to the table, but the fallback for an unknown id is returned as given,
    // so callers pass an index that is valid already.
    if (const auto* raw = parameters.getRawParameterValue (id))
        return choiceIndexOf (raw->load(), count);

    return fallback;
}

int QuillviewProcessor::getBandResolutionIndex() const
{
    return readChoiceIndex (ParameterIds::bandResolution, numBandResolutions, AnalyzerOptions::defaultBandResolutionIndex);
}

int QuillviewProcessor::getDrWindowIndex() const
{
    return readChoiceIndex (ParameterIds::drWindow, numDrWindows, AnalyzerOptions::defaultDrWindowIndex);
}

int QuillviewProcessor::getTiltIndex() const
{
    return readChoiceIndex (ParameterIds::tilt, numTilts, AnalyzerOptions::defaultTiltIndex);
}

void QuillviewProcessor::setBandResolutionIndex (int index) { writeChoiceIndex (ParameterIds::bandResolution, index, numBandResolutions); }
void QuillviewProcessor::setDrWindowIndex (int index)       { writeChoiceIndex (ParameterIds::drWindow, index, numDrWindows); }
void QuillviewProcessor::setTiltIndex (int index)           { writeChoiceIndex (ParameterIds::tilt, index, numTilts); }

// Message thread. Sets a choice as a GUI change: clamp, leave if nothing changes, record the
// index, then tell the host, either inside the gesture already open for a held control or in a
// short one of its own.
void QuillviewProcessor::writeChoiceIndex (juce::StringRef id, int index, int count)
{
    auto* parameter = parameters.getParameter (id);
    const auto* raw = parameters.getRawParameterValue (id);

    if (parameter == nullptr || raw == nullptr || count <= 0)
        return;

    index = juce::jlimit (0, count - 1, index);

    // Compared as indices, so dragging within one step sends the host nothing.
    if (index == choiceIndexOf (raw->load(), count))
        return;

    // Marked before the host hears of it, so the parameterChanged that follows sees no change
    // and the editor shows "touched" feedback only for changes from elsewhere.
    markGuiWrite (id, index);

    // Only the three choices can have a held gesture; another id gets null here and takes the
    // single-gesture path below.
    const auto* open = id == ParameterIds::bandResolution ? &choiceGestureOpen[(size_t) Choice::bandResolution]
                     : id == ParameterIds::drWindow       ? &choiceGestureOpen[(size_t) Choice::drWindow]
                     : id == ParameterIds::tilt           ? &choiceGestureOpen[(size_t) Choice::tilt]
                                                          : nullptr;

    if (open != nullptr && *open)
    {
        // The host works in 0 to 1: with five choices, index 2 goes out as 0.5. The begin and end
        // calls belong to beginChoiceGesture and endChoiceGesture, since a second begin inside an
        // open gesture would break their pairing.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        return;
    }

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    parameter->endChangeGesture();
}

namespace
{
    // Returns a reference to a string that lives as long as the library, so callers may hold it
    // without copying.
    const juce::String& choiceParameterId (QuillviewProcessor::Choice choice)
    {
        switch (choice)
        {
            case QuillviewProcessor::Choice::drWindow:  return ParameterIds::drWindow;
            case QuillviewProcessor::Choice::tilt:      return ParameterIds::tilt;
            case QuillviewProcessor::Choice::bandResolution:
            default:                                    return ParameterIds::bandResolution;
        }
    }
}

// Pairs with endChoiceGesture. A repeated begin is ignored, so the host sees one begin per hold
// however often the control reports it.
void QuillviewProcessor::beginChoiceGesture (Choice choice)
{
    auto& open = choiceGestureOpen[(size_t) choice];

    if (open)
        return;

    if (auto* parameter = parameters.getParameter (choiceParameterId (choice)))
    {
        parameter->beginChangeGesture();
        // Raised only once the host has been told, so a missing parameter leaves the flag down and
        // the matching end does nothing.
        open = true;
    }
}

void QuillviewProcessor::endChoiceGesture (Choice choice)
{
    auto& open = choiceGestureOpen[(size_t) choice];

    if (! open)
        return;

    // Lowered before the host is told, so a write made in response to the end opens its own
    // gesture rather than joining the one being closed.
    open = false;

    if (auto* parameter = parameters.getParameter (choiceParameterId (choice)))
        parameter->endChangeGesture();
}

// Stores the index that parameterChanged is about to see. With 3 stored here, its exchange of 3
// returns 3 and no "changed" flag goes up.
void QuillviewProcessor::markGuiWrite (juce::StringRef id, int index)
{
    if (id == ParameterIds::bandResolution)  lastBandResolutionIndex.store (index);
    else if (id == ParameterIds::drWindow)   lastDrWindowIndex.store (index);
    else if (id == ParameterIds::tilt)       lastTiltIndex.store (index);
}

bool QuillviewProcessor::isMonitoringEnabled() const
{
    // A bool parameter's raw value is 0 or 1, so the midpoint separates them; the audio thread
    // tests the same threshold in analyse and analyseSidechain.
    if (const auto* raw = parameters.getRawParameterValue (ParameterIds::monitoring))
        return raw->load() > 0.5f;

    return true;
}

// Needs no markGuiWrite: monitoring carries no "touched" flag, and listeners get monitoringChanged
// with every notification whatever its source.
void QuillviewProcessor::setMonitoringFromGui (bool on)
{
    auto* parameter = parameters.getParameter (ParameterIds::monitoring);

    if (parameter == nullptr || isMonitoringEnabled() == on)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    parameter->endChangeGesture();
}

void QuillviewProcessor::parameterChanged (const juce::String& id, float newValue)
{
    // Any thread, the audio thread included: atomics and triggerAsyncUpdate only.
    // A change may arrive again before the notification runs (to the controller, then with a
    // block): the flag stays raised until the notification takes it.
    const auto track = [newValue] (std::atomic<int>& last, std::atomic<bool>& changed)
    {
        const auto index = juce::roundToInt (newValue);

        // The flag is raised and not assigned. Going from 1 to 2, the first report finds 1 and
        // raises it; a second report of 2 finds 2 and leaves it up. Assigning the comparison would
        // lose the change.
        if (last.exchange (index) != index)
            changed.store (true);
    };

    if (id == ParameterIds::bandResolution)  track (lastBandResolutionIndex, bandResolutionChanged);
    else if (id == ParameterIds::drWindow)   track (lastDrWindowIndex, drWindowChanged);
    else if (id == ParameterIds::tilt)       track (lastTiltIndex, tiltChanged);

    // Posting to the message queue takes its lock, may allocate and writes to a pipe, so off the
    // message thread a change only raises a flag, which an open window's tick takes up.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
    else
        notificationRequested.store (true, std::memory_order_release);
}

// Message thread. The exchange takes the request and clears it in one step, so a change arriving
// just after raises it again for the next tick. Its acquire side pairs with the release store in
// parameterChanged, making the flags set before that store visible here.
void QuillviewProcessor::dispatchPendingParameterChanges()
{
    if (notificationRequested.exchange (false, std::memory_order_acq_rel))
        triggerAsyncUpdate();
}

void QuillviewProcessor::windowOpened()
{
    // Counts windows, so only the first one to open resets the flags; a further window must not
    // wipe changes the first has yet to show.
    if (openWindows++ > 0)
        return;

    // Changes that came from the audio thread while no window was open were left for now: the
    // window starts from the current values, shown as they are rather than as touched.
    notificationRequested.store (false);
    bandResolutionChanged.store (false);
    drWindowChanged.store (false);
    tiltChanged.store (false);
    // The direct call below does the work of a queued update, which would otherwise run a second
    // time.
    cancelPendingUpdate();
    applyParametersAndNotify (false, false, false);
}

void QuillviewProcessor::windowClosed()
{
    // Held at zero, so an unmatched close cannot make the next opening look like a second window.
    openWindows = juce::jmax (0, openWindows - 1);
}

// Message thread. Each flag is taken before the values are read, so a change that lands in between
// is either read now or announced by the update it asks for itself.
void QuillviewProcessor::handleAsyncUpdate()
{
    const auto bandResolution = bandResolutionChanged.exchange (false);
    const auto drWindow = drWindowChanged.exchange (false);
    const auto tilt = tiltChanged.exchange (false);
    applyParametersAndNotify (bandResolution, drWindow, tilt);
}

// Works from the current parameter values; the arguments only tell listeners which ones to show as
// touched. The display mode and tilt are brought up to date first, so a listener that reads them
// sees the new values. The DR window has no copy here and is read through getDrWindowIndex.
void QuillviewProcessor::applyParametersAndNotify (bool bandResolutionWasChanged, bool drWindowWasChanged, bool tiltWasChanged)
{
    displayMode.setBandCount (AnalyzerOptions::bandResolutions[(size_t) getBandResolutionIndex()].bandCount);
    tiltDbPerOctave.store (AnalyzerOptions::tilts[(size_t) getTiltIndex()].dbPerOctave, std::memory_order_relaxed);

    optionsListeners.call ([&] (OptionsListener& l)
    {
        l.analyzerOptionsChanged (bandResolutionWasChanged, drWindowWasChanged, tiltWasChanged);
        l.monitoringChanged();
    });
}

// For a state with no parameter section: the band count comes from the display mode, which must
// therefore be loaded before this runs, and the other two choices go to their defaults.
void QuillviewProcessor::migrateLegacyAnalyzerOptions()
{
    writeChoiceIndex (ParameterIds::bandResolution,
                      AnalyzerOptions::bandResolutionIndexForCount (displayMode.bandCount),
                      numBandResolutions);
    writeChoiceIndex (ParameterIds::drWindow, AnalyzerOptions::defaultDrWindowIndex, numDrWindows);
    writeChoiceIndex (ParameterIds::tilt, AnalyzerOptions::defaultTiltIndex, numTilts);
}

void QuillviewProcessor::resetChangeTracking()
{
    // No choice has index -1, so the next value reported from outside counts as a change, even one
    // equal to the current value.
    lastBandResolutionIndex.store (-1);
    lastDrWindowIndex.store (-1);
    lastTiltIndex.store (-1);
    bandResolutionChanged.store (false);
    drWindowChanged.store (false);
    tiltChanged.store (false);
    notificationRequested.store (false);
    cancelPendingUpdate();
    applyParametersAndNotify (false, false, false);
}

//==============================================================================
bool QuillviewProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Main input and output must match because the audio passes straight through. A disabled main
    // bus is refused too, being neither mono nor stereo.
    const auto& input = layouts.getMainInputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    if (input != layouts.getMainOutputChannelSet() || ! monoOrStereo (input) || layouts.outputBuses.size() > 1)
        return false;

    // The sidechain is only ever analysed, never played: off, mono or stereo.
    for (int bus = 1; bus < layouts.inputBuses.size(); ++bus)
        if (const auto& set = layouts.inputBuses.getReference (bus); ! set.isDisabled() && ! monoOrStereo (set))
            return false;

    return layouts.inputBuses.size() <= 2;
}

void QuillviewProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Sized here so that the audio thread has no need to allocate. A block size of zero or less
    // leaves the buffer empty, and processBlock then skips the analysis.
    scratch.resize ((size_t) juce::jmax (0, samplesPerBlock), 0.0f);
    sidechainScratch.resize (scratch.size(), 0.0f);
    preparedRate = sampleRate;
    // Starts as "quiet for very long", so the sidechain does not count as sounding until a sample
    // arrives. The counter has 64 bits, so adding to int's maximum does not overflow.
    sidechainQuietSamples = std::numeric_limits<int>::max();

    // Each rate is stored before its thread starts, so the thread does not begin on an earlier
    // rate.
    mainAnalyzer.sampleRate.store (sampleRate);
    mainAnalyzer.startThread();
    rightAnalyzer.sampleRate.store (sampleRate);
    rightAnalyzer.startThread();
    sidechainAnalyzer.sampleRate.store (sampleRate);
    sidechainAnalyzer.startThread();

    setLatencySamples (0);
}

void QuillviewProcessor::releaseResources()
{
    // The analyzers have no input to wait for while the host is stopped; prepareToPlay starts them
    // again.
    mainAnalyzer.stopThread (2000);
    rightAnalyzer.stopThread (2000);
    sidechainAnalyzer.stopThread (2000);
}

void QuillviewProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    // Limited by the buffer as well as the bus, so no channel is read that the host did not
    // supply. A stereo main with a mono sidechain gives 2 here and 3 - 2 = 1 below.
    const auto numChannels = juce::jmin (getMainBusNumInputChannels(), buffer.getNumChannels());
    // The sidechain's channels follow the main bus's in the buffer.
    const auto sidechainChannels = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels()) - numChannels;
    sidechainPresent.store (sidechainChannels > 0 && numChannels > 0, std::memory_order_relaxed);

    // Forgets past sound when the bus goes away, so the sidechain stops counting as sounding in
    // this very block instead of half a second later.
    if (sidechainChannels <= 0 || numChannels <= 0)
        sidechainQuietSamples = std::numeric_limits<int>::max();

    if (getBusCount (true) > 0 && numSamples > 0 && numChannels > 0 && ! scratch.empty())
    {
        // A host that breaks its block-size promise still gets analysed, in scratch-sized pieces.
        const auto chunk = (int) scratch.size();

        // With a scratch of 512 and a block of 1200 samples the pieces are 512, 512 and 176. The
        // work buffers are written up to a piece's length, so it must not exceed the scratch size.
        for (int start = 0; start < numSamples; start += chunk)
        {
            analyse (buffer, numChannels, start, juce::jmin (chunk, numSamples - start));

            if (sidechainChannels > 0)
                analyseSidechain (buffer, numChannels, sidechainChannels, start, juce::jmin (chunk, numSamples - start));
        }
    }

    // Half a second in samples: at 48 kHz the sidechain counts as sounding until 24000 quiet
    // samples have passed, so short gaps do not make it flicker.
    sidechainSounding.store (sidechainQuietSamples < (juce::int64) (preparedRate * 0.5), std::memory_order_relaxed);

    // Stays false without a play head or a position, so such a host counts as stopped.
    auto playing = false;

    // The play head may be asked only during this callback, hence the copies in atomics for other
    // threads.
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            // A transport that gives no time (or an absurd one) has none: nothing is kept at a
            // time it said before.
            const auto seconds = position->getTimeInSeconds();
            hostTimeSeconds.store (seconds.hasValue() && std::isfinite (*seconds) ? *seconds : -1.0, std::memory_order_relaxed);

            playing = position->getIsPlaying();
            storeBarAndBeat (*position);
        }
    }

    hostPlaying.store (playing, std::memory_order_relaxed);

    // The Standalone app is an analyzer only: playing its input out again would feed back.
    if (wrapperType == wrapperType_Standalone)
        buffer.clear();
}

void QuillviewProcessor::storeBarAndBeat (const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    auto bar = 0;
    auto beat = 0.0;
    const auto ppq = position.getPpqPosition();
    // A host that gives no time signature is taken to play in 4/4, JUCE's default.
    const auto signature = position.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});

    // A beat is a quarter note scaled by the signature's denominator.
    if (ppq.hasValue() && std::isfinite (*ppq) && *ppq >= 0.0 && *ppq < 1.0e9
        && signature.numerator > 0 && signature.denominator > 0)
    {
        // In 6/8 a beat is 0.5 quarter notes and a bar is 3.
        const auto quartersPerBeat = 4.0 / signature.denominator;
        const auto quartersPerBar = quartersPerBeat * signature.numerator;
        const auto barStart = position.getPpqPositionOfLastBarStart();
        const auto barCount = position.getBarCount();

        // The host's own bar start is preferred, as it stays right across signature changes, but
        // only if the position lies within one bar of it. The tiny margin allows for rounding at
        // the bar's end. The limit on the count keeps the cast and the added one inside an int.
        if (barStart.hasValue() && barCount.hasValue() && *barStart <= *ppq && *ppq - *barStart < quartersPerBar + 1.0e-9
            && *barCount >= 0 && *barCount < 100000000)
        {
            // The host counts bars from 0, the display from 1. In 6/8 at quarter 10, with bar 3
            // starting at 9, this gives bar 4, beat 1 + 1 / 0.5 = 3.
            bar = (int) *barCount + 1;
            beat = 1.0 + (*ppq - *barStart) / quartersPerBeat;
        }
        else
        {
            // Without a usable bar start, bars are counted from quarter 0 as if the signature had
            // held throughout. In 4/4 at 9.5 that is two whole bars, so bar 3, beat 1 + 1.5 = 2.5.
            const auto bars = std::floor (*ppq / quartersPerBar);
            bar = (int) bars + 1;
            beat = 1.0 + (*ppq - bars * quartersPerBar) / quartersPerBeat;
        }
    }

    // Both are still 0 if the position or signature was unusable, which readers can tell apart
    // because real bars and beats start at 1.
    hostBar.store (bar, std::memory_order_relaxed);
    hostBeat.store (beat, std::memory_order_relaxed);
}

// Audio thread. Feeds one piece, no longer than the scratch buffer, to the main analyzer. The
// right analyzer gets samples only when the source is stereo. The source is read once, so a change
// made meanwhile takes effect with the next piece.
void QuillviewProcessor::analyse (const juce::AudioBuffer<float>& buffer, int numChannels, int start, int numSamples) noexcept
{
    const auto source = analysisSource.load (std::memory_order_relaxed);
    auto* work = scratch.data();

    const auto monitoringOff = monitoringValue != nullptr && monitoringValue->load (std::memory_order_relaxed) <= 0.5f;

    if (monitoringOff)
    {
        // Silence is pushed instead of nothing, so the analyzers' stream keeps pace with the audio
        // and the spectrum can fall away.
        std::fill (work, work + numSamples, 0.0f);
        mainAnalyzer.pushSamples (work, numSamples);

        if (source == AnalysisSource::stereo)
            rightAnalyzer.pushSamples (work, numSamples);

        return;
    }

    const auto* left = buffer.getReadPointer (0, start);

    if (numChannels == 1)
    {
        // One channel has no difference signal, so side is silence; every other source is the
        // channel itself.
        if (source == AnalysisSource::side)
        {
            std::fill (work, work + numSamples, 0.0f);
            mainAnalyzer.pushSamples (work, numSamples);
            return;
        }

        mainAnalyzer.pushSamples (left, numSamples);

        if (source == AnalysisSource::stereo)
            rightAnalyzer.pushSamples (left, numSamples);

        return;
    }

    const auto* right = buffer.getReadPointer (1, start);

    switch (source)
    {
        case AnalysisSource::stereo:
            mainAnalyzer.pushSamples (left, numSamples);
            rightAnalyzer.pushSamples (right, numSamples);
            return;

        case AnalysisSource::left:
            mainAnalyzer.pushSamples (left, numSamples);
            return;

        case AnalysisSource::right:
            mainAnalyzer.pushSamples (right, numSamples);
            return;

        case AnalysisSource::side:
            // Halving keeps the result within the range of the inputs: 1 and 1 give side 0 and mid
            // 1, while 1 and -1 give side 1 and mid 0.
            for (int i = 0; i < numSamples; ++i)
                work[i] = (left[i] - right[i]) * 0.5f;
            break;

        case AnalysisSource::mid:
        default:    // values outside the enumeration are analysed as mid
            for (int i = 0; i < numSamples; ++i)
                work[i] = (left[i] + right[i]) * 0.5f;
            break;
    }

    mainAnalyzer.pushSamples (work, numSamples);
}

// Audio thread. Sends the sidechain's mix to its analyzer and keeps the count of quiet samples
// that processBlock compares with half a second.
void QuillviewProcessor::analyseSidechain (const juce::AudioBuffer<float>& buffer, int firstChannel, int numChannels,
                                           int start, int numSamples) noexcept
{
    auto* work = sidechainScratch.data();
    const auto monitoringOff = monitoringValue != nullptr && monitoringValue->load (std::memory_order_relaxed) <= 0.5f;

    if (monitoringOff)
    {
        std::fill (work, work + numSamples, 0.0f);
        sidechainAnalyzer.pushSamples (work, numSamples);
        // With monitoring off the piece counts as quiet even if the host sends sound, so
        // sidechainSounding falls after half a second.
        sidechainQuietSamples += numSamples;
        return;
    }

    const auto* first = buffer.getReadPointer (firstChannel, start);
    // A mono sidechain is read straight from the host's buffer; only a stereo one needs the work
    // buffer.
    const float* mix = first;

    // The bus is mono or stereo: its two channels, mixed.
    if (numChannels > 1)
    {
        const auto* second = buffer.getReadPointer (firstChannel + 1, start);
        const auto gain = 1.0f / (float) numChannels;

        for (int i = 0; i < numSamples; ++i)
            work[i] = (first[i] + second[i]) * gain;

        mix = work;
    }

    // A host that leaves the sidechain unconnected feeds it digital silence.
    auto loudest = 0.0f;

    for (int i = 0; i < numSamples; ++i)
        loudest = juce::jmax (loudest, std::abs (mix[i]));

    // Any sample other than zero restarts the count for the whole piece. The mix is what is
    // tested, so two channels that cancel exactly count as quiet.
    sidechainQuietSamples = loudest > 0.0f ? 0 : sidechainQuietSamples + numSamples;
    sidechainAnalyzer.pushSamples (mix, numSamples);
}

//==============================================================================
juce::AudioProcessorEditor* QuillviewProcessor::createEditor()
{
    // Ownership passes to the caller, which deletes the editor; the processor and its state live
    // on.
    return new QuillviewEditor (*this);
}

void QuillviewProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // A missing name is passed on as empty, which the registry takes as "no track name".
    InstanceRegistry::get().setTrack (instanceId, properties.name.value_or (juce::String()), properties.colour);
}

void QuillviewProcessor::setComparedInstanceName (const juce::String& name)
{
    // Cut to 64 characters, which also bounds a name read from a saved state. The revision goes up
    // even if the name is the same, so a reload is noticed.
    comparedInstanceName = name.substring (0, 64);
    ++comparedInstanceRevision;
}

void QuillviewProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto root = annotations.toXml();
    // addChildElement takes ownership of the raw pointer, hence the release; the root then deletes
    // its children.
    root->addChildElement (viewport.toXml().release());
    // The band count is the parameter's: with no window open, a host's change may not have
    // reached the display mode yet.
    auto mode = displayMode.toXml();
    mode->setAttribute ("bandCount", AnalyzerOptions::bandResolutions[(size_t) getBandResolutionIndex()].bandCount);
    root->addChildElement (mode.release());
    root->setAttribute ("analysisSource", AnalyzerOptions::analysisSourceName (analysisSource.load()));

    // An empty name is left out, and setStateInformation reads a missing attribute as empty, so
    // both forms load alike.
    if (comparedInstanceName.isNotEmpty())
        root->setAttribute ("compareWith", comparedInstanceName);

    if (auto params = parameters.copyState().createXml())
        root->addChildElement (params.release());

    copyXmlToBinary (*root, destData);
}

void QuillviewProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto root = SavedStateReader::read (data, sizeInBytes);

    // Data that is unreadable or has another root tag leaves the whole current state as it was.
    if (root == nullptr || ! root->hasTagName ("Quillview"))
        return;

    annotations.fromXml (*root);

    // A missing section leaves the present viewport unchanged, and the same goes for the display
    // mode below.
    if (auto* element = root->getChildByName ("Viewport"))
        viewport.fromXml (*element);

    const auto* mode = root->getChildByName ("SpectrumMode");

    if (mode != nullptr)
        displayMode.fromXml (*mode);

    // A state that lacks the attribute is read as stereo, which is also a new instance's setting.
    analysisSource.store (AnalyzerOptions::analysisSourceFromName (root->getStringAttribute ("analysisSource", "stereo")));
    setComparedInstanceName (root->getStringAttribute ("compareWith"));

    if (auto* params = root->getChildByName ("PARAMS"))
    {
        // Read from each parameter's id and value alone, not by ValueTree::fromXml: that decodes
        // any attribute named "base64:…" into a buffer of whatever size its text claims, so a
        // hostile state could make it throw or take gigabytes. A parameter the state has no
        // finite value for takes its default (anything else would become its raw value as is).
        juce::ValueTree tree (parameters.state.getType());

        // Walks the parameters that exist now, so unknown ids in the state are ignored and a
        // parameter it lacks still gets an entry.
        for (const auto& current : parameters.state)
        {
            const auto id = current.getProperty ("id").toString();
            const auto* parameter = parameters.getParameter (id);

            if (parameter == nullptr)
                continue;

            // NaN stands for "not found". It is also the fallback for a missing attribute, so an
            // entry with no value changes nothing; of several entries with one id, the last that
            // has a value wins.
            auto value = std::numeric_limits<double>::quiet_NaN();

            for (auto* element : params->getChildWithTagNameIterator ("PARAM"))
                if (element->getStringAttribute ("id") == id)
                    value = element->getDoubleAttribute ("value", value);

            if (! std::isfinite (value))
                value = parameter->convertFrom0to1 (parameter->getDefaultValue());

            tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
        }

        parameters.replaceState (tree);

        // If the state has both, the display mode's band count overrides the parameter's. This
        // must follow replaceState, which would otherwise overwrite it.
        if (mode != nullptr)
            writeChoiceIndex (ParameterIds::bandResolution,
                              AnalyzerOptions::bandResolutionIndexForCount (displayMode.bandCount),
                              numBandResolutions);
    }
    else
    {
        migrateLegacyAnalyzerOptions();
    }

    // A loaded state never shows "touched" feedback.
    resetChangeTracking();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The plug-in wrapper calls this for each new instance and owns the result.
    return new QuillviewProcessor();
}
