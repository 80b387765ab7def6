/*
 * Keeps a flat vector of rows for the snapshot list: rebuildLayout turns the model's snapshots
 * into entries, a card header followed by one entry per captured part, each with its top and
 * height. Painting, hit tests, clicks and accessibility texts read that vector. An entry holds
 * just a snapshot id and an index, so handlers resolve it to the live record through snapshotOf
 * and childFlag, which give null once the record is gone. Visibility and deletion are changed in
 * the model after an undo step is pushed, while export, loading, selection and notes leave through
 * the panel's callbacks.
 */
#include "sidebars/SnapshotsPanel.h"
#include "controls/HeroIcons.h"
#include "controls/ToolbarTokens.h"

namespace
{
    juce::String sourceLetter (AnalysisSource source)
    {
        // The mid case shares the default, so a value outside the enum also reads "M" and the
        // letter is never empty.
        switch (source)
        {
            case AnalysisSource::left:    return "L";
            case AnalysisSource::right:   return "R";
            case AnalysisSource::side:    return "S";
            case AnalysisSource::stereo:  return "St";
            case AnalysisSource::mid:
            default:                      return "M";
        }
    }

    juce::String counted (size_t n, const char* noun)
    {
        // Only exactly 1 drops the plural: 1 gives "1 meter", 2 gives "2 meters".
        return juce::String ((int) n) + " " + noun + (n == 1 ? "" : "s");
    }
}

SnapshotsPanel::SnapshotsPanel (AnnotationModel& m)
    : SidebarFrame (m, "Snapshots")
{
    loadIcon = HeroIcons::folderOpen (juce::Colours::white);
    showList (content);
}

void SnapshotsPanel::titleButtonClicked()
{
    if (onLoadSpectrum)
        onLoadSpectrum();
}

void SnapshotsPanel::masterEyeClicked()
{
    // Asks for the opposite of the model's present state. Nothing is changed here, so without a
    // callback the click has no effect.
    if (onSetSnapshotsVisible)
        onSetSnapshotsVisible (! model.snapshotsVisible);
}

//==============================================================================
SnapshotsPanel::Content::Content (SnapshotsPanel& owner)
    : panel (owner)
{
    eye = HeroIcons::eye (juce::Colours::white);
    eyeSlash = HeroIcons::eyeSlash (juce::Colours::white);
    download = HeroIcons::download (juce::Colours::white);
    table = HeroIcons::tableCells (juce::Colours::white);
    cross = HeroIcons::crossDisc (juce::Colour (0xffff6b6b));
}

