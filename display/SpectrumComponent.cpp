#include "display/SpectrumComponent.h"
#include "display/SpectrumPainter.h"


//==============================================================================
SpectrumComponent::SpectrumComponent (SpectrumAnalyzer& mainAnalyzerToUse,
                                      ViewportRange& viewportToUse,
                                      SpectrumDisplayMode& displayModeToUse,
                                      const AnnotationModel& annotationsToUse,
                                      SpectrumAnalyzer& rightAnalyzerToUse,
                                      const std::atomic<AnalysisSource>& analysisSourceToUse,
                                      const std::atomic<float>& tiltToUse)
    : mainAnalyzer (mainAnalyzerToUse),
      viewport (viewportToUse),
      displayMode (displayModeToUse),
      annotations (annotationsToUse),
      rightAnalyzer (rightAnalyzerToUse),
      analysisSource (analysisSourceToUse),
      tiltDbPerOctave (tiltToUse),
      painter (std::make_unique<SpectrumPainter> (stage, SpectrumLayout::Behind { &sidechainLayer, &otherLayer }, collisions, recalled,
                                                  viewport, displayMode, annotations))
{
    setAccessible (false);   // the annotation layer over it reads out what it shows
    setInterceptsMouseClicks (false, false);
    setOpaque (false);

    stage.startFrom (mainAnalyzer.readNewest());

    viewport.addListener (this);
    displayMode.addListener (this);
    updateFFTOrder();
    startTimerHz (ticksPerSecond);
}

SpectrumComponent::~SpectrumComponent()
{
    stopTimer();
    stopWaiting();
    viewport.removeListener (this);
    displayMode.removeListener (this);
}

//==============================================================================
void SpectrumComponent::updateFFTOrder()
{
    const auto lo = (double) viewport.minFreq;
    const auto hi = (double) viewport.maxFreq;

    if (lo <= 0.0 || hi <= lo)
        return;

    // The zoom term: the full 20 Hz..20 kHz (9.97 octaves) gives 13, each halving of the span
    // one more. The pixel term keeps the bins from getting much finer than the columns.
    const auto octaves = std::log2 (hi / lo);
    auto order = octaves > 0.1 ? (int) std::lround (std::log2 (9.965784 / octaves)) + 13 : 16;

    const auto width = getWidth() < 2 ? 800.0 : (double) getWidth();
    const auto rate = mainAnalyzer.sampleRate.load();
    const auto logSpan = std::log (hi / lo);

    if (logSpan > 0.0 && rate > 0.0)
        order = juce::jmin (order, (int) std::lround (std::log2 (width * rate / (logSpan * lo) * 0.25)));

    order = juce::jlimit (SpectrumAnalyzer::minOrder, SpectrumAnalyzer::maxOrder, order);
    mainAnalyzer.requestOrder (order);
    rightAnalyzer.requestOrder (order);

    if (sidechainAnalyzer != nullptr)
        sidechainAnalyzer->requestOrder (order);
}

void SpectrumComponent::setSidechain (SpectrumAnalyzer& analyzer, const std::atomic<bool>& present)
{
    stopWaiting();
    sidechainReader.reset();
    sidechainAnalyzer = &analyzer;
    sidechainPresent = &present;
    updateFFTOrder();
    wakeForChange();
}

void SpectrumComponent::setTimeline (const SpectralTimelineCache& cache, RecalledMoment::Position position)
{
    recalled.setSource (cache, position);
    wakeForChange();
}

void SpectrumComponent::recall (const float* levels, double hostTime, double ageSeconds)
{
    recalled.pin (levels, hostTime, ageSeconds);
    recalledChanged();
}

void SpectrumComponent::returnToLive()
{
    if (! recalled.isShown())
        return;

    recalled.returnToLive();
    recalledChanged();
}

void SpectrumComponent::recalledChanged()
{
    if (! recalled.isShown())
        stage.resetTraces();

    wakeForChange();
    repaint();

    if (onRecalledChanged)
        onRecalledChanged();
}

void SpectrumComponent::setOtherInstance (std::shared_ptr<SpectrumOutlet> outlet, const juce::String& name)
{
    otherOutlet = std::move (outlet);
    otherName = name;
    wakeForChange();
}

bool SpectrumComponent::advanceBehind()
{
    // Another instance's spectrum: it comes through its outlet; a view at rest looks at it at
    // its resting pace (the outlet announces nothing). One that has sent nothing for longer than
    // any hop of the analysis takes (bypassed, or its host has stopped feeding it) fades out,
    // as a silent one does, rather than standing there stale.
    auto otherMoved = false;

    if (otherOutlet != nullptr && ! otherOutlet->isOrphaned() && otherOutlet->millisecondsSinceWrite() < staleAfterMs)
    {
        const auto live = otherOutlet->readNewest();
        otherMoved = otherLayer.advance (live.numBins > 1 ? &live : nullptr);
    }
    else
    {
        otherMoved = otherLayer.advance (nullptr);
    }

    if (sidechainAnalyzer == nullptr)
        return otherMoved;

    // Its analyzer works only while the host feeds the sidechain; without, the layer fades out.
    const auto present = sidechainPresent->load (std::memory_order_relaxed);

    if (present != sidechainReader.has_value())
    {
        if (present)
            sidechainReader.emplace (*sidechainAnalyzer);
        else
            sidechainReader.reset();
    }

    if (! present)
        return sidechainLayer.advance (nullptr) || otherMoved;

    const auto live = sidechainAnalyzer->readNewest();
    return sidechainLayer.advance (&live) || otherMoved;
}

