/*
 * Shows the session's spectra as a scrolling picture, newest at the top, and turns clicks, drags
 * and keys into recalls of a past row. Ring rows are grouped into buckets, one per pixel row, and
 * the picture is a circular image: new buckets overwrite the oldest rows and topPictureRow says
 * where drawing starts. update() adds what the ring has gained, while rebuild() rewrites the whole
 * picture after a change of size, span or scroll position. Parking freezes the top row; the time
 * edge, annotation ticks and read-out all use the same bucket mapping.
 */
#include "display/HistoryPane.h"
#include "display/RecalledMoment.h"
#include "plugin/SpectralTimelineCache.h"

namespace
{
    const juce::Colour edgeText { 0x99ffffff };
    const juce::Colour accent { 0xff00c9db };
    const juce::Colour readOutFill { 0xdd1a1a2e };
    constexpr float floorDb = SpectrumColumns::dbFloor;
    constexpr auto ringColumns = SessionSpectrumRing::numColumns;

    juce::String frequencyText (float hz)
    {
        return hz >= 1000.0f ? juce::String (hz / 1000.0f, 2) + " kHz" : juce::String (hz, 2) + " Hz";
    }

    // Levels that would round to zero get no minus sign: -0.04 reads "0.0", while -0.06 reads
    // "−0.1". The sign is the typographic minus, built from its UTF-8 bytes.
    juce::String levelText (float db)
    {
        const auto text = juce::String (std::abs (db), 1);
        return db < -0.05f ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + text : text;
    }

    /** A label of the time edge: whole seconds, "−0:30" on the session clock or "1:05" of song. */
    juce::String edgeLabel (double seconds, bool song)
    {
        const auto whole = (juce::int64) std::floor (seconds + 0.5);
        auto text = juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
        return song ? text : juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + text;
    }

    // The ring column of a frequency: column j covers 20 x 1000^(j/512) Hz and up.
    int columnOf (double hz)
    {
        // Not clamped: below 20 Hz the result is negative, and 20000 Hz gives ringColumns, one
        // past the last column. The callers limit it before indexing. About 632.5 Hz, halfway on
        // the log scale, lands in the middle column.
        return (int) std::floor (ringColumns * std::log (hz / 20.0) / std::log (1000.0));
    }
}

HistoryPane::HistoryPane (const SessionSpectrumRing& ringToShow, ViewportRange& viewportToUse, const AnnotationModel& annotationsToMark)
    : ring (ringToShow), viewport (viewportToUse), annotations (annotationsToMark)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    setTitle ("History");
    setDescription ("The session's spectra, newest at the top. Click a row to show that moment on the display, Escape for live.");
    setHelpText ("Up and Down step a row, Page Up and Page Down scroll, End follows the newest row.");
    viewport.addListener (this);

    // Scratch rows sized once. rowLevels takes one ring row at a time and is shared by
    // writeBucket() and recallRow(); bucketLevels collects the loudest level per column over a
    // bucket.
    rowLevels.resize ((size_t) ringColumns);
    bucketLevels.resize ((size_t) ringColumns);

    newestButton.setWantsKeyboardFocus (false);
    newestButton.setTooltip ("Follow the newest row again");
    newestButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xcc0f1a1d));
    newestButton.setColour (juce::TextButton::textColourOffId, accent);
    newestButton.onClick = [this] { followNewest(); };
    addChildComponent (newestButton);
}

HistoryPane::~HistoryPane()
{
    viewport.removeListener (this);
}

juce::Rectangle<int> HistoryPane::getPictureArea() const noexcept
{
    return getLocalBounds().withTrimmedLeft (timeEdgeWidth).withTrimmedTop (resizeEdgeHeight);
}

// How many ring rows one pixel row spans, which may be below 1 when zoomed in. It follows the
// picture's height rather than the component's, so it agrees with the rows already written; the
// floor of 1 avoids dividing by zero before the first layout.
double HistoryPane::rowsPerPixel() const noexcept
{
    return spanSeconds * SessionSpectrumRing::rowsPerSecond / juce::jmax (1, picture.getHeight());
}

