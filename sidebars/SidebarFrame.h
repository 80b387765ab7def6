#pragma once

#include "sidebars/ChecklistRow.h"

/** What both sidebars share: a black title bar with the title and a master eye, and under it a
    vertically scrolling list that is rebuilt whenever the annotation document changes. */
class SidebarFrame  : public juce::Component,
                      protected AnnotationModel::Listener
{
public:
    SidebarFrame (AnnotationModel&, const juce::String& title);
    ~SidebarFrame() override;

    /** The scrolling list of a sidebar: tracks the row under the pointer. */
    class List  : public juce::Component
    {
    public:
        List()      { setInterceptsMouseClicks (true, false); }

        virtual void rebuildLayout() = 0;
        virtual int entryAtY (float y) const = 0;

        void resized() override                             { rebuildLayout(); }
        void mouseMove (const juce::MouseEvent& e) override { setHovered (entryAtY (e.position.y)); }
        void mouseExit (const juce::MouseEvent&) override   { setHovered (-1); }

    protected:
        /** Sets the list's height to what its rows need, without laying them out again. */
        void setContentHeight (int height);
        /** After a rebuild: the row under the pointer, if it is over the list. */
        void refreshHovered();
        void setHovered (int index);

        int hovered = -1;
    };

    juce::Viewport& getViewport() noexcept          { return viewport; }
    juce::Rectangle<int> masterEyeBounds() const    { return ChecklistRow::masterEyeBounds (getWidth()); }
    juce::Rectangle<int> titleButtonBounds() const  { return ChecklistRow::titleButtonBounds (getWidth()); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    static constexpr int titleHeight = ChecklistRow::titleBarHeight;

protected:
    /** Called by the derived panel's constructor, once its list exists. */
    void showList (List&);
    /** Whether everything the master eye governs is shown. */
    virtual bool masterVisible() const = 0;
    virtual void masterEyeClicked() = 0;
    /** A panel may have one more button in its title bar, left of the master eye. */
    virtual const juce::Drawable* titleButtonIcon() const   { return nullptr; }
    virtual void titleButtonClicked() {}

    AnnotationModel& model;

private:
    void annotationsChanged() override;

    const juce::String title;
    juce::Viewport viewport;
    List* list = nullptr;
    std::unique_ptr<juce::Drawable> masterEye, masterEyeSlash;
    bool masterEyeHovered = false, titleButtonHovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarFrame)
};
