#pragma once

#include <array>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "annotation/AnnotationPainter.h"
#include "controls/AccessibleItems.h"
#include "annotation/StrokeDance.h"
#include "annotation/ToolMode.h"
#include "model/AnnotationModel.h"
#include "plugin/ViewportRange.h"

/** A transparent layer exactly over the spectrum view. It draws the crosshair, the bands with
    their modifications, the freehand strokes with the polygons that let them dance with the
    live bands, and the strokes frozen into snapshots; and it turns the mouse and keys on the
    display into edits of the annotation document: meters with the Measure tool, strokes with
    the Pencil, selection, notes by double-click, the right-click menu, undo and redo. What it
    needs from outside comes through its callbacks. Message thread only. */
class AnnotationLayer  : public juce::Component,
                         private AnnotationModel::Listener,
                         private ViewportRange::Listener,
                         private juce::Timer
{
public:
    AnnotationLayer (AnnotationModel&, ViewportRange&);   // the range is only read
    ~AnnotationLayer() override;

    /** The dance state of one stroke: two rails around the band's DR range and a dancing line,
        one value per stroke point, in dB. */
    using StrokePolyState = AnnotationPainter::StrokePolyState;

    std::function<void (FrequencyMeasurement*, juce::Point<int>)> onEditMeasurementNote;
    std::function<void()> onAnyMouseDown;
    std::function<void (AnnotationBand*, juce::Point<int>)> onEditBandNote;
    std::function<void (FreehandStroke*, juce::Point<int>)> onEditStrokeNote;
    std::function<void (AnnotationSnapshot*, juce::Point<int>)> onEditSnapshotNote;
    std::function<void()> onSelectionChanged;
    /** Called when the layer's timer starts, so the window can set it in step with the view's. */
    std::function<void()> onTimerStarted;
    std::function<double()> getHostTimeSeconds;
    std::function<bool (float, float&, float&, float&)> readMeterAt;
    std::function<bool (float, float&, float&, float&, float&)> bandDanceDataAt;
    std::function<int()> getVisibleBandCount;
    std::function<int()> getBandCount;
    /** A snapshot's level at a frequency, as its curve or bars read there; none when it holds
        no spectrum. With a snapshot selected, the crosshair shows it beside the live level. */
    std::function<std::optional<float> (const AnnotationSnapshot&, float)> readSnapshotAt;
    /** Where the signal collides with one drawn behind it, at a frequency ("collides with Bass
        -2.1 dB"); the crosshair's read-out ends with it. */
    std::function<juce::String (float)> collisionAt;

    void setToolMode (ToolMode);
    ToolMode getToolMode() const noexcept           { return toolMode; }

    void applySelection (const juce::Uuid& band, const juce::Uuid& stroke, const juce::Uuid& snapshot, const juce::Uuid& measurement);
    void selectMeasurement (const juce::Uuid&);
    void selectStroke (const juce::Uuid&);
    void selectSnapshot (const juce::Uuid&);
    void clearSelection();
    void pruneSelection();

    const juce::Uuid& getSelectedBandId() const noexcept         { return selectedBandId; }
    const juce::Uuid& getSelectedStrokeId() const noexcept       { return selectedStrokeId; }
    const juce::Uuid& getSelectedSnapshotId() const noexcept     { return selectedSnapshotId; }
    const juce::Uuid& getSelectedMeasurementId() const noexcept  { return selectedMeasurementId; }

    void reconcilePerBandStrokes();
    /** One step of the strokes' dance towards the bands under them; true when a rail moved.
        A rail this close to where it is heading is put there, so a still spectrum leaves the
        strokes still. With `changed`, the areas where the dance drew before or draws now are
        added to it: what a repaint has to cover. */
    bool updateStrokePolySmoothing (juce::RectangleList<int>* changed = nullptr);
    /** One tick of the layer's timer: the dance steps, and where it moved (and the crosshair's
        read-out, when its text changed) is repainted. */
    void tick();
    /** While the layer's timer runs, starts it again from now: its next tick is a whole period
        away. Called from another timer's callback of the same period, the two fall due together. */
    void restartTicks();
    /** The layer's ticks come to rest once nothing has moved for a second; whatever may move it
        again (the spectrum under the strokes, a zoom, a resize) wakes them with this. */
    void wakeTicks();
    /** True while the layer wants ticks but is resting. */
    bool isTickResting() const noexcept   { return tickResting; }
    bool isTicking() const noexcept       { return isTimerRunning(); }
    static constexpr float danceRestingDistanceDb = StrokeDance::restingDistanceDb;
    StrokePolyState& polyStateFor (const FreehandStroke&);
    const std::vector<StrokePolyState>& getPolyStates() const noexcept  { return dance.getPolyStates(); }
    void freezePolygonRailsInto (FreehandStroke&) const;

    /** Where a snapshot's visible captured strokes draw (their lines, rails and polygons), in
        whole pixels within the layer; empty when there is nothing to draw. Painting clips to it. */
    juce::Rectangle<int> capturedStrokesArea (const AnnotationSnapshot&) const;
    /** Draws a snapshot's visible captured strokes at full strength, with no clip of its own,
        as the layer draws them over a view of width x height (the layer's own size, or an
        exported picture's). */
    void paintCapturedStrokes (juce::Graphics&, const AnnotationSnapshot&, int width, int height) const;

    //==============================================================================
    // Hit tests and gestures, in the layer's coordinates.
    FrequencyMeasurement* hitTestMeasurement (juce::Point<float>) const;
    juce::Uuid hitTestStroke (juce::Point<float>) const;
    AnnotationSnapshot* hitTestSnapshot (juce::Point<float>) const;
    AnnotationBand* hitTestBand (juce::Point<float>) const;
    FrequencyMeasurement* addMeasurementAt (juce::Point<float>);

    /** The polyline kept of a drawn stroke: Ramer-Douglas-Peucker with the given tolerance. */
    static std::vector<juce::Point<float>> simplify (const std::vector<juce::Point<float>>&, float tolerance);

    /** The context menu as it would open for a press at this point. */
    juce::PopupMenu buildContextMenu (juce::Point<float>);
    /** What the menu opened at this point does with the chosen item. It acts on the annotations
        hit when the menu opened, found again by id, and does nothing once the layer is gone. */
    std::function<void (int)> contextMenuResult (juce::Point<float>);

    enum MenuItem { editBand = 1, deleteBand, editDrawing, deleteDrawing, editSnapshot, deleteSnapshot, undoItem, redoItem, clearAllItem };
    bool isDrawingStroke() const noexcept           { return isDrawing; }
    bool isCrosshairShown() const noexcept          { return mouseInside || mouseIsDown || keyboardCrosshair; }
    juce::Point<float> getCrosshairPosition() const noexcept   { return crosshairPos; }

    /** The keyboard's crosshair, while the display has the keyboard focus: Left and Right move
        it a band (a pixel with Shift), Up and Down a dB, Return clicks there with the current
        tool. */
    void moveKeyboardCrosshair (int bandSteps, int pixelSteps, int decibelSteps);
    void clickAtCrosshair();

    /** What a sighted user reads on the display, as items for assistive technology: each meter
        with its frequency, level and DR, each drawing and band with its note, the crosshair's
        read-out. Brought up to date with the document; the owner calls it a few times a second
        while the spectrum moves. */
    void refreshAccessibleItems();
    const AccessibleItems& getAccessibleItems() const noexcept   { return accessibleItems; }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    juce::String crosshairText() const;
    juce::Rectangle<int> crosshairBox() const   { return crosshairBoxFor (crosshairText()); }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void paint (juce::Graphics&) override;

    static constexpr float meterHitDistance = 8.0f;
    static constexpr float strokeHitDistance = 6.0f;
    static constexpr float snapshotHitDistance = 8.0f;
    static constexpr float bandHitDistance = 6.0f;
    static constexpr float strokeTolerance = 2.0f;
    static constexpr float danceSmoothing = StrokeDance::smoothing;

private:
    struct MenuTargets
    {
        juce::Uuid band, stroke, snapshot;
        juce::Point<float> position;
    };

    void annotationsChanged() override;
    void viewportRangeChanged() override   { repaint(); wakeTicks(); }
    void resized() override                { wakeTicks(); }
    void timerCallback() override;

    void applyTimerPolicy();
    void commitPendingStroke();
    void discardPendingStroke();
    void showContextMenu (juce::Point<float> position, juce::Point<int> screenPosition);
    MenuTargets menuTargetsAt (juce::Point<float>) const;
    void performMenuItem (int item, const MenuTargets&);
    juce::Point<int> anchorFor (juce::Point<float> local) const;

    /** The view range over this layer's bounds. */
    ViewportRange::Mapping mapping() const;
    float xOfFrequency (float f) const;
    float frequencyAtX (float x) const;
    float yOfLevel (float v) const;
    float levelAtY (float y) const;

    AnnotationPainter::State paintState() const;
    juce::Rectangle<int> crosshairBoxFor (const juce::String& text) const;

    AnnotationModel& model;
    ViewportRange& range;
    ToolMode toolMode = ToolMode::Measure;
    juce::Uuid selectedBandId = juce::Uuid::null(), selectedStrokeId = juce::Uuid::null(),
               selectedSnapshotId = juce::Uuid::null(), selectedMeasurementId = juce::Uuid::null();
    bool isDrawing = false;
    std::vector<juce::Point<float>> pendingStroke;
    StrokeDance dance { model };
    juce::RectangleList<int> danceRepaint;
    int lastBandCount = 0;
    int stillTicks = 0;
    bool tickResting = false;
    juce::Point<float> crosshairPos { -1.0f, -1.0f };
    bool mouseIsDown = false;
    juce::String paintedCrosshairText;   // the read-out as last painted
    bool mouseInside = false;
    bool keyboardCrosshair = false;
    bool focusFromKeyboard = false;   // the ring shows for focus that came by keyboard, not by a click
    AccessibleItems accessibleItems { *this };

    mutable AnnotationPainter painter { model, range };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnnotationLayer)
};