void SpectrumComponent::pauseRendering()
{
    paused = true;
    stopTimer();
    stopWaiting();
}

void SpectrumComponent::resumeRendering()
{
    paused = false;
    stopWaiting();
    startTimerHz (ticksPerSecond);
}

void SpectrumComponent::comeToRest()
{
    resting = true;
    startTimerHz (restingTicksPerSecond);

    const auto wakeUp = [safe = juce::Component::SafePointer<SpectrumComponent> (this)]
    {
        if (safe != nullptr)
            safe->wake();
    };

    mainAnalyzer.callOnNextSpectrum (wakeUp);

    if (analysisSource.load (std::memory_order_relaxed) == AnalysisSource::stereo)
        rightAnalyzer.callOnNextSpectrum (wakeUp);

    if (sidechainReader.has_value())
        sidechainAnalyzer->callOnNextSpectrum (wakeUp);
}

void SpectrumComponent::stopWaiting()
{
    resting = false;
    unchangedTicks = 0;
    mainAnalyzer.cancelNextSpectrumCall();
    rightAnalyzer.cancelNextSpectrumCall();

    if (sidechainAnalyzer != nullptr)
        sidechainAnalyzer->cancelNextSpectrumCall();
}

void SpectrumComponent::resumeTicking()
{
    stopWaiting();
    startTimerHz (ticksPerSecond);
}

void SpectrumComponent::wakeForChange()
{
    if (resting && ! paused)
        resumeTicking();
}

void SpectrumComponent::wake()
{
    if (! resting || paused)
        return;

    // The countdown starts from this message, so the first tick is the one made here.
    resumeTicking();
    timerCallback();
}

void SpectrumComponent::setEnvelopeDecaySeconds (float seconds)
{
    if (seconds > 0.0f && std::isfinite (seconds))
    {
        stage.setEnvelopeDecayPerTick (1.0f / (seconds * (float) ticksPerSecond));
        wakeForChange();
    }
}

void SpectrumComponent::setHoldFreeze (bool shouldHold)
{
    if (holdFreeze == shouldHold)
        return;

    holdFreeze = shouldHold;
    wakeForChange();
    repaint();
}

void SpectrumComponent::resetTraces()
{
    stage.resetTraces();
    wakeForChange();
    repaint();
}

void SpectrumComponent::viewportRangeChanged()
{
    updateFFTOrder();
    wakeForChange();
    repaint();
}

void SpectrumComponent::spectrumDisplayModeChanged()
{
    wakeForChange();
    repaint();
}

void SpectrumComponent::resized()
{
    updateFFTOrder();
    wakeForChange();
}

void SpectrumComponent::timerCallback()
{
    if (onTick)
        onTick();

    // A tick that changes nothing drawn (a settled silence, hold) paints nothing.
    if (advance())
    {
        // The frame is drawn here, ahead of its paint, so that only where it differs from the
        // last is painted again: on the window that is a strip above the bars and the curves.
        changedAreas.clear();

        if (isInVisibleWindow() && painter->drawAhead ((float) getWidth(), (float) getHeight(), changedAreas))
        {
            for (const auto& area : changedAreas)
                repaint (area);
        }
        else
        {
            repaint();
        }

        if (onMoved)
            onMoved();

        if (resting)
            resumeTicking();

        unchangedTicks = 0;
    }
    else if (! resting && ++unchangedTicks >= ticksPerSecond)
    {
        comeToRest();
    }
}

// Component::isShowing() also asks whether the window is minimised, which on X11 is a round trip
// to the server on every tick. A plug-in's window is a child of the host's and is never
// minimised itself, and a frame drawn ahead for a minimised window is merely not seen.
bool SpectrumComponent::isInVisibleWindow() const
{
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return getPeer() != nullptr;
}

//==============================================================================
bool SpectrumComponent::advance()
{
    // The signals behind follow theirs while hold freezes the signal's own.
    const auto behindMoved = advanceBehind();

    // A recalled moment stands in for the live analysis, which waits; left, the live traces
    // start again from the floor.
    if (recalled.advance())
    {
        if (! recalled.isShown())
            stage.resetTraces();

        if (onRecalledChanged)
            onRecalledChanged();

        return updateCollisions (true);
    }

    if (recalled.isShown())
        return updateCollisions (behindMoved);

    if (holdFreeze)
        return updateCollisions (behindMoved);

    stage.setLowestShownDb (viewport.minDB);
    const auto live = mainAnalyzer.readNewest();
    const auto stereo = analysisSource.load (std::memory_order_relaxed) == AnalysisSource::stereo;
    const auto right = stereo ? rightAnalyzer.readNewest() : SpectrumAnalyzer::Spectrum {};

    const auto moved = stage.advance (live, stereo ? &right : nullptr, tiltDbPerOctave.load (std::memory_order_relaxed), displayMode.bandCount);
    return updateCollisions (moved || behindMoved);
}

