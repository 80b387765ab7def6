#include "render/LiveFrame.h"
#include "render/PixelRows.h"

#include <bit>
#include <cstring>

namespace
{
    juce::Rectangle<int> logicalArea (juce::Rectangle<int> pixels, float scale)
    {
        return (pixels.toFloat() / scale).getSmallestIntegerContainer();
    }

    // Where a new frame differs is found strip by strip, as runs of changed rows: a run ends once
    // more than `runGap` rows in a row are unchanged. A bar's top, its envelope's edges and the
    // curve above it move apart from each other, and the rows between them are left alone.
    constexpr int runGap = 4;

    // The strips' rows are copied and compared a band of rows at a time, across all the strips.
    constexpr int bandRows = 8;

    // Spans of a strip closer than this are rebuilt as one: the rows between cost less than
    // another piece for every drawing that crosses the strip.
    constexpr int joinGap = 8;

    /** The rows from the top of the highest of some spans to the foot of the lowest. */
    juce::Range<int> rowsOf (const juce::Range<int>* spans, size_t count, int height) noexcept
    {
        auto top = height, bottom = 0;

        for (const auto& rows : juce::Span (spans, count))
        {
            if (! rows.isEmpty())
            {
                top = juce::jmin (top, rows.getStart());
                bottom = juce::jmax (bottom, rows.getEnd());
            }
        }

        return top < bottom ? juce::Range<int> (top, bottom) : juce::Range<int>();
    }

    /** Copies the rows of a set of spans (the kth spans of all the strips, one array after
        another) from one picture to another, the kth spans of all the strips at once, a band of
        rows at a time. */
    void copySpans (const juce::Image::BitmapData& from, const juce::Image::BitmapData& to, int width, int height,
                    const std::vector<juce::Range<int>>& set, size_t numStrips)
    {
        for (size_t k = 0; k * numStrips < set.size(); ++k)
        {
            const auto* spans = set.data() + k * numStrips;
            const auto rows = rowsOf (spans, numStrips, height);

            for (auto band = rows.getStart(); band < rows.getEnd(); band += bandRows)
                PixelRows::copyStripBand (from.data, (size_t) from.lineStride, to.data, (size_t) to.lineStride, width,
                                          spans, (int) numStrips, { band, juce::jmin (band + bandRows, rows.getEnd()) });
        }
    }
}

void LiveFrame::addRows (std::vector<juce::Range<int>>& set, size_t strip, juce::Range<int> rows) noexcept
{
    constexpr auto most = (size_t) rowSpansPerStrip;

    // Most rows come below the strip's spans, or join one of them and reach no other.
    for (size_t k = 0; k < most; ++k)
    {
        auto& span = set[k * numStrips + strip];

        if (span.isEmpty())
        {
            span = rows;
            return;
        }

        if (span.getEnd() + joinGap < rows.getStart())
            continue;

        if (rows.getEnd() + joinGap < span.getStart())
            break;

        const auto joined = span.getUnionWith (rows);

        if (k + 1 < most)
        {
            const auto next = set[(k + 1) * numStrips + strip];

            if (! next.isEmpty() && joined.getEnd() + joinGap >= next.getStart())
                break;
        }

        span = joined;
        return;
    }

    juce::Range<int> spans[most + 1];
    size_t count = 0;

    // The strip's spans that come within the gap of the new rows join them; the others keep
    // their order around them.
    auto placed = false;

    for (size_t k = 0; k < most; ++k)
    {
        const auto span = set[k * numStrips + strip];

        if (span.isEmpty())
            break;

        if (span.getEnd() + joinGap >= rows.getStart() && rows.getEnd() + joinGap >= span.getStart())
        {
            rows = rows.getUnionWith (span);
            continue;
        }

        if (! placed && span.getStart() > rows.getStart())
        {
            spans[count++] = rows;
            placed = true;
        }

        spans[count++] = span;
    }

    if (! placed)
        spans[count++] = rows;

    // One too many: the two closest become one.
    if (count > most)
    {
        size_t closest = 0;

        for (size_t k = 1; k + 1 < count; ++k)
            if (spans[k + 1].getStart() - spans[k].getEnd() < spans[closest + 1].getStart() - spans[closest].getEnd())
                closest = k;

        spans[closest] = spans[closest].getUnionWith (spans[closest + 1]);

        for (auto k = closest + 1; k + 1 < count; ++k)
            spans[k] = spans[k + 1];

        --count;
    }

    for (size_t k = 0; k < most; ++k)
        set[k * numStrips + strip] = k < count ? spans[k] : juce::Range<int>();
}

