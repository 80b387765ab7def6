/*
 * Builds the two button strips along the left and right edges of the display and keeps their
 * buttons and cogs in step with values held elsewhere. Clicks and cog turns go out through
 * std::function members, tested at the moment of the call so that an unset one is skipped; the FFT
 * and RTA buttons write to the shared SpectrumDisplayMode instead. Values come back in through the
 * setters, which light buttons without a notification and set cogs with a flag raised:
 * mirroringSettings silences the three analysis cogs, syncing the five annotation cogs. The
 * setters use buttons and cogs without null checks, so both strips must be built before anything
 * is mirrored.
 */
#include "controls/AnalyzerToolbars.h"
#include "model/AnnotationModel.h"

namespace
{
    using Stack = NotchToolbar::Stack;
    using Opens = Notch::OpensToward;
    using Direction = CogSelect::DragDirection;

    // JUCE takes a radio group id of 0 as "no group", so both ids must be non-zero. They differ so
    // that choosing a tool can't switch off a source.
    constexpr int toolRadioGroup = 100;
    constexpr int sourceRadioGroup = 200;
    // The number of stops on the three colour cogs. It has to match the number of entries in
    // paletteNames(), or a stop would go unnamed.
    constexpr int paletteSize = 9;

    // What assistive technology reads for each option of the annotation cogs.
    juce::StringArray paletteNames()
    {
        // An entry's position is the same index that paintColourSwatch() hands to
        // AnnotationModel::getPaletteColour(), so the order here must follow the palette's. Index
        // 0 is read as "Coral red", index 8 as "White".
        return { "Coral red", "Cyan", "Yellow", "Green", "Orange", "Violet", "Pink", "Sky blue", "White" };
    }

    // Starts from the labels drawn on the wheel and then replaces two of them with words, because
    // those two stops are shown as symbols and not as numbers.
    juce::StringArray pointScaleNames()
    {
        juce::StringArray names;

        for (const auto& row : AnalyzerOptions::pointScales)
            names.add (juce::String::fromUTF8 (row.label));

        // Both replacements go by position: the as-drawn row through its own constant, the
        // one-per-band row as the last in the table. A row appended after that one would take over
        // its name.
        names.set ((int) AnalyzerOptions::asDrawnPointScaleIndex, "As drawn");
        names.set (names.size() - 1, "One per band");
        return names;
    }

    juce::StringArray opacityNames()
    {
        juce::StringArray names;

        for (const auto& row : AnalyzerOptions::snapshotOpacities)
            names.add (row.label);

        return names;
    }

    namespace Help
    {
        // The escaped bytes in these texts are UTF-8. The texts that stand whole reach
        // juce::String through text(), by way of the const char* form of trackTool().
        constexpr auto hold = "Freeze the live display exactly where it is \xe2\x80\x94 the FFT trace, the peak overlay, the RTA bars and their envelopes all stop advancing and hold the frame they last drew \xe2\x80\x94 so you can study a passing moment or time a snapshot to it. Switch it off and the live update resumes from that same frame. It is never saved, so it always comes back up unfrozen.";
        constexpr auto history = "Show or hide the session's history under the display: the last ten minutes the analyzer saw, newest at the top, coloured by the level ruler's range. Click or drag a row to bring that moment up on the display, step with Up and Down, and press Escape or Live to come back to the present. The wheel zooms from ten seconds to the whole ten minutes, Shift and the wheel scroll back while recording goes on, and Newest catches up again. The history is never saved with the session.";
        constexpr auto fft = "The full-resolution spectrum, drawn as a line rather than a filled curve so it stays readable where it crosses the RTA bars. Layers on top of them, and reads fine on its own.";
        constexpr auto rta = "The constant-Q bar layer, split at whatever resolution the Bands button below offers. Off leaves the bars undrawn, and measurements then read the exact frequency under the cursor instead of snapping to a band.";
        constexpr auto stereo = "Full stereo image: left and right combined by energy after the FFT, so the width content that Mid cancels is kept. This is not the mono (L+R)/2 sum - that is M.";
        constexpr auto left = "Analyse the left channel only.";
        constexpr auto right = "Analyse the right channel only.";
        constexpr auto mid = "Sum of L+R divided by two: the centre, mono-compatible image. All side (width) content cancels out.";
        constexpr auto side = "Difference of L-R divided by two: the stereo-width content. Reads silence when the input is fully centre-correlated. Audio is never modified.";
        constexpr auto monitoring = "Whether the plugin hears its input at all. Off feeds silence to both analyzers, so the bars and the trace fall away to the floor the way they do when a song ends, and come back the moment you light it again. Audio still passes through untouched and everything you have drawn stays where it is, which is the point: the display becomes yours to read on its own. A parameter like any other, so the host can automate it.";
        constexpr auto layers = "Show or hide the Layers sidebar: your measurements and freehand strokes.";
        constexpr auto snapshots = "Show or hide the Snapshots sidebar: captured frozen spectra for A/B comparison.";
        constexpr auto select = "Pick an annotation up without drawing on it or metering through it. Click a stroke, a meter, a band or a snapshot to select it; click empty space to select nothing. A stroke raises its colour and point-count cogs partway down this same strip, a meter its colour, and either one a note toggle and a delete. Double-click to open the note instead.";
        constexpr auto measure = "Click a band or frequency to place a Level+DR meter. It comes up selected, with its colour, note and delete waiting in the notch partway down this same strip. Drag its bubble on the ruler to fine-tune. Clicking a meter that is already there does nothing at all \xe2\x80\x94 take one away with the delete button, or right-click its bubble.";
        constexpr auto pencil = "Draw freehand marks straight onto the display. The line comes up selected when you release, with its options in the notch partway down this same strip. Right-click cancels a stroke in progress.";
        constexpr auto snap = "Freeze the current analyzer into a snapshot group: whichever of the FFT and RTA layers are switched on, plus every visible meter's Level and DR and every visible drawing's line and polygon, captured as they are on this frame and paused there.";
        constexpr auto compare = "Draw another Quillview's live spectrum behind this one, in lavender, to see this track against that one: pick one of the other instances in this host, listed by its track's name, and pick it again to stop. The choice is saved with the session by that name and comes back when a track of that name does; until then it is marked as not present. Instances a host runs in processes of their own cannot see each other.";
        constexpr auto strokeColour = "The colour this stroke is drawn in. The button wears the colour itself rather than a symbol for it. Drag up or down to walk the nine-colour palette, or click to pin the wheel and turn it directly.";
        constexpr auto meterColour = "The colour this meter, its bubble and its labels are drawn in. Drag up or down to walk the nine-colour palette, or click to pin the wheel and turn it directly.";
        constexpr auto strokePoints = "How many vertices the drawn line is reduced to, from the points the drag actually produced. The numbered stops scale that count; the three-bar one between 1/2 and 2 gives the drawing back exactly as it was made; and the infinity one past 16 puts one vertex at the centre of each band the line crosses, which follows the Bands resolution as it changes. Fewer points dance more coarsely, more points follow the spectrum more closely. The line as drawn is always kept, so none of this destroys anything.";
        constexpr auto snapshotColour = "The colour this snapshot's frozen spectrum is tinted in \xe2\x80\x94 its RTA bars and, where the FFT trace was captured, that too. The button wears the colour itself rather than a symbol for it. Drag up or down to walk the palette, which runs to white, or click to pin the wheel and turn it directly.";
        constexpr auto note = "Open this annotation's note, or close it again if it is already open. Lit while the note is up. The same note a double-click on the annotation opens, so labelling a line you have just selected needs no trip across the display.";
        constexpr auto deleteSelected = "Remove the selected annotation, its note and its labels with it. One undo step brings it back. This is now the way in from the analyzer itself: the Measure tool no longer removes a meter on a second click, so whichever tool is up, select and delete.";

