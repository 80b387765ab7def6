#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small dark panel with a title and a paragraph of help, shown beside a toolbar control while
    Help is on. It takes no clicks; its owner positions and shows it. */
class ToolHelpTip  : public juce::Component
{
public:
    ToolHelpTip();

    void setContent (const juce::String& title, const juce::String& text);
    const juce::String& getTitle() const noexcept   { return title; }
    const juce::String& getText() const noexcept    { return text; }

    /** Height that fits the text at the given width. */
    int recommendedHeight (int width) const;

    void paint (juce::Graphics&) override;

private:
    static juce::Font bodyFont();
    static juce::GlyphArrangement layoutBody (const juce::String& text, float x, float firstBaseline, float lineWidth);

    juce::String title, text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolHelpTip)
};
