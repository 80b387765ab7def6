#pragma once

#include <juce_graphics/juce_graphics.h>

/** The baseline the paint benchmarks are read against: a new image of the given size filled with
    a faint vertical gradient, the cheapest full-frame paint there is. */
inline void paintGradientBaseline (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.02f), 0.0f,
                                                       juce::Colours::transparentWhite, (float) height));
    g.fillAll();
}
