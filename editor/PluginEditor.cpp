/*
 * Builds the plug-in's window and joins its parts: the spectrum view, rulers, annotation layer,
 * toolbars, sidebars and history pane reach one another through callbacks set here, while the
 * lasting state sits in the processor. An edit goes from a toolbar or panel callback into the
 * processor or its annotation model, and the listener methods bring the window back in line.
 * layoutChrome() computes the bounds, and a resize, a step of the sidebar and the history switch
 * all go through it. The spectrum's rendering is paused while the window is resized or the sidebar
 * slides, and resumed once things settle.
 */
#include "editor/PluginEditor.h"
#include "controls/ToolbarTokens.h"
#include "editor/SnapshotExchange.h"
#include "model/PointScaling.h"

namespace
{
    // In hertz and ascending. 31.5 is the one entry with a fraction, which frequencyLabelText()
    // keeps.
    constexpr float ruledFrequencies[] {
        20, 25, 30, 31.5f, 35, 40, 45, 50, 55, 63, 70, 75, 80, 90, 100, 110, 125, 150, 160, 175, 200, 225, 250, 275,
        300, 315, 350, 400, 450, 500, 550, 600, 630, 700, 750, 800, 900, 1000, 1100, 1250, 1500, 1600, 1750, 2000,
        2200, 2500, 2750, 3000, 3150, 3500, 4000, 4500, 5000, 5500, 6000, 6300, 7000, 7500, 8000, 9000, 10000,
        11000, 12500, 14000, 15000, 16000, 17000, 18000, 20000
    };

    // The tolerance is in the unit of the value: 0.01 means a hundredth of a hertz for a plain
    // label, but 10 Hz for one counted in thousands.
    bool nearInteger (float value, float tolerance)  { return std::abs (value - std::round (value)) <= tolerance; }
}

QuillviewEditor::QuillviewEditor (QuillviewProcessor& p)
    : AudioProcessorEditor (p),
      processor (p),
      toolbars (p.displayMode),
      spectrum (p.mainAnalyzer, p.viewport, p.displayMode, p.annotations, p.rightAnalyzer, p.analysisSource, p.tiltDbPerOctave),
      grid (p.viewport, p.displayMode),
      annotationLayer (p.annotations, p.viewport),
      notePopover (p.annotations),
      frequencyRuler (RangeSelector::Orientation::Horizontal, p.viewport, 17.0f, 24000.0f, true),
      dbRuler (RangeSelector::Orientation::Vertical, p.viewport, -125.0f, 20.0f, false),
      bubbleLayer (p.annotations, p.viewport, p.displayMode),
      layersPanel (p.annotations),
      snapshotsPanel (p.annotations)
{
    // The window paints through a renderer that lays the views' pictures down faster; a host's
    // wrapper owns the window's top component, so the renderer comes with the default look.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &windowLookAndFeel.getObject())
        juce::LookAndFeel::setDefaultLookAndFeel (&windowLookAndFeel.getObject());

    // Runs resized() at once, before the children are added: the first layout is made here, the
    // spectrum is paused and the settle timer started. It is the first timerCallback() that lets
    // the spectrum render again.
    setSize (defaultWidth, defaultHeight);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setTitle ("Quillview");
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    // setResizable() creates the corner component, so the search for it has to come after that
    // call.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            child->setTitle ("Resize the window");

    // An opaque component promises JUCE to cover its whole area, so both branches of paint() have
    // to fill the window. A gap would show leftover pixels, as nothing is painted behind it.
    setOpaque (true);
    spectrum.setSidechain (p.sidechainAnalyzer, p.sidechainSounding);
    spectrum.setTimeline (p.timelineCache, { &p.hostTimeSeconds, &p.hostPlaying, &p.hostBar, &p.hostBeat });

    // Another instance drawn behind this one: its spectra go to the view, its state to the
    // Compare button, and the choice is followed on every tick of the view.
    comparison.onOutletChanged = [this] (std::shared_ptr<SpectrumOutlet> outlet)
    {
        // Called from within follow(), when the processor already holds the new name, so name and
        // outlet belong together. With a null outlet the name may be empty or that of a missing
        // instance.
        spectrum.setOtherInstance (std::move (outlet), comparison.getChosenName());
    };
    comparison.onStateChanged = [this] (InstanceComparison::State state)
    {
        toolbars.setCompareState (state == InstanceComparison::State::showing ? AnalyzerToolbars::CompareState::showing
                                : state == InstanceComparison::State::missing ? AnalyzerToolbars::CompareState::missing
                                                                              : AnalyzerToolbars::CompareState::none);
    };
    toolbars.onCompareClicked = [this] (juce::Component& button) { comparison.showMenu (button); };
    annotationLayer.collisionAt = [this] (float freq) { return spectrum.collisionTextAt (freq); };
    // Has to come after the callbacks are set. follow() records the revisions it has seen, so a
    // first outlet or state reported to nobody would not be reported again until something
    // changed.
    comparison.follow();

    // Back to front.
    addAndMakeVisible (spectrum);
    addAndMakeVisible (grid);
    addAndMakeVisible (annotationLayer);
    addAndMakeVisible (frequencyRuler);
    addAndMakeVisible (dbRuler);
    // Clicks on the rulers arrive in mouseDown() this way and clear the selection. The destructor
    // takes both listeners off again.
    frequencyRuler.addMouseListener (this, false);
    dbRuler.addMouseListener (this, false);
    addAndMakeVisible (bubbleLayer);
    addChildComponent (history);
    addChildComponent (momentBanner);
    addAndMakeVisible (toolbars);
    addChildComponent (notePopover);
    addChildComponent (layersPanel);
    addChildComponent (snapshotsPanel);

    wireToolbars();
    wireHistory();
    wireAnnotationEditing();
    wireSidebars();

    toolbars.setSelectedSource (processor.analysisSource.load());
    toolbars.refreshSourceAvailability();
    addChildComponent (helpTip);
    addChildComponent (notice);

    processor.windowOpened();
    // The host's changes made on its audio thread are taken up once per tick of the view (a few
    // times a second while it rests).
    // The view and the layer tick at the same rate on timers of their own. Out of step, JUCE's
    // timer thread wakes the message thread twice a frame for them; so whenever one of them has
    // started anew, the layer's timer is started again in the view's tick. Inside a timer's
    // callback JUCE's timer thread waits for the message, so both countdowns begin at one
    // instant and fall due in one message from then on.
    spectrum.onTick = [this]
    {
        // exchange() reads and clears the flag in one go, so the layer's timer is restarted once
        // for each time the flag was raised and not on every tick.
        if (std::exchange (layerTicksOutOfStep, false))
            annotationLayer.restartTicks();

        processor.dispatchPendingParameterChanges();
        comparison.follow();

        if (historyShown)
            history.update();
    };

    // What the display reads out to assistive technology follows the spectrum while it moves,
    // about four times a second; a still picture costs nothing here. A moving spectrum also
    // wakes the strokes' dance over it, should it have come to rest.
    spectrum.onMoved = [this]
    {
        annotationLayer.wakeTicks();

        // Counts ticks on which the picture moved, not time: a spectrum moving in short bursts
        // adds them up until there are eight, and a still one leaves the count where it is.
        if (++movedTicksSinceAccessibleRefresh >= 8)
        {
            movedTicksSinceAccessibleRefresh = 0;
            annotationLayer.refreshAccessibleItems();
        }
    };
    // These four registrations are undone one by one in the destructor. The processor outlives the
    // window, so one left behind would call into a deleted object.
    processor.displayMode.addListener (this);
    processor.viewport.addListener (this);
    processor.optionsListeners.add (this);
    processor.annotations.addListener (this);

    rebuildHzLabels();
    rebuildDbLabels();
    // No listener has been called yet, so these calls hand the toolbars and the view their first
    // values. The three false flags keep a newly opened window from turning its wheels into view
    // as if the host had just touched them.
    analyzerOptionsChanged (false, false, false);
    monitoringChanged();
    annotationsChanged();
}

