#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "display/BandCollisions.h"
#include "display/RecalledMoment.h"
#include "display/SecondSignalLayer.h"
#include "display/SpectrumAnalysisStage.h"
#include "model/AnnotationModel.h"
#include "plugin/SpectrumAnalyzer.h"
#include "plugin/SpectrumDisplayMode.h"
#include "plugin/SpectrumOutlet.h"
#include "plugin/ViewportRange.h"

#include <functional>
#include <memory>
#include <optional>

class SpectrumPainter;

/** The live spectrum. Thirty times a second it pulls the newest spectra from the analyzers and
    turns them into what is drawn (its `SpectrumAnalysisStage`: a smoothed per-bin spectrum, its
    peak hold, the levels of the fixed RTA band grid, and the Level/DR envelopes of bins and
    bands). It paints the snapshots of the document behind the live bars and curves and the
    meters in front, and answers the meter readouts other views ask for.

    It takes no mouse input. Given the window's background (`setBackground`), it is opaque: the
    background under it and the frozen snapshots are composed once into one picture, rebuilt
    only when either changes, and a tick draws the next frame ahead and repaints only where it
    differs from the last (nothing, when the picture is still). A picture unchanged for a second
    comes to rest: the view then ticks a few times a second, and the next spectrum published
    wakes it. Without a background it paints no background and repaints whole. Message thread
    only; a tick allocates nothing once the sizes have settled.
*/
class SpectrumComponent  : public juce::Component,
                           public ViewportRange::Listener,
                           public SpectrumDisplayMode::Listener,
                           public juce::Timer
{
public:
    SpectrumComponent (SpectrumAnalyzer& mainAnalyzer,
                       ViewportRange& viewport,
                       SpectrumDisplayMode& displayMode,
                       const AnnotationModel& annotations,
                       SpectrumAnalyzer& rightAnalyzer,
                       const std::atomic<AnalysisSource>& analysisSource,
                       const std::atomic<float>& tiltDbPerOctave);
    ~SpectrumComponent() override;

    /** Where bins lie in frequency for one spectrum: bin k at k * sampleRate / fftSize Hz. */
    using BinMapping = SpectrumAnalysisStage::BinMapping;

    static constexpr float dbFloor = SpectrumAnalyzer::dbFloor;
    static constexpr int ticksPerSecond = 30;
    /** A picture unchanged for a second comes to rest: it looks this often for what no analyzer
        announces (a host's change, a tilt), and a new spectrum wakes it at once. */
    static constexpr int restingTicksPerSecond = 5;
    /** Another instance's spectrum this old is gone (the longest hop, at order 16, is 0.7 s). */
    static constexpr juce::uint32 staleAfterMs = 1500;

    /** Draws `analyzer`'s spectrum behind the signal while `present` holds (the sidechain input,
        while the host feeds it sound), fading out when it no longer does: its silence would
        draw nothing either. The analyzer works only while it is present. Both must outlive the
        view. */
    void setSidechain (SpectrumAnalyzer& analyzer, const std::atomic<bool>& present);
    const SecondSignalLayer& getSidechainLayer() const noexcept   { return sidechainLayer; }

    /** Draws the spectra that come through `outlet` (another instance's) behind the signal, in
        front of the sidechain; null stops, fading out. An orphaned outlet (its instance gone)
        fades out too. */
    void setOtherInstance (std::shared_ptr<SpectrumOutlet> outlet, const juce::String& name = {});
    const SecondSignalLayer& getOtherInstanceLayer() const noexcept   { return otherLayer; }

    /** Shows a moment of the song again while the host's transport is stopped and moved to a
        moment `cache` holds (see `RecalledMoment`). All must outlive the view. */
    void setTimeline (const SpectralTimelineCache& cache, RecalledMoment::Position);
    const RecalledMoment& getRecalledMoment() const noexcept   { return recalled; }
    /** Shows a row of the session's history in place of the live spectrum until `returnToLive`. */
    void recall (const float* levels, double hostTime, double ageSeconds);
    /** Leaves a recalled moment for the live display; nothing while live. */
    void returnToLive();
    /** Called when a moment is recalled or left, or another one is shown. */
    std::function<void()> onRecalledChanged;

    /** Where the signal and those behind it collide (see `BandCollisions`), as marked on the view. */
    const BandCollisions& getCollisions() const noexcept   { return collisions; }
    /** What the read-out says of the band under `freq`: "collides with Bass -2.1 dB" (this
        signal's level less the other's), or nothing where nothing collides. */
    juce::String collisionTextAt (float freq) const;

    //==============================================================================
    void updateFFTOrder();
    void pauseRendering();
    void resumeRendering();
    void setEnvelopeDecaySeconds (float seconds);
    void setHoldFreeze (bool shouldHold);
    /** Drops the smoothed trace and the peak overlay to the floor, so a new source starts clean. */
    void resetTraces();
    bool isHoldFrozen() const noexcept   { return holdFreeze; }
    /** True while the picture is at rest (ticking slowly, waiting for a new spectrum). */
    bool isResting() const noexcept      { return resting; }

    /** Whether snapshots may be drawn on a second thread (on by default where there are two cores). */
    void setPaintHelperEnabled (bool shouldUseHelper) noexcept;

    /** Called at the start of every tick, before the analysis (the window's chance to take up
        what happened elsewhere meanwhile without a timer of its own). */
    std::function<void()> onTick;
    /** Called after a tick that changed what the view draws; a still picture calls it no more. */
    std::function<void()> onMoved;

    void viewportRangeChanged() override;
    void spectrumDisplayModeChanged() override;
    void timerCallback() override;

    /** The analysis half of a tick, without the repaint: true when anything drawn changed. */
    bool advance();
    void aggregateBandMagnitudes();

    /** The level of the band fLo..fHi on a spectrum: the loudest bin inside it, or the value
        interpolated at its geometric centre when no bin falls inside. */
    static float bandLevel (const std::vector<float>& spectrum, const BinMapping& mapping, float fLo, float fHi);

    //==============================================================================
    bool readMeter (float freq, float& level, float& drMin, float& drMax) const;
    float measureLevelAtFrequency (float freq) const;
    float getRecentMaxAtFrequency (float freq) const;
    float getRecentMinAtFrequency (float freq) const;
    bool getBandDanceData (float freq, float& level, float& activity, float& drMin, float& drMax) const;

    void paintMeasurementMeter (juce::Graphics&, float width, float height, float freq,
                                float level, float drMax, float drMin, bool showLabel) const;
    void paintFreeFrequencyMeter (juce::Graphics&, float width, float height, float freq,
                                  float level, float drMax, float drMin, bool showLabel) const;

    /** The window's background picture and where this view lies on it; an invalid image leaves
        the background to the window again. */
    void setBackground (const juce::Image& windowBackground, juce::Point<int> positionOnIt);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** A snapshot as a picture of its own, for the export; its captured strokes are drawn by
        `paintCapturedStrokes` (at full strength, into a picture of width x height). */
    juce::Image renderSnapshotToImage (const AnnotationSnapshot& snapshot, int width, int height,
                                       const std::function<void (juce::Graphics&, int width, int height)>& paintCapturedStrokes);

    /** Bar geometry of band b of n in a view of width w: left edge and width; false when the
        band is outside the view. */
    bool barGeometry (int band, int numBands, float width, float& left, float& barWidth) const;

    //==============================================================================
    const std::vector<float>& getSmoothedSpectrum() const noexcept   { return stage.getSmoothedSpectrum(); }
    const std::vector<float>& getPeakSpectrum() const noexcept       { return stage.getPeakSpectrum(); }
    const std::vector<float>& getSpectrumEnvelopeMin() const noexcept { return stage.getSpectrumEnvelopeMin(); }
    const std::vector<float>& getSpectrumEnvelopeMax() const noexcept { return stage.getSpectrumEnvelopeMax(); }
    const std::vector<float>& getBandLevels() const noexcept         { return stage.getBandLevels(); }
    const std::vector<float>& getBandEnvelopeMin() const noexcept    { return stage.getBandEnvelopeMin(); }
    const std::vector<float>& getBandEnvelopeMax() const noexcept    { return stage.getBandEnvelopeMax(); }
    const BinMapping& getBinMapping() const noexcept                 { return stage.getBinMapping(); }
    float getEnvelopeDecayPerTick() const noexcept                   { return stage.getEnvelopeDecayPerTick(); }

private:
    friend class SpectrumComponentProbe;   // tests set the analysis state directly

    /** The bands the readouts read: the band count while bars are shown, else 0 (bins). */
    int shownBands() const noexcept;
    /** On a window, with every parent visible: isShowing() without asking the window system. */
    bool isInVisibleWindow() const;
    void comeToRest();
    void resumeTicking();
    /** A setting that changes what is drawn: a resting view ticks at full rate again. */
    void wakeForChange();
    /** A new spectrum for a view at rest: ticks at full rate again, from this tick on. */
    void wake();
    void stopWaiting();
    /** The half of a tick for the signals behind (another instance, the sidechain), made holding
        or not: true when what they draw changed. */
    bool advanceBehind();
    /** After a tick that moved anything: where the signals collide now. Returns `moved`. */
    bool updateCollisions (bool moved);

    SpectrumAnalyzer& mainAnalyzer;
    // While the view exists, its analyzers work; with no view they sleep.
    const SpectrumAnalyzer::Reader mainReader { mainAnalyzer };
    ViewportRange& viewport;
    SpectrumDisplayMode& displayMode;
    const AnnotationModel& annotations;
    SpectrumAnalyzer& rightAnalyzer;
    const SpectrumAnalyzer::Reader rightReader { rightAnalyzer };
    const std::atomic<AnalysisSource>& analysisSource;
    const std::atomic<float>& tiltDbPerOctave;

    SpectrumAnalysisStage stage;
    SpectrumAnalyzer* sidechainAnalyzer = nullptr;
    const std::atomic<bool>* sidechainPresent = nullptr;
    std::optional<SpectrumAnalyzer::Reader> sidechainReader;
    SecondSignalLayer sidechainLayer;
    std::shared_ptr<SpectrumOutlet> otherOutlet;
    juce::String otherName;
    SecondSignalLayer otherLayer;
    BandCollisions collisions;
    RecalledMoment recalled;
    void recalledChanged();
    bool holdFreeze = false;
    bool resting = false, paused = false;
    int unchangedTicks = 0;

    std::unique_ptr<SpectrumPainter> painter;
    juce::RectangleList<int> changedAreas, changedElsewhere;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComponent)
};