        // The texts that come in an opening and an ending get the current option's label between
        // them each time they are asked for, so the help names the setting as it stands at that
        // moment.
        constexpr auto bandsOpening = "How finely the RTA bars are split: ";
        constexpr auto bandsEnding = ". Drag up or down to cycle the resolutions, with the wheel turning behind the notch to show where you have got to, or click to pin the wheel and turn it directly. Comes up on its own while the host or a bound controller is moving it. Dims while the RTA layer is off.";
        constexpr auto windowOpening = "How far back the dynamic-range envelope looks: ";
        constexpr auto windowEnding = ". Drag up or down to cycle the windows, with the wheel turning behind the notch to show where you have got to, or click to pin the wheel and turn it directly. Comes up on its own while the host or a bound controller is moving it.";
        constexpr auto tiltOpening = "Reads the live display against a sloped reference: ";
        constexpr auto tiltEnding = ". Each stop weights every bin by its distance from the 1 kHz pivot, so the downward slope a balanced mix naturally carries reads closer to level. Drag up or down to cycle the stops, with the wheel turning behind the notch and the button's slope icon following, or click to pin the wheel and turn it directly. Comes up on its own while the host or a bound controller is moving it. Display only: the audio is never touched, and the scrub-back history stays un-weighted.";
        constexpr auto opacityOpening = "How visible this snapshot is: ";
        constexpr auto opacityEnding = ". Drag up or down to walk the ladder, with the wheel turning behind the notch to show where you have got to, or click to pin the wheel and turn it directly. Per snapshot, so each frozen spectrum sits at its own depth behind the live trace \xe2\x80\x94 dim one to keep it as a reference while another stays full for the comparison you are making against the input.";
    }

    // Clamps the index to the table, so a stale or foreign index gives the nearest row instead of
    // reading outside: with 5 rows, -1 gives row 0 and 9 gives row 4. The table must have at least
    // one row.
    template <typename Table>
    const auto& rowOf (const Table& table, int index)
    {
        return table[(size_t) juce::jlimit (0, (int) table.size() - 1, index)];
    }

    // juce::String's plain const char* constructor expects ASCII. Labels and help texts may hold
    // other characters, so they are decoded as UTF-8 here.
    juce::String text (const char* utf8)
    {
        return juce::String (juce::CharPointer_UTF8 (utf8));
    }
}

// None of the callbacks is called while the strips are built: initial states are set without a
// notification, and the cogs get their index before they are wired.
AnalyzerToolbars::AnalyzerToolbars (SpectrumDisplayMode& mode)
    : displayMode (mode)
{
    // This component spans the whole area between the two strips. It takes no clicks itself, so
    // those between the strips fall through to what lies behind, while its children still get
    // theirs.
    setInterceptsMouseClicks (false, true);

    addAndMakeVisible (leftToolbar);
    addAndMakeVisible (rightToolbar);

    // The strips change only when a control does; between those, every repaint over them (the
    // spectrum's ticks, a sliding sidebar) blits their pictures.
    leftToolbar.setBufferedToImage (true);
    // A buffered component keeps showing its cached picture until it is repainted, so a change
    // that doesn't repaint by itself needs an explicit repaint(), as in setSidebarCounts().
    rightToolbar.setBufferedToImage (true);

    buildLeftToolbar();
    buildRightToolbar();

    // Only after both builds, because the call that follows uses rtaButton, fftButton, bandsButton
    // and bandsCog. It is made by hand once so that the buttons show the mode as it already
    // stands, not only its later changes.
    displayMode.addListener (this);
    spectrumDisplayModeChanged();

    refreshSourceAvailability();
}

AnalyzerToolbars::~AnalyzerToolbars()
{
    // Comes first, so that a mode change can't reach buttons and cogs that are being taken down.
    displayMode.removeListener (this);

    // The tools list holds plain pointers to buttons it doesn't own. They are still valid here,
    // because members are destroyed only after this body has run.
    for (const auto& tool : tools)
        tool.component->removeMouseListener (this);

    // The cogs unhook themselves from their buttons, which the toolbars still own.
    bandsCog.reset();
    windowCog.reset();
    tiltCog.reset();
    strokeColourCog.reset();
    pointScaleCog.reset();
    meterColourCog.reset();
    snapshotOpacityCog.reset();
    snapshotColourCog.reset();
}

//==============================================================================
std::unique_ptr<CogSelect> AnalyzerToolbars::makeCog (LedToolButton& button, int numOptions, Direction direction, int initialIndex)
{
    auto cog = std::make_unique<CogSelect> (button, numOptions);
    cog->setWheelFactory (HeroIcons::cog);
    cog->setDragDirection (direction);
    cog->setIndex (initialIndex);   // before onChange is wired: the build reports nothing
    cog->attachWheelTo (*this);
    return cog;
}

// The view buttons come first because the RTA notch they create is the one the analysis settings
// are added to.
void AnalyzerToolbars::buildLeftToolbar()
{
    // Band resolution and DR window share the RTA's notch, below its button.
    auto& rtaNotch = addViewButtons();
    addAnalysisSettings (rtaNotch);
    addSourceButtons();
}