// Takes back what the constructor and the wiring methods registered: mouse and key listeners
// first, then open gestures, then the listeners on the processor, which is told last that the
// window has closed.
QuillviewEditor::~QuillviewEditor()
{
    frequencyRuler.removeMouseListener (this);
    dbRuler.removeMouseListener (this);
    removeMouseListener (&clickAwayFromNote);
    listenToTheWindowsKeys (nullptr);

    // A cog still held when the window closes ends its host gesture here.
    for (const auto choice : { QuillviewProcessor::Choice::bandResolution, QuillviewProcessor::Choice::drWindow,
                               QuillviewProcessor::Choice::tilt })
        processor.endChoiceGesture (choice);

    processor.optionsListeners.remove (this);
    processor.viewport.removeListener (this);
    processor.displayMode.removeListener (this);
    processor.annotations.removeListener (this);
    processor.windowClosed();
    stopTimer();
}

//==============================================================================
void QuillviewEditor::paint (juce::Graphics& g)
{
    // While the sidebar slides, everything that does not move is one picture taken at its start.
    if (sidebarSlide.areViewsFrozen())
        sidebarSlide.paintFrozen (g, [this] (juce::Graphics& picture) { paintBackground (picture); });
    else
        paintBackground (g);
}

void QuillviewEditor::paintBackground (juce::Graphics& g)
{
    // Normally timerCallback() builds the background once a resize has settled. A paint that comes
    // before the first build makes it here, at the present size.
    if (! windowBackground.getGlow().isValid())
        rebuildDomeTexture();

    // The background under the spectrum is painted on every tick of the view.
    windowBackground.paint (g, getLocalBounds());
}

void QuillviewEditor::resized()
{
    // A frozen picture of the old size would not cover the new one.
    sidebarSlide.thawViews();

    // Each resize starts the timer anew, so while the user keeps dragging, timerCallback() is put
    // off until resizeSettleMs have passed without a further change. The rendering stays paused
    // until then, which is why the result of thawViews() is not needed here.
    spectrum.pauseRendering();
    startTimer (resizeSettleMs);
    layoutChrome();
}

void QuillviewEditor::timerCallback()
{
    // One shot per resize: without this the timer would go on firing and rebuild the background
    // each time.
    stopTimer();
    spectrum.resumeRendering();
    // Resuming may have started the view's timer anew, so the next tick brings the layer's timer
    // back in line with it.
    layerTicksOutOfStep = true;
    rebuildDomeTexture();
    repaint();
}

// Works out all bounds afresh from the window's size, sidebarProgress, slideContentWidth,
// historyShown and historyHeight. A caller changes one of these and calls it again; it keeps no
// other state between calls than spectrumArea, so repeating a call is harmless.
void QuillviewEditor::layoutChrome()
{
    const auto w = getWidth(), h = getHeight();

    // The sidebar slides in from the right edge and the rest of the window gives way to it.
    const auto slid = juce::roundToInt (sidebarProgress * (float) sidebarWidth);
    auto available = w;

    if (activeSidebar != nullptr && slid > 0)
    {
        // The panel keeps its full width and only its left edge moves, so a partly open one runs
        // past the window's edge instead of being laid out again at every step.
        activeSidebar->setBounds (w - slid, 0, sidebarWidth, h);
        layersPanel.setVisible (activeSidebar == &layersPanel);
        snapshotsPanel.setVisible (activeSidebar == &snapshotsPanel);
        available = w - juce::jmin (w, slid);
    }
    else
    {
        layersPanel.setVisible (false);
        snapshotsPanel.setVisible (false);
    }

    toolbars.setBounds (0, 0, available, h);

    // While a slide runs, the views keep the wider of its two ends (the panel covers what it
    // overlaps), so no frame of the slide resizes them and redraws their cached pictures.
    const auto viewsWidth = slideContentWidth >= 0 ? slideContentWidth : available;

    // Every clamp uses min, so a window narrower than the chrome leaves an inner width of zero,
    // never a negative one.
    const auto right = juce::jmin (viewsWidth, toolbars.rightThickness());
    // The right side is served first and the left gets what remains. If 80 px are to be shared and
    // the sides ask for 60 and 50, right is 60, left is 20 and inner is 0.
    const auto left = juce::jmin (viewsWidth - right, toolbars.leftThickness());
    const auto inner = viewsWidth - right - left;

    const auto rulerWidth = juce::jmin (inner, dbRulerWidth);
    const auto rulerHeight = juce::jmin (h, frequencyRulerHeight);

    // The history pane sits under the frequency ruler, across the dB ruler's column (its time
    // edge) and the display's width; the display keeps its least height above it.
    const auto belowToolbarsTop = juce::jmax (h, frequencyRulerHeight) - frequencyRulerHeight;
    // A negative historyHeight means that no height has been set, and the pane takes its share of
    // the room. Rounding to whole pixels happens here, before the limits are applied.
    const auto wanted = historyHeight >= 0 ? historyHeight : juce::roundToInt ((float) belowToolbarsTop * historyShare);
    // The display's least height wins over the pane's. With 300 px of room and a display that
    // needs 200, the pane gets at most 100, even if its own minimum is larger. With less room than
    // the display needs the limit is 0, and the pane is hidden although historyShown stays true.
    const auto paneHeight = historyShown ? juce::jlimit (0, juce::jmax (0, belowToolbarsTop - displayMinimumHeight),
                                                         juce::jmax (historyMinimumHeight, wanted))
                                         : 0;
    const auto displayHeight = belowToolbarsTop - paneHeight;

    dbRuler.setBounds (left, 0, rulerWidth, displayHeight);
    frequencyRuler.setBounds (left + rulerWidth, displayHeight, inner - rulerWidth, rulerHeight);
    history.setVisible (historyShown && paneHeight > 0);
    history.setBounds (left, displayHeight + rulerHeight, inner, paneHeight);

    // In the window's coordinates. The drop test, the moment banner, the notices, the size of an
    // exported picture and the offset into the background all read it, so it has to be set before
    // placeMomentBanner() and shareBackground() run.
    spectrumArea = { left + rulerWidth, 0, inner - rulerWidth, displayHeight };
    spectrum.setBounds (spectrumArea);
    shareBackground();
    grid.setBounds (spectrumArea);
    annotationLayer.setBounds (spectrumArea);

    // The bubbles straddle the frequency ruler, overhanging it so a bubble at either end shows whole.
    bubbleLayer.setBounds (left + rulerWidth - 42, displayHeight - 4, inner - rulerWidth + 84, rulerHeight + 8);
    placeMomentBanner();

    // The tip was placed beside a control that may just have moved; the next hover places it
    // again.
    helpTip.setVisible (false);

    if (notice.isVisible())
        notice.setBounds (notice.boundsIn (spectrumArea));
}

