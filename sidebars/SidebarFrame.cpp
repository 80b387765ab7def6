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
