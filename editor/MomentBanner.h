#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Over the display's top corner while a moment is recalled in place of the live spectrum: what
    moment it is ("Song 0:11.0 · bar 6, beat 3") and the way back, a "Live" button. Its owner
    places it and says what to show. */
class MomentBanner  : public juce::Component
{
public:
    MomentBanner();

    /** Shows the text; an empty one hides the banner. */
    void show (const juce::String& moment);
    const juce::String& getText() const noexcept   { return text; }

    /** The banner's size for its text. */
    juce::Rectangle<int> boundsAt (juce::Point<int> topLeft) const;

    /** The Live button was clicked. */
    std::function<void()> onLive;
    juce::Button& getLiveButton() noexcept   { return live; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    static juce::Font textFont();

    juce::String text;
    juce::TextButton live { "Live" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MomentBanner)
};