//==============================================================================
juce::Component* QuillviewEditor::activeSidebarPanel()
{
    // The two panels have a flag each. While both are set, the layers panel is the one shown.
    if (layersSidebarOpen)
        return &layersPanel;

    if (snapshotsSidebarOpen)
        return &snapshotsPanel;

    return nullptr;
}

void QuillviewEditor::syncSidebar()
{
    if (auto* panel = activeSidebarPanel())
    {
        // Set when opening but not cleared when closing: the panel still has to be laid out and
        // painted while it slides away, and settleSidebar() lets go of it at the end.
        activeSidebar = panel;
        startSidebarSlide (true);
    }
    else
    {
        startSidebarSlide (false);
    }
}

void QuillviewEditor::setSidebarProgress (float progress)
{
    // Limited to 0 to 1, so a step that overshoots cannot push the panel further in than its own
    // width or leave a negative offset.
    sidebarProgress = juce::jlimit (0.0f, 1.0f, progress);
    layoutChrome();
}

void QuillviewEditor::startSidebarSlide (bool open)
{
    const auto target = open ? 1.0f : 0.0f;
    // A slide under way is cut short and the new one starts from the present sidebarProgress, so a
    // panel turned round halfway goes back from where it is.
    sidebarSlide.stop();

    // Nothing to slide, as when one panel replaces the other in an open sidebar: progress is 1 and
    // the target is 1, so settling swaps the panels at once.
    if (juce::approximatelyEqual (sidebarProgress, target))
    {
        settleSidebar();
        return;
    }

    const auto widthAt = [this] (float progress)
    {
        return getWidth() - juce::jmin (getWidth(), juce::roundToInt (progress * (float) sidebarWidth));
    };

    // The wider end is the one with the sidebar further in. In a window of 1000 px with a sidebar
    // of 250, opening and closing both give 1000, and the views keep that width until
    // settleSidebar() resets it.
    slideContentWidth = juce::jmax (widthAt (sidebarProgress), widthAt (target));

    // Nothing inside the panel changes while it slides, and the analysis holds still for the
    // 300 ms of the slide as it does during a window resize: the panel is blitted from its
    // picture, and the views under the slide are frozen into one picture of their own.
    if (activeSidebar != nullptr)
        activeSidebar->setBufferedToImage (true);

    spectrum.pauseRendering();
    // Comes before freezeViews() so that the views already have the width they keep during the
    // slide when they are frozen. In the other order the frozen picture could show them at the old
    // width.
    layoutChrome();
    sidebarSlide.freezeViews();
    sidebarSlide.start (sidebarProgress, target);
}

// Reached at the end of a slide and straight from startSidebarSlide() when there is nothing to
// slide. It works from the two open flags, so it brings everything to its end state whatever the
// progress was.
void QuillviewEditor::settleSidebar()
{
    if (! layersSidebarOpen && ! snapshotsSidebarOpen)
        activeSidebar = nullptr;

    sidebarProgress = activeSidebar != nullptr ? 1.0f : 0.0f;
    // Any negative value tells layoutChrome() that no slide is running, and the views take the
    // width the sidebar leaves them.
    slideContentWidth = -1;
    layersPanel.setBufferedToImage (false);
    snapshotsPanel.setBufferedToImage (false);
    layoutChrome();

    // thawViews() is called in any case, being the first operand. The spectrum is resumed only if
    // it returns true and no resize is still settling; during one, timerCallback() does it, and
    // resuming here would end that pause too soon.
    if (sidebarSlide.thawViews() && ! isSettlingAfterResize())
        spectrum.resumeRendering();
}

void QuillviewEditor::rebuildDomeTexture()
{
    windowBackground.rebuild (getWidth(), getHeight());
    shareBackground();
}

void QuillviewEditor::shareBackground()
{
    // The view paints the part of the background under it itself, composed once with the
    // snapshots; while a resize is under way (the old background stretched) it leaves that to
    // this window.
    const auto settled = windowBackground.isSettledAt (getWidth(), getHeight());
    // A null image stands for a background not yet settled. The position says where the view lies
    // in the picture, so this has to run again when either the picture or spectrumArea changes,
    // which is why layoutChrome() and rebuildDomeTexture() both call it.
    spectrum.setBackground (settled ? windowBackground.getComposed() : juce::Image(), spectrumArea.getPosition());
}

//==============================================================================
juce::String QuillviewEditor::frequencyLabelText (float hz)
{
    if (hz >= 1000.0f)
    {
        const auto k = hz / 1000.0f;
        // A value within 0.01 of a whole number loses its decimal: 2000 gives "2k", while 12500
        // gives "12.5k".
        return (nearInteger (k, 0.01f) ? juce::String ((int) std::round (k)) : juce::String (k, 1)) + "k";
    }

    // The cast cuts off the fraction, so the added 0.01 keeps a value just under a whole number
    // from losing one: 62.995 becomes 63.005 and gives "63". From 100 Hz up the fraction is
    // dropped, so 112.5 gives "112"; below that 31.5 stays "31.5".
    return hz >= 100.0f || nearInteger (hz, 0.01f) ? juce::String ((int) (hz + 0.01f)) : juce::String (hz, 1);
}

juce::String QuillviewEditor::decibelLabelText (int db)
{
    // A negative number brings its own sign, so 6 gives "+6", 0 gives "0" and -12 gives "-12".
    return db > 0 ? "+" + juce::String (db) : juce::String (db);
}

void QuillviewEditor::rebuildHzLabels()
{
    std::vector<RangeSelector::LabelEntry> labels;

    for (const auto f : ruledFrequencies)
    {
        // True for 100, 1000 and 10000. The comparison allows 0.1 Hz of difference instead of
        // testing floats for equality.
        const auto decade = std::abs (f - 100.0f) <= 0.1f || std::abs (f - 1000.0f) <= 0.1f || std::abs (f - 10000.0f) <= 0.1f;
        labels.push_back ({ f, frequencyLabelText (f), decade ? 0.55f : 0.4f });
    }

    frequencyRuler.setLabels (labels);
}

void QuillviewEditor::rebuildDbLabels()
{
    std::vector<RangeSelector::LabelEntry> labels;

    for (int db = -120; db <= 20; ++db)
    {
        // The first condition that holds wins, so they run from the rarest to the commonest: 0
        // gives 0.55, -24 gives 0.5, -18 gives 0.45 and -5 gives 0.35. Tested later, 0 would be
        // caught as a multiple of 12.
        const auto alpha = db == 0 ? 0.55f : db % 12 == 0 ? 0.5f : db % 6 == 0 ? 0.45f : 0.35f;
        labels.push_back ({ (float) db, decibelLabelText (db), alpha });
    }

    dbRuler.setLabels (labels);
}

//==============================================================================
void QuillviewEditor::spectrumDisplayModeChanged()
{
    rebuildHzLabels();
    annotationLayer.reconcilePerBandStrokes();
}

void QuillviewEditor::mouseDown (const juce::MouseEvent&)
{
    // Reached by clicks on the window itself and, through the listeners set in the constructor, by
    // clicks on the two rulers.
    annotationLayer.clearSelection();
}

// The editor is built before it is put into a window and can be moved to another one, so the top
// component is looked up on each change. Without a parent the editor is its own top component;
// null is passed then, as it gets its own keys anyway.
void QuillviewEditor::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();
    listenToTheWindowsKeys (window != this ? window : nullptr);
}

