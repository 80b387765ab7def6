#pragma once

#include "controls/AccessibleItems.h"
#include "sidebars/ChecklistRow.h"

/** What both sidebars share: a black title bar with the title and a master eye, and under it a
    vertically scrolling list that is rebuilt whenever the annotation document changes. */
class SidebarFrame  : public juce::Component,
                      protected AnnotationModel::Listener
{
public:
    SidebarFrame (AnnotationModel&, const juce::String& title);
    ~SidebarFrame() override;

    /** The scrolling list of a sidebar: tracks the row under the pointer, and walks its rows
        by keyboard: Up and Down move between rows, Space shows or hides the row's item, Return
        opens its note, Delete and Backspace delete it. Each row is an item of the list for
        assistive technology. */
    class List  : public juce::Component
    {
    public:
        List();

        virtual void rebuildLayout() = 0;
        virtual int entryAtY (float y) const = 0;

        /** The rows, for the keyboard and for assistive technology. */
        virtual int numRows() const = 0;
        virtual juce::Rectangle<int> rowBounds (int row) const = 0;
        virtual bool isRowFocusable (int) const                 { return true; }
        virtual AccessibleItems::Entry describeRow (int row) const = 0;

        /** What a single click at x on the row does, and what its double click does. */
        virtual void clickRow (int row, float x) = 0;
        virtual void openRowNote (int row) = 0;

        int getFocusedRow() const noexcept                      { return focusedRow; }
        const AccessibleItems& getAccessibleRows() const noexcept   { return accessibleRows; }

        void resized() override                             { rebuildLayout(); }
        void mouseMove (const juce::MouseEvent& e) override { setHovered (entryAtY (e.position.y)); }
        void mouseExit (const juce::MouseEvent&) override   { setHovered (-1); }
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override           { repaint(); }
        void paintOverChildren (juce::Graphics&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    protected:
        /** Sets the list's height to what its rows need, without laying them out again. */
        void setContentHeight (int height);
        /** After a rebuild: the row under the pointer, if it is over the list. */
        void refreshHovered();
        void setHovered (int index);
        /** After a rebuild: the keyboard's row kept in range, the rows' items brought up to date. */
        void rowsChanged();

        int hovered = -1;

    private:
        void moveFocusedRow (int direction);

        int focusedRow = -1;
        AccessibleItems accessibleRows { *this };
    };

    juce::Viewport& getViewport() noexcept          { return viewport; }
    /** The list, where the keyboard reaches the panel. */
    List* getList() const noexcept                  { return list; }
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
