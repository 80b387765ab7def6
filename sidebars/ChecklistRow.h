#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/AnnotationModel.h"

/** The row painting, note wrapping and fonts that both sidebars share. */
namespace ChecklistRow
{
    /** Everything one row needs to be painted; filled for each row as it is painted. */
    struct Row
    {
        int top = 0;
        int width = 0;
        int height = 0;
        bool hovered = false;
        bool checked = false;
        bool visible = true;
        bool hasCheckbox = false;
        int indent = 0;
        bool hoverReactive = false;
        bool drawCard = false;
        juce::Colour colour { juce::Colours::white };
        const juce::StringArray* lines = nullptr;
        juce::String info;
        juce::String sideText;
        const juce::Drawable* eyeIcon = nullptr;
        const juce::Drawable* deleteIcon = nullptr;
        const juce::Drawable* extraIcon = nullptr;
        const juce::Drawable* secondExtraIcon = nullptr;   // left of the extra icon
    };

    /** The hit columns of a row of content width w, for a pointer at x. */
    inline bool inEyeColumn (float x, int w)       { return x > (float) w - 42.0f && x <= (float) w - 24.0f; }
    inline bool inDeleteColumn (float x, int w)    { return x > (float) w - 24.0f; }
    inline bool inExtraColumn (float x, int w)     { return x > (float) w - 60.0f && x <= (float) w - 42.0f; }
    inline bool inSecondExtraColumn (float x, int w)  { return x > (float) w - 78.0f && x <= (float) w - 60.0f; }
    inline bool inCheckboxColumn (float x)         { return x < 28.0f; }

    juce::Font noteFont();
    juce::Font infoFont();

    /** A card shows at most this much of a note; the last line shown ends in an ellipsis. */
    inline constexpr int maxNoteLines = 8;
    inline constexpr int maxNoteCharacters = 600;

    /** The text wrapped to the width a row of this width leaves for it beside its icons (each
        extra icon takes 18 px); "(no note)" when blank. */
    juce::StringArray noteLines (const juce::String& text, int width, int extraIcons, int textLeft);

    /** "440 Hz", "1.5k Hz": whole hertz below 1 kHz, kilohertz with one decimal above. */
    juce::String formatFrequency (float hz);
    /** The frequency span of a stroke's points: "100 Hz - 2.5k Hz", or one frequency. */
    juce::String formatFrequencyRange (const std::vector<std::pair<float, float>>& points);

    void paintRow (juce::Graphics&, const Row&);

    /** The title bar both sidebars share: black, the title, the master eye, a rule at 44 px. */
    void paintTitleBar (juce::Graphics&, int width, int height, const juce::String& title,
                        const juce::Drawable* masterEye, bool masterEyeHovered);
    inline juce::Rectangle<int> masterEyeBounds (int width)    { return { width - 24, 16, 12, 12 }; }
    /** A button of the title bar left of the master eye (the Snapshots panel's "load a file"). */
    inline juce::Rectangle<int> titleButtonBounds (int width)  { return { width - 46, 16, 12, 12 }; }
    constexpr int titleBarHeight = 44;
    void paintGroupHeader (juce::Graphics&, int y, int width, const juce::String& title);

    /** One undo step, the item's visibility flipped, the model's listeners told. */
    template <typename Item>
    void toggleItemVisibility (AnnotationModel& model, Item* item)
    {
        if (item == nullptr)
            return;

        model.pushUndoState();
        item->visible = ! item->visible;
        model.annotationsUpdated();
    }
}