// Returns the RTA notch so that the caller can put the Bands and Window buttons into it.
Notch& AnalyzerToolbars::addViewButtons()
{
    auto& holdNotch = leftToolbar.addNotch (Opens::inboard, Stack::start, false);
    holdButton = holdNotch.addButton ("Hold");
    holdButton->setGlyphText ("HOLD");
    holdButton->setClickingTogglesState (true);
    // JUCE flips a toggling button before it calls onClick, so getToggleState() is already the new
    // state here: true for the click that turns Hold on.
    holdButton->onClick = [this] { if (onHoldChanged) onHoldChanged (holdButton->getToggleState()); };
    trackTool (*holdButton, "Hold", Help::hold);

    historyButton = holdNotch.addButton ("History");
    historyButton->setGlyphFactory (HeroIcons::clock);
    historyButton->setClickingTogglesState (true);
    historyButton->onClick = [this] { if (onHistoryToggled) onHistoryToggled (historyButton->getToggleState()); };
    trackTool (*historyButton, "History", Help::history);

    auto& fftNotch = leftToolbar.addNotch (Opens::inboard, Stack::start, false);
    fftButton = fftNotch.addButton ("FFT");
    fftButton->setGlyphText ("FFT");
    fftButton->setClickingTogglesState (true);
    // The mode holds the truth and the button only shows it. Listeners are notified just when the
    // two differ, and spectrumDisplayModeChanged() copies the value back without a notification,
    // so the round trip ends there.
    fftButton->onClick = [this]
    {
        if (displayMode.fftVisible != fftButton->getToggleState())
        {
            displayMode.fftVisible = fftButton->getToggleState();
            displayMode.notify();
        }
    };
    trackTool (*fftButton, "FFT", Help::fft);

    auto& rtaNotch = leftToolbar.addNotch (Opens::inboard, Stack::start, false);
    rtaButton = rtaNotch.addButton ("RTA");
    rtaButton->setGlyphText ("RTA");
    rtaButton->setClickingTogglesState (true);
    // Only a starting look: the constructor's call to spectrumDisplayModeChanged() replaces it
    // with the mode's own value.
    rtaButton->setToggleState (true, juce::dontSendNotification);
    rtaButton->onClick = [this]
    {
        if (displayMode.bandsVisible != rtaButton->getToggleState())
        {
            displayMode.bandsVisible = rtaButton->getToggleState();
            displayMode.notify();
        }
    };
    trackTool (*rtaButton, "RTA", Help::rta);
    return rtaNotch;
}

// Sets up the three cogs for values the host can also move. Turning one only reports the new
// index. The index member and the button's glyph follow when the value comes back through
// spectrumDisplayModeChanged(), setDrWindowIndex() or setTiltIndex().
void AnalyzerToolbars::addAnalysisSettings (Notch& rtaNotch)
{
    bandsButton = rtaNotch.addButton ("Bands");
    bandsButton->setGlyphText (text (rowOf (AnalyzerOptions::bandResolutions, bandResolutionIndex).shortLabel));
    // Built at the index the glyph was just drawn from, so wheel and button agree from the start.
    // Dragging up lowers the index on this cog and the window's, while on the tilt cog it raises
    // it.
    bandsCog = makeCog (*bandsButton, (int) AnalyzerOptions::bandResolutions.size(), Direction::upDecreases, bandResolutionIndex);
    bandsCog->setLabel ("Band Resolution", CogWheel::Side::toRight);
    bandsCog->setOptionNames (AnalyzerOptions::bandResolutionChoices());
    // A function rather than a fixed text: it reads bandResolutionIndex when the help is asked
    // for. A string made here would go on naming the resolution the strip was built with.
    trackTool (*bandsButton, "Band resolution", [this]
    {
        return Help::bandsOpening + text (rowOf (AnalyzerOptions::bandResolutions, bandResolutionIndex).label) + Help::bandsEnding;
    });

    windowButton = rtaNotch.addButton ("Window");
    windowButton->setGlyphText (text (rowOf (AnalyzerOptions::drWindows, drWindowIndex).shortLabel));
    windowCog = makeCog (*windowButton, (int) AnalyzerOptions::drWindows.size(), Direction::upDecreases, drWindowIndex);
    windowCog->setLabel ("DR Window", CogWheel::Side::toRight);
    windowCog->setOptionNames (AnalyzerOptions::drWindowChoices());
    trackTool (*windowButton, "DR window", [this]
    {
        return Help::windowOpening + text (rowOf (AnalyzerOptions::drWindows, drWindowIndex).label) + Help::windowEnding;
    });

    // Tilt gets a notch of its own in the middle stack, apart from the settings that sit with the
    // RTA button.
    auto& tiltNotch = leftToolbar.addNotch (Opens::inboard, Stack::middle, false);
    tiltButton = tiltNotch.addButton ("Tilt");
    tiltButton->setGlyphFactory (HeroIcons::tiltFlat);
    tiltCog = makeCog (*tiltButton, (int) AnalyzerOptions::tilts.size(), Direction::upIncreases, tiltIndex);
    tiltCog->setValueLabels (AnalyzerOptions::tiltCogLabels(), CogWheel::Side::toRight);
    tiltCog->setOptionNames (AnalyzerOptions::tiltChoices());
    trackTool (*tiltButton, "Spectral tilt", [this]
    {
        return Help::tiltOpening + text (rowOf (AnalyzerOptions::tilts, tiltIndex).label) + Help::tiltEnding;
    });

    // Host-parameter cogs report every change, mirrored ones included; the owner drops repeats.
    const auto engageExclusively = [this] (CogSelect& cog) { cog.onEngage = [this, &cog] { dismissAllCogsExcept (&cog); }; };
    // The callback is passed as a pointer to member and looked up when the cog changes. The owner
    // can therefore assign it after construction; a copy taken here would keep whatever it held
    // during the build.
    const auto wireSetting = [this] (CogSelect& cog, Setting setting, std::function<void (int)> AnalyzerToolbars::* callback)
    {
        cog.onChange = [this, callback] (int i)
        {
            // While a setter copies a value into the cog, mirroringSettings is true and the change
            // stops here. Without this check, a value that came from the host would be sent
            // straight back to it.
            if (! mirroringSettings && this->*callback)
                (this->*callback) (i);
        };
        // Passes on both ends of a gesture, true at the start and false at the end, whatever
        // mirroringSettings says.
        cog.onGesture = [this, setting] (bool started) { if (onSettingGesture) onSettingGesture (setting, started); };
    };

    // Engaging one cog closes the other seven, the annotation cogs included, so at most one wheel
    // is left up.
    engageExclusively (*bandsCog);
    engageExclusively (*windowCog);
    engageExclusively (*tiltCog);
    wireSetting (*bandsCog, Setting::bandResolution, &AnalyzerToolbars::onBandResolutionChanged);
    wireSetting (*windowCog, Setting::drWindow, &AnalyzerToolbars::onDrWindowChanged);
    wireSetting (*tiltCog, Setting::tilt, &AnalyzerToolbars::onTiltChanged);
}