void QuillviewEditor::listenToTheWindowsKeys (juce::Component* window)
{
    if (windowKeysFrom.getComponent() == window)
        return;

    // The old window lets go of the listener before windowKeysFrom changes, as afterwards it could
    // no longer be reached. A null window, which the destructor passes, ends the listening and
    // starts no new one.
    if (auto* previous = windowKeysFrom.getComponent())
        previous->removeKeyListener (&windowKeys);

    windowKeysFrom = window;

    if (window != nullptr)
        window->addKeyListener (&windowKeys);
}

void QuillviewEditor::analyzerOptionsChanged (bool bandResolutionChanged, bool drWindowChanged, bool tiltChanged)
{
    // Limited to the table's range before it is used as an index, so a value past the end picks
    // the last entry instead of reading outside the table.
    const auto window = juce::jlimit (0, (int) AnalyzerOptions::drWindows.size() - 1, processor.getDrWindowIndex());
    spectrum.setEnvelopeDecaySeconds (AnalyzerOptions::drWindows[(size_t) window].seconds);

    toolbars.setDrWindowIndex (processor.getDrWindowIndex());
    toolbars.setTiltIndex (processor.getTiltIndex());

    // A change from the host or a controller turns its wheel into view for a moment.
    if (bandResolutionChanged)  toolbars.noteBandResolutionTouched();
    if (drWindowChanged)        toolbars.noteDrWindowTouched();
    if (tiltChanged)            toolbars.noteTiltTouched();
}

void QuillviewEditor::monitoringChanged()
{
    toolbars.setMonitoringEnabled (processor.isMonitoringEnabled());
}

void QuillviewEditor::annotationsChanged()
{
    spectrum.repaint();
    // The change may have removed the selected record. The selection is looked up by id again
    // here, and the toolbar drops an item that is no longer found.
    syncToolbarToSelection();

    const auto& model = processor.annotations;
    toolbars.setSidebarCounts ((int) (model.measurements.size() + model.strokes.size()), (int) model.snapshots.size());
}

//==============================================================================
bool QuillviewEditor::isInputMono() const
{
    // Without an input bus there is no bus 0 to ask, and the answer is "not mono", the same as for
    // a stereo input.
    if (processor.getBusCount (true) == 0)
        return false;

    const auto* input = processor.getBus (true, 0);
    return input != nullptr && input->getNumberOfChannels() == 1;
}

void QuillviewEditor::wireToolbars()
{
    using Setting = AnalyzerToolbars::Setting;
    using Choice = QuillviewProcessor::Choice;

    // The wheels write their index into the processor. analyzerOptionsChanged() is the way back,
    // by which a change from the host reaches them too.
    toolbars.onBandResolutionChanged = [this] (int i) { processor.setBandResolutionIndex (i); };
    toolbars.onDrWindowChanged = [this] (int i) { processor.setDrWindowIndex (i); };
    toolbars.onTiltChanged = [this] (int i) { processor.setTiltIndex (i); };

    toolbars.onSettingGesture = [this] (Setting setting, bool started)
    {
        // The last case takes in every setting other than the two named, so a setting added later
        // would act on the band resolution until it has a case of its own.
        const auto choice = setting == Setting::drWindow ? Choice::drWindow
                          : setting == Setting::tilt     ? Choice::tilt
                                                         : Choice::bandResolution;
        if (started)
            processor.beginChoiceGesture (choice);
        else
            processor.endChoiceGesture (choice);
    };

    toolbars.onHoldChanged = [this] (bool on) { spectrum.setHoldFreeze (on); };
    toolbars.onMonitoringChanged = [this] (bool on) { processor.setMonitoringFromGui (on); };

    toolbars.onSourceChanged = [this] (AnalysisSource source)
    {
        // Stored before the traces are reset, so that what is gathered after the reset comes from
        // the new source and no trace mixes the two.
        processor.analysisSource.store (source);
        spectrum.resetTraces();
    };

    toolbars.isInputMono = [this] { return isInputMono(); };

    toolbars.onToolHover = [this] (juce::Component& anchor, const juce::String& title, const juce::String& text)
    {
        showHelpTip (anchor, title, text);
    };

    toolbars.onToolHoverEnd = [this] { helpTip.setVisible (false); };
}

void QuillviewEditor::showHelpTip (juce::Component& anchor, const juce::String& title, const juce::String& text)
{
    // The content goes in first, because the height asked for below depends on it.
    helpTip.setContent (title, text);

    const auto r = getLocalArea (&anchor, anchor.getLocalBounds());
    const auto tipHeight = helpTip.recommendedHeight (helpTipWidth);
    const auto w = getWidth(), h = getHeight();

    // Beside the anchor, on the side facing the middle of the window, and 4 px inside it.
    auto x = r.getX() + r.getWidth() / 2 < w / 2 ? r.getRight() + 10 : r.getX() - 250;
    // In a window 1000 px wide x stays between 4 and 756. At 248 px or less the upper limit comes
    // down to 4 as well, so the range stays valid and the tip starts at the left margin.
    x = juce::jlimit (4, juce::jmax (4, juce::jmax (w, 248) - 244), x);

    auto y = r.getY() + r.getHeight() / 2 - tipHeight / 2;
    // The upper limit is at least 4 too. With a window 600 px high and a tip of 100, y ends up
    // between 4 and 496; a tip taller than the window starts at 4 and is cut off at the bottom.
    y = juce::jmin (juce::jmax (y, 4), juce::jmax (h - tipHeight, 8) - 4);

    helpTip.setBounds (x, y, helpTipWidth, tipHeight);
    helpTip.setVisible (true);
    // Brings the tip above its siblings without giving it the keyboard focus, which stays with the
    // control in use.
    helpTip.toFront (false);
}

//==============================================================================

FreehandStroke* QuillviewEditor::selectedStroke() const
{
    // Looked up by id on every call, so no pointer is kept while undo or a deletion changes the
    // records. The result is null when nothing of this kind is selected; the two methods below
    // work the same way.
    return AnnotationModel::findById (processor.annotations.strokes, annotationLayer.getSelectedStrokeId());
}

FrequencyMeasurement* QuillviewEditor::selectedMeasurement() const
{
    return AnnotationModel::findById (processor.annotations.measurements, annotationLayer.getSelectedMeasurementId());
}

AnnotationSnapshot* QuillviewEditor::selectedSnapshot() const
{
    return AnnotationModel::findById (processor.annotations.snapshots, annotationLayer.getSelectedSnapshotId());
}

void QuillviewEditor::syncToolbarToSelection()
{
    // Stroke, then meter, then snapshot: toggleNote() and deleteSelected() test in the same order,
    // so the item the toolbar shows is the one they act on.
    if (auto* stroke = selectedStroke())
        toolbars.setSelectedStroke (stroke);
    else if (auto* meter = selectedMeasurement())
        toolbars.setSelectedMeasurement (meter);
    else if (auto* snapshot = selectedSnapshot())
        toolbars.setSelectedSnapshot (snapshot);
    else
        toolbars.clearAnnotationSelection();
}

