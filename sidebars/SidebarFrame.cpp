#include "sidebars/SidebarFrame.h"
#include "controls/HeroIcons.h"

SidebarFrame::SidebarFrame (AnnotationModel& m, const juce::String& titleText)
    : model (m),
      title (titleText)
{
    masterEye = HeroIcons::eye (juce::Colours::white);
    masterEyeSlash = HeroIcons::eyeSlash (juce::Colours::white);

    viewport.setScrollBarsShown (true, false);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha (0.15f));
    addAndMakeVisible (viewport);
    model.addListener (this);
}

SidebarFrame::~SidebarFrame()
{
    model.removeListener (this);
}

void SidebarFrame::showList (List& content)
{
    list = &content;
    viewport.setViewedComponent (&content, false);
}

void SidebarFrame::annotationsChanged()
{
    if (list != nullptr)
    {
        list->rebuildLayout();
        list->repaint();
    }

    repaint();
}

void SidebarFrame::resized()
{
    const auto top = juce::jmin (getHeight(), titleHeight);
    viewport.setBounds (0, top, getWidth(), getHeight() - top);

    if (list != nullptr)
    {
        list->setSize (getWidth(), list->getHeight());
        list->rebuildLayout();
    }
}

void SidebarFrame::paint (juce::Graphics& g)
{
    ChecklistRow::paintTitleBar (g, getWidth(), getHeight(), title,
                                 masterVisible() ? masterEye.get() : masterEyeSlash.get(), masterEyeHovered);
}

void SidebarFrame::mouseMove (const juce::MouseEvent& e)
{
    const auto over = masterEyeBounds().contains (e.getPosition());
    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    if (over != masterEyeHovered)
    {
        masterEyeHovered = over;
        repaint();
    }
}

void SidebarFrame::mouseExit (const juce::MouseEvent&)
{
    if (masterEyeHovered)
    {
        masterEyeHovered = false;
        repaint();
    }
}

void SidebarFrame::mouseDown (const juce::MouseEvent& e)
{
    if (! masterEyeBounds().contains (e.getPosition()))
        return;

    masterEyeClicked();
    repaint();
}

//==============================================================================
void SidebarFrame::List::setContentHeight (int height)
{
    const juce::Rectangle<int> size (getX(), getY(), juce::jmax (1, getWidth()), juce::jmax (height, 1));

    if (size != getBounds())
        Component::setBounds (size);
}

void SidebarFrame::List::refreshHovered()
{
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