// The five sources form one radio group. Input monitoring sits in a notch of its own and outside
// the group, so it switches independently of the source.
void AnalyzerToolbars::addSourceButtons()
{
    auto& sourceNotch = leftToolbar.addNotch (Opens::inboard, Stack::end, false);
    // The text "St" is only a placeholder, replaced by the icon set next. The button's name is its
    // title, "Stereo", and that is what findButton() looks for.
    stereoButton = addSourceButton (sourceNotch, "St", AnalysisSource::stereo, "Stereo", Help::stereo);
    stereoButton->setGlyphFactory (HeroIcons::signals);
    // Lit without a report, so the owner isn't told of this choice; setSelectedSource() brings the
    // buttons in line with the real source.
    stereoButton->setToggleState (true, juce::dontSendNotification);
    leftButton = addSourceButton (sourceNotch, "L", AnalysisSource::left, "Left", Help::left);
    rightButton = addSourceButton (sourceNotch, "R", AnalysisSource::right, "Right", Help::right);
    midButton = addSourceButton (sourceNotch, "M", AnalysisSource::mid, "Mid (M)", Help::mid);
    sideButton = addSourceButton (sourceNotch, "S", AnalysisSource::side, "Side (S)", Help::side);

    auto& monitoringNotch = leftToolbar.addNotch (Opens::outboard, Stack::end, true);
    monitoringButton = monitoringNotch.addButton ("Monitoring");
    monitoringButton->setGlyphText ("IN");
    monitoringButton->setClickingTogglesState (true);
    monitoringButton->setToggleState (true, juce::dontSendNotification);
    monitoringButton->onClick = [this] { if (onMonitoringChanged) onMonitoringChanged (monitoringButton->getToggleState()); };
    trackTool (*monitoringButton, "Input monitoring", Help::monitoring);
}

// The wiring has to follow addAnnotationOptions(), which creates the cogs it dereferences. Each
// wired cog keeps a reference to its index member and writes to it on every change.
void AnalyzerToolbars::buildRightToolbar()
{
    addSidebarButtons();
    addToolButtons();
    addAnnotationOptions();
    addHelpButton();

    wireAnnotationCog (*strokeColourCog, strokeColourIndex, &AnalyzerToolbars::onStrokeColourChanged);
    wireAnnotationCog (*meterColourCog, measurementColourIndex, &AnalyzerToolbars::onMeasurementColourChanged);
    wireAnnotationCog (*pointScaleCog, pointScaleIndex, &AnalyzerToolbars::onStrokePointsChanged);
    wireAnnotationCog (*snapshotOpacityCog, snapshotOpacityIndex, &AnalyzerToolbars::onSnapshotOpacityChanged);
    wireAnnotationCog (*snapshotColourCog, snapshotColourIndex, &AnalyzerToolbars::onSnapshotColourChanged);

    // Nothing is selected at first, so the options notch starts hidden. This call dereferences all
    // five annotation cogs and the notch, so it belongs at the end of the build.
    setLayerOptionsVisible (false, false, false);
}

// Layers and Snapshots exclude each other but can both be off, which a radio group would not
// allow. The two click handlers therefore do the switching themselves.
void AnalyzerToolbars::addSidebarButtons()
{
    auto& sidebarNotch = rightToolbar.addNotch (Opens::outboard, Stack::middle, true);
    layersButton = sidebarNotch.addButton ("Layers");
    layersButton->setGlyphFactory (HeroIcons::layers);
    layersButton->setClickingTogglesState (true);
    // With Snapshots lit, a click on Layers reports onLayersToggled (true) and then
    // onSnapshotsToggled (false): the opening comes before the closing. A click that turns Layers
    // off reports only that.
    layersButton->onClick = [this]
    {
        const auto on = layersButton->getToggleState();

        // Switched off without a notification, because the other button's own onClick would report
        // the closing too and the owner would hear of it twice.
        if (on)
            snapshotsButton->setToggleState (false, juce::dontSendNotification);

        if (onLayersToggled)
            onLayersToggled (on);

        // Sent whether or not the other sidebar was open, so the owner must accept a closing for
        // one that is already closed.
        if (on && onSnapshotsToggled)
            onSnapshotsToggled (false);
    };
    trackTool (*layersButton, "Layers", Help::layers);

    snapshotsButton = sidebarNotch.addButton ("Snapshots");
    snapshotsButton->setGlyphFactory (HeroIcons::photo);
    snapshotsButton->setClickingTogglesState (true);
    // The mirror image of the Layers handler, with the same order of reports: its own state first,
    // then the other's closing.
    snapshotsButton->onClick = [this]
    {
        const auto on = snapshotsButton->getToggleState();

        if (on)
            layersButton->setToggleState (false, juce::dontSendNotification);

        if (onSnapshotsToggled)
            onSnapshotsToggled (on);

        if (on && onLayersToggled)
            onLayersToggled (false);
    };
    trackTool (*snapshotsButton, "Snapshots", Help::snapshots);
}

void AnalyzerToolbars::addToolButtons()
{
    auto& toolNotch = rightToolbar.addNotch (Opens::inboard, Stack::start, false);
    // Shared set-up for the three tools. They go into one notch and one radio group, so lighting
    // one puts out the others.
    const auto addTool = [&] (const char* name, GlyphFactory glyph, ToolMode mode, const char* help)
    {
        auto* button = toolNotch.addButton (name);
        button->setGlyphFactory (std::move (glyph));
        button->setClickingTogglesState (true);
        button->setRadioGroupId (toolRadioGroup);
        // A radio group "clicks" the button it switches off too; only the one switched on speaks.
        button->onClick = [this, button, mode] { if (button->getToggleState() && onToolChanged) onToolChanged (mode); };
        trackTool (*button, name, help);
        return button;
    };

    selectButton = addTool ("Select", HeroIcons::cursorArrow, ToolMode::Select, Help::select);
    measureButton = addTool ("Measure", HeroIcons::protractor, ToolMode::Measure, Help::measure);
    pencilButton = addTool ("Pencil", HeroIcons::pencil, ToolMode::Pencil, Help::pencil);
    // Measure is the starting tool, lit without calling onToolChanged. The owner has to start in
    // the same mode by itself.
    measureButton->setToggleState (true, juce::dontSendNotification);

    auto& snapNotch = rightToolbar.addNotch (Opens::inboard, Stack::start, false);
    snapButton = snapNotch.addButton ("Snap");
    snapButton->setGlyphFactory (HeroIcons::camera);
    // Snap is a plain push button: it holds no state and reports each click.
    snapButton->onClick = [this] { if (onSnap) onSnap(); };
    trackTool (*snapButton, "Snap", Help::snap);

    compareButton = snapNotch.addButton ("Compare");
    compareButton->setGlyphFactory (HeroIcons::square2Stack);
    // A click doesn't change the button's own light, which is left to setCompareState(). The
    // button is passed along so the owner knows which component was clicked.
    compareButton->onClick = [this] { if (onCompareClicked) onCompareClicked (*compareButton); };
    trackTool (*compareButton, "Compare", Help::compare);
}

