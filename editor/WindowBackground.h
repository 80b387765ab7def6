#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window's background: its colour with a faint two-dome glow, a white glow rising from the
    top edge and a flatter one along the bottom, dithered so such faint steps do not band. Made
    once for a size and composed with the colour into one opaque picture, which the window and
    the spectrum view (for the part under it) copy on every paint. */
class WindowBackground
{
public:
    /** Makes the glow and the composed picture for a window of w x h (none when it is empty). */
    void rebuild (int w, int h);

    /** The composed picture while it was made for this size; during a resize, the colour with
        the last glow stretched over `bounds`. */
    void paint (juce::Graphics&, juce::Rectangle<int> bounds) const;

    bool isSettledAt (int w, int h) const noexcept;
    const juce::Image& getGlow() const noexcept       { return glow; }
    const juce::Image& getComposed() const noexcept   { return composed; }

private:
    /** The glow alone, as a translucent white picture of w x h. */
    static juce::Image makeGlow (int w, int h);

    juce::Image glow;
    juce::Image composed;   // the colour and the glow, opaque, at the glow's size
};
