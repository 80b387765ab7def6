#pragma once

#include "annotation/ToolMode.h"
#include "controls/CogSelect.h"
#include "controls/NotchToolbar.h"
#include "model/AnnotationData.h"
#include "plugin/AnalyzerOptions.h"
#include "plugin/SpectrumDisplayMode.h"

/** Every control of the analyzer: a vertical toolbar along the left edge for the analysis
    settings and one along the right edge for the annotation tools, the sidebars and the options
    of the selected annotation. It talks to the rest of the plug-in only through its public
    callbacks and the setters its owner calls when state changes elsewhere; the display mode's
    two layer flags are the only shared state it writes. While Help is lit, hovering a control
    hands its title and help text to the owner. */
class AnalyzerToolbars  : public juce::Component,
                          private SpectrumDisplayMode::Listener
{
public:
    /** A container only: its controls stand for themselves to assistive technology. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::ignored);
    }

    explicit AnalyzerToolbars (SpectrumDisplayMode&);
    ~AnalyzerToolbars() override;

    /** The three analysis settings that are host parameters. */
    enum class Setting { bandResolution, drWindow, tilt };

    std::function<void (ToolMode)> onToolChanged;
    std::function<void()> onSnap;
    /** The Compare button was clicked: the window offers the other instances beside it. */
    std::function<void (juce::Component&)> onCompareClicked;
    std::function<void (int)> onBandResolutionChanged;
    std::function<void (int)> onDrWindowChanged;
    std::function<void (int)> onTiltChanged;
    std::function<void (bool)> onHoldChanged;
    /** The History button: show or hide the history pane under the display. */
    std::function<void (bool)> onHistoryToggled;
    /** Lights the History button as the pane is shown, without calling back. */
    void setHistoryShown (bool);
    std::function<void (bool)> onMonitoringChanged;
    std::function<void (int)> onStrokeColourChanged;
    std::function<void (int)> onStrokePointsChanged;
    std::function<void (int)> onMeasurementColourChanged;
    std::function<void (int)> onSnapshotOpacityChanged;
    std::function<void (int)> onSnapshotColourChanged;
    std::function<void()> onAnnotationEditStarted;
    std::function<void()> onNoteToggled;
    std::function<bool()> isNoteOpen;
    std::function<void()> onDeleteSelected;
    std::function<void (AnalysisSource)> onSourceChanged;
    std::function<bool()> isInputMono;
    std::function<void (bool)> onLayersToggled;
    std::function<void (bool)> onSnapshotsToggled;
    std::function<void (juce::Component&, const juce::String&, const juce::String&)> onToolHover;
    std::function<void()> onToolHoverEnd;
    /** A hand went onto (true) or came off (false) the cog of a host parameter: the owner opens
        and closes one host gesture around the changes in between. */
    std::function<void (Setting, bool)> onSettingGesture;

    void refreshSourceAvailability();
    void setDrWindowIndex (int);
    void setTiltIndex (int);
    void noteBandResolutionTouched();
    void noteDrWindowTouched();
    void noteTiltTouched();
    void setSelectedSource (AnalysisSource);
    void setMonitoringEnabled (bool);
    void setSidebarCounts (int layers, int snapshots);

    /** What the Compare button shows: nothing chosen, another instance drawn (lit), or one
        chosen that is not in the host (marked "?"). */
    enum class CompareState { none, showing, missing };
    void setCompareState (CompareState);

    void setSelectedStroke (const FreehandStroke*);
    void setSelectedMeasurement (const FrequencyMeasurement*);
    void setSelectedSnapshot (const AnnotationSnapshot*);
    void clearAnnotationSelection();
    void setLayerOptionsVisible (bool stroke, bool meter, bool snapshot);

    void layoutCogs();
    void dismissAllCogsExcept (CogSelect*);
    void dismissAllCogs()                       { dismissAllCogsExcept (nullptr); }

    int leftThickness() const noexcept          { return NotchToolbar::getThickness(); }
    int rightThickness() const noexcept         { return NotchToolbar::getThickness(); }

    void notifyToolHover (juce::Component&);

    void resized() override;

    //==============================================================================
    // For the editor's layout and for tests.
    NotchToolbar& getLeftToolbar() noexcept     { return leftToolbar; }
    NotchToolbar& getRightToolbar() noexcept    { return rightToolbar; }
    Notch& getAnnotationOptionsNotch() noexcept { return *annotationOptionsNotch; }
    /** A button by its name ("Hold", "Bands", "Stroke colour", ...); null for an unknown name. */
    LedToolButton* findButton (const juce::String& name) const;
    /** The cog that drives the named button; null if it has none. */
    CogSelect* findCog (const juce::String& buttonName) const;
    /** The buttons of one toolbar that the keyboard can reach now (shown and enabled), top to
        bottom: the order Tab walks them. */
    std::vector<juce::Component*> keyboardOrder (bool leftToolbarSide) const;
    /** The help text the named control shows now; empty for an unknown or untracked name. */
    juce::String helpTextFor (const juce::String& buttonName) const;

    int getBandResolutionIndex() const noexcept { return bandResolutionIndex; }
    int getDrWindowIndex() const noexcept       { return drWindowIndex; }
    int getTiltIndex() const noexcept           { return tiltIndex; }

private:
    struct ToolInfo
    {
        juce::Component* component;
        const char* title;
        std::function<juce::String()> help;
    };

    void buildLeftToolbar();
    Notch& addViewButtons();              // Hold, FFT, RTA; returns the RTA's notch
    void addAnalysisSettings (Notch& rtaNotch);   // band resolution, DR window, tilt: the host's settings
    void addSourceButtons();              // the analysed channels, input monitoring
    void buildRightToolbar();
    void addSidebarButtons();             // Layers, Snapshots
    void addToolButtons();                // Select, Measure, Pencil, Snap
    void addAnnotationOptions();          // the selected annotation's colour, points, opacity, note, delete
    void addHelpButton();
    void trackTool (juce::Button&, const char* title, const char* help);
    void trackTool (juce::Button&, const char* title, std::function<juce::String()> help);
    LedToolButton* addSourceButton (Notch&, const char* glyphText, AnalysisSource, const char* title, const char* help);
    void paintColourSwatch (LedToolButton&, int paletteIndex);
    void paintPointScaleGlyph (int index);
    std::unique_ptr<CogSelect> makeCog (LedToolButton&, int numOptions, CogSelect::DragDirection, int initialIndex);
    void wireAnnotationCog (CogSelect&, int& indexMember, std::function<void (int)> AnalyzerToolbars::* callback);
    void applyAnnotationCogIndex (CogSelect&, int index);
    void mirrorSelectionStart();
    void mirrorSelectionEnd();
    CogSelect* cogOfButton (const juce::Component*) const;
    std::array<CogSelect*, 8> allCogs() const;

    void spectrumDisplayModeChanged() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    SpectrumDisplayMode& displayMode;
    NotchToolbar leftToolbar  { NotchToolbar::Orientation::vertical, true };
    NotchToolbar rightToolbar { NotchToolbar::Orientation::vertical, false };

    LedToolButton* holdButton = nullptr;
    LedToolButton* historyButton = nullptr;
    LedToolButton* fftButton = nullptr;
    LedToolButton* rtaButton = nullptr;
    LedToolButton* bandsButton = nullptr;
    LedToolButton* windowButton = nullptr;
    LedToolButton* tiltButton = nullptr;
    LedToolButton* stereoButton = nullptr;
    LedToolButton* leftButton = nullptr;
    LedToolButton* rightButton = nullptr;
    LedToolButton* midButton = nullptr;
    LedToolButton* sideButton = nullptr;
    LedToolButton* monitoringButton = nullptr;
    LedToolButton* layersButton = nullptr;
    LedToolButton* snapshotsButton = nullptr;
    LedToolButton* selectButton = nullptr;
    LedToolButton* measureButton = nullptr;
    LedToolButton* pencilButton = nullptr;
    LedToolButton* snapButton = nullptr;
    LedToolButton* compareButton = nullptr;
    LedToolButton* strokeColourButton = nullptr;
    LedToolButton* meterColourButton = nullptr;
    LedToolButton* pointsButton = nullptr;
    LedToolButton* snapshotOpacityButton = nullptr;
    LedToolButton* snapshotColourButton = nullptr;
    LedToolButton* noteButton = nullptr;
    LedToolButton* deleteButton = nullptr;
    LedToolButton* helpButton = nullptr;
    Notch* annotationOptionsNotch = nullptr;

    int bandResolutionIndex = AnalyzerOptions::defaultBandResolutionIndex;
    int drWindowIndex = AnalyzerOptions::defaultDrWindowIndex;
    int tiltIndex = AnalyzerOptions::defaultTiltIndex;
    int layersCount = -1, snapshotsCount = -1;
    int strokeColourIndex = 0;
    int pointScaleIndex = AnalyzerOptions::asDrawnPointScaleIndex;
    int measurementColourIndex = 0;
    int snapshotOpacityIndex = 0;
    int snapshotColourIndex = 0;
    bool syncing = false;
    bool mirroringSettings = false;   // a setting's cog turned to mirror the host reports nothing
    bool editPending = false;

    std::unique_ptr<CogSelect> bandsCog, windowCog, tiltCog;
    std::unique_ptr<CogSelect> strokeColourCog, pointScaleCog, meterColourCog, snapshotOpacityCog, snapshotColourCog;

    std::vector<ToolInfo> tools;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyzerToolbars)
};