juce::String SnapshotsPanel::Content::summaryOf (const AnnotationSnapshot& s)
{
    // The source letter comes first whatever was captured, so a summary is never empty.
    juce::StringArray parts { sourceLetter (s.source) };

    if (! s.fftMagnitudes.empty())
        parts.add ("FFT");

    // The same two conditions decide in rebuildLayout whether an RTA row exists. Keep them alike,
    // or the summary names a layer the card has no row for.
    if (s.bandCount > 0 && ! s.bandMagnitudes.empty())
        parts.add (juce::String (s.bandCount) + "-band RTA");

    if (! s.capturedStrokes.empty())
        parts.add (counted (s.capturedStrokes.size(), "drawing"));

    if (! s.capturedMeters.empty())
        parts.add (counted (s.capturedMeters.size(), "meter"));

    return parts.joinIntoString (juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")));
}

AnnotationSnapshot* SnapshotsPanel::Content::snapshotOf (const Entry& entry) const
{
    for (auto* s : panel.model.snapshots)
        if (s->id == entry.snapshotId)
            return s;

    return nullptr;
}

// Gives a pointer into the snapshot itself, so use it before the captured vectors change. The
// index is range-checked because the entry may date from an earlier layout. Null also comes back
// for a card header, which has no part flag.
bool* SnapshotsPanel::Content::childFlag (const Entry& entry, AnnotationSnapshot& s) const
{
    switch (entry.kind)
    {
        case Kind::Fft:      return &s.fftLayerVisible;
        case Kind::Rta:      return &s.rtaLayerVisible;
        case Kind::Drawing:  return juce::isPositiveAndBelow (entry.index, (int) s.capturedStrokes.size()) ? &s.capturedStrokes[(size_t) entry.index].visible : nullptr;
        case Kind::Meter:    return juce::isPositiveAndBelow (entry.index, (int) s.capturedMeters.size()) ? &s.capturedMeters[(size_t) entry.index].visible : nullptr;
        case Kind::Snapshot: break;
    }

    return nullptr;
}

void SnapshotsPanel::Content::rebuildLayout()
{
    // The list may be laid out before it has a size; a width of at least 1 keeps the line breaking
    // off zero.
    const auto w = juce::jmax (1, getWidth());
    entries.clear();
    auto y = 0;
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    for (const auto* s : panel.model.snapshots)
    {
        auto lines = ChecklistRow::noteLines (s->note, w, 2, -1);
        // An empty note still takes one line. One line gives 16 + 28 = 44 pixels, three lines give
        // 76.
        const auto height = juce::jmax (1, lines.size()) * 16 + 28;
        entries.push_back ({ y, height, Kind::Snapshot, std::move (lines), summaryOf (*s), s->id, -1 });
        y += height;

        // Captures y by reference, so each part starts where the row before it ended and the
        // entries stay sorted with no gaps, which entryAtY and paint rely on.
        const auto addChild = [&] (Kind kind, const juce::String& text, int index)
        {
            auto childLines = ChecklistRow::noteLines (text, w, 0, 22);
            const auto childHeight = juce::jmax (1, childLines.size()) * 16 + 6;
            entries.push_back ({ y, childHeight, kind, std::move (childLines), {}, s->id, index });
            y += childHeight;
        };

        if (! s->fftMagnitudes.empty())
            addChild (Kind::Fft, "FFT", -1);

        if (s->bandCount > 0 && ! s->bandMagnitudes.empty())
            addChild (Kind::Rta, "RTA" + dot + juce::String (s->bandCount) + " bands", -1);

        // The position in capturedStrokes is stored as the entry's index; childFlag uses it later
        // to find the same drawing again.
        for (size_t i = 0; i < s->capturedStrokes.size(); ++i)
        {
            const auto& stroke = s->capturedStrokes[i];
            addChild (Kind::Drawing, stroke.note.isNotEmpty() ? stroke.note : ChecklistRow::formatFrequencyRange (stroke.points), (int) i);
        }

        for (size_t i = 0; i < s->capturedMeters.size(); ++i)
        {
            const auto& meter = s->capturedMeters[i];
            addChild (Kind::Meter, meter.note.isNotEmpty() ? meter.note : ChecklistRow::formatFrequency (meter.freq), (int) i);
        }
    }

    setContentHeight (y);
    // The hovered row is an index into entries, so it is refreshed after they have been replaced.
    refreshHovered();
    rowsChanged();
}

int SnapshotsPanel::Content::entryAtY (float y) const
{
    // The top edge belongs to a row and the bottom edge to the next: with a 44 pixel card at 0, y
    // = 44 hits the second row. Below the last row the result is -1, which clickRow and
    // openRowNote turn away.
    for (size_t i = 0; i < entries.size(); ++i)
        if ((float) entries[i].top <= y && y < (float) (entries[i].top + entries[i].height))
            return (int) i;

    return -1;
}

void SnapshotsPanel::Content::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        auto* s = snapshotOf (entry);

        if (s == nullptr)
            continue;   // its snapshot left the document; the next rebuild drops the row

        ChecklistRow::Row row;
        row.top = entry.top;
        row.width = w;
        row.height = entry.height;
        row.lines = &entry.lines;
        row.colour = juce::Colours::white;

        if (entry.kind == Kind::Snapshot)
        {
            // Finds the last part of this card. The background has to cover the whole group and be
            // painted now, before the part rows that later turns of the loop draw on top of it.
            auto last = i;

            while (last + 1 < entries.size() && entries[last + 1].kind != Kind::Snapshot)
                ++last;

            const auto groupHovered = hovered >= (int) i && hovered <= (int) last;
            const auto bottom = entries[last].top + entries[last].height;
            // Two pixels are left free above and below. A 44 pixel header at 0 with two 22 pixel
            // parts ends at 88, so the card runs from 2 to 86.
            const juce::Rectangle<float> card (4.0f, (float) (entry.top + 2), (float) (w - 8), (float) (bottom - entry.top - 4));
            g.setColour (ToolbarTokens::editorBackground);
            g.fillRoundedRectangle (card, 6.0f);

            if (groupHovered)
            {
                g.setColour (juce::Colours::white.withAlpha (0.06f));
                g.fillRoundedRectangle (card, 6.0f);
            }

            row.hovered = groupHovered;
            row.hoverReactive = true;
            row.visible = s->visible;
            row.info = entry.summary;
            row.eyeIcon = s->visible ? eye.get() : eyeSlash.get();
            row.deleteIcon = cross.get();
            row.extraIcon = download.get();
            row.secondExtraIcon = table.get();
        }
        else
        {
            row.indent = 14;
            const auto* flag = childFlag (entry, *s);
            // A missing flag counts as on, as in describeRow.
            const auto on = flag == nullptr || *flag;
            // The row counts as visible only if its snapshot is too, while the eye shows the
            // part's own flag. A part switched on inside a hidden snapshot therefore keeps its
            // open eye.
            row.visible = on && s->visible;
            row.eyeIcon = on ? eye.get() : eyeSlash.get();

            // A flag that was found also proves that entry.index is within capturedMeters, so the
            // access below needs no check of its own.
            if (entry.kind == Kind::Meter && flag != nullptr)
            {
                const auto& meter = s->capturedMeters[(size_t) entry.index];
                // The range is floored at 0: a minimum of -20 and a maximum of -8 read "DR 12 dB",
                // a maximum below the minimum reads 0.
                row.sideText = juce::String (juce::roundToInt (meter.level)) + " dB" + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "))
                             + "DR " + juce::String (juce::roundToInt (juce::jmax (meter.drMax - meter.drMin, 0.0f))) + " dB";
            }
        }

        ChecklistRow::paintRow (g, row);
    }
}

