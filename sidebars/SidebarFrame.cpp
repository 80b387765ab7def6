/*
 * Provides the shell of a sidebar: a painted title bar with a master eye and an optional button,
 * above a viewport that scrolls a list. A subclass hands over its list through showList; from then
 * on each model change and each resize makes that list rebuild its layout. The List half keeps the
 * hovered and the keyboard-focused row as plain indices, so a rebuilt list has to call rowsChanged
 * to bring the focus back in range and publish its accessible rows.
 */
#include "sidebars/SidebarFrame.h"
#include "controls/HeroIcons.h"
#include "controls/ToolbarTokens.h"

SidebarFrame::SidebarFrame (AnnotationModel& m, const juce::String& titleText)
    : model (m),
      title (titleText)
{
    masterEye = HeroIcons::eye (juce::Colours::white);
    masterEyeSlash = HeroIcons::eyeSlash (juce::Colours::white);

    viewport.setScrollBarsShown (true, false);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha (0.15f));
    addAndMakeVisible (viewport);
    // Paired with the removal in the destructor; the model is held by reference and has to outlive
    // the panel.
    model.addListener (this);
}

SidebarFrame::~SidebarFrame()
{
    model.removeListener (this);
}

void SidebarFrame::showList (List& content)
{
    list = &content;
    content.setTitle (title);
    // The false leaves ownership with the caller: the viewport will not delete the list.
    viewport.setViewedComponent (&content, false);
}

void SidebarFrame::annotationsChanged()
{
    if (list != nullptr)
    {
        // Layout first, so that the repaint shows the new rows.
        list->rebuildLayout();
        list->repaint();
    }

    repaint();
}

void SidebarFrame::resized()
{
    // A panel shorter than its title bar gives the viewport a height of zero, not a negative one.
    const auto top = juce::jmin (getHeight(), titleHeight);
    viewport.setBounds (0, top, getWidth(), getHeight() - top);

    if (list != nullptr)
    {
        // The width has to be set before rebuildLayout, which wraps text to it; the old height is
        // only kept until the rebuild sets the new one.
        list->setSize (getWidth(), list->getHeight());
        list->rebuildLayout();
    }
}

void SidebarFrame::paint (juce::Graphics& g)
{
    ChecklistRow::paintTitleBar (g, getWidth(), getHeight(), title,
                                 masterVisible() ? masterEye.get() : masterEyeSlash.get(), masterEyeHovered);

    if (const auto* icon = titleButtonIcon())
        icon->drawWithin (g, titleButtonBounds().toFloat(), juce::RectanglePlacement::centred, titleButtonHovered ? 1.0f : 0.8f);
}