void QuillviewEditor::toggleNote()
{
    const auto anchor = annotationLayer.getBounds().getCentre();
    const auto area = annotationLayer.getBounds();

    if (auto* stroke = selectedStroke())
    {
        // Compares the id, so a second press closes this stroke's note, while a note open for
        // something else is replaced by this one.
        if (notePopover.isShowingForStroke (stroke->id))
            notePopover.hide();
        else
            notePopover.showForStroke (stroke, anchor, area);
    }
    else if (auto* meter = selectedMeasurement())
    {
        if (notePopover.isShowingForMeasurement (meter->id))
            notePopover.hide();
        else
            notePopover.showForMeasurement (meter, anchor, area);
    }
    else if (auto* snapshot = selectedSnapshot())
    {
        if (notePopover.isShowingForSnapshot (snapshot->id))
            notePopover.hide();
        else
            notePopover.showForSnapshot (snapshot, anchor, area);
    }

    syncToolbarToSelection();
}

void QuillviewEditor::deleteSelected()
{
    auto& model = processor.annotations;

    if (auto* stroke = selectedStroke())
    {
        // The id is copied because the record it belongs to goes with the removal. The undo step
        // is pushed while the record is still in the model, as afterwards it would hold the state
        // without it.
        const auto id = stroke->id;
        model.pushUndoState();
        model.removeStroke (id);
    }
    else if (auto* meter = selectedMeasurement())
    {
        const auto id = meter->id;
        model.pushUndoState();
        model.removeMeasurement (id);
    }
    else if (auto* snapshot = selectedSnapshot())
    {
        const auto id = snapshot->id;
        model.pushUndoState();
        model.removeSnapshot (id);
    }
    else
    {
        // Nothing was selected, so neither an undo step is made nor an open note closed.
        return;
    }

    // The note and the selection may still refer to the removed record, so both are dropped.
    notePopover.hide();
    annotationLayer.clearSelection();
}

void QuillviewEditor::wireHistory()
{
    toolbars.onHistoryToggled = [this] (bool on) { setHistoryShown (on); };

    history.onRecall = [this] (const float* levels, double hostTime, double ageSeconds) { spectrum.recall (levels, hostTime, ageSeconds); };
    history.onRecallSongTime = [this] (double hostTime)
    {
        std::array<float, SpectralTimelineCache::numColumns> levels {};

        // A false result means there is nothing stored for that time. The zeros in the array are
        // then not shown as if they were a spectrum, and a notice says so instead.
        if (processor.timelineCache.readSlot (hostTime, levels.data()))
            spectrum.recall (levels.data(), hostTime, 0.0);
        else
            showNotice ("Nothing of the song was recorded at " + RecalledMoment::songTimeText (hostTime) + ".", NoticeBanner::Kind::refused);
    };
    history.onLive = [this] { spectrum.returnToLive(); };
    history.onResizeRequested = [this] (int height)
    {
        // Kept here for the layout and in the processor for the next window. Only the lower limit
        // is applied; layoutChrome() applies the upper one, so a pane squeezed by a small window
        // regains its height when the window grows.
        historyHeight = processor.windowMemory.historyHeight = juce::jmax (historyMinimumHeight, height);
        layoutChrome();
    };

    // Read before setHistoryShown(), whose layout already uses it.
    historyHeight = processor.windowMemory.historyHeight;
    setHistoryShown (processor.windowMemory.historyShown);

    momentBanner.onLive = [this] { spectrum.returnToLive(); };
    spectrum.onRecalledChanged = [this] { refreshMomentBanner(); };
}

void QuillviewEditor::setHistoryShown (bool shouldShow)
{
    if (historyShown == shouldShow)
        return;

    // Set before the toolbar is told, so a call coming back through onHistoryToggled would end at
    // the test above.
    historyShown = processor.windowMemory.historyShown = shouldShow;
    toolbars.setHistoryShown (shouldShow);
    layoutChrome();

    // A pinned moment does not outlast the pane: hiding the pane brings back the live display. A
    // moment that is not pinned is left alone.
    if (! shouldShow && spectrum.getRecalledMoment().isPinned())
        spectrum.returnToLive();
}

void QuillviewEditor::refreshMomentBanner()
{
    const auto& moment = spectrum.getRecalledMoment();

    // Pinned and shown are asked separately: the row marked in the history goes as soon as the
    // moment is not pinned, while the banner stays for as long as a moment is shown.
    if (! moment.isPinned())
        history.forgetRecalledRow();

    momentBanner.show (moment.isShown() ? "Recalled  " + moment.describe() : juce::String());
    // After show(), since the banner's width follows from its text.
    placeMomentBanner();
}

void QuillviewEditor::placeMomentBanner()
{
    // Over the display's top corner, clear of the dB ruler.
    momentBanner.setBounds (momentBanner.boundsAt (spectrumArea.getPosition() + juce::Point<int> (8, 6)));
}

void QuillviewEditor::wireAnnotationEditing()
{
    bubbleLayer.onEditMeasurementNote = [this] (FrequencyMeasurement* meter, juce::Point<int> anchor)
    {
        notePopover.showForMeasurement (meter, anchor, bubbleLayer.getBounds());
        syncToolbarToSelection();
    };
    bubbleLayer.onSelectMeasurement = [this] (const juce::Uuid& id) { annotationLayer.selectMeasurement (id); };

    annotationLayer.onEditMeasurementNote = [this] (FrequencyMeasurement* meter, juce::Point<int> anchor)
    {
        notePopover.showForMeasurement (meter, anchor, annotationLayer.getBounds());
        syncToolbarToSelection();
    };
    annotationLayer.onEditBandNote = [this] (AnnotationBand* band, juce::Point<int> anchor)
    {
        notePopover.showForBand (band, anchor, annotationLayer.getBounds());
        syncToolbarToSelection();
    };
    annotationLayer.onEditStrokeNote = [this] (FreehandStroke* stroke, juce::Point<int> anchor)
    {
        notePopover.showForStroke (stroke, anchor, annotationLayer.getBounds());
        syncToolbarToSelection();
    };
    annotationLayer.onEditSnapshotNote = [this] (AnnotationSnapshot* snapshot, juce::Point<int> anchor)
    {
        notePopover.showForSnapshot (snapshot, anchor, annotationLayer.getBounds());
        syncToolbarToSelection();
    };

    annotationLayer.onAnyMouseDown = [this] { toolbars.dismissAllCogs(); };
    annotationLayer.onTimerStarted = [this] { layerTicksOutOfStep = true; };
    // Selecting in the display, in a bubble or in a sidebar's row goes through the annotation
    // layer, so this one callback keeps the toolbar right for all three.
    annotationLayer.onSelectionChanged = [this] { syncToolbarToSelection(); };
    annotationLayer.getHostTimeSeconds = [this] { return processor.hostTimeSeconds.load(); };
    annotationLayer.readMeterAt = [this] (float freq, float& level, float& drMin, float& drMax)
    {
        return spectrum.readMeter (freq, level, drMin, drMax);
    };
    annotationLayer.readSnapshotAt = [this] (const AnnotationSnapshot& snapshot, float freq)
    {
        const auto& mode = processor.displayMode;
        // A count of 0 stands for hidden bars, here as in getVisibleBandCount() below;
        // getBandCount() gives the number whether they are shown or not.
        return SnapshotExchange::levelAt (snapshot, freq, mode.bandsVisible ? mode.bandCount : 0);
    };
    annotationLayer.bandDanceDataAt = [this] (float freq, float& level, float& activity, float& drMin, float& drMax)
    {
        return spectrum.getBandDanceData (freq, level, activity, drMin, drMax);
    };
    annotationLayer.getVisibleBandCount = [this] { return processor.displayMode.bandsVisible ? processor.displayMode.bandCount : 0; };
    annotationLayer.getBandCount = [this] { return processor.displayMode.bandCount; };

    wireNotes();
    wireSelectionCogs();
}