void SnapshotsPanel::Content::mouseDown (const juce::MouseEvent& e)
{
    // The second press of a double click is ignored here, so an eye is not toggled twice;
    // mouseDoubleClick handles that press.
    if (e.getNumberOfClicks() < 2)
        clickRow (entryAtY (e.position.y), e.position.x);
}

void SnapshotsPanel::Content::clickRow (int index, float x)
{
    if (! juce::isPositiveAndBelow (index, (int) entries.size()))
        return;

    // A copy, not a reference: the callbacks and model edits below can lead to rebuildLayout,
    // which clears entries.
    const auto entry = entries[(size_t) index];
    auto* s = snapshotOf (entry);

    if (s == nullptr)
        return;

    auto& model = panel.model;
    const auto w = getWidth();
    const auto id = entry.snapshotId;

    if (entry.kind == Kind::Snapshot)
    {
        if (ChecklistRow::inExtraColumn (x, w))
        {
            if (panel.onExportSnapshot)
                panel.onExportSnapshot (id);
        }
        else if (ChecklistRow::inSecondExtraColumn (x, w))
        {
            if (panel.onExportSnapshotData)
                panel.onExportSnapshotData (id);
        }
        else if (ChecklistRow::inEyeColumn (x, w))
        {
            // The undo step goes in before the edit, so that it holds the state to return to.
            model.pushUndoState();
            model.edit (model.snapshots, id, [] (AnnotationSnapshot& still) { still.visible = ! still.visible; });
        }
        else if (ChecklistRow::inDeleteColumn (x, w))
        {
            model.pushUndoState();
            // The record behind s must not be used after this; the callback gets no id either.
            model.removeSnapshot (id);

            if (panel.onSnapshotDeleted)
                panel.onSnapshotDeleted();
        }
        else if (panel.onSelectSnapshot)
        {
            panel.onSelectSnapshot (id);
        }

        return;
    }

    // On a part's row only the eye reacts; a click elsewhere on it does not even select the
    // snapshot.
    if (! ChecklistRow::inEyeColumn (x, w))
        return;

    model.pushUndoState();

    // The undo step replaced nothing, but the record is looked up again all the same.
    if (auto* still = snapshotOf (entry))
        if (auto* flag = childFlag (entry, *still))
            *flag = ! *flag;

    // The flag was written through a pointer and not through model.edit, so the model has to be
    // told here.
    model.annotationsUpdated();
}

void SnapshotsPanel::Content::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Quick clicks in the last 78 pixels do not open a note: at a width of 300 the limit is x =
    // 222.
    if (e.position.x <= (float) getWidth() - 78.0f)
        openRowNote (entryAtY (e.position.y));
}

void SnapshotsPanel::Content::openRowNote (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) entries.size()))
        return;

    // A part of a card opens the note of its snapshot.
    const auto& entry = entries[(size_t) index];

    if (snapshotOf (entry) != nullptr && panel.onOpenSnapshotNote)
        panel.onOpenSnapshotNote (entry.snapshotId);
}

// The row is not checked, so callers must keep it from 0 to numRows() - 1.
juce::Rectangle<int> SnapshotsPanel::Content::rowBounds (int row) const
{
    const auto& entry = entries[(size_t) row];
    return { 0, entry.top, getWidth(), entry.height };
}

AccessibleItems::Entry SnapshotsPanel::Content::describeRow (int row) const
{
    const auto& entry = entries[(size_t) row];
    AccessibleItems::Entry item;
    // Set before the lookup, so a row whose snapshot is gone still has a name, though no value.
    item.title = entry.lines.joinIntoString (" ");

    auto* s = snapshotOf (entry);

    if (s == nullptr)
        return item;

    if (entry.kind == Kind::Snapshot)
    {
        item.title = "Snapshot: " + item.title + ", " + entry.summary;
        item.value = s->visible ? "Shown" : "Hidden";
        return item;
    }

    const auto* flag = childFlag (entry, *s);
    // Both the part's flag and the snapshot's must be on for "Shown", matching row.visible in
    // paint and not the eye icon.
    item.value = (flag == nullptr || *flag) && s->visible ? "Shown" : "Hidden";
    return item;
}