// Row numbers count from 0 over the whole session, so an empty ring gives -1, which the callers
// treat as no row.
juce::int64 HistoryPane::newestRow() const noexcept
{
    return (juce::int64) ring.getRowsWritten() - 1;
}

juce::int64 HistoryPane::topRow() const noexcept
{
    // The smaller of the two keeps an empty ring at -1, although park() stores 0 for it.
    return parked ? juce::jmin (parkedTop, newestRow()) : newestRow();
}

// Buckets are anchored to row 0 rather than to the top of the view, so a row stays in the same
// bucket as new ones arrive and finished buckets need no rewriting. Changing the span or the
// height changes the divisor and so calls for a rebuild.
juce::int64 HistoryPane::bucketOf (juce::int64 row) const noexcept
{
    return (juce::int64) std::floor ((double) row / rowsPerPixel());
}

// Newer buckets sit one picture row higher and wrap round: with a height of 100, bucket 5 goes to
// row 95 and bucket 6 to row 94. The second modulo brings a negative remainder back into range. It
// follows that y pixels below the top is (topPictureRow + y) % height.
int HistoryPane::pictureRowOf (juce::int64 bucket) const noexcept
{
    const auto h = (juce::int64) juce::jmax (1, picture.getHeight());
    return (int) (((-bucket) % h + h) % h);
}

juce::int64 HistoryPane::rowAt (int y) const
{
    const auto top = topRow();

    if (top < 0 || y < 0 || y >= picture.getHeight())
        return -1;

    // Picks the newest row of the bucket, never above the top row. At 2.5 rows per pixel, bucket 2
    // covers rows 5 to 7 and gives ceil(7.5) - 1 = 7. At 0.25, bucket 5 holds no row start of its
    // own, and the floor gives row 1.
    const auto k = rowsPerPixel();
    const auto bucket = bucketOf (top) - y;
    const auto row = juce::jmin (top, juce::jmax ((juce::int64) std::floor ((double) bucket * k),
                                                  (juce::int64) std::ceil ((double) (bucket + 1) * k) - 1));
    // Rows older than the ring's capacity have been overwritten, so a parked view can still show
    // pixels whose row can no longer be recalled.
    const auto oldestKept = newestRow() - SessionSpectrumRing::numRows + 1;
    return row >= 0 && row >= oldestKept ? row : -1;
}

int HistoryPane::yOfRow (juce::int64 row) const
{
    const auto top = topRow();

    if (row < 0 || top < 0 || row > top)
        return -1;

    // When one row covers several pixel rows this is the lowest of them, since bucketOf() gives
    // the first bucket the row reaches.
    const auto y = (int) (bucketOf (top) - bucketOf (row));
    return y < picture.getHeight() ? y : -1;
}

//==============================================================================
void HistoryPane::resized()
{
    const auto area = getPictureArea();
    newestButton.setBounds (area.getRight() - 66, area.getY() + 4, 62, 18);
    rebuild();
}

void HistoryPane::makeColumnMap()
{
    const auto w = picture.getWidth();
    const auto axes = viewport.mappingFor ((float) w, 1.0f);
    columnsOfX.resize ((size_t) w);

    for (int x = 0; x < w; ++x)
    {
        const auto lo = axes.frequencyAt ((double) x), hi = axes.frequencyAt ((double) x + 1.0);

        // An empty range leaves the pixel at the floor level in writeBucket(), as the ring holds
        // nothing outside 20 Hz to 20 kHz.
        if (hi <= 20.0 || lo >= 20000.0)
        {
            columnsOfX[(size_t) x] = { 0, 0 };
            continue;
        }

        // Zoomed in, a pixel lies inside one column; zoomed out, it holds the loudest of several.
        const auto first = juce::jlimit (0, ringColumns - 1, columnOf (juce::jmax (20.0, lo)));
        // The end is exclusive and at least one past the start. A pixel reaching from inside
        // column 10 to inside column 13 takes 10, 11 and 12, and its right neighbour starts at 13,
        // so no column is dropped between them.
        const auto end = juce::jlimit (first + 1, ringColumns, columnOf (juce::jmin (20000.0, hi)));
        columnsOfX[(size_t) x] = { first, end };
    }
}