void QuillviewEditor::wireNotes()
{
    // Clearing the selection reaches the toolbar through onSelectionChanged, so nothing more is
    // needed here.
    notePopover.onDismissed = [this] { annotationLayer.clearSelection(); };
    // A note opens from the display unless a sidebar's row says otherwise once it is open.
    notePopover.onOpening = [this] { noteReturnsTo = &annotationLayer; };
    notePopover.onEscaped = [this]
    {
        // Escape gives the focus back to where the note was opened from. A list whose sidebar has
        // been closed meanwhile is not showing, and the annotation layer gets the focus instead.
        auto* back = noteReturnsTo.getComponent();
        (back != nullptr && back->isShowing() ? back : static_cast<juce::Component*> (&annotationLayer))->grabKeyboardFocus();
    };

    clickAwayFromNote.onMouseDown = [this] (const juce::MouseEvent& e)
    {
        // A click closes the note only if the note is visible, does not hold the keyboard focus
        // and was not itself clicked. Its child components are tested as well, because the event
        // names the innermost component under the mouse.
        if (notePopover.isVisible() && ! notePopover.hasKeyboardFocus (true)
            && e.eventComponent != &notePopover && ! notePopover.isParentOf (e.eventComponent))
            notePopover.dismissUnlessFocusedSoon();
    };
    // With true the listener also hears the clicks on all nested components; otherwise a click on
    // a toolbar or the display would not reach it.
    addMouseListener (&clickAwayFromNote, true);

    windowKeys.onKey = [this] (const juce::KeyPress& key)
    {
        // Keys from inside this window have been offered to it already on their way up.
        if (const auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused == this || isParentOf (focused))
            return false;

        // For a key that reached the window from elsewhere, the result goes back unchanged: false
        // lets the key travel on to the host.
        return keyPressed (key);
    };
}

void QuillviewEditor::wireSelectionCogs()
{
    auto& model = processor.annotations;
    toolbars.onToolChanged = [this] (ToolMode mode) { annotationLayer.setToolMode (mode); };

    // The cogs of the selected annotation change it in place; the undo step was taken when
    // the user took hold of the cog.
    toolbars.onAnnotationEditStarted = [&model] { model.pushUndoState(); };

    toolbars.onStrokeColourChanged = [this, &model] (int i)
    {
        // The id is read when the cog moves, not when the callback is made, so the edit goes to
        // what is selected at that time. The model belongs to the processor, so the captured
        // reference outlives this window.
        model.edit (model.strokes, annotationLayer.getSelectedStrokeId(),
                    [i] (FreehandStroke& stroke) { stroke.colour = AnnotationModel::getPaletteColour (i); });
    };
    toolbars.onStrokePointsChanged = [this, &model] (int i)
    {
        model.edit (model.strokes, annotationLayer.getSelectedStrokeId(), [this, &model, i] (FreehandStroke& stroke)
        {
            // A finer scale that would take the document past the points it keeps is undone.
            const auto previous = stroke;
            // The total can be measured only once the stroke has its new points, so the change is
            // made first and the copy put back if the document exceeds the limit. A total equal to
            // the limit is kept.
            stroke.pointScale = i;
            applyPointScale (stroke, processor.displayMode.bandCount);

            if (model.shownStrokePoints() > DocumentBounds::maxShownStrokePoints)
                stroke = previous;
        });
    };
    toolbars.onMeasurementColourChanged = [this, &model] (int i)
    {
        model.edit (model.measurements, annotationLayer.getSelectedMeasurementId(),
                    [i] (FrequencyMeasurement& meter) { meter.colour = AnnotationModel::getPaletteColour (i); });
    };
    toolbars.onSnapshotOpacityChanged = [this, &model] (int i)
    {
        model.setSnapshotOpacityIndex (annotationLayer.getSelectedSnapshotId(), i);
    };
    toolbars.onSnapshotColourChanged = [this, &model] (int i)
    {
        model.setSnapshotColour (annotationLayer.getSelectedSnapshotId(), AnnotationModel::getPaletteColour (i));
    };

    toolbars.onNoteToggled = [this] { toggleNote(); };
    toolbars.isNoteOpen = [this]
    {
        // The selection is read anew on each question, and each pointer is tested before its id is
        // used. The answer is true only if the open note belongs to the selected item.
        const auto* stroke = selectedStroke();
        const auto* meter = selectedMeasurement();
        const auto* snapshot = selectedSnapshot();
        return (stroke != nullptr && notePopover.isShowingForStroke (stroke->id))
            || (meter != nullptr && notePopover.isShowingForMeasurement (meter->id))
            || (snapshot != nullptr && notePopover.isShowingForSnapshot (snapshot->id));
    };
    toolbars.onDeleteSelected = [this] { deleteSelected(); };
}

//==============================================================================
void QuillviewEditor::wireSidebars()
{
    sidebarSlide.onStep = [this] (float progress) { setSidebarProgress (progress); };
    sidebarSlide.onFinished = [this] { settleSidebar(); };

    wireLayersPanel();
    wireSnapshotsPanel();

    toolbars.onLayersToggled = [this] (bool on)
    {
        // The flag is stored before syncSidebar(), which reads both flags to find the panel to
        // show.
        layersSidebarOpen = on;
        syncSidebar();
    };
    toolbars.onSnapshotsToggled = [this] (bool on)
    {
        snapshotsSidebarOpen = on;
        syncSidebar();
    };
    toolbars.onSnap = [this] { captureSnapshot(); };
}

void QuillviewEditor::wireLayersPanel()
{
    auto& model = processor.annotations;
    // Serves meters and strokes alike: it takes the record and the popover's method for its type,
    // and places the note at the middle of the display, as a row has no position there.
    const auto openNote = [this] (auto* record, auto show)
    {
        (notePopover.*show) (record, annotationLayer.getBounds().getCentre(), annotationLayer.getBounds());
        // Has to follow the call above: while the note opens, onOpening points this at the
        // annotation layer, and an earlier value would be lost.
        noteReturnsTo = layersPanel.getList();
        syncToolbarToSelection();
    };

    layersPanel.onSelectMeasurement = [this] (const juce::Uuid& id) { annotationLayer.selectMeasurement (id); };
    layersPanel.onSelectStroke = [this] (const juce::Uuid& id) { annotationLayer.selectStroke (id); };
    layersPanel.onOpenMeasurementNote = [this, openNote] (const juce::Uuid& id)
    {
        // The row hands over an id, and the record is looked up when the note is asked for. If it
        // has gone from the model, the loop ends and nothing opens.
        for (auto* meter : processor.annotations.measurements)
        {
            if (meter->id == id)
            {
                annotationLayer.selectMeasurement (id);
                openNote (meter, &NotePopover::showForMeasurement);
                return;
            }
        }
    };
    layersPanel.onOpenStrokeNote = [this, openNote] (const juce::Uuid& id)
    {
        for (auto* stroke : processor.annotations.strokes)
        {
            if (stroke->id == id)
            {
                annotationLayer.selectStroke (id);
                openNote (stroke, &NotePopover::showForStroke);
                return;
            }
        }
    };
    layersPanel.onItemDeleted = [this]
    {
        // The deleted record may be the one whose note is open or which is selected, so both are
        // dropped.
        notePopover.hide();
        annotationLayer.clearSelection();
    };
    layersPanel.onSetLayersVisible = [&model] (bool shown)
    {
        // Pushed before the change, so that undo brings back the former visibility.
        model.pushUndoState();
        model.setLayersVisible (shown);
    };
}

