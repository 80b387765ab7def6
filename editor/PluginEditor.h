#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/InstanceComparison.h"
#include "editor/MomentBanner.h"
#include "annotation/AnnotationLayer.h"
#include "annotation/MeasurementBubbleLayer.h"
#include "annotation/NotePopover.h"
#include "controls/AnalyzerToolbars.h"
#include "controls/NoticeBanner.h"
#include "controls/ToolHelpTip.h"
#include "display/FrequencyGrid.h"
#include "display/HistoryPane.h"
#include "display/RangeSelector.h"
#include "display/SpectrumComponent.h"
#include "editor/SidebarSlide.h"
#include "editor/SnapshotCapture.h"
#include "editor/WindowBackground.h"
#include "editor/WindowLookAndFeel.h"
#include "plugin/PluginProcessor.h"
#include "sidebars/LayersPanel.h"
#include "sidebars/SnapshotsPanel.h"

/** The plug-in window. It owns every view as a member, lays them out around the spectrum area
    (toolbar strips on both sides, the dB ruler on the left, the frequency ruler below), paints
    the background with a faint two-dome glow and keeps the views in step with the processor's
    shared state. Message thread only. */
class QuillviewEditor  : public juce::AudioProcessorEditor,
                         private juce::Timer,
                         private SpectrumDisplayMode::Listener,
                         private ViewportRange::Listener,
                         private QuillviewProcessor::OptionsListener,
                         private AnnotationModel::Listener,
                         public juce::FileDragAndDropTarget
{
public:
    explicit QuillviewEditor (QuillviewProcessor&);
    ~QuillviewEditor() override;

    static constexpr int defaultWidth = 900, defaultHeight = 568;
    // 473 px is what the left toolbar needs to show every control, Tilt included.
    static constexpr int minimumWidth = 600, minimumHeight = 473;
    static constexpr int maximumWidth = 1800, maximumHeight = 1068;
    static constexpr int helpTipWidth = 240;
    static constexpr int sidebarWidth = 250;
    static constexpr double sidebarSlideMs = SidebarSlide::durationMs;
    static constexpr int dbRulerWidth = 28;
    static constexpr int frequencyRulerHeight = 34;
    static constexpr int resizeSettleMs = 150;
    /** The history pane's heights: what it starts at (of the height below the toolbars' top),
        its least, and what the display keeps above it. */
    static constexpr float historyShare = 0.3f;
    static constexpr int historyMinimumHeight = 64, displayMinimumHeight = 180;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;

    /** The keys the window takes wherever the focus is, when the focused control does not use
        them: Escape, Delete, Backspace and N. Everything else goes back to the host. */
    bool keyPressed (const juce::KeyPress&) override;

    /** What Tab walks, in order: the left toolbar top to bottom, the display, the right toolbar,
        the open sidebar's list, the note popover while it is open. */
    std::vector<juce::Component*> keyboardFocusOrder() const;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    void layoutChrome();
    void rebuildDomeTexture();
    void rebuildHzLabels();
    void rebuildDbLabels();

    AnalyzerToolbars& getToolbars() noexcept            { return toolbars; }
    ToolHelpTip& getHelpTip() noexcept                  { return helpTip; }
    SpectrumComponent& getSpectrumView() noexcept       { return spectrum; }
    AnnotationLayer& getAnnotationLayer() noexcept      { return annotationLayer; }
    MeasurementBubbleLayer& getBubbleLayer() noexcept   { return bubbleLayer; }
    NotePopover& getNotePopover() noexcept              { return notePopover; }

    /** Mirrors the selected stroke, meter or snapshot into the toolbar's options. */
    void syncToolbarToSelection();

    LayersPanel& getLayersPanel() noexcept              { return layersPanel; }
    SnapshotsPanel& getSnapshotsPanel() noexcept        { return snapshotsPanel; }
    juce::Component* getActiveSidebar() const noexcept  { return activeSidebar; }
    float getSidebarProgress() const noexcept           { return sidebarProgress; }
    bool isSidebarSliding() const noexcept              { return sidebarSlide.isSliding(); }

    juce::Component* activeSidebarPanel();
    void syncSidebar();
    void startSidebarSlide (bool open);
    void settleSidebar();
    /** Sets the slide's position directly (for a frame of it, or a test). */
    void setSidebarProgress (float progress);

    /** Captures the analyzer, the visible meters and the visible drawings into a new snapshot. */
    void captureSnapshot();
    /** Asks for a file and writes the snapshot there as a PNG picture. */
    void exportSnapshot (const juce::Uuid& id);
    /** The save dialog asks before it replaces a file, where the desktop's own dialog would not. */
    static constexpr int exportChooserFlags = juce::FileBrowserComponent::saveMode
                                            | juce::FileBrowserComponent::canSelectFiles
                                            | juce::FileBrowserComponent::warnAboutOverwriting;
    /** The picture an export writes: the snapshot alone at the spectrum view's size; null when
        there is no such snapshot. */
    juce::Image snapshotExportImage (const juce::Uuid& id);
    /** What the file dialog's answer does: nothing for a cancelled dialog (an empty file). */
    static void completeExport (const juce::Image&, const juce::File& chosen);
    /** Writes the picture to the file through a temporary file beside it: the old file is
        replaced only once the whole picture has been written. */
    static bool writePngReplacing (const juce::Image&, const juce::File&);

    /** Asks for a file and writes the snapshot's spectrum there as CSV. */
    void exportSnapshotData (const juce::Uuid& id);
    /** What the CSV dialog's answer does: writes the text safely, or says in the window why it
        could not (a cancelled dialog does nothing). True unless a write failed. */
    bool completeCsvExport (const juce::String& csv, const juce::File& chosen);
    /** Asks for a spectrum file to load as a snapshot. */
    void chooseSpectrumFile();
    /** Loads a spectrum file as a new snapshot (one undo step) and selects it, or says in the
        window why the file was refused; returns the snapshot, or null. */
    AnnotationSnapshot* loadSpectrumFile (const juce::File&);
    static constexpr int maxDroppedFiles = 16;

    /** Shows or hides the history pane under the display (the History button). */
    void setHistoryShown (bool);
    bool isHistoryShown() const noexcept                { return historyShown; }
    HistoryPane& getHistoryPane() noexcept              { return history; }
    MomentBanner& getMomentBanner() noexcept            { return momentBanner; }

    NoticeBanner& getNotice() noexcept                  { return notice; }
    void showNotice (const juce::String& text, NoticeBanner::Kind);

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    /** Files are taken when dropped onto the display or the open Snapshots panel. */
    bool acceptsDropAt (juce::Point<int>) const;
    FrequencyGrid& getGrid() noexcept                   { return grid; }
    RangeSelector& getFrequencyRuler() noexcept         { return frequencyRuler; }
    RangeSelector& getDbRuler() noexcept                { return dbRuler; }
    juce::Rectangle<int> getSpectrumArea() const noexcept  { return spectrumArea; }
    const juce::Image& getDomeTexture() const noexcept  { return windowBackground.getGlow(); }
    bool isSettlingAfterResize() const noexcept         { return isTimerRunning(); }

    /** Frequency label text: 20, 31.5, 100, 1k, 1.1k, 12.5k, 20k. */
    static juce::String frequencyLabelText (float hz);
    /** dB label text: +6, 0, -120. */
    static juce::String decibelLabelText (int db);

private:
    void timerCallback() override;
    void spectrumDisplayModeChanged() override;
    void viewportRangeChanged() override {}
    void analyzerOptionsChanged (bool bandResolutionChanged, bool drWindowChanged, bool tiltChanged) override;
    void monitoringChanged() override;
    void annotationsChanged() override;

    void wireToolbars();
    /** The history pane, the recalled moment's banner and the ways back to live. */
    void wireHistory();
    void refreshMomentBanner();
    void placeMomentBanner();
    void wireAnnotationEditing();
    /** The note's ways in and out: Escape, a click away, the window's keys. */
    void wireNotes();
    /** The cogs that change the selected annotation. */
    void wireSelectionCogs();
    void wireSidebars();
    void wireLayersPanel();
    void wireSnapshotsPanel();
    void paintBackground (juce::Graphics&);
    void shareBackground();
    void toggleNote();
    void deleteSelected();
    FreehandStroke* selectedStroke() const;
    FrequencyMeasurement* selectedMeasurement() const;
    AnnotationSnapshot* selectedSnapshot() const;
    AnnotationSnapshot* findSnapshot (const juce::Uuid&) const;
    void showHelpTip (juce::Component& anchor, const juce::String& title, const juce::String& text);
    bool isInputMono() const;

    QuillviewProcessor& processor;
    // The window's look-and-feel, shared by every open editor of the plug-in: set as the default,
    // it reaches the window's top component, which a host's wrapper owns.
    juce::SharedResourcePointer<WindowLookAndFeel> windowLookAndFeel;
    AnalyzerToolbars toolbars;
    SpectrumComponent spectrum;
    InstanceComparison comparison { processor };
    FrequencyGrid grid;
    AnnotationLayer annotationLayer;
    NotePopover notePopover;
    RangeSelector frequencyRuler;
    RangeSelector dbRuler;
    MeasurementBubbleLayer bubbleLayer;
    HistoryPane history { processor.sessionRing, processor.viewport, processor.annotations };
    MomentBanner momentBanner;
    bool historyShown = false;
    int historyHeight = -1;   // as the user dragged it; -1 until then
    LayersPanel layersPanel;
    SnapshotsPanel snapshotsPanel;

    bool layersSidebarOpen = false, snapshotsSidebarOpen = false;
    juce::Component* activeSidebar = nullptr;
    float sidebarProgress = 0.0f;
    int slideContentWidth = -1;   // while a slide runs: the width the views keep, so they do not redraw each frame
    SidebarSlide sidebarSlide { *this, { &spectrum, &grid, &annotationLayer, &frequencyRuler, &dbRuler, &bubbleLayer } };

    // Where Escape in a note gives the keyboard back: the sidebar's list it was opened from,
    // else the display (with the selection the note belongs to).
    juce::Component::SafePointer<juce::Component> noteReturnsTo;

    /** A click anywhere in the window while a note is open but the keyboard has walked out of
        it closes the note, as a click does while the note has the focus. */
    struct ClickAwayFromNote  : juce::MouseListener
    {
        std::function<void (const juce::MouseEvent&)> onMouseDown;
        void mouseDown (const juce::MouseEvent& e) override   { if (onMouseDown) onMouseDown (e); }
    };
    ClickAwayFromNote clickAwayFromNote;

    /** The keys a host's window receives while nothing in this one has the focus: JUCE gives
        them to the window's top component, the host's wrapper around this editor, which hands
        them on here. So Tab finds the first control as soon as the host focuses the window. */
    struct WindowKeys  : juce::KeyListener
    {
        std::function<bool (const juce::KeyPress&)> onKey;
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override   { return onKey != nullptr && onKey (key); }
    };
    WindowKeys windowKeys;
    juce::Component::SafePointer<juce::Component> windowKeysFrom;
    void listenToTheWindowsKeys (juce::Component* window);

    ToolHelpTip helpTip;
    NoticeBanner notice;
    int movedTicksSinceAccessibleRefresh = 0;
    bool layerTicksOutOfStep = false;   // the layer's timer is started again on the view's next tick

    juce::Rectangle<int> spectrumArea;
    WindowBackground windowBackground;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillviewEditor)
};
