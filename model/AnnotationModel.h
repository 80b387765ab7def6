#pragma once

#include "model/AnnotationData.h"

/** The annotation document: meters, bands with their modifications, drawings and snapshots,
    with the undo history of whole-document states, the palette and the snapshot names.

    Every operation that changes the document notifies the listeners once before it returns.
    Message thread only.
*/
class AnnotationModel
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void annotationsChanged() = 0;
    };

    AnnotationModel() = default;

    static constexpr int maxUndoStates = 100;
    static constexpr int stateVersion = 6;

    /** These add a record and return it, or return null when the document already holds as
        many as it keeps (see DocumentBounds). */
    FrequencyMeasurement* addMeasurement (float freq, const juce::String& note);
    FreehandStroke* addStroke (std::vector<StrokePoint> points);
    /** A snapshot is named "Snapshot <n>" from the counter, or `name` when one is given (a
        spectrum loaded from a file is named after it, and takes no number). */
    AnnotationSnapshot* addSnapshot (SnapshotCaptureData data, const juce::String& name = {});

    void removeMeasurement (const juce::Uuid& id);
    void removeStroke (const juce::Uuid& id);
    void removeSnapshot (const juce::Uuid& id);
    void removeBand (const juce::Uuid& id);
    void clearAll();

    void setSnapshotOpacityIndex (const juce::Uuid& id, int index);
    void setSnapshotColour (const juce::Uuid& id, juce::Colour colour);

    /** The points all live strokes show together. */
    size_t shownStrokePoints() const;

    /** Changes the record of that id in one of the lists (`change (record)`) and notifies once;
        false, and no notification, when the list holds no such record. */
    template <typename Record, typename Change>
    bool edit (juce::OwnedArray<Record>& records, const juce::Uuid& id, Change&& change)
    {
        auto* record = findById (records, id);

        if (record == nullptr)
            return false;

        change (*record);
        notifyListeners();
        return true;
    }

    /** Shows or hides every annotation layer, or every snapshot; notifies when that changed. */
    void setLayersVisible (bool shouldBeVisible);
    void setSnapshotsVisible (bool shouldBeVisible);

    void annotationsUpdated()  { notifyListeners(); }
    void notifyListeners();

    /** Counts the notifications so far: views that cache pictures of the document compare it
        to tell whether the document may have changed. */
    juce::uint64 getRevision() const noexcept  { return revision; }

    /** The record of that id in one of the lists, or null (a null id names nothing). */
    template <typename Record>
    static Record* findById (const juce::OwnedArray<Record>& records, const juce::Uuid& id)
    {
        if (id.isNull())
            return nullptr;

        for (auto* record : records)
            if (record->id == id)
                return record;

        return nullptr;
    }

    static juce::Colour getPaletteColour (int index);
    static int paletteIndexForColour (juce::Colour colour);

    void pushUndoState();
    void undo();
    void redo();
    bool canUndo() const  { return undoIndex > 0; }
    bool canRedo() const  { return undoIndex + 1 < undoStates.size(); }

    /** The root element of the saved state with every record (the processor adds the view
        state, the analysis source and the parameters). */
    std::unique_ptr<juce::XmlElement> toXml() const;

    /** Replaces every record from a saved root element and notifies once. The undo history and
        the colour and snapshot counters stay. */
    void fromXml (const juce::XmlElement& root);

    void addListener (Listener* listener)    { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    juce::OwnedArray<FrequencyMeasurement> measurements;
    juce::OwnedArray<AnnotationBand> bands;
    juce::OwnedArray<BandModification> modifications;
    juce::OwnedArray<FreehandStroke> strokes;
    juce::OwnedArray<AnnotationSnapshot> snapshots;

private:
    juce::ListenerList<Listener> listeners;

public:
    bool snapshotsVisible = true;
    bool layersVisible = true;
    juce::OwnedArray<juce::XmlElement> undoStates;
    int undoIndex = 0;
    int nextColourIndex = 0;
    int snapshotCounter = 0;

private:
    juce::uint64 revision = 0;

    void restore (int index);
    void deleteAllRecords();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnnotationModel)
};