void HistoryPane::rebuild()
{
    // The size comes first because rowsPerPixel() and pictureRowOf() depend on the picture's
    // height, and the column map must be ready before any bucket is written.
    const auto area = getPictureArea();
    picture.setSize (area.getWidth(), area.getHeight());
    pixelLevels.resize ((size_t) juce::jmax (0, picture.getWidth()));
    bucketHostTime.assign ((size_t) juce::jmax (0, picture.getHeight()), -1.0);
    bucketEarliestTime.assign (bucketHostTime.size(), -1.0);
    makeColumnMap();

    writtenRows = ring.getRowsWritten();
    const auto top = topRow();
    writtenTopBucket = bucketOf (top);
    identicalRows = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        writeBucket (writtenTopBucket - y);

    topPictureRow = pictureRowOf (writtenTopBucket);

    // Counts how many neighbouring pairs, from the top down, look the same. update() carries the
    // count on to tell when scrolling would not change a pixel.
    for (int y = 1; y < picture.getHeight() && picture.rowsEqual (pictureRowOf (writtenTopBucket - y), pictureRowOf (writtenTopBucket - y + 1)); ++y)
        ++identicalRows;
    refreshNewestButton();
    repaint();
}

void HistoryPane::writeBucket (juce::int64 bucket)
{
    const auto w = picture.getWidth();

    if (w <= 0 || picture.getHeight() <= 0)
        return;

    const auto k = rowsPerPixel();
    const auto newest = newestRow();
    // The same newest row of the bucket as in rowAt(), capped at the row the view ends on. When a
    // bucket contains no whole row start, first is pulled down to last, so that one row is
    // repeated: at 0.25 rows per pixel, buckets 4 to 7 all show row 1.
    const auto last = juce::jmin (parked ? topRow() : newest,
                                  juce::jmax ((juce::int64) std::floor ((double) bucket * k), (juce::int64) std::ceil ((double) (bucket + 1) * k) - 1));
    const auto first = juce::jmin (last, (juce::int64) std::ceil ((double) bucket * k));
    const auto row = pictureRowOf (bucket);
    std::fill (bucketLevels.begin(), bucketLevels.end(), floorDb);
    auto hostTime = -1.0, earliest = -1.0;
    auto any = false;

    // Starting at 0 skips the negative rows of buckets from before the session; with nothing read,
    // the bucket is drawn at the floor level and its times stay -1.
    for (auto r = juce::jmax ((juce::int64) 0, first); r <= last; ++r)
    {
        double t = -1.0;

        if (! ring.readRowNumber ((juce::uint64) r, rowLevels.data(), t))
            continue;

        for (int j = 0; j < ringColumns; ++j)
            bucketLevels[(size_t) j] = juce::jmax (bucketLevels[(size_t) j], rowLevels[(size_t) j]);

        // Rows are read oldest first, so this ends as the newest readable row's time, and may be
        // -1 if that row has none. The earliest is kept separately, since together they give the
        // stretch of song that visibleTicks() matches against.
        hostTime = t;

        if (t >= 0.0 && (earliest < 0.0 || t < earliest))
            earliest = t;

        any = true;
    }

    for (int x = 0; x < w; ++x)
    {
        const auto [c0, c1] = columnsOfX[(size_t) x];
        auto level = floorDb;

        for (int j = c0; j < c1; ++j)
            level = juce::jmax (level, bucketLevels[(size_t) j]);

        pixelLevels[(size_t) x] = level;
    }

    // The dB range is applied as the row is written and the column map is fixed by
    // makeColumnMap(), so rows already in the picture do not follow a viewport change until they
    // are rewritten.
    picture.writeRow (row, pixelLevels.data(), viewport.minDB, viewport.maxDB);
    bucketHostTime[(size_t) row] = any ? hostTime : -1.0;
    bucketEarliestTime[(size_t) row] = any ? earliest : -1.0;
}

