#pragma once

#include "sidebars/ChecklistRow.h"

/** The sidebar of the live annotations: every meter under "Measurement" and every drawing under
    "Drawing", each as a card with its note (or its frequency), an eye and a cross; drawings also
    carry a check box that marks them done. A click selects, a double-click opens the note, and
    the master eye shows or hides all of them. Cards name their records by id and look them up
    on every click and paint, so a card never reaches a record that has left the document. */
class LayersPanel  : public juce::Component,
                     private AnnotationModel::Listener
{
public:
    explicit LayersPanel (AnnotationModel&);
    ~LayersPanel() override;

    std::function<void (const juce::Uuid&)> onSelectMeasurement;
    std::function<void (const juce::Uuid&)> onSelectStroke;
    std::function<void (const juce::Uuid&)> onOpenMeasurementNote;
    std::function<void (const juce::Uuid&)> onOpenStrokeNote;
    std::function<void()> onItemDeleted;
    std::function<void (bool)> onSetLayersVisible;

    class Content  : public juce::Component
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

        void rebuildLayout();
        int entryAtY (float y) const;
        const std::vector<Entry>& getEntries() const noexcept   { return entries; }

        void paint (juce::Graphics&) override;
        void resized() override     { rebuildLayout(); }
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

    private:
        FrequencyMeasurement* meterOf (const Entry&) const;
        FreehandStroke* strokeOf (const Entry&) const;
        void setHovered (int index);

        LayersPanel& panel;
        std::vector<Entry> entries;
        int hovered = -1;
        std::unique_ptr<juce::Drawable> eye, eyeSlash, cross;
    };

    Content& getContent() noexcept                  { return content; }
    juce::Viewport& getViewport() noexcept          { return viewport; }
    static juce::Rectangle<int> masterEyeBoundsFor (int width)  { return ChecklistRow::masterEyeBounds (width); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    static constexpr int titleHeight = ChecklistRow::titleBarHeight;

private:
    void annotationsChanged() override;

    AnnotationModel& model;
    juce::Viewport viewport;
    Content content { *this };
    std::unique_ptr<juce::Drawable> masterEye, masterEyeSlash;
    bool masterEyeHovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayersPanel)
};
