/*
 * Edits one annotation's note at a time: showFor() sets the target, fills and places the panel,
 * then shows it and gives the text field the focus. Typing goes through targetNote() into the
 * record, and a change of the model either refreshes the field or closes the panel. Closing always
 * runs through hide(), which clears the target and queues the field's deletion; dismiss() adds the
 * onDismissed call, while Escape calls onEscaped instead. Work that must not happen inside the
 * current event is posted to the message queue with a SafePointer, since the popover may be
 * deleted before it runs.
 */
#include "annotation/NotePopover.h"
#include "controls/HeroIcons.h"
#include "controls/ToolbarTokens.h"


NotePopover::NotePopover (AnnotationModel& m)
    : model (m)
{
    setVisible (false);
    // This can run resized() while there is no text field yet, which is why resized() tests for
    // one.
    setSize (defaultWidth, defaultHeight);

    const auto normal = HeroIcons::crossDisc (ToolbarTokens::ledDefault);
    const auto over = HeroIcons::crossDisc (ToolbarTokens::ledHover);
    // The button keeps copies of the drawables, so these may go at the end of the constructor. The
    // hover image serves for the pressed state too.
    closeButton.setImages (normal.get(), over.get(), over.get());
    closeButton.setEdgeIndent (5);
    closeButton.setWantsKeyboardFocus (false);
    closeButton.onClick = [this] { dismiss(); };
    addAndMakeVisible (closeButton);

    model.addListener (this);
}

NotePopover::~NotePopover()
{
    model.removeListener (this);
}

namespace
{
    /** The note's text field, telling how it lost the keyboard focus. */
    class NoteField  : public juce::TextEditor
    {
    public:
        // The text editor's own onFocusLost callback does not pass the cause, which is needed to
        // tell Tab from a click.
        std::function<void (FocusChangeType)> onFocusLostBy;

        // Tabbed back into, the note goes on where it ends.
        void focusGained (FocusChangeType cause) override
        {
            // The base class goes first, so that the caret move below has the last word.
            juce::TextEditor::focusGained (cause);

            if (cause == focusChangedByTabKey)
                moveCaretToEnd();
        }

        void focusLost (FocusChangeType cause) override
        {
            juce::TextEditor::focusLost (cause);

            if (onFocusLostBy)
                onFocusLostBy (cause);
        }
    };
}

juce::TextEditor& NotePopover::getTextEditor()
{
    if (editor != nullptr)
        return *editor;

    auto noteField = std::make_unique<NoteField>();
    // `editor` is held as a plain TextEditor, through which onFocusLostBy cannot be reached, so
    // the typed pointer is kept for setting it below.
    auto* fieldLosingFocus = noteField.get();
    editor = std::move (noteField);
    auto& field = *editor;
    field.setMultiLine (true, true);
    field.setReturnKeyStartsNewLine (true);
    field.setScrollbarsShown (true);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1e1e30));
    field.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff00c9db));
    field.setFont (juce::Font (juce::FontOptions (13.0f)));

    field.onTextChange = [this]
    {
        // After hide() there is no target, and a late change of the text is simply dropped.
        if (auto* note = targetNote())
            *note = editor->getText();
    };

    field.onEscapeKey = [this]
    {
        // Closed before the callback, so the handler can move the focus with the popover already
        // out of the way.
        hide();

        if (onEscaped)
            onEscaped();
    };

    // The keyboard walking on leaves the note open; a click that takes the focus closes it.
    fieldLosingFocus->onFocusLostBy = [this] (FocusChangeType cause)
    {
        if (cause != focusChangedByTabKey)
            dismissUnlessFocusedSoon();
    };

    addAndMakeVisible (field);
    // The popover has usually got its size before the field exists, so the field is placed here
    // rather than left to the next resized().
    field.setBounds (textFieldBounds());
    return field;
}

void NotePopover::letTheTextFieldGoSoon()
{
    // Not at once: the popover may be closing inside the text field's own key press.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<NotePopover> (this)]
    {
        // Visibility is tested again when the message arrives: if another note was opened in the
        // meantime, the field is in use and stays.
        if (auto* popover = safeThis.getComponent(); popover != nullptr && ! popover->isVisible())
            popover->editor.reset();
    });
}