// For a history opened or closed by other means than this button: the light follows and
// onHistoryToggled isn't called.
void AnalyzerToolbars::setHistoryShown (bool shown)
{
    historyButton->setToggleState (shown, juce::dontSendNotification);
}

// Sets light and badge on every call, so no earlier state lingers: showing is lit without a badge,
// missing is unlit with "?", and any other state has neither.
void AnalyzerToolbars::setCompareState (CompareState state)
{
    compareButton->setToggleState (state == CompareState::showing, juce::dontSendNotification);
    compareButton->setTextBadge (state == CompareState::missing ? juce::String ("?") : juce::String());
}

// One notch holds the options of strokes, meters and snapshots together, and
// setLayerOptionsVisible() shows the part that fits the selection. Note and Delete aren't switched
// one by one there: they come and go with the notch, so they serve all three kinds.
void AnalyzerToolbars::addAnnotationOptions()
{
    annotationOptionsNotch = &rightToolbar.addNotch (Opens::inboard, Stack::middle, false);
    auto& options = *annotationOptionsNotch;

    strokeColourButton = options.addButton ("Stroke colour");
    paintColourSwatch (*strokeColourButton, strokeColourIndex);
    // The colour cogs start at stop 0 whatever is selected later; the setSelected... methods set
    // the real index before the button is shown for an annotation.
    strokeColourCog = makeCog (*strokeColourButton, paletteSize, Direction::upIncreases, 0);
    strokeColourCog->setLabel ("Colour", CogWheel::Side::toLeft);
    strokeColourCog->setOptionNames (paletteNames());
    trackTool (*strokeColourButton, "Stroke colour", Help::strokeColour);

    meterColourButton = options.addButton ("Meter colour");
    paintColourSwatch (*meterColourButton, measurementColourIndex);
    meterColourCog = makeCog (*meterColourButton, paletteSize, Direction::upIncreases, 0);
    meterColourCog->setLabel ("Colour", CogWheel::Side::toLeft);
    meterColourCog->setOptionNames (paletteNames());
    trackTool (*meterColourButton, "Meter colour", Help::meterColour);

    pointsButton = options.addButton ("Points");
    paintPointScaleGlyph (pointScaleIndex);
    pointScaleCog = makeCog (*pointsButton, (int) AnalyzerOptions::pointScales.size(), Direction::upIncreases, 0);
    pointScaleCog->setLabel ("Point Scale", CogWheel::Side::toLeft);
    pointScaleCog->setOptionNames (pointScaleNames());
    trackTool (*pointsButton, "Stroke points", Help::strokePoints);

    snapshotOpacityButton = options.addButton ("Snapshot opacity");
    snapshotOpacityButton->setGlyphText (text (rowOf (AnalyzerOptions::snapshotOpacities, snapshotOpacityIndex).shortLabel));
    // Unlike the colour cogs, this one starts at its member's index, the same one the glyph text
    // was just taken from.
    snapshotOpacityCog = makeCog (*snapshotOpacityButton, (int) AnalyzerOptions::snapshotOpacities.size(),
                                  Direction::upIncreases, snapshotOpacityIndex);
    snapshotOpacityCog->setLabel ("Opacity", CogWheel::Side::toLeft);
    snapshotOpacityCog->setOptionNames (opacityNames());
    trackTool (*snapshotOpacityButton, "Snapshot opacity", [this]
    {
        return Help::opacityOpening + text (rowOf (AnalyzerOptions::snapshotOpacities, snapshotOpacityIndex).label) + Help::opacityEnding;
    });

    snapshotColourButton = options.addButton ("Snapshot colour");
    paintColourSwatch (*snapshotColourButton, snapshotColourIndex);
    snapshotColourCog = makeCog (*snapshotColourButton, paletteSize, Direction::upIncreases, 0);
    snapshotColourCog->setLabel ("Colour", CogWheel::Side::toLeft);
    snapshotColourCog->setOptionNames (paletteNames());
    trackTool (*snapshotColourButton, "Snapshot colour", Help::snapshotColour);

    noteButton = options.addButton ("Note");
    noteButton->setGlyphFactory (HeroIcons::framedText);
    // The click changes no state here. The button's light is set from isNoteOpen() whenever the
    // selection is set or cleared, so after opening or closing a note the owner has to set the
    // selection again for the light to follow.
    noteButton->onClick = [this] { if (onNoteToggled) onNoteToggled(); };
    trackTool (*noteButton, "Note", Help::note);

    deleteButton = options.addButton ("Delete");
    deleteButton->setGlyphFactory (HeroIcons::crossDisc);
    deleteButton->onClick = [this] { if (onDeleteSelected) onDeleteSelected(); };
    trackTool (*deleteButton, "Delete", Help::deleteSelected);
}

// This button isn't registered through trackTool(), so title and accessible help are set by hand.
// It also means that hovering over it explains nothing and that pressing it doesn't close an open
// cog.
void AnalyzerToolbars::addHelpButton()
{
    helpButton = rightToolbar.addLooseButton (Stack::end, "Help");
    helpButton->setGlyphFactory (HeroIcons::lifebuoy);
    helpButton->setClickingTogglesState (true);
    helpButton->setTitle ("Help");
    helpButton->accessibleHelp = [] { return juce::String ("While lit, resting the pointer on a control explains what it does."); };
    helpButton->onClick = [this]
    {
        // Help can be switched on while the pointer already rests on a tool, for instance from the
        // keyboard. No mouseEnter would come for that tool, so it is looked up and explained at
        // once.
        if (helpButton->getToggleState())
        {
            for (const auto& tool : tools)
            {
                if (tool.component->isMouseOver (true))
                {
                    notifyToolHover (*tool.component);
                    return;
                }
            }
        }

        // Reached when help was switched off, or switched on with the pointer on none of the
        // tools. In both cases an explanation still showing has to go.
        if (onToolHoverEnd)
            onToolHoverEnd();
    };
}