void QuillviewEditor::wireSnapshotsPanel()
{
    auto& model = processor.annotations;
    snapshotsPanel.onSelectSnapshot = [this] (const juce::Uuid& id) { annotationLayer.selectSnapshot (id); };
    snapshotsPanel.onOpenSnapshotNote = [this] (const juce::Uuid& id)
    {
        for (auto* snapshot : processor.annotations.snapshots)
        {
            if (snapshot->id == id)
            {
                annotationLayer.selectSnapshot (id);

                // Goes through the callback set in wireAnnotationEditing(), so the note opens as
                // it does from the display. An empty std::function throws when called, hence the
                // test.
                if (annotationLayer.onEditSnapshotNote)
                    annotationLayer.onEditSnapshotNote (snapshot, spectrumArea.getCentre());

                // Set after the note has opened, because onOpening has just pointed it at the
                // annotation layer. Escape then returns the focus to the list.
                noteReturnsTo = snapshotsPanel.getList();

                return;
            }
        }
    };
    snapshotsPanel.onExportSnapshot = [this] (const juce::Uuid& id) { exportSnapshot (id); };
    snapshotsPanel.onExportSnapshotData = [this] (const juce::Uuid& id) { exportSnapshotData (id); };
    snapshotsPanel.onLoadSpectrum = [this] { chooseSpectrumFile(); };
    snapshotsPanel.onSnapshotDeleted = [this]
    {
        notePopover.hide();
        annotationLayer.clearSelection();
    };
    snapshotsPanel.onSetSnapshotsVisible = [&model] (bool shown)
    {
        model.pushUndoState();
        model.setSnapshotsVisible (shown);
    };
}

void QuillviewEditor::captureSnapshot()
{
    // Taken before the undo step is pushed, so a capture that holds nothing leaves no undo step
    // behind that would change nothing.
    auto data = SnapshotCapture::take (processor, spectrum, annotationLayer);

    // Hidden meters and strokes are not captured: a snapshot that would hold nothing is not made.
    if (! SnapshotCapture::holdsAnything (data))
        return;

    auto& model = processor.annotations;
    model.pushUndoState();

    // addSnapshot() may return null, in which case the selection stays as it was.
    if (auto* snapshot = model.addSnapshot (std::move (data)))
        annotationLayer.selectSnapshot (snapshot->id);
}

bool QuillviewEditor::writePngReplacing (const juce::Image& image, const juce::File& target)
{
    return SnapshotExchange::writeReplacing (target, [&image] (juce::OutputStream& stream)
    {
        juce::PNGImageFormat png;
        // The encoder's result is passed on, so writeReplacing() learns whether the picture was
        // written in full.
        return png.writeImageToStream (image, stream);
    });
}

juce::Image QuillviewEditor::snapshotExportImage (const juce::Uuid& id)
{
    // The picture has the size of the display area, with at least 1 px each way, since an image
    // without area would count as null and the export would end without a dialog. The strokes come
    // in through the callback, as the annotation layer draws them and not the view. An unknown id
    // gives a null image.
    for (const auto* s : processor.annotations.snapshots)
        if (s->id == id)
            return spectrum.renderSnapshotToImage (*s, juce::jmax (1, spectrumArea.getWidth()), juce::jmax (1, spectrumArea.getHeight()),
                                                   [this, s] (juce::Graphics& g, int width, int height)
                                                   {
                                                       annotationLayer.paintCapturedStrokes (g, *s, width, height);
                                                   });

    return {};
}

void QuillviewEditor::completeExport (const juce::Image& image, const juce::File& chosen)
{
    // An empty File is what the chooser returns when the user cancels.
    if (chosen != juce::File() && image.isValid())
        writePngReplacing (image, chosen);
}

void QuillviewEditor::exportSnapshot (const juce::Uuid& id)
{
    // Drawn before the dialog opens, so the file shows the snapshot as it was when asked for, even
    // if it is changed or deleted meanwhile.
    const auto image = snapshotExportImage (id);

    if (image.isNull())
        return;

    // A name not yet taken, so a second export does not suggest the first one's file.
    const auto defaultFile = juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
                                 .getChildFile ("Quillview Snapshot.png").getNonexistentSibling (true);

    // The chooser lives until its completion runs, which holds the picture: writing the file
    // needs nothing of this window, so closing it meanwhile is harmless.
    auto chooser = std::make_shared<juce::FileChooser> ("Export Snapshot as PNG", defaultFile, "*.png");
    chooser->launchAsync (exportChooserFlags,
                          [chooser, image] (const juce::FileChooser& fc)
                          {
                              completeExport (image, fc.getResult());
                          });
}

//==============================================================================
void QuillviewEditor::showNotice (const juce::String& text, NoticeBanner::Kind kind)
{
    notice.show (text, kind);
    // layoutChrome() does this again when the display area changes while the notice is up.
    notice.setBounds (notice.boundsIn (spectrumArea));
}

bool QuillviewEditor::completeCsvExport (const juce::String& csv, const juce::File& chosen)
{
    // A cancelled dialog counts as success: nothing was to be written, so no message appears.
    if (chosen == juce::File())
        return true;

    const auto written = SnapshotExchange::writeTextReplacing (csv, chosen);

    if (! written)
        showNotice ("Could not write \"" + chosen.getFileName() + "\": the folder cannot be written to, or the disk is full. "
                    "Nothing was changed.", NoticeBanner::Kind::refused);

    return written;
}

void QuillviewEditor::exportSnapshotData (const juce::Uuid& id)
{
    const auto* snapshot = findSnapshot (id);

    if (snapshot == nullptr)
        return;

    const auto csv = SnapshotExchange::csvOf (*snapshot);
    const auto defaultFile = juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
                                 .getChildFile (SnapshotExchange::csvFileNameOf (*snapshot)).getNonexistentSibling (true);

    // The text is made now, so the file holds the snapshot as it was when asked for, whatever
    // happens to it while the dialog is open; a message needs the window, which may be gone.
    auto chooser = std::make_shared<juce::FileChooser> ("Export Snapshot Data as CSV", defaultFile, "*.csv");
    chooser->launchAsync (exportChooserFlags,
                          [chooser, csv, window = juce::Component::SafePointer<QuillviewEditor> (this)] (const juce::FileChooser& fc)
                          {
                              // Without the window the file is still written; what is lost is the
                              // message should the writing fail.
                              if (window != nullptr)
                                  window->completeCsvExport (csv, fc.getResult());
                              else if (fc.getResult() != juce::File())
                                  SnapshotExchange::writeTextReplacing (csv, fc.getResult());
                          });
}