void SidebarFrame::mouseMove (const juce::MouseEvent& e)
{
    const auto overEye = masterEyeBounds().contains (e.getPosition());
    const auto overButton = titleButtonIcon() != nullptr && titleButtonBounds().contains (e.getPosition());
    setMouseCursor (overEye || overButton ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    if (overEye != masterEyeHovered || overButton != titleButtonHovered)
    {
        masterEyeHovered = overEye;
        titleButtonHovered = overButton;
        repaint();
    }
}

void SidebarFrame::mouseExit (const juce::MouseEvent&)
{
    if (masterEyeHovered || titleButtonHovered)
    {
        masterEyeHovered = titleButtonHovered = false;
        repaint();
    }
}

void SidebarFrame::mouseDown (const juce::MouseEvent& e)
{
    // The button is tested before the eye and counts only while it has an icon, as in mouseMove.
    if (titleButtonIcon() != nullptr && titleButtonBounds().contains (e.getPosition()))
    {
        titleButtonClicked();
        return;
    }

    if (! masterEyeBounds().contains (e.getPosition()))
        return;

    masterEyeClicked();
    repaint();
}

//==============================================================================
void SidebarFrame::List::setContentHeight (int height)
{
    // Keeps the position, which inside a viewport is the scroll offset, and never goes below 1 by
    // 1.
    const juce::Rectangle<int> size (getX(), getY(), juce::jmax (1, getWidth()), juce::jmax (height, 1));

    if (size != getBounds())
        Component::setBounds (size);
}

void SidebarFrame::List::refreshHovered()
{
    // Rows can move under a mouse that stays still, so the index is worked out again from its
    // position. Unlike setHovered this does not repaint; that is left to the caller.
    hovered = isMouseOver() ? entryAtY ((float) getMouseXYRelative().y) : -1;
}

void SidebarFrame::List::setHovered (int index)
{
    if (index != hovered)
    {
        hovered = index;
        repaint();
    }
}

//==============================================================================
SidebarFrame::List::List()
{
    // Clicks go to the list itself and not to its children, and by the next lines it takes
    // keyboard focus, though not through a click.
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setFocusContainerType (FocusContainerType::focusContainer);   // the rows' items are its children
}

void SidebarFrame::List::rowsChanged()
{
    const auto rows = numRows();

    // A shorter list moves the focus to its last row, and an empty one to -1. If the index now
    // falls on a heading, the focus steps off it: with a heading, two cards, a heading and a card,
    // deleting row 2 puts the second heading there, and the focus goes up to row 1.
    if (focusedRow >= rows)
        focusedRow = rows - 1;

    if (focusedRow >= 0 && ! isRowFocusable (focusedRow))
        moveFocusedRow (focusedRow > 0 ? -1 : 1);

    std::vector<AccessibleItems::Entry> items;

    for (int row = 0; row < rows; ++row)
    {
        auto entry = describeRow (row);
        entry.bounds = rowBounds (row);
        items.push_back (std::move (entry));
    }

    accessibleRows.update (items);
}

void SidebarFrame::List::moveFocusedRow (int direction)
{
    // Skips rows that cannot take focus. If none is left in that direction the focus stays where
    // it is; from -1, a direction of 1 starts at row 0.
    for (auto row = focusedRow + direction; row >= 0 && row < numRows(); row += direction)
    {
        if (isRowFocusable (row))
        {
            focusedRow = row;

            // Scrolled into view when the list is longer than the panel.
            if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
            {
                // Scrolls only as far as needed. With the view at 100 and 200 high, a row from 290
                // to 334 moves it to 134; a row above the view is aligned with its top.
                const auto bounds = rowBounds (row);
                auto top = viewport->getViewPositionY();

                if (bounds.getY() < top)
                    top = bounds.getY();
                else if (bounds.getBottom() > top + viewport->getViewHeight())
                    top = bounds.getBottom() - viewport->getViewHeight();

                viewport->setViewPosition (0, juce::jmax (0, top));
            }

            break;
        }
    }

    repaint();
}

void SidebarFrame::List::focusGained (FocusChangeType)
{
    // Arriving by keyboard with no row chosen picks the first focusable one, so there is something
    // to draw the ring around.
    if (focusedRow < 0)
        moveFocusedRow (1);

    repaint();
}

bool SidebarFrame::List::keyPressed (const juce::KeyPress& key)
{
    // Combinations with a modifier are left for others to handle.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::upKey))    { moveFocusedRow (-1); return true; }
    if (key.isKeyCode (juce::KeyPress::downKey))  { moveFocusedRow (1); return true; }

    if (focusedRow < 0 || focusedRow >= numRows())
        return false;

    // The keys reuse clickRow with an x inside the matching column of ChecklistRow: w - 33 lies in
    // the eye column and w - 10 in the delete column. If those columns move, these offsets have to
    // follow.
    const auto w = (float) getWidth();

    // The row's own icons, as a click on them would use them.
    if (key.isKeyCode (juce::KeyPress::spaceKey))
        clickRow (focusedRow, w - 33.0f);
    else if (key.isKeyCode (juce::KeyPress::returnKey))
        openRowNote (focusedRow);
    else if (key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey))
        clickRow (focusedRow, w - 10.0f);
    else
        return false;

    return true;
}

void SidebarFrame::List::paintOverChildren (juce::Graphics& g)
{
    // The false asks whether the list itself has the focus, leaving out its children. The range
    // test covers -1 and an index the rows no longer reach.
    if (hasKeyboardFocus (false) && focusedRow >= 0 && focusedRow < numRows())
        ToolbarTokens::drawFocusRing (g, rowBounds (focusedRow).toFloat().reduced (2.0f, 1.0f));
}

std::unique_ptr<juce::AccessibilityHandler> SidebarFrame::List::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::list);
}