// Returns whether a repaint was asked for. The row count is compared first, so a call with nothing
// new costs next to nothing.
bool HistoryPane::update()
{
    if (picture.getWidth() <= 0 || picture.getHeight() <= 0)
        return false;

    const auto written = ring.getRowsWritten();

    if (written == writtenRows)
        return false;

    // Parked, the picture holds still; the rows it shows stay in the ring until they wrap.
    if (parked)
    {
        writtenRows = written;
        return false;
    }

    const auto previousTop = writtenTopBucket;
    writtenRows = written;
    writtenTopBucket = bucketOf (newestRow());

    // Having moved a full height or more, each picture row would be replaced anyway. Below that
    // limit the loop writes at most one height of buckets, so none wraps onto another it has just
    // written.
    if (writtenTopBucket - previousTop >= picture.getHeight())
    {
        rebuild();
        return true;
    }

    // The old top was perhaps still filling: it is written again with the new ones.
    for (auto b = previousTop; b <= writtenTopBucket; ++b)
    {
        writeBucket (b);
        // Each bucket is compared with the one below it. A match on the rewritten old top leaves
        // the count alone, since that pair was counted before; a mismatch there or on a new bucket
        // restarts it.
        const auto same = picture.rowsEqual (pictureRowOf (b), pictureRowOf (b - 1));

        if (b > previousTop)
            identicalRows = same ? identicalRows + 1 : 0;
        else if (! same)
            identicalRows = 0;
    }

    topPictureRow = pictureRowOf (writtenTopBucket);

    // Rows that all look alike (a silence longer than the pane) move without changing a pixel;
    // only the time edge's song times, should the rows carry any, can change.
    const auto uniform = identicalRows >= picture.getHeight() - 1;

    // The top bucket gained rows but nothing moved, so one pixel row is enough to repaint.
    if (writtenTopBucket == previousTop)
    {
        if (uniform)
            return false;

        repaint (getPictureArea().withHeight (1));
        return true;
    }

    if (uniform)
    {
        const auto songTimes = bucketHostTime[(size_t) topPictureRow] >= 0.0;

        if (songTimes)
            repaint (getLocalBounds().withWidth (timeEdgeWidth));

        return songTimes;
    }

    repaint();
    return true;
}

//==============================================================================
void HistoryPane::setSpanSeconds (double seconds)
{
    // A NaN or infinite request keeps the present span; anything else is clamped to the allowed
    // limits.
    const auto span = juce::jlimit (shortestSpanSeconds, longestSpanSeconds, std::isfinite (seconds) ? seconds : spanSeconds);

    if (std::abs (span - spanSeconds) < 1.0e-9)
        return;

    spanSeconds = span;
    rebuild();
}

void HistoryPane::park()
{
    if (parked)
        return;

    parked = true;
    // Holds the row that is newest now as the top. No rebuild is needed, because the picture
    // already ends there.
    parkedTop = juce::jmax ((juce::int64) 0, newestRow());
    refreshNewestButton();
}

void HistoryPane::followNewest()
{
    if (! parked)
        return;

    parked = false;
    rebuild();
}

void HistoryPane::scrollBy (int rows)
{
    // Parks first so that parkedTop is valid when scrolling away from live. Positive rows go
    // towards older ones.
    park();
    const auto newest = newestRow();
    const auto oldestTop = juce::jmax ((juce::int64) 0, newest - SessionSpectrumRing::numRows + 1);
    parkedTop = juce::jlimit (oldestTop, juce::jmax (oldestTop, newest), parkedTop - rows);

    // Reaching the newest row resumes following. It also undoes the parking on an empty ring,
    // where parkedTop is 0 and newest is -1.
    if (parkedTop >= newest)
        parked = false;

    rebuild();
}

void HistoryPane::refreshNewestButton()
{
    newestButton.setVisible (parked);
}

void HistoryPane::forgetRecalledRow()
{
    if (recalledRow < 0)
        return;

    recalledRow = -1;
    repaint();
}

