/*
 * Lists the model's measurements and strokes as cards and turns clicks on them into model changes
 * or callbacks. rebuildLayout flattens both collections into entries, one vector of headings and
 * cards with fixed tops and heights; painting, hit testing, keyboard rows and accessibility all
 * index into that vector. Entries hold ids rather than pointers, and colour, visibility and the
 * done mark are read from the record when needed. Text and heights are cached, so a changed note
 * or width shows only after rebuildLayout, which the base class calls when the model changes or
 * the panel is resized.
 */
#include "sidebars/LayersPanel.h"
#include "controls/HeroIcons.h"

namespace
{
    int cardHeight (const juce::StringArray& lines)
    {
        // 16 px a line, the line height paintRow uses, plus 14 of padding, but at least 44: one
        // line needs 30 and gets 44, three lines get 62.
        return juce::jmax (44, juce::jmax (1, lines.size()) * 16 + 14);
    }
}

LayersPanel::LayersPanel (AnnotationModel& m)
    : SidebarFrame (m, "Layers")
{
    // Done in the body because content, a member of this class, does not exist yet while the base
    // constructor runs. Rows appear with the first resize or model change.
    showList (content);
}

void LayersPanel::masterEyeClicked()
{
    // Passes on the wanted new state; the panel does not change layersVisible itself, so without a
    // handler the click has no effect.
    if (onSetLayersVisible)
        onSetLayersVisible (! model.layersVisible);
}

//==============================================================================
LayersPanel::Content::Content (LayersPanel& owner)
    : panel (owner)
{
    eye = HeroIcons::eye (juce::Colours::white);
    eyeSlash = HeroIcons::eyeSlash (juce::Colours::white);
    cross = HeroIcons::crossDisc (juce::Colour (0xffff6b6b));
}

// A stroke's card carries a null measurement id. Callers try this lookup first and strokeOf
// second, which relies on no measurement having the null id.
FrequencyMeasurement* LayersPanel::Content::meterOf (const Entry& entry) const
{
    return AnnotationModel::findById (panel.model.measurements, entry.measurementId);
}

FreehandStroke* LayersPanel::Content::strokeOf (const Entry& entry) const
{
    return AnnotationModel::findById (panel.model.strokes, entry.strokeId);
}

// Stacks the rows from y = 0, and a group without records gets no heading. Two one-line meters and
// a drawing give a heading at 0, cards at 22 and 66, a heading at 110 and a card at 132. The three
// calls at the end need the finished entries: they size the component, find the row under the
// mouse again and publish the rows.
void LayersPanel::Content::rebuildLayout()
{
    const auto w = juce::jmax (1, getWidth());
    const auto& model = panel.model;
    entries.clear();
    auto y = 0;

    if (! model.measurements.isEmpty())
    {
        entries.push_back ({ y, 22, true, "Measurement", {}, juce::Uuid::null(), juce::Uuid::null() });
        y += 22;

        for (const auto* meter : model.measurements)
        {
            const auto text = meter->note.isNotEmpty() ? meter->note : ChecklistRow::formatFrequency (meter->freq);
            // A left of -1 stands for the default 28, where paintRow starts the text of an
            // unindented row with a check box.
            auto lines = ChecklistRow::noteLines (text, w, 0, -1);
            const auto height = cardHeight (lines);
            entries.push_back ({ y, height, false, {}, std::move (lines), meter->id, juce::Uuid::null() });
            y += height;
        }
    }

    if (! model.strokes.isEmpty())
    {
        entries.push_back ({ y, 22, true, "Drawing", {}, juce::Uuid::null(), juce::Uuid::null() });
        y += 22;

        for (const auto* stroke : model.strokes)
        {
            // A stroke with neither note nor points gives an empty text here, and its card reads
            // "(no note)".
            const auto text = stroke->note.isNotEmpty() ? stroke->note : ChecklistRow::formatFrequencyRange (stroke->points);
            auto lines = ChecklistRow::noteLines (text, w, 0, -1);
            const auto height = cardHeight (lines);
            entries.push_back ({ y, height, false, {}, std::move (lines), juce::Uuid::null(), stroke->id });
            y += height;
        }
    }

    setContentHeight (y);
    refreshHovered();
    rowsChanged();
}

int LayersPanel::Content::entryAtY (float y) const
{
    // A card includes its top edge but not its bottom one, so a shared edge belongs to the lower
    // card. Headings and the space below the last row give -1, which clickRow ignores.
    for (size_t i = 0; i < entries.size(); ++i)
        if (! entries[i].isHeading && (float) entries[i].top <= y && y < (float) (entries[i].top + entries[i].height))
            return (int) i;

    return -1;
}

void LayersPanel::Content::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];

        if (entry.isHeading)
        {
            ChecklistRow::paintGroupHeader (g, entry.top, w, entry.title);
            continue;
        }

        ChecklistRow::Row row;
        row.top = entry.top;
        row.width = w;
        row.height = entry.height;
        row.hovered = (int) i == hovered;
        row.hoverReactive = row.drawCard = row.hasCheckbox = true;
        // Points into entries, which stays unchanged while paintRow runs.
        row.lines = &entry.lines;
        row.deleteIcon = cross.get();

        if (const auto* meter = meterOf (entry))
        {
            row.visible = meter->visible;
            row.colour = meter->colour;
        }
        else if (const auto* stroke = strokeOf (entry))
        {
            row.checked = stroke->completed;
            row.visible = stroke->visible;
            row.colour = stroke->colour;
        }
        else
        {
            continue;   // its record left the document; the next rebuild drops the card
        }

        row.eyeIcon = row.visible ? eye.get() : eyeSlash.get();
        ChecklistRow::paintRow (g, row);
    }
}