//==============================================================================
juce::String* NotePopover::targetNote() const
{
    // The pointer leads into the record itself, so use it at once and don't keep it across changes
    // of the model. A deleted record gives null, as does no target.
    switch (targetKind)
    {
        case Kind::measurement: if (auto* r = AnnotationModel::findById (model.measurements, targetId)) return &r->note; break;
        case Kind::band:        if (auto* r = AnnotationModel::findById (model.bands, targetId))        return &r->note; break;
        case Kind::stroke:      if (auto* r = AnnotationModel::findById (model.strokes, targetId))      return &r->note; break;
        case Kind::snapshot:    if (auto* r = AnnotationModel::findById (model.snapshots, targetId))    return &r->note; break;
        case Kind::none:        break;
    }

    return nullptr;
}

void NotePopover::annotationsChanged()
{
    if (targetKind == Kind::none)
        return;

    // An undo or a restored session can put back a record of the same id with another note:
    // the field shows that note, so the next keystroke edits it rather than the old text.
    if (const auto* note = targetNote())
    {
        // Text that already matches is left alone, which spares the caret while the user types.
        // Setting it without a notification keeps it from coming back through onTextChange.
        if (auto& field = getTextEditor(); *note != field.getText())
            field.setText (*note, juce::dontSendNotification);
    }
    else
    {
        // The record is gone, and the user did not close the note, so onDismissed is not called.
        hide();
    }
}

void NotePopover::showFor (Kind kind, const juce::Uuid& id, const juce::String& note, juce::Point<int> anchor, juce::Rectangle<int> area)
{
    // Opening a second note over an open one just changes the target; the first note needs no
    // saving, as it was written while it was typed.
    targetKind = kind;
    targetId = id;
    auto& field = getTextEditor();
    field.setText (note, juce::dontSendNotification);
    positionPopover (anchor, area);

    if (onOpening)
        onOpening();

    // The panel has to be visible before its field can take the keyboard focus.
    setVisible (true);
    field.grabKeyboardFocus();
}

void NotePopover::showForMeasurement (FrequencyMeasurement* r, juce::Point<int> a, juce::Rectangle<int> area)
{
    // Here and in the three methods below, a null record is ignored and a note already open stays
    // open.
    if (r != nullptr)
    {
        // The title is what a screen reader announces, so it is set before the field gets the
        // focus. 1234 gives "1.23 kHz" and 440.4 gives "440 Hz".
        getTextEditor().setTitle ("Note of the meter at " + (r->freq >= 1000.0f ? juce::String (r->freq / 1000.0f, 2) + " kHz"
                                                                       : juce::String (juce::roundToInt (r->freq)) + " Hz"));
        showFor (Kind::measurement, r->id, r->note, a, area);
    }
}

void NotePopover::showForBand (AnnotationBand* r, juce::Point<int> a, juce::Rectangle<int> area)
{
    if (r != nullptr)
    {
        getTextEditor().setTitle ("Note of the band");
        showFor (Kind::band, r->id, r->note, a, area);
    }
}

void NotePopover::showForStroke (FreehandStroke* r, juce::Point<int> a, juce::Rectangle<int> area)
{
    if (r != nullptr)
    {
        getTextEditor().setTitle ("Note of the drawing");
        showFor (Kind::stroke, r->id, r->note, a, area);
    }
}

void NotePopover::showForSnapshot (AnnotationSnapshot* r, juce::Point<int> a, juce::Rectangle<int> area)
{
    if (r != nullptr)
    {
        getTextEditor().setTitle ("Note of the snapshot");
        showFor (Kind::snapshot, r->id, r->note, a, area);
    }
}

