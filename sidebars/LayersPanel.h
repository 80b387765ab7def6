#pragma once

#include "sidebars/SidebarFrame.h"

/** The sidebar of the live annotations: every meter under "Measurement" and every drawing under
    "Drawing", each as a card with its note (or its frequency), an eye and a cross; drawings also
    carry a check box that marks them done. A click selects, a double-click opens the note, and
    the master eye shows or hides all of them. Cards name their records by id and look them up
    on every click and paint, so a card never reaches a record that has left the document. */
class LayersPanel  : public SidebarFrame
{
public:
    explicit LayersPanel (AnnotationModel&);

    std::function<void (const juce::Uuid&)> onSelectMeasurement;
    std::function<void (const juce::Uuid&)> onSelectStroke;
    std::function<void (const juce::Uuid&)> onOpenMeasurementNote;
    std::function<void (const juce::Uuid&)> onOpenStrokeNote;
    std::function<void()> onItemDeleted;
    std::function<void (bool)> onSetLayersVisible;

    class Content  : public SidebarFrame::List
    {
    public:
        explicit Content (LayersPanel&);

        struct Entry
        {
            int top = 0;
            int height = 0;
            bool isHeading = false;
            juce::String title;
            juce::StringArray lines;
            juce::Uuid measurementId = juce::Uuid::null();
            juce::Uuid strokeId = juce::Uuid::null();
        };

        void rebuildLayout() override;
        int entryAtY (float y) const override;
        const std::vector<Entry>& getEntries() const noexcept   { return entries; }

        int numRows() const override                        { return (int) entries.size(); }
        juce::Rectangle<int> rowBounds (int row) const override;
        bool isRowFocusable (int row) const override        { return ! entries[(size_t) row].isHeading; }
        AccessibleItems::Entry describeRow (int row) const override;
        void clickRow (int row, float x) override;
        void openRowNote (int row) override;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

    private:
        FrequencyMeasurement* meterOf (const Entry&) const;
        FreehandStroke* strokeOf (const Entry&) const;

        LayersPanel& panel;
        std::vector<Entry> entries;
        std::unique_ptr<juce::Drawable> eye, eyeSlash, cross;
    };

    Content& getContent() noexcept                  { return content; }
    static juce::Rectangle<int> masterEyeBoundsFor (int width)  { return ChecklistRow::masterEyeBounds (width); }

private:
    bool masterVisible() const override     { return model.layersVisible; }
    void masterEyeClicked() override;

    Content content { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayersPanel)
};
