#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/AnnotationModel.h"
#include "plugin/SessionSpectrumRing.h"
#include "plugin/ViewportRange.h"
#include "render/SpectrogramPicture.h"

#include <array>
#include <optional>
#include <vector>

/** The session's history under the display: a spectrogram of the rows the session ring keeps,
    newest at the top, on the display's frequency mapping and coloured over its level range.

    Down its left runs the time edge: ages on the session clock ("−0:30") or song times where the
    rows have the host's time, and a tick in an annotation's colour where it was made. A click or
    a drag on a row recalls it (`onRecall`), which also parks the pane there while the ring goes on
    recording; Up and Down step a row, Escape goes back to live, and "Newest" (or End) follows the
    newest row again. The wheel, or a drag on the time edge, zooms from 10 s to the whole ring;
    Shift and the wheel, or Page Up and Page Down, scroll back. The strip along the top edge
    resizes the pane against the display.

    Each new row is written once into the ring picture (`SpectrogramPicture`) and the pane draws
    it in two blits; only a change of size, zoom, scroll or level range colours old rows again,
    and a pane whose rows do not change repaints nothing.

    Message thread only; the ring is read under its own lock, a row at a time. */
class HistoryPane  : public juce::Component,
                     private ViewportRange::Listener
{
public:
    HistoryPane (const SessionSpectrumRing&, ViewportRange&, const AnnotationModel&);
    ~HistoryPane() override;

    static constexpr int timeEdgeWidth = 28;
    static constexpr int resizeEdgeHeight = 5;
    static constexpr double shortestSpanSeconds = 10.0;
    static constexpr double longestSpanSeconds = SessionSpectrumRing::numRows / (double) SessionSpectrumRing::rowsPerSecond;

    /** One look at the ring: new rows are written and painted. True when anything was repainted. */
    bool update();

    /** Zoom: how many seconds the pane's height shows, held to 10 s .. the whole ring. */
    void setSpanSeconds (double seconds);
    double getSpanSeconds() const noexcept   { return spanSeconds; }

    /** Parked: the pane holds still at a past row while the ring records on. */
    bool isParked() const noexcept           { return parked; }
    void followNewest();
    /** Scrolls by `rows` of the ring (positive: back in time), parking the pane. */
    void scrollBy (int rows);

    /** The recalled row is no longer shown (live again, or the transport took over). */
    void forgetRecalledRow();
    /** The ring row recalled from here (counted since the start), or -1. */
    juce::int64 getRecalledRow() const noexcept   { return recalledRow; }

    /** Recall the ring row at pane height `y` (in the picture); false when there is none. */
    bool recallAt (int y);
    /** The ring row shown at picture height `y`, or -1 (counted since the start of the ring). */
    juce::int64 rowAt (int y) const;
    /** The picture's height `y` of a ring row, or -1 when it is not shown. */
    int yOfRow (juce::int64 row) const;

    /** What the read-out says of the cell under a point of the pane: "1.00 kHz, −42.3 dB,
        −0:12.5" (or the song time of a row with the host's); empty off the picture. */
    juce::String readOutAt (juce::Point<int>) const;

    /** An annotation marked on the time edge: its colour, its name, its song time and where. */
    struct Tick
    {
        juce::Colour colour;
        juce::String name;
        double hostTime = -1.0;
        int y = 0;
    };
    /** The annotations whose time the shown rows hold, as they are marked now. */
    std::vector<Tick> visibleTicks() const;

    /** A row to show: its 512 columns, host time (negative: none) and age in seconds. */
    std::function<void (const float* levels, double hostTime, double ageSeconds)> onRecall;
    /** An annotation's tick was clicked: show the song at its time. */
    std::function<void (double hostTime)> onRecallSongTime;
    /** Escape: back to live. */
    std::function<void()> onLive;
    /** The top edge dragged: the height the pane asks for. */
    std::function<void (int height)> onResizeRequested;

    juce::Rectangle<int> getPictureArea() const noexcept;
    const SpectrogramPicture& getPicture() const noexcept   { return picture; }
    /** The picture's row on top: where the newest shown row is in the ring picture. */
    int getTopPictureRow() const noexcept   { return topPictureRow; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override     { repaint(); }
    void focusLost (FocusChangeType) override       { repaint(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void viewportRangeChanged() override   { rebuild(); }

    /** Ring rows per pixel row at this zoom and height. */
    double rowsPerPixel() const noexcept;
    juce::int64 newestRow() const noexcept;
    /** The ring row at the top of the pane: the newest, or where it is parked. */
    juce::int64 topRow() const noexcept;
    juce::int64 bucketOf (juce::int64 row) const noexcept;
    void rebuild();
    void makeColumnMap();
    /** Colours the pixel row of `bucket` from its ring rows. */
    void writeBucket (juce::int64 bucket);
    int pictureRowOf (juce::int64 bucket) const noexcept;
    void paintTimeEdge (juce::Graphics&) const;
    void paintReadOut (juce::Graphics&) const;
    /** The read-out's box for `text` by the pointer. */
    juce::Rectangle<int> readOutBox (const juce::String& text) const;
    void recallRow (juce::int64 row);
    std::optional<Tick> tickAt (juce::Point<int>) const;
    void park();
    void refreshNewestButton();

    const SessionSpectrumRing& ring;
    ViewportRange& viewport;
    const AnnotationModel& annotations;

    SpectrogramPicture picture;
    double spanSeconds = 60.0;
    bool parked = false;
    juce::int64 parkedTop = 0;
    juce::int64 recalledRow = -1;

    // What the picture holds: the bucket on top, and the ring's rows it has seen. A change of
    // zoom, size or level range makes it again at once.
    juce::int64 writtenTopBucket = -1;
    juce::uint64 writtenRows = 0;
    int topPictureRow = 0;
    int identicalRows = 0;   // the newest pixel rows in a run of equal rows

    std::vector<std::pair<int, int>> columnsOfX;     // per pixel column: the ring columns [first, end)
    std::vector<double> bucketHostTime;               // per picture row: its newest ring row's host time
    std::vector<double> bucketEarliestTime;           // and the earliest host time of its rows
    std::vector<float> rowLevels, bucketLevels, pixelLevels;

    juce::Point<int> pointer { -1, -1 };
    enum class Drag { none, recall, zoom, resize } drag = Drag::none;
    double dragStartSpan = 0.0;
    int dragStartHeight = 0;

    juce::TextButton newestButton { "Newest" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryPane)
};
