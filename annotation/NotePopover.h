#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/AnnotationModel.h"

/** The small floating editor of an annotation's note: a dark panel with a close button and a
    multi-line text field, shown beside the annotation. The note is written into the record as
    the user types; the popover closes on its close button, on Escape, or on a click elsewhere.
    Tab and Shift+Tab walk out of it and back with the note left open.

    It refers to the record it edits by kind and id and looks it up on every keystroke, and it
    hides itself as soon as that record leaves the document (undo, a delete from anywhere, a
    restored session), so a keystroke can never reach a record that is gone. */
class NotePopover  : public juce::Component,
                     private AnnotationModel::Listener
{
public:
    explicit NotePopover (AnnotationModel&);
    ~NotePopover() override;

    /** Called when the user closed the popover by its close button, or by a click elsewhere. */
    std::function<void()> onDismissed;

    /** Called as a note opens, before its field takes the keyboard focus. */
    std::function<void()> onOpening;

    /** Called when Escape closed the popover: the keyboard goes back to where the note was
        opened from, and the selection stays. */
    std::function<void()> onEscaped;

    void showForMeasurement (FrequencyMeasurement*, juce::Point<int> anchor, juce::Rectangle<int> area);
    void showForBand (AnnotationBand*, juce::Point<int> anchor, juce::Rectangle<int> area);
    void showForStroke (FreehandStroke*, juce::Point<int> anchor, juce::Rectangle<int> area);
    void showForSnapshot (AnnotationSnapshot*, juce::Point<int> anchor, juce::Rectangle<int> area);

    void positionPopover (juce::Point<int> anchor, juce::Rectangle<int> area);
    void hide();
    void dismiss();

    /** Dismisses the popover once the event in hand has been handled, unless the keyboard focus
        is in it by then: a click elsewhere closes the note. Tab and Shift+Tab walk out of it and
        back with the note left open. */
    void dismissUnlessFocusedSoon();

    bool isShowingForMeasurement (const juce::Uuid&) const;
    bool isShowingForBand (const juce::Uuid&) const;
    bool isShowingForStroke (const juce::Uuid&) const;
    bool isShowingForSnapshot (const juce::Uuid&) const;

    /** The note's text field, made when it is first needed. */
    juce::TextEditor& getTextEditor();
    juce::DrawableButton& getCloseButton() noexcept { return closeButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int defaultWidth = 220, defaultHeight = 160;

private:
    enum class Kind { none, measurement, band, stroke, snapshot };

    void annotationsChanged() override;
    void showFor (Kind, const juce::Uuid&, const juce::String& note, juce::Point<int> anchor, juce::Rectangle<int> area);
    juce::String* targetNote() const;
    bool isShowingFor (Kind, const juce::Uuid&) const;
    juce::Rectangle<int> textFieldBounds() const;
    void letTheTextFieldGoSoon();

    AnnotationModel& model;
    juce::DrawableButton closeButton { "Close", juce::DrawableButton::ImageFitted };
    // Made while a note is open and let go after it closes: a JUCE text field listens to the
    // mouse over the whole desktop, which has JUCE ask the X server where the pointer is up to
    // 50 times a second for as long as the field exists.
    std::unique_ptr<juce::TextEditor> editor;
    Kind targetKind = Kind::none;
    juce::Uuid targetId = juce::Uuid::null();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotePopover)
};