void LayersPanel::Content::mouseDown (const juce::MouseEvent& e)
{
    // The second press of a double-click is dropped here, so a quick double press on an eye flips
    // it once and not back again. mouseDoubleClick handles the rest.
    if (e.getNumberOfClicks() < 2)
        clickRow (entryAtY (e.position.y), e.position.x);
}

// The column of x picks the action, and anything outside the icon and check box columns selects.
// The keyboard comes through here too, with an x made up to fall in the wanted column.
void LayersPanel::Content::clickRow (int index, float x)
{
    if (! juce::isPositiveAndBelow (index, (int) entries.size()))
        return;

    // Copied: the actions below may rebuild the entries.
    const auto entry = entries[(size_t) index];
    auto& model = panel.model;
    const auto w = getWidth();

    if (auto* meter = meterOf (entry))
    {
        if (ChecklistRow::inEyeColumn (x, w))
        {
            ChecklistRow::toggleItemVisibility (model, meter);
        }
        else if (ChecklistRow::inDeleteColumn (x, w))
        {
            // The undo state is pushed before the removal, so that it still holds the record.
            model.pushUndoState();
            model.removeMeasurement (entry.measurementId);

            if (panel.onItemDeleted)
                panel.onItemDeleted();
        }
        else if (panel.onSelectMeasurement)
        {
            panel.onSelectMeasurement (entry.measurementId);
        }
    }
    else if (auto* stroke = strokeOf (entry))
    {
        if (ChecklistRow::inEyeColumn (x, w))
        {
            ChecklistRow::toggleItemVisibility (model, stroke);
        }
        else if (ChecklistRow::inCheckboxColumn (x))
        {
            // Marking a drawing done changes the list only: the display does not repaint.
            model.pushUndoState();

            // Looked up again by id after pushUndoState instead of using the earlier pointer; if
            // no record answers, nothing is flipped.
            if (auto* still = strokeOf (entry))
                still->completed = ! still->completed;

            // annotationsUpdated is not called on this path, so the list has to repaint itself.
            // The done mark changes neither text nor height, so the layout can stay.
            repaint();
        }
        else if (ChecklistRow::inDeleteColumn (x, w))
        {
            model.pushUndoState();
            model.removeStroke (entry.strokeId);

            if (panel.onItemDeleted)
                panel.onItemDeleted();
        }
        else if (panel.onSelectStroke)
        {
            panel.onSelectStroke (entry.strokeId);
        }
    }
}

void LayersPanel::Content::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto index = entryAtY (e.position.y);
    const auto x = e.position.x;
    const auto w = getWidth();
    // A double press on a control is two uses of that control, not a wish to open the note. The
    // check box column counts only for strokes; on a meter's card the same spot opens the note.
    const auto onIcons = ChecklistRow::inEyeColumn (x, w) || ChecklistRow::inDeleteColumn (x, w);

    if (index >= 0 && ! onIcons && ! (strokeOf (entries[(size_t) index]) != nullptr && ChecklistRow::inCheckboxColumn (x)))
        openRowNote (index);
}

void LayersPanel::Content::openRowNote (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) entries.size()))
        return;

    const auto entry = entries[(size_t) index];

    if (meterOf (entry) != nullptr && panel.onOpenMeasurementNote)
        panel.onOpenMeasurementNote (entry.measurementId);
    else if (strokeOf (entry) != nullptr && panel.onOpenStrokeNote)
        panel.onOpenStrokeNote (entry.strokeId);
}

juce::Rectangle<int> LayersPanel::Content::rowBounds (int row) const
{
    // No range check here or in describeRow: row has to be below numRows().
    const auto& entry = entries[(size_t) row];
    return { 0, entry.top, getWidth(), entry.height };
}

AccessibleItems::Entry LayersPanel::Content::describeRow (int row) const
{
    const auto& entry = entries[(size_t) row];
    AccessibleItems::Entry item;

    if (entry.isHeading)
    {
        item.title = entry.title;
        item.role = juce::AccessibilityRole::staticText;
        return item;
    }

    // The wrapped lines are joined again, so a screen reader gets one text, such as "Drawing: 100
    // Hz - 2.5k Hz" with the value "Hidden, done". The bounds are left for rowsChanged to fill in.
    item.title = entry.lines.joinIntoString (" ");

    if (const auto* meter = meterOf (entry))
    {
        item.title = "Meter: " + item.title;
        item.value = meter->visible ? "Shown" : "Hidden";
    }
    else if (const auto* stroke = strokeOf (entry))
    {
        item.title = "Drawing: " + item.title;
        item.value = juce::String (stroke->visible ? "Shown" : "Hidden") + (stroke->completed ? ", done" : "");
        item.checked = stroke->completed;
    }

    return item;
}