// Wires a cog that edits the selected annotation. Unlike the analysis cogs, it stores the new
// index and repaints its button at once, without waiting for the value to come back.
void AnalyzerToolbars::wireAnnotationCog (CogSelect& cog, int& indexMember, std::function<void (int)> AnalyzerToolbars::* callback)
{
    cog.onEngage = [this, &cog]
    {
        dismissAllCogsExcept (&cog);
        // Arms the edit without reporting it. Opening a wheel and closing it again without a
        // change therefore starts no edit.
        editPending = true;
    };

    cog.onChange = [this, &cog, &indexMember, callback] (int i)
    {
        // Index and glyph are updated even while syncing, so the button matches the cog whoever
        // moved it. Only the reports below are held back.
        indexMember = i;
        applyAnnotationCogIndex (cog, i);

        if (syncing)
            return;

        // The first change after an engage reports the start of an edit and the later ones don't:
        // a drag across four colours gives one onAnnotationEditStarted() and four value callbacks.
        // The start goes out first, while the annotation still has its old value.
        if (editPending)
        {
            editPending = false;

            if (onAnnotationEditStarted)
                onAnnotationEditStarted();
        }

        if (this->*callback)
            (this->*callback) (i);
    };
}

// Finds the button by the cog's identity. A sixth annotation cog needs a branch here, or its
// button would keep the old glyph while the index moves on.
void AnalyzerToolbars::applyAnnotationCogIndex (CogSelect& cog, int i)
{
    if (&cog == strokeColourCog.get())          paintColourSwatch (*strokeColourButton, i);
    else if (&cog == meterColourCog.get())      paintColourSwatch (*meterColourButton, i);
    else if (&cog == snapshotColourCog.get())   paintColourSwatch (*snapshotColourButton, i);
    else if (&cog == pointScaleCog.get())       paintPointScaleGlyph (i);
    else if (&cog == snapshotOpacityCog.get())
        snapshotOpacityButton->setGlyphText (text (rowOf (AnalyzerOptions::snapshotOpacities, i).shortLabel));
}

//==============================================================================
std::vector<juce::Component*> AnalyzerToolbars::keyboardOrder (bool leftToolbarSide) const
{
    // The buttons of one strip from top to bottom, leaving out those that are hidden or disabled.
    // While the strip isn't on screen, isShowing() is false for every button and the list comes
    // back empty.
    std::vector<juce::Component*> buttons;
    // A std::function rather than auto, because the lambda calls itself to reach buttons inside
    // notches. It doesn't descend into a button once it has found one.
    const std::function<void (const juce::Component&)> collect = [&] (const juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (dynamic_cast<LedToolButton*> (child) != nullptr)
            {
                if (child->isShowing() && child->isEnabled())
                    buttons.push_back (child);
            }
            else
            {
                collect (*child);
            }
        }
    };

    collect (leftToolbarSide ? leftToolbar : rightToolbar);
    // Child order is the order of creation, which need not be the order on screen: the middle and
    // end stacks are filled independently of the start. Screen coordinates are compared because
    // buttons in different notches have different parents. Buttons at the same height keep their
    // child order.
    std::stable_sort (buttons.begin(), buttons.end(), [] (const juce::Component* a, const juce::Component* b)
    {
        return a->getScreenY() < b->getScreenY();
    });
    return buttons;
}

// Captures the bare pointer, not a copy of the text, so help has to be a string literal or
// something else that outlives the button.
void AnalyzerToolbars::trackTool (juce::Button& button, const char* title, const char* help)
{
    trackTool (button, title, [help] { return text (help); });
}

// Registers a button in three places: its title and help for assistive technology, its mouse
// events for this component, and the tools list that hover and helpTextFor() search.
void AnalyzerToolbars::trackTool (juce::Button& button, const char* title, std::function<juce::String()> help)
{
    button.setTitle (title);

    if (auto* led = dynamic_cast<LedToolButton*> (&button))
        led->accessibleHelp = help;

    // Passing false leaves out events from the button's children, so e.eventComponent in the mouse
    // handlers is the button itself and can be compared with the tools list.
    button.addMouseListener (this, false);
    // The help function is moved only here, after accessibleHelp has taken its copy. The other way
    // round, the button would get an empty function.
    tools.push_back ({ &button, title, std::move (help) });
}

// The button is named after its title and not its glyph, so findButton() wants "Mid (M)", not "M".
LedToolButton* AnalyzerToolbars::addSourceButton (Notch& notch, const char* glyphText, AnalysisSource source,
                                                  const char* title, const char* help)
{
    auto* button = notch.addButton (title);
    button->setGlyphText (glyphText);
    button->setClickingTogglesState (true);
    button->setRadioGroupId (sourceRadioGroup);
    trackTool (*button, title, help);

    // Set after trackTool(), which doesn't touch onClick. The button and source are captured by
    // value; the local variables are gone when a click arrives.
    button->onClick = [this, button, source]
    {
        if (! button->getToggleState())
            return;   // switched off by the radio group: the button switched on reports

        if (source == AnalysisSource::side && isInputMono && isInputMono())
        {
            // A mono input has no side signal: Mid is the same picture.
            midButton->setToggleState (true, juce::dontSendNotification);
            return;
        }

        if (onSourceChanged)
            onSourceChanged (source);
    };

    return button;
}

// The glyph function ignores the colour the button passes in and draws the one captured here. A
// swatch thus shows the annotation's colour and doesn't take on the tint other glyphs are given.
void AnalyzerToolbars::paintColourSwatch (LedToolButton& button, int paletteIndex)
{
    const auto colour = AnnotationModel::getPaletteColour (paletteIndex);
    button.setGlyphFactory ([colour] (juce::Colour) { return HeroIcons::swatch (colour); });
}

// Chooses one of three looks from the row's scale: 1 gives the as-drawn icon, any other positive
// scale its label, such as the one for 0.5, and zero or less the infinity icon.
void AnalyzerToolbars::paintPointScaleGlyph (int index)
{
    if (pointsButton == nullptr)
        return;

    const auto& row = rowOf (AnalyzerOptions::pointScales, index);

    // Tested before the sign, because 1 is positive too and would otherwise show its label.
    if (juce::approximatelyEqual (row.scale, 1.0f))
        pointsButton->setGlyphFactory (HeroIcons::identical);
    else if (row.scale > 0.0f)
        pointsButton->setGlyphText (text (row.label));
    else
        pointsButton->setGlyphFactory (HeroIcons::infinity);
}

// Does nothing for a component that was never tracked. The help text is built at this moment, so
// it names the current setting.
void AnalyzerToolbars::notifyToolHover (juce::Component& component)
{
    if (! onToolHover)
        return;

    for (const auto& tool : tools)
        if (tool.component == &component)
            onToolHover (component, juce::String (tool.title), tool.help());
}

//==============================================================================
void AnalyzerToolbars::refreshSourceAvailability()
{
    // An empty isInputMono counts as "not mono" and leaves Side enabled. The answer is read once
    // per call, so a change in the input shows only when this is called again. The selected source
    // isn't touched.
    sideButton->setEnabled (! (isInputMono && isInputMono()));
}

