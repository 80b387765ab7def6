#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "render/ShapeTables.h"

/** The look-and-feel of the plug-in's window: JUCE's own, whose windows paint through a
    `WindowRenderer`, with the tables of shapes they fill again and again kept between paints.
    Only the graphics context differs. */
class WindowLookAndFeel  : public juce::LookAndFeel_V4
{
public:
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                          juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& initialClip) override;

private:
    ShapeTables shapeTables;
};