void NotePopover::positionPopover (juce::Point<int> anchor, juce::Rectangle<int> area)
{
    const auto w = getWidth(), h = getHeight();

    // Centred on the anchor, then held 2 pixels inside the area. At 220 wide, an anchor at x = 50
    // gives -60, which becomes 2 in an area starting at 0.
    auto x = anchor.x - w / 2;

    if (x < area.getX() + 2)
        x = area.getX() + 2;
    else if (x > area.getRight() - w - 2)
        x = area.getRight() - w - 2;

    // Above the anchor with a gap of 12 if it fits, otherwise below. At 160 high, an anchor at y =
    // 100 gives -72, so the panel goes to 112; the limits after that keep it off the area's edges.
    auto y = anchor.y - h - 12;

    if (y < area.getY())
        y = anchor.y + 12;

    if (y < area.getY() + 2)
        y = area.getY() + 2;
    else if (y > area.getBottom() - h - 2)
        y = area.getBottom() - h - 2;

    setBounds (x, y, w, h);
}

void NotePopover::hide()
{
    setVisible (false);
    // With no target, annotationsChanged() returns early and isShowingFor() answers false.
    targetKind = Kind::none;
    targetId = juce::Uuid::null();
    letTheTextFieldGoSoon();
}

void NotePopover::dismissUnlessFocusedSoon()
{
    // Checked once the click that moved the focus has been handled; the popover may be gone
    // by then.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<NotePopover> (this)]
    {
        auto* popover = safeThis.getComponent();

        // Hiding a focused field makes it lose the focus as well, so this also runs after Escape;
        // the visibility test then keeps onDismissed from following onEscaped. Focus in a child,
        // such as the text field, counts as focus in the popover.
        if (popover == nullptr || ! popover->isVisible() || popover->hasKeyboardFocus (true))
            return;

        popover->dismiss();
    });
}

void NotePopover::dismiss()
{
    // Hidden first, so that a handler which opens another note does not have it closed again here.
    hide();

    if (onDismissed)
        onDismissed();
}

bool NotePopover::isShowingFor (Kind kind, const juce::Uuid& id) const
{
    // The lookup makes this false for a deleted record even if the popover has not yet been told
    // of the change.
    return isVisible() && targetKind == kind && targetId == id && targetNote() != nullptr;
}

bool NotePopover::isShowingForMeasurement (const juce::Uuid& id) const  { return isShowingFor (Kind::measurement, id); }
bool NotePopover::isShowingForBand (const juce::Uuid& id) const         { return isShowingFor (Kind::band, id); }
bool NotePopover::isShowingForStroke (const juce::Uuid& id) const       { return isShowingFor (Kind::stroke, id); }
bool NotePopover::isShowingForSnapshot (const juce::Uuid& id) const     { return isShowingFor (Kind::snapshot, id); }

//==============================================================================
void NotePopover::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto innerW = juce::jmax (w - 16, 0), innerH = juce::jmax (h - 16, 0);
    // The button shrinks with a tiny panel instead of leaving it. At 220 x 160 it is 22 x 22 at
    // (190, 8).
    const auto bw = juce::jmin (innerW, 22), bh = juce::jmin (innerH, 22);
    closeButton.setBounds (innerW - bw + 8, 8, bw, bh);

    if (editor != nullptr)
        editor->setBounds (textFieldBounds());
}

juce::Rectangle<int> NotePopover::textFieldBounds() const
{
    const auto innerW = juce::jmax (getWidth() - 16, 0), innerH = juce::jmax (getHeight() - 16, 0);
    const auto bh = juce::jmin (innerH, 22);
    auto gap = 4;

    // The gap gives way before the field's height can turn negative: a height of 40 leaves 24
    // inside, 22 for the button and a gap of 2, so the field is 0 high. At 160 the field runs from
    // 34 to 152.
    if (innerH - bh < 4)
        gap = innerH - bh;

    return { 8, bh + gap + 8, innerW, innerH - bh - gap };
}

void NotePopover::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colour (0x40000000));
    // As large as the component but shifted by 1, so the shadow shows past the body as a thin line
    // at the right and bottom edges.
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, 6.0f);

    const juce::Rectangle<float> body (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
    g.setColour (juce::Colour (0xff2a2a3e));
    g.fillRoundedRectangle (body, 6.0f);
    g.setColour (juce::Colour (0xff00c9db).withAlpha (0.5f));
    g.drawRoundedRectangle (body, 6.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.12f));
    // At the default size this divider falls between the button's end at 30 and the text field's
    // start at 34.
    g.drawHorizontalLine (31, 8.0f, w - 8.0f);
}