// Brings a value from outside into the strip: the member, the glyph and the cog. The index is
// clamped first, which is why the table can be read without rowOf().
void AnalyzerToolbars::setDrWindowIndex (int index)
{
    drWindowIndex = juce::jlimit (0, (int) AnalyzerOptions::drWindows.size() - 1, index);
    windowButton->setGlyphText (text (AnalyzerOptions::drWindows[(size_t) drWindowIndex].shortLabel));
    // Raised just for the call to setIndex(), whose onChange would otherwise report the value to
    // the owner. The setter restores the earlier value of the flag when the scope ends, on an
    // exception too.
    const juce::ScopedValueSetter<bool> mirroring (mirroringSettings, true);
    windowCog->setIndex (drWindowIndex);
}

void AnalyzerToolbars::setTiltIndex (int index)
{
    tiltIndex = juce::jlimit (0, (int) AnalyzerOptions::tilts.size() - 1, index);
    // Three icons cover the whole table: index 0 is flat, 1 is mild, and everything from 2 up is
    // steep.
    tiltButton->setGlyphFactory (tiltIndex == 1 ? HeroIcons::tiltMild : tiltIndex < 1 ? HeroIcons::tiltFlat : HeroIcons::tiltSteep);
    const juce::ScopedValueSetter<bool> mirroring (mirroringSettings, true);
    tiltCog->setIndex (tiltIndex);
}

// These three are separate from the setters: mirroring a value and telling a cog that something
// outside is moving it are two calls, and the owner decides when the second is due.
void AnalyzerToolbars::noteBandResolutionTouched()  { bandsCog->noteExternalTouch(); }
void AnalyzerToolbars::noteDrWindowTouched()        { windowCog->noteExternalTouch(); }
void AnalyzerToolbars::noteTiltTouched()            { tiltCog->noteExternalTouch(); }

void AnalyzerToolbars::setSelectedSource (AnalysisSource source)
{
    // Every source needs a row in this table. One without a row would leave all five buttons dark.
    const std::pair<LedToolButton*, AnalysisSource> buttons[] {
        { stereoButton, AnalysisSource::stereo }, { leftButton, AnalysisSource::left }, { rightButton, AnalysisSource::right },
        { midButton, AnalysisSource::mid }, { sideButton, AnalysisSource::side }
    };

    for (const auto& [button, value] : buttons)
        button->setToggleState (value == source, juce::dontSendNotification);
}

void AnalyzerToolbars::setMonitoringEnabled (bool on)
{
    monitoringButton->setToggleState (on, juce::dontSendNotification);
}

void AnalyzerToolbars::setSidebarCounts (int layers, int snapshots)
{
    // The strips are drawn from cached pictures, and this return spares a redraw when the counts
    // haven't changed.
    if (layers == layersCount && snapshots == snapshotsCount)
        return;

    layersCount = layers;
    snapshotsCount = snapshots;
    // A count of zero clears the badge instead of showing "0": with 3 layers and no snapshots,
    // Layers shows "3" and Snapshots nothing.
    layersButton->setTextBadge (layers >= 1 ? juce::String (layers) : juce::String());
    snapshotsButton->setTextBadge (snapshots >= 1 ? juce::String (snapshots) : juce::String());
    rightToolbar.repaint();
}

//==============================================================================
void AnalyzerToolbars::mirrorSelectionStart()
{
    // From here to mirrorSelectionEnd(), cog changes update index and glyph but report nothing;
    // otherwise selecting a stroke would count as editing it. The flag is a plain bool, so the
    // pairs can't be nested.
    syncing = true;
}

void AnalyzerToolbars::mirrorSelectionEnd()
{
    syncing = false;
    // Drops an edit that was armed but not begun, so an engage made for the previous annotation
    // can't start an edit on the new one.
    editPending = false;
}

// Copies what it needs from the stroke and doesn't keep the pointer. With null, the options are
// hidden and the last colour and point scale stay in their members, unseen.
void AnalyzerToolbars::setSelectedStroke (const FreehandStroke* stroke)
{
    mirrorSelectionStart();

    if (stroke != nullptr)
    {
        strokeColourIndex = AnnotationModel::paletteIndexForColour (stroke->colour);
        // The stored index may lie outside the table, and both the glyph and the cog are set from
        // it, so it is clamped first.
        pointScaleIndex = juce::jlimit (0, (int) AnalyzerOptions::pointScales.size() - 1, stroke->pointScale);
        paintColourSwatch (*strokeColourButton, strokeColourIndex);
        paintPointScaleGlyph (pointScaleIndex);
        strokeColourCog->setIndex (strokeColourIndex);
        pointScaleCog->setIndex (pointScaleIndex);
    }

    noteButton->setIlluminated (isNoteOpen && isNoteOpen());
    // Done before syncing ends, so that closing the cogs of the other kinds can't report a change
    // either.
    setLayerOptionsVisible (stroke != nullptr, false, false);
    mirrorSelectionEnd();
}

// Works as setSelectedStroke() does, for a meter's single option. It hides the stroke and snapshot
// options, so the last of these setters to be called decides what the notch shows.
void AnalyzerToolbars::setSelectedMeasurement (const FrequencyMeasurement* meter)
{
    mirrorSelectionStart();

    if (meter != nullptr)
    {
        measurementColourIndex = AnnotationModel::paletteIndexForColour (meter->colour);
        paintColourSwatch (*meterColourButton, measurementColourIndex);
        meterColourCog->setIndex (measurementColourIndex);
    }

    noteButton->setIlluminated (isNoteOpen && isNoteOpen());
    setLayerOptionsVisible (false, meter != nullptr, false);
    mirrorSelectionEnd();
}

void AnalyzerToolbars::setSelectedSnapshot (const AnnotationSnapshot* snapshot)
{
    mirrorSelectionStart();

    if (snapshot != nullptr)
    {
        // Clamped like the point scale. The opacity table is indexed directly a little further
        // down, without the bounds check in rowOf().
        snapshotOpacityIndex = juce::jlimit (0, (int) AnalyzerOptions::snapshotOpacities.size() - 1, snapshot->opacity);
        snapshotColourIndex = AnnotationModel::paletteIndexForColour (snapshot->colour);
        snapshotOpacityButton->setGlyphText (text (AnalyzerOptions::snapshotOpacities[(size_t) snapshotOpacityIndex].shortLabel));
        paintColourSwatch (*snapshotColourButton, snapshotColourIndex);
        snapshotOpacityCog->setIndex (snapshotOpacityIndex);
        snapshotColourCog->setIndex (snapshotColourIndex);
    }

    noteButton->setIlluminated (isNoteOpen && isNoteOpen());
    setLayerOptionsVisible (false, false, snapshot != nullptr);
    mirrorSelectionEnd();
}

