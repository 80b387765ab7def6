/*
 * Gives each window paint a WindowRenderer with a pointer to the look-and-feel's own shape tables,
 * so the tables are shared from one paint to the next.
 */
#include "editor/WindowLookAndFeel.h"
#include "render/WindowRenderer.h"

std::unique_ptr<juce::LowLevelGraphicsContext> WindowLookAndFeel::createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                                        juce::Point<int> origin,
                                                                                        const juce::RectangleList<int>& initialClip)
{
    return std::make_unique<WindowRenderer> (imageToRenderOn, origin, initialClip, &shapeTables);
}