void LiveFrame::begin (const juce::Image& newBackdrop, juce::uint64 layoutKey)
{
    const auto width = newBackdrop.getWidth(), height = newBackdrop.getHeight();
    backdrop = newBackdrop;
    whole = image.getWidth() != width || image.getHeight() != height || layoutKey != drawnKey;
    drawnKey = layoutKey;

    if (image.getWidth() != width || image.getHeight() != height)
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), false, juce::SoftwareImageType());

    const auto strips = (size_t) ((image.getWidth() + stripWidth - 1) / stripWidth);

    if (numStrips != strips)
    {
        numStrips = strips;

        for (auto* set : { &drawn, &marked, &rebuilt, &unshown })
            set->assign (numStrips * (size_t) rowSpansPerStrip, {});

        whole = unshownWhole = true;
    }

    std::fill (marked.begin(), marked.end(), juce::Range<int>());
}

void LiveFrame::mark (juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return;

    for (auto s = area.getX() / stripWidth; s <= (area.getRight() - 1) / stripWidth; ++s)
        addRows (marked, (size_t) s, { area.getY(), area.getBottom() });
}

void LiveFrame::restore()
{
    const auto width = image.getWidth(), height = image.getHeight();

    if (backdrop.getWidth() != width || backdrop.getHeight() != height)
        return;

    const juce::Image::BitmapData from (backdrop, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);

    if (whole)
    {
        for (int y = 0; y < height; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) width * 4);

        std::fill (rebuilt.begin(), rebuilt.end(), juce::Range<int>());
        std::fill_n (rebuilt.begin(), numStrips, juce::Range<int> (0, height));
        unshownWhole = true;
    }
    else
    {
        for (size_t s = 0; s < numStrips; ++s)
        {
            for (size_t k = 0; k < (size_t) rowSpansPerStrip; ++k)
                rebuilt[k * numStrips + s] = marked[k * numStrips + s];

            for (size_t k = 0; k < (size_t) rowSpansPerStrip && ! drawn[k * numStrips + s].isEmpty(); ++k)
                addRows (rebuilt, s, drawn[k * numStrips + s]);

            for (size_t k = 0; k < (size_t) rowSpansPerStrip && ! rebuilt[k * numStrips + s].isEmpty(); ++k)
                addRows (unshown, s, rebuilt[k * numStrips + s]);
        }

        copySpans (from, to, width, height, rebuilt, numStrips);
    }

    drawn.swap (marked);
}

//==============================================================================
void LiveFrame::show (float scale, juce::RectangleList<int>* changed)
{
    const auto width = image.getWidth(), height = image.getHeight();

    if (shown.getWidth() != width || shown.getHeight() != height)
    {
        shown = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

        if (changed != nullptr)
            changed->add (logicalArea ({ width, height }, scale));

        changed = nullptr;   // all of it is new: nothing to compare
        unshownWhole = true;
    }

    if (unshownWhole)
        copyWholeRows (changed, scale);
    else
        copyStrips (changed, scale);

    std::fill (unshown.begin(), unshown.end(), juce::Range<int>());
    unshownWhole = false;
}