void AnalyzerToolbars::clearAnnotationSelection()
{
    noteButton->setIlluminated (isNoteOpen && isNoteOpen());
    setLayerOptionsVisible (false, false, false);
    // There is no matching start, because no cog index is set here. The call serves to lower both
    // flags, so that no armed edit outlives the selection.
    mirrorSelectionEnd();
}

// Shows the options of one kind of annotation: two buttons for a stroke, one for a meter, two for
// a snapshot, plus Note and Delete. With all three false, the notch itself goes.
void AnalyzerToolbars::setLayerOptionsVisible (bool stroke, bool meter, bool snapshot)
{
    // Cogs are dismissed before their buttons are hidden, so that no wheel is left up beside a
    // button that is gone.
    if (! stroke)
    {
        strokeColourCog->dismiss();
        pointScaleCog->dismiss();
    }

    if (! meter)
        meterColourCog->dismiss();

    if (! snapshot)
    {
        snapshotOpacityCog->dismiss();
        snapshotColourCog->dismiss();
    }

    rightToolbar.setButtonVisible (*strokeColourButton, stroke);
    rightToolbar.setButtonVisible (*pointsButton, stroke);
    rightToolbar.setButtonVisible (*meterColourButton, meter);
    rightToolbar.setButtonVisible (*snapshotOpacityButton, snapshot);
    rightToolbar.setButtonVisible (*snapshotColourButton, snapshot);
    rightToolbar.setNotchVisible (*annotationOptionsNotch, stroke || meter || snapshot);
    // Showing and hiding buttons can move those that remain, and the cogs have to follow them.
    layoutCogs();
}

//==============================================================================
std::array<CogSelect*, 8> AnalyzerToolbars::allCogs() const
{
    // Plain pointers, still owned by the members. An entry is null until its cog is built and
    // again once the destructor has reset it, hence the null checks in the loops below. A new cog
    // has to be added here, or it would be neither laid out nor dismissed with the others.
    return { bandsCog.get(), windowCog.get(), tiltCog.get(), strokeColourCog.get(),
             pointScaleCog.get(), meterColourCog.get(), snapshotOpacityCog.get(), snapshotColourCog.get() };
}

void AnalyzerToolbars::layoutCogs()
{
    for (auto* cog : allCogs())
        if (cog != nullptr)
            cog->layout();
}

// Passing null closes every cog.
void AnalyzerToolbars::dismissAllCogsExcept (CogSelect* keep)
{
    for (auto* cog : allCogs())
        if (cog != nullptr && cog != keep)
            cog->dismiss();
}

// Gives null for a null component and for a button without a cog, so callers can pass on the
// result of a failed search.
CogSelect* AnalyzerToolbars::cogOfButton (const juce::Component* component) const
{
    for (auto* cog : allCogs())
        if (cog != nullptr && &cog->getButton() == component)
            return cog;

    return nullptr;
}

// Looks at buttons placed directly on a strip, such as Help, and at those inside notches. It
// compares component names and not the titles from trackTool(): the DR window button is found as
// "Window". The left strip is searched first, and hidden buttons are found too.
LedToolButton* AnalyzerToolbars::findButton (const juce::String& name) const
{
    for (auto* toolbar : { &leftToolbar, &rightToolbar })
        for (auto* child : toolbar->getChildren())
        {
            if (auto* button = dynamic_cast<LedToolButton*> (child); button != nullptr && button->getName() == name)
                return button;

            if (auto* notch = dynamic_cast<Notch*> (child))
                for (auto* button : notch->getButtons())
                    if (button->getName() == name)
                        return button;
        }

    return nullptr;
}

// An unknown name makes findButton() return null, which cogOfButton() turns into null again.
CogSelect* AnalyzerToolbars::findCog (const juce::String& buttonName) const
{
    return cogOfButton (findButton (buttonName));
}

juce::String AnalyzerToolbars::helpTextFor (const juce::String& buttonName) const
{
    for (const auto& tool : tools)
        if (tool.component->getName() == buttonName)
            return tool.help();

    // An unknown name gives an empty string, and so does "Help", whose button isn't in the tools
    // list.
    return {};
}

// Pins each strip to its edge at full height. The cogs are laid out last because they go by
// buttons that have just moved.
void AnalyzerToolbars::resized()
{
    leftToolbar.setBounds (0, 0, leftThickness(), getHeight());
    rightToolbar.setBounds (getWidth() - rightThickness(), 0, rightThickness(), getHeight());
    layoutCogs();
}

//==============================================================================
void AnalyzerToolbars::spectrumDisplayModeChanged()
{
    // Copies the mode into the strip, one way only. Everything is set without a notification or
    // under mirroringSettings, so a change made by the buttons themselves comes back here without
    // starting another.
    bandResolutionIndex = AnalyzerOptions::bandResolutionIndexForCount (displayMode.bandCount);
    rtaButton->setToggleState (displayMode.bandsVisible, juce::dontSendNotification);
    fftButton->setToggleState (displayMode.fftVisible, juce::dontSendNotification);

    bandsButton->setGlyphText (text (AnalyzerOptions::bandResolutions[(size_t) bandResolutionIndex].shortLabel));
    bandsButton->setEnabled (displayMode.bandsVisible);
    bandsButton->repaint();

    {
        // The inner scope ends the mirroring right after setIndex(), so the flag covers this one
        // change and not the dismissal that follows.
        const juce::ScopedValueSetter<bool> mirroring (mirroringSettings, true);
        bandsCog->setIndex (bandResolutionIndex);
    }

    // The Bands button has just been disabled along with the RTA layer, and a wheel still open
    // would go on changing a setting that has no visible effect.
    if (! displayMode.bandsVisible)
        bandsCog->dismiss();
}

// A disabled control's listeners still hear its mouse: a dimmed control neither closes the
// other cogs nor explains itself.
void AnalyzerToolbars::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == nullptr || ! e.eventComponent->isEnabled())
        return;

    // Pressing a cog's own button keeps that cog and closes the rest. For a button without a cog
    // the search gives null, so all of them close.
    dismissAllCogsExcept (cogOfButton (e.eventComponent));
}

void AnalyzerToolbars::mouseEnter (const juce::MouseEvent& e)
{
    // Explanations appear only while the Help button is lit and showing; at other times entering a
    // tool reports nothing.
    if (helpButton != nullptr && helpButton->isShowing() && helpButton->getToggleState()
        && e.eventComponent != nullptr && e.eventComponent->isEnabled())
        notifyToolHover (*e.eventComponent);
}

void AnalyzerToolbars::mouseExit (const juce::MouseEvent&)
{
    // Sent on every exit, with help lit or not, so the owner must accept an end without a hover
    // before it.
    if (onToolHoverEnd)
        onToolHoverEnd();
}