bool SpectrumComponent::updateCollisions (bool moved)
{
    // Nothing behind, nothing to collide with: a view with no second signal does no more here.
    const auto anyBehind = sidechainLayer.isShown() || otherLayer.isShown() || ! collisions.of (0).empty() || ! collisions.of (1).empty();

    if (moved && anyBehind)
        collisions.update (stage, tiltDbPerOctave.load (std::memory_order_relaxed), displayMode.bandCount, { &sidechainLayer, &otherLayer });

    return moved;
}

juce::String SpectrumComponent::collisionTextAt (float freq) const
{
    if (displayMode.bandCount <= 0 || ! (freq > 0.0f))
        return {};

    const auto band = BandGrid::bandOf (freq, displayMode.bandCount);
    juce::StringArray parts;

    for (size_t signal : { (size_t) 1, (size_t) 0 })
    {
        if (const auto collision = collisions.at (signal, band))
        {
            const auto name = signal == 0 ? juce::String ("the sidechain") : (otherName.isNotEmpty() ? otherName : juce::String ("another instance"));
            const auto difference = juce::String (std::abs (collision->difference), 1);
            parts.add ("collides with " + name + " " + (collision->difference < -0.05f ? juce::String (juce::CharPointer_UTF8 ("â")) : (collision->difference > 0.05f ? "+" : "")) + difference + " dB");
        }
    }

    return parts.joinIntoString ("   ");
}

void SpectrumComponent::aggregateBandMagnitudes()  { stage.aggregateBandMagnitudes (displayMode.bandCount); }

float SpectrumComponent::bandLevel (const std::vector<float>& spectrum, const BinMapping& binMapping, float fLo, float fHi)
{
    return SpectrumAnalysisStage::bandLevel (spectrum, binMapping, fLo, fHi);
}

int SpectrumComponent::shownBands() const noexcept
{
    return displayMode.bandsVisible ? displayMode.bandCount : 0;
}

bool SpectrumComponent::readMeter (float freq, float& level, float& drMin, float& drMax) const
{
    // A recalled moment is one spectrum: its level, and no range.
    if (recalled.isShown())
    {
        level = drMin = drMax = recalled.levelAt (freq);
        return true;
    }

    level = measureLevelAtFrequency (freq);
    drMin = getRecentMinAtFrequency (freq);
    drMax = getRecentMaxAtFrequency (freq);
    return true;
}

float SpectrumComponent::measureLevelAtFrequency (float freq) const  { return stage.levelAt (freq, shownBands()); }
float SpectrumComponent::getRecentMaxAtFrequency (float freq) const  { return stage.recentMaxAt (freq, shownBands()); }
float SpectrumComponent::getRecentMinAtFrequency (float freq) const  { return stage.recentMinAt (freq, shownBands()); }

bool SpectrumComponent::getBandDanceData (float freq, float& level, float& activity, float& drMin, float& drMax) const
{
    // Passes the band count itself, not shownBands(), so it answers by band even while the bars
    // are hidden.
    return stage.bandDanceData (freq, displayMode.bandCount, level, activity, drMin, drMax);
}

//==============================================================================
void SpectrumComponent::setBackground (const juce::Image& windowBackground, juce::Point<int> positionOnIt)
{
    if (! painter->setBackground (windowBackground, positionOnIt))
        return;

    setOpaque (windowBackground.isValid());
    repaint();
}

void SpectrumComponent::paint (juce::Graphics& g)
{
    changedElsewhere.clear();
    painter->paint (g, (float) getWidth(), (float) getHeight(), changedElsewhere);

    for (const auto& area : changedElsewhere)
        repaint (area);
}

void SpectrumComponent::paintMeasurementMeter (juce::Graphics& g, float width, float height, float freq,
                                               float level, float drMax, float drMin, bool showLabel) const
{
    painter->paintMeasurementMeter (g, width, height, freq, level, drMax, drMin, showLabel);
}

void SpectrumComponent::paintFreeFrequencyMeter (juce::Graphics& g, float width, float height, float freq,
                                                 float level, float drMax, float drMin, bool showLabel) const
{
    painter->paintFreeFrequencyMeter (g, width, height, freq, level, drMax, drMin, showLabel);
}

juce::Image SpectrumComponent::renderSnapshotToImage (const AnnotationSnapshot& snapshot, int width, int height,
                                                     const std::function<void (juce::Graphics&, int, int)>& paintCapturedStrokes)
{
    return painter->renderSnapshotToImage (snapshot, width, height, paintCapturedStrokes);
}

void SpectrumComponent::setPaintHelperEnabled (bool shouldUseHelper) noexcept
{
    painter->setPaintHelperEnabled (shouldUseHelper);
}

bool SpectrumComponent::barGeometry (int band, int numBands, float width, float& left, float& barWidth) const
{
    return painter->barGeometry (band, numBands, width, left, barWidth);
}