void LiveFrame::copyWholeRows (juce::RectangleList<int>* changed, float scale)
{
    const auto width = image.getWidth(), height = image.getHeight();
    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (shown, juce::Image::BitmapData::readWrite);
    const auto rowBytes = (size_t) width * 4;

    if (changed == nullptr)
    {
        for (int y = 0; y < height; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), rowBytes);

        return;
    }

    // Rows that did not change at all cost one comparison.
    const auto strips = (width + stripWidth - 1) / stripWidth;
    changedTop.assign ((size_t) strips, -1);
    changedBottom.assign ((size_t) strips, -1);
    closedRuns.clear();
    for (int y = 0; y < height; ++y)
    {
        const auto* const source = from.getLinePointer (y);
        auto* const row = to.getLinePointer (y);

        if (std::memcmp (row, source, rowBytes) == 0)
            continue;

        for (int s = 0; s < strips; ++s)
        {
            const auto offset = (size_t) (s * stripWidth * 4);

            if (! PixelRows::copyIfChanged (source + offset, row + offset, juce::jmin (stripWidth, width - s * stripWidth)))
                continue;

            auto& top = changedTop[(size_t) s];
            auto& bottom = changedBottom[(size_t) s];

            if (bottom >= 0 && y - bottom > runGap)
                closedRuns.push_back (stripArea (s, top, bottom));

            if (bottom < 0 || y - bottom > runGap)
                top = y;

            bottom = y;
        }
    }

    for (int s = 0; s < strips; ++s)
        if (changedBottom[(size_t) s] >= 0)
            closedRuns.push_back (stripArea (s, changedTop[(size_t) s], changedBottom[(size_t) s]));

    sortRunsByStrip();
    addChangedRuns (*changed, scale);
}

void LiveFrame::copyStrips (juce::RectangleList<int>* changed, float scale)
{
    const auto width = image.getWidth(), height = image.getHeight();
    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (shown, juce::Image::BitmapData::readWrite);
    closedRuns.clear();

    if (changed == nullptr)
    {
        copySpans (from, to, width, height, unshown, numStrips);
        return;
    }

    // Each strip's runs of changed rows, followed down the bands. A strip's spans lie one below
    // the other, so its runs go on from one set of spans to the next.
    changedTop.assign (numStrips, -1);
    changedBottom.assign (numStrips, -1);
    rowChanged.resize (numStrips);

    for (size_t k = 0; k < (size_t) rowSpansPerStrip; ++k)
    {
        const auto* spans = unshown.data() + k * numStrips;
        const auto rows = rowsOf (spans, numStrips, height);

        for (auto band = rows.getStart(); band < rows.getEnd(); band += bandRows)
        {
            PixelRows::copyStripBandIfChanged (from.data, (size_t) from.lineStride, to.data, (size_t) to.lineStride, width,
                                               spans, (int) numStrips, { band, juce::jmin (band + bandRows, rows.getEnd()) },
                                               rowChanged.data());

            for (size_t s = 0; s < numStrips; ++s)
            {
                for (unsigned bits = rowChanged[s]; bits != 0; bits &= bits - 1)
                {
                    const auto y = band + std::countr_zero (bits);
                    auto& runTop = changedTop[s];
                    auto& runBottom = changedBottom[s];

                    if (runBottom >= 0 && y - runBottom > runGap)
                        closedRuns.push_back (stripArea ((int) s, runTop, runBottom));

                    if (runBottom < 0 || y - runBottom > runGap)
                        runTop = y;

                    runBottom = y;
                }
            }
        }
    }

    for (size_t s = 0; s < numStrips; ++s)
        if (changedBottom[s] >= 0)
            closedRuns.push_back (stripArea ((int) s, changedTop[s], changedBottom[s]));

    sortRunsByStrip();
    addChangedRuns (*changed, scale);
}

juce::Rectangle<int> LiveFrame::stripArea (int strip, int top, int bottom) const
{
    const auto left = strip * stripWidth;
    return { left, top, juce::jmin (stripWidth, image.getWidth() - left), bottom - top + 1 };
}

void LiveFrame::sortRunsByStrip()
{
    // Strip by strip, each strip's runs top to bottom.
    std::sort (closedRuns.begin(), closedRuns.end(), [] (const auto& a, const auto& b)
    {
        return a.getX() != b.getX() ? a.getX() < b.getX() : a.getY() < b.getY();
    });
}

void LiveFrame::addChangedRuns (juce::RectangleList<int>& changed, float scale)
{
    changedRuns.clear();

    for (const auto& run : closedRuns)
        changedRuns.addRun (run);

    changedRuns.coalesce (maxRepaintAreas);

    for (const auto& run : changedRuns.getAreas())
        changed.add (logicalArea (run, scale));
}
