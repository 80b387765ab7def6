#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A short message in the window about something the user asked for: a file loaded, or why it
    was refused or could not be written. It shows over the foot of the display and goes after a
    few seconds (a refusal stays longer) or when clicked; its owner places it. */
class NoticeBanner  : public juce::Component,
                      private juce::Timer
{
public:
    NoticeBanner();

    enum class Kind { done, refused };

    void show (const juce::String& text, Kind);
    void dismiss();

    const juce::String& getText() const noexcept   { return text; }
    Kind getKind() const noexcept                  { return kind; }

    /** The banner's place at the foot of `area`: as wide as its text needs, at most `area`'s width less 32 px. */
    juce::Rectangle<int> boundsIn (juce::Rectangle<int> area) const;

    static constexpr int doneMs = 6000, refusedMs = 12000;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void timerCallback() override;
    static juce::Font textFont();
    juce::TextLayout layoutFor (float width) const;
    juce::Rectangle<float> textArea() const;

    juce::String text;
    Kind kind = Kind::done;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoticeBanner)
};