// A row that has been overwritten, or never existed, leaves the earlier recall as it was. The
// levels are passed as a pointer to the shared scratch row, so they hold only until the next row
// is read into it. The last argument is the row's age in seconds behind the newest.
void HistoryPane::recallRow (juce::int64 row)
{
    double hostTime = -1.0;

    if (row < 0 || ! ring.readRowNumber ((juce::uint64) row, rowLevels.data(), hostTime))
        return;

    recalledRow = row;
    repaint();

    if (onRecall)
        onRecall (rowLevels.data(), hostTime, (double) (newestRow() - row) / SessionSpectrumRing::rowsPerSecond);
}

bool HistoryPane::recallAt (int y)
{
    // The row is looked up before parking; parking then keeps the picture from sliding away under
    // the pointer.
    const auto row = rowAt (y);

    if (row < 0)
        return false;

    park();
    recallRow (row);
    return true;
}

//==============================================================================
std::vector<HistoryPane::Tick> HistoryPane::visibleTicks() const
{
    std::vector<Tick> ticks;

    const auto mark = [&] (double time, juce::Colour colour, juce::String name, const juce::String& note)
    {
        // Written as a negation so that NaN is turned away along with the negative times that
        // stand for no song position.
        if (! (time >= 0.0))
            return;

        if (note.isNotEmpty())
            name << ": " << note.upToFirstOccurrenceOf ("\n", false, false).substring (0, 40);

        // The shown row whose song times come nearest (the newest of equals, should the song
        // have looped), within half a second or the time a pixel row spans: the analysis tags
        // its rows a hop at a time, so neighbouring rows may be a few tenths apart.
        const auto tolerance = juce::jmax (0.5, spanSeconds / juce::jmax (1, picture.getHeight()));
        auto best = -1;
        auto bestDistance = tolerance;

        for (int y = 0; y < picture.getHeight(); ++y)
        {
            const auto row = (size_t) ((topPictureRow + y) % picture.getHeight());
            const auto latest = bucketHostTime[row], earliest = bucketEarliestTime[row];

            if (earliest < 0.0 || latest < 0.0)
                continue;

            const auto distance = time < earliest ? earliest - time : time > latest ? time - latest : 0.0;

            // Strictly less, scanning from the top, is what lets the newest of equals win. A row
            // spanning 10.2 to 10.5 s is 0.2 s from a mark at 10.7 s, and 0 from one at 10.3 s.
            // With 60 s over 60 pixel rows the tolerance grows to 1 s.
            if (distance < bestDistance)
            {
                best = y;
                bestDistance = distance;
            }
        }

        if (best >= 0)
            ticks.push_back ({ colour, name, time, best });
    };

    for (const auto* meter : annotations.measurements)
        mark (meter->timeline, meter->colour, "Meter " + frequencyText (meter->freq), meter->note);

    for (const auto* stroke : annotations.strokes)
        mark (stroke->timeline, stroke->colour, "Drawing", stroke->note);

    for (const auto* band : annotations.bands)
        mark (band->timeline, band->colour, "Band", band->note);

    for (const auto* snapshot : annotations.snapshots)
        mark (snapshot->timeline, snapshot->colour, "Snapshot", snapshot->note);

    return ticks;
}

std::optional<HistoryPane::Tick> HistoryPane::tickAt (juce::Point<int> p) const
{
    // The hit zone is wider and taller than the painted tick, which makes a small target easier to
    // point at.
    if (p.x >= timeEdgeWidth + 5 || p.x < timeEdgeWidth - 12)
        return {};

    const auto y = p.y - getPictureArea().getY();

    for (const auto& tick : visibleTicks())
        if (std::abs (tick.y - y) <= 3)
            return tick;

    return {};
}