void QuillviewEditor::chooseSpectrumFile()
{
    auto chooser = std::make_shared<juce::FileChooser> ("Load a Spectrum as a Snapshot",
                                                        juce::File::getSpecialLocation (juce::File::userDesktopDirectory),
                                                        "*.csv;*.txt;*.tsv;*.dat;*.frd");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [chooser, window = juce::Component::SafePointer<QuillviewEditor> (this)] (const juce::FileChooser& fc)
                          {
                              // Loading needs the window and its model, so unlike an export it is
                              // dropped when the window has closed while the dialog was open. The
                              // window is tested first, then whether a file was chosen.
                              if (window != nullptr && fc.getResult() != juce::File())
                                  window->loadSpectrumFile (fc.getResult());
                          });
}

AnnotationSnapshot* QuillviewEditor::loadSpectrumFile (const juce::File& file)
{
    const auto outcome = SnapshotExchange::loadReference (processor.annotations, file, processor.displayMode.bandCount);
    // A message appears either way; whether a snapshot came back decides its kind. The pointer
    // returned is null when the file was refused.
    showNotice (outcome.message, outcome.snapshot != nullptr ? NoticeBanner::Kind::done : NoticeBanner::Kind::refused);

    if (outcome.snapshot != nullptr)
        annotationLayer.selectSnapshot (outcome.snapshot->id);

    return outcome.snapshot;
}

AnnotationSnapshot* QuillviewEditor::findSnapshot (const juce::Uuid& id) const
{
    for (auto* snapshot : processor.annotations.snapshots)
        if (snapshot->id == id)
            return snapshot;

    return nullptr;
}

bool QuillviewEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Says yes wherever the pointer is and whatever the files are. JUCE delivers a drop only to a
    // target that is interested, so a no here would leave filesDropped() unable to explain where
    // to drop.
    return ! files.isEmpty();
}

bool QuillviewEditor::acceptsDropAt (juce::Point<int> position) const
{
    // Both areas are in the window's coordinates. A hidden panel keeps its last bounds, so its
    // visibility has to be tested as well.
    return spectrumArea.contains (position) || (snapshotsPanel.isVisible() && snapshotsPanel.getBounds().contains (position));
}

// Loads the files in the order given and passes over those beyond maxDroppedFiles. A drop outside
// the two accepted areas loads nothing and shows a notice.
void QuillviewEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (! acceptsDropAt ({ x, y }))
    {
        showNotice ("Drop a spectrum file onto the display or the Snapshots panel to load it as a snapshot.", NoticeBanner::Kind::refused);
        return;
    }

    // Each file is a snapshot of its own with its own undo step; the last message stays.
    for (int i = 0; i < juce::jmin (files.size(), maxDroppedFiles); ++i)
        loadSpectrumFile (juce::File (files[i]));
}

//==============================================================================
namespace
{
    /** Tab and Shift+Tab through the window's own order, round and round. */
    class WindowFocusOrder  : public juce::ComponentTraverser
    {
    public:
        explicit WindowFocusOrder (const QuillviewEditor& e) : editor (e) {}

        // None: a host that gives the window the focus as it opens must not light a ring on
        // the first control. Tab into the window starts at the first (see keyPressed).
        juce::Component* getDefaultComponent (juce::Component*) override   { return nullptr; }

        juce::Component* getNextComponent (juce::Component* current) override      { return step (current, 1); }
        juce::Component* getPreviousComponent (juce::Component* current) override  { return step (current, -1); }

        std::vector<juce::Component*> getAllComponents (juce::Component*) override
        {
            return editor.keyboardFocusOrder();
        }

    private:
        juce::Component* step (juce::Component* current, int direction) const
        {
            // Asked for at each step, because panels, notes and the banner come and go between two
            // presses of Tab.
            const auto order = editor.keyboardFocusOrder();

            if (order.empty())
                return nullptr;

            const auto found = std::find (order.begin(), order.end(), current);

            // The present component is not in the order, for instance because it is null or was
            // just hidden: forward starts at the first control and backward at the last.
            if (found == order.end())
                return direction > 0 ? order.front() : order.back();

            const auto size = (int) order.size();
            // Adding the size keeps the sum from going negative, as a remainder in C++ takes the
            // sign of the left operand. With 5 controls, back from 0 gives (0 - 1 + 5) % 5 = 4,
            // and on from 4 gives 10 % 5 = 0.
            return order[(size_t) ((std::distance (order.begin(), found) + direction + size) % size)];
        }

        const QuillviewEditor& editor;
    };
}

std::vector<juce::Component*> QuillviewEditor::keyboardFocusOrder() const
{
    // The toolbars give their controls in two parts, one placed before the display and its panes
    // and one after. The other entries are added only while they are showing, so Tab does not land
    // on something hidden.
    auto order = toolbars.keyboardOrder (true);

    if (annotationLayer.isShowing())
        order.push_back (const_cast<AnnotationLayer*> (&annotationLayer));

    if (momentBanner.isShowing())
        order.push_back (&const_cast<MomentBanner&> (momentBanner).getLiveButton());

    if (history.isShowing())
        order.push_back (const_cast<HistoryPane*> (&history));

    for (auto* button : toolbars.keyboardOrder (false))
        order.push_back (button);

    if (activeSidebar != nullptr && activeSidebar->isShowing())
        if (auto* list = static_cast<SidebarFrame*> (activeSidebar)->getList())
            order.push_back (list);

    if (notePopover.isShowing())
        order.push_back (&const_cast<NotePopover&> (notePopover).getTextEditor());

    return order;
}

std::unique_ptr<juce::ComponentTraverser> QuillviewEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<WindowFocusOrder> (*this);
}

// Returning false leaves the key to the host. Tab is tested before the modifiers, because
// Shift+Tab carries one and would otherwise be turned away.
bool QuillviewEditor::keyPressed (const juce::KeyPress& key)
{
    // Tab into a window where nothing has the focus yet: the first control, or with Shift the last.
    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        const auto* focused = juce::Component::getCurrentlyFocusedComponent();

        // A control inside the window already has the focus, so the key is left to JUCE, which
        // moves on through the traverser above.
        if (focused != nullptr && focused != this && isParentOf (focused))
            return false;

        const auto order = keyboardFocusOrder();

        if (order.empty())
            return false;

        (key.getModifiers().isShiftDown() ? order.back() : order.front())->grabKeyboardFocus();
        return true;
    }

    // A key that would do nothing here is the host's (with nothing selected, N and Delete are).
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    // Tested once for all the keys below, with the same three lookups that deleteSelected() and
    // toggleNote() use, so a key is taken only if there is something for it to act on.
    const auto hasSelection = selectedStroke() != nullptr || selectedMeasurement() != nullptr || selectedSnapshot() != nullptr;

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        // With nothing selected, Escape leaves a recalled moment for the live display.
        if (! hasSelection && ! notePopover.isVisible())
        {
            if (! spectrum.getRecalledMoment().isShown())
                return false;

            spectrum.returnToLive();
            return true;
        }

        // An open note or a selection goes first. With a recalled moment on the display as well,
        // it takes a second Escape to return to the live spectrum.
        notePopover.hide();
        annotationLayer.clearSelection();
        return true;
    }

    if (! hasSelection)
        return false;

    if (key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey))
    {
        deleteSelected();
        return true;
    }

    // The key code may arrive as the upper or the lower case letter, so both are accepted.
    if (key.getKeyCode() == 'N' || key.getKeyCode() == 'n')
    {
        toggleNote();
        return true;
    }

    return false;
}
