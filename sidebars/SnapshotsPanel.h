#pragma once

#include "sidebars/SidebarFrame.h"

/** The sidebar of the snapshots: one card per snapshot, a header with its note and a summary,
    then a row per captured layer (FFT curve, RTA bars, each drawing, each meter). From a card the
    user shows or hides the snapshot or any part of it, exports it as a picture, deletes it,
    selects it and opens its note; the master eye shows or hides all snapshots. Rows name their
    snapshot by id and look it up on every click and paint. */
class SnapshotsPanel  : public SidebarFrame
{
public:
    explicit SnapshotsPanel (AnnotationModel&);

    std::function<void (const juce::Uuid&)> onSelectSnapshot;
    std::function<void (const juce::Uuid&)> onOpenSnapshotNote;
    std::function<void (const juce::Uuid&)> onExportSnapshot;
    /** The table icon of a card: export the snapshot's spectrum as CSV. */
    std::function<void (const juce::Uuid&)> onExportSnapshotData;
    /** The folder icon of the title bar: load a spectrum file as a snapshot. */
    std::function<void()> onLoadSpectrum;
    std::function<void()> onSnapshotDeleted;
    std::function<void (bool)> onSetSnapshotsVisible;

    class Content  : public SidebarFrame::List
    {
    public:
        explicit Content (SnapshotsPanel&);

        enum class Kind { Snapshot = 0, Fft = 1, Rta = 2, Drawing = 3, Meter = 4 };

        struct Entry
        {
            int top = 0;
            int height = 0;
            Kind kind = Kind::Snapshot;
            juce::StringArray lines;
            juce::String summary;
            juce::Uuid snapshotId = juce::Uuid::null();
            int index = -1;
        };

        void rebuildLayout() override;
        int entryAtY (float y) const override;
        const std::vector<Entry>& getEntries() const noexcept   { return entries; }

        /** The summary line of a snapshot's card: "St · FFT · 31-band RTA · 2 drawings · 1 meter". */
        static juce::String summaryOf (const AnnotationSnapshot&);

        int numRows() const override                        { return (int) entries.size(); }
        juce::Rectangle<int> rowBounds (int row) const override;
        AccessibleItems::Entry describeRow (int row) const override;
        void clickRow (int row, float x) override;
        void openRowNote (int row) override;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

    private:
        AnnotationSnapshot* snapshotOf (const Entry&) const;
        bool* childFlag (const Entry&, AnnotationSnapshot&) const;

        SnapshotsPanel& panel;
        std::vector<Entry> entries;
        std::unique_ptr<juce::Drawable> eye, eyeSlash, download, table, cross;
    };

    Content& getContent() noexcept                  { return content; }

private:
    bool masterVisible() const override     { return model.snapshotsVisible; }
    void masterEyeClicked() override;
    const juce::Drawable* titleButtonIcon() const override  { return loadIcon.get(); }
    void titleButtonClicked() override;

    std::unique_ptr<juce::Drawable> loadIcon;

    Content content { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotsPanel)
};