juce::String HistoryPane::readOutAt (juce::Point<int> p) const
{
    const auto area = getPictureArea();

    // Ticks come before the picture test because they straddle its left edge and can be hit from
    // either side.
    if (const auto tick = tickAt (p))
        return tick->name + "   Song " + RecalledMoment::songTimeText (tick->hostTime);

    if (! area.contains (p))
        return {};

    const auto row = rowAt (p.y - area.getY());
    // A local row rather than rowLevels: this runs on hover and inside paint, and must not disturb
    // the shared scratch.
    std::array<float, ringColumns> levels {};
    double hostTime = -1.0;

    if (row < 0 || ! ring.readRowNumber ((juce::uint64) row, levels.data(), hostTime))
        return {};

    const auto axes = viewport.mappingFor ((float) area.getWidth(), 1.0f);
    // Measured at the pixel's centre. The column is clamped below because exactly 20000 Hz maps to
    // one past the last.
    const auto hz = axes.frequencyAt ((float) (p.x - area.getX()) + 0.5f);

    if (hz < 20.0f || hz > 20000.0f)
        return {};

    const auto level = levels[(size_t) juce::jlimit (0, ringColumns - 1, columnOf (hz))];
    const auto when = hostTime >= 0.0 ? "Song " + RecalledMoment::songTimeText (hostTime)
                                      : RecalledMoment::ageText ((double) (newestRow() - row) / SessionSpectrumRing::rowsPerSecond);
    return frequencyText (hz) + ",  " + levelText (level) + " dB,  " + when;
}

//==============================================================================
void HistoryPane::paint (juce::Graphics& g)
{
    // The picture covers its area: only the edges around it are filled.
    const auto area = getPictureArea();
    g.setColour (juce::Colour (0xff0b1012));
    g.fillRect (getLocalBounds().withWidth (timeEdgeWidth));
    g.fillRect (getLocalBounds().withTrimmedLeft (timeEdgeWidth).withHeight (resizeEdgeHeight));

    // The component is opaque, so any part the picture might not cover has to be filled here.
    if (picture.getWidth() != area.getWidth() || picture.getHeight() != area.getHeight())
        g.fillRect (area);

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    picture.draw (g, area.getPosition(), topPictureRow);

    // The edge that resizes the pane against the display.
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (getLocalBounds().withHeight (resizeEdgeHeight));
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.fillRect (getWidth() / 2 - 12, 2, 24, 1);

    paintTimeEdge (g);

    // yOfRow() gives -1 when nothing is recalled or the row is outside the view, and then no
    // marker is drawn.
    if (const auto y = yOfRow (recalledRow); y >= 0)
    {
        g.setColour (accent.withAlpha (0.9f));
        g.fillRect (area.getX(), area.getY() + y, area.getWidth(), 1);
        g.fillRect (area.getX() - 4, area.getY() + y - 2, 4, 5);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (accent.withAlpha (0.6f));
        g.drawRect (area, 1);
    }

    paintReadOut (g);
}

void HistoryPane::paintTimeEdge (juce::Graphics& g) const
{
    const auto area = getPictureArea();
    const auto h = picture.getHeight();

    if (h <= 0)
        return;

    // A label every few seconds, at least 26 px apart.
    const auto pixelsPerSecond = (double) h / spanSeconds;
    auto step = 1.0;

    // The step is assigned inside the condition, so the largest candidate stays if none is wide
    // enough. At 260 px for 60 s, a second is 4.33 px: 5 s gives 21.7 px, too tight, and 10 s
    // gives 43.3 px.
    for (const auto candidate : { 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0 })
        if ((step = candidate) * pixelsPerSecond >= 26.0)
            break;

    g.setFont (juce::Font (juce::FontOptions (9.0f)));
    const auto top = topRow();
    const auto topAge = (double) juce::jmax ((juce::int64) 0, newestRow() - top) / SessionSpectrumRing::rowsPerSecond;
    // The tiny offset moves an age lying exactly on a step to the next one, so a live view starts
    // at the first full step and not at 0. With the top 7 s old and a step of 10, the first label
    // is 10 s, drawn 3 s down.
    const auto firstLabel = std::ceil ((topAge + 1.0e-9) / step) * step;

    // The loop ends through the break near the bottom. Labels too close to the top are skipped, as
    // their 12 px box would stick out above the picture.
    for (auto age = firstLabel; ; age += step)
    {
        const auto y = (int) std::round ((age - topAge) * pixelsPerSecond);

        if (y >= h - 4)
            break;

        if (y < 6)
            continue;

        // Positions are chosen by round ages, so a song time shown there need not be a round
        // number.
        const auto hostTime = bucketHostTime[(size_t) ((topPictureRow + y) % h)];
        const auto text = hostTime >= 0.0 ? edgeLabel (hostTime, true) : edgeLabel (age, false);
        g.setColour (edgeText);
        g.drawFittedText (text, 0, area.getY() + y - 6, timeEdgeWidth - 6, 12, juce::Justification::centredRight, 1, 0.7f);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillRect (timeEdgeWidth - 2, area.getY() + y, 2, 1);
    }

    for (const auto& tick : visibleTicks())
    {
        // Across the picture's edge, clear of the labels, outlined so it reads on any colour.
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.fillRect (timeEdgeWidth - 6, area.getY() + tick.y - 2, 11, 5);
        g.setColour (tick.colour);
        g.fillRect (timeEdgeWidth - 5, area.getY() + tick.y - 1, 9, 3);
    }
}

juce::Rectangle<int> HistoryPane::readOutBox (const juce::String& text) const
{
    if (text.isEmpty())
        return {};

    const auto width = (int) juce::GlyphArrangement::getStringWidth (juce::Font (juce::FontOptions (11.0f)), text) + 18;
    // Right of and above the pointer by default, flipped left when it would overrun the pane and
    // below when it would touch the resize edge. In a 300 px pane with the pointer at 200, a 150
    // px box would end at 362, so it starts at 38, or at the time edge if that is further right.
    auto x = pointer.x + 12, y = pointer.y - 24;

    if (x + width > getWidth() - 4)
        x = pointer.x - 12 - width;

    if (y < resizeEdgeHeight + 2)
        y = pointer.y + 12;

    return { juce::jmax (timeEdgeWidth, x), y, width, 18 };
}

void HistoryPane::paintReadOut (juce::Graphics& g) const
{
    const auto text = readOutAt (pointer);
    const auto box = readOutBox (text);

    if (box.isEmpty())
        return;

    g.setColour (readOutFill);
    g.fillRoundedRectangle (box.toFloat(), 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawRoundedRectangle (box.toFloat(), 3.0f, 0.5f);
    g.setColour (juce::Colours::white.withAlpha (0.75f));
    g.setFont (juce::Font (juce::FontOptions (11.0f)));
    g.drawText (text, box.reduced (6, 0), juce::Justification::centredLeft, false);
}

//==============================================================================
void HistoryPane::mouseMove (const juce::MouseEvent& e)
{
    // The box is measured before and after the pointer moves, so the repaint covers both the old
    // read-out and the new one; the extra pixel takes in the outline.
    const auto before = readOutBox (readOutAt (pointer));
    pointer = e.getPosition();
    repaint (before.getUnion (readOutBox (readOutAt (pointer))).expanded (1));

    setMouseCursor (e.y < resizeEdgeHeight         ? juce::MouseCursor::UpDownResizeCursor
                    : tickAt (pointer).has_value() ? juce::MouseCursor::PointingHandCursor
                                                   : juce::MouseCursor::NormalCursor);
}

void HistoryPane::mouseExit (const juce::MouseEvent&)
{
    const auto before = readOutBox (readOutAt (pointer));
    pointer = { -1, -1 };
    repaint (before.expanded (1));
}

void HistoryPane::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    drag = Drag::none;

    if (e.y < resizeEdgeHeight)
    {
        drag = Drag::resize;
        dragStartHeight = getHeight();
        return;
    }

    // Tested before the time edge and the picture, since ticks overlap both. The drag stays at
    // none, so moving on after clicking a tick neither zooms nor recalls.
    if (const auto tick = tickAt (e.getPosition()))
    {
        if (onRecallSongTime)
            onRecallSongTime (tick->hostTime);

        return;
    }

    if (e.x < timeEdgeWidth)
    {
        drag = Drag::zoom;
        dragStartSpan = spanSeconds;
        return;
    }

    drag = Drag::recall;
    recallAt (e.y - getPictureArea().getY());
}

void HistoryPane::mouseDrag (const juce::MouseEvent& e)
{
    switch (drag)
    {
        case Drag::resize:
            // Dragging up makes the pane taller: from 200 px, 30 px up asks for 230. Working from
            // the starting height keeps repeated events from adding up.
            if (onResizeRequested)
                onResizeRequested (dragStartHeight - e.getDistanceFromDragStartY());
            break;

        // Computed from the span at mouse down, so dragging back restores it. 100 px down
        // multiplies by exp(-1), taking 60 s to about 22 s.
        case Drag::zoom:
            // Down stretches time (fewer seconds), up squeezes more in.
            setSpanSeconds (dragStartSpan * std::exp (-0.01 * e.getDistanceFromDragStartY()));
            break;

        case Drag::recall:
        {
            // Clamped so that a drag beyond the pane keeps to its first or last row. The
            // comparison below avoids recalling the same row again for each small movement.
            const auto y = juce::jlimit (0, picture.getHeight() - 1, e.y - getPictureArea().getY());

            if (rowAt (y) != recalledRow)
                recallAt (y);

            break;
        }

        case Drag::none:
            break;
    }

    pointer = e.getPosition();
}

void HistoryPane::mouseUp (const juce::MouseEvent&)
{
    drag = Drag::none;
}

void HistoryPane::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto delta = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : -wheel.deltaX;

    // Shift or a mostly sideways wheel scrolls by pixel rows, the rest zooms. A delta of 0.25
    // moves 10 pixel rows towards newer ones, or shortens a 60 s span by 2^-0.5 to about 42 s.
    if (e.mods.isShiftDown() || std::abs (wheel.deltaX) > std::abs (wheel.deltaY))
        scrollBy ((int) std::round (delta * -40.0 * rowsPerPixel()));
    else
        setSpanSeconds (spanSeconds * std::pow (2.0, -delta * 2.0));
}

bool HistoryPane::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        // Up is newer, Down older; with nothing recalled the newest shown row comes first.
        const auto start = recalledRow >= 0 ? recalledRow : topRow();
        const auto step = recalledRow >= 0 ? (code == juce::KeyPress::upKey ? 1 : -1) : 0;
        // Limited to the rows the ring still holds, so stepping from a recalled row that has since
        // been overwritten lands on the oldest one kept.
        const auto row = juce::jlimit (juce::jmax ((juce::int64) 0, newestRow() - SessionSpectrumRing::numRows + 1),
                                       juce::jmax ((juce::int64) 0, newestRow()), start + step);
        park();

        // Kept in sight: stepping off the pane scrolls it.
        if (yOfRow (row) < 0)
        {
            // A newer row becomes the top; an older one is placed at or near the bottom. With 2
            // rows per pixel and a height of 100, the top becomes row + 198, which puts the row at
            // y = 99. topRow() caps this at the newest.
            parkedTop = row > topRow() ? row : row + (juce::int64) (rowsPerPixel() * (picture.getHeight() - 1));
            rebuild();
        }

        recallRow (row);
        return true;
    }

    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        // Half a pane at a time, so part of the earlier view stays in sight.
        const auto rows = (int) (rowsPerPixel() * picture.getHeight() / 2);
        scrollBy (code == juce::KeyPress::pageDownKey ? rows : -rows);
        return true;
    }

    if (code == juce::KeyPress::endKey)
    {
        followNewest();
        return true;
    }

    // Escape works in two stages: the first press drops the recalled row and calls onLive but
    // leaves the view parked, the next follows the newest row. With neither to undo, the key is
    // reported as unused.
    if (code == juce::KeyPress::escapeKey)
    {
        if (recalledRow >= 0)
        {
            forgetRecalledRow();

            if (onLive)
                onLive();

            return true;
        }

        if (parked)
        {
            followNewest();
            return true;
        }
    }

    return false;
}

std::unique_ptr<juce::AccessibilityHandler> HistoryPane::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::image);
}
