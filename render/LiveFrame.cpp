#include "render/LiveFrame.h"
#include "render/PixelRows.h"

#include <bit>
#include <cstring>

namespace
{
    juce::Range<int> unite (juce::Range<int> a, juce::Range<int> b) noexcept
    {
        if (a.isEmpty())  return b;
        if (b.isEmpty())  return a;

        return a.getUnionWith (b);
    }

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
}

void LiveFrame::begin (const juce::Image& newBackdrop, juce::uint64 layoutKey)
{
    const auto width = newBackdrop.getWidth(), height = newBackdrop.getHeight();
    backdrop = newBackdrop;
    whole = image.getWidth() != width || image.getHeight() != height || layoutKey != drawnKey;
    drawnKey = layoutKey;

    if (image.getWidth() != width || image.getHeight() != height)
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), false, juce::SoftwareImageType());

    imageWidth = image.getWidth();
    imageHeight = image.getHeight();
    const auto numStrips = (size_t) ((imageWidth + stripWidth - 1) / stripWidth);

    if (marked.size() != numStrips)
    {
        for (auto* strips : { &drawn, &marked, &rebuilt, &unshown })
            strips->assign (numStrips, {});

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
        marked[(size_t) s] = unite (marked[(size_t) s], { area.getY(), area.getBottom() });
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

        std::fill (rebuilt.begin(), rebuilt.end(), juce::Range<int> (0, height));
        unshownWhole = true;
    }
    else
    {
        auto top = height, bottom = 0;

        for (size_t s = 0; s < marked.size(); ++s)
        {
            const auto rows = unite (drawn[s], marked[s]);
            rebuilt[s] = rows;
            unshown[s] = unite (unshown[s], rows);

            if (! rows.isEmpty())
            {
                top = juce::jmin (top, rows.getStart());
                bottom = juce::jmax (bottom, rows.getEnd());
            }
        }

        for (auto band = top; band < bottom; band += bandRows)
            PixelRows::copyStripBand (from.data, (size_t) from.lineStride, to.data, (size_t) to.lineStride, width,
                                      rebuilt.data(), (int) rebuilt.size(), { band, juce::jmin (band + bandRows, bottom) });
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
    const auto numStrips = (width + stripWidth - 1) / stripWidth;
    changedTop.assign ((size_t) numStrips, -1);
    changedBottom.assign ((size_t) numStrips, -1);
    closedRuns.clear();
    for (int y = 0; y < height; ++y)
    {
        const auto* const source = from.getLinePointer (y);
        auto* const row = to.getLinePointer (y);

        if (std::memcmp (row, source, rowBytes) == 0)
            continue;

        for (int s = 0; s < numStrips; ++s)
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

    for (int s = 0; s < numStrips; ++s)
        if (changedBottom[(size_t) s] >= 0)
            closedRuns.push_back (stripArea (s, changedTop[(size_t) s], changedBottom[(size_t) s]));

    sortRunsByStrip();
    addChangedRuns (*changed, scale);
}

void LiveFrame::copyStrips (juce::RectangleList<int>* changed, float scale)
{
    const auto width = image.getWidth();
    const auto numStrips = unshown.size();
    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (shown, juce::Image::BitmapData::readWrite);
    closedRuns.clear();

    auto top = image.getHeight(), bottom = 0;

    for (const auto& rows : unshown)
    {
        if (! rows.isEmpty())
        {
            top = juce::jmin (top, rows.getStart());
            bottom = juce::jmax (bottom, rows.getEnd());
        }
    }

    if (changed == nullptr)
    {
        for (auto band = top; band < bottom; band += bandRows)
            PixelRows::copyStripBand (from.data, (size_t) from.lineStride, to.data, (size_t) to.lineStride, width,
                                      unshown.data(), (int) numStrips, { band, juce::jmin (band + bandRows, bottom) });

        return;
    }

    // Each strip's runs of changed rows, followed down the bands.
    changedTop.assign (numStrips, -1);
    changedBottom.assign (numStrips, -1);
    rowChanged.resize (numStrips);

    for (auto band = top; band < bottom; band += bandRows)
    {
        PixelRows::copyStripBandIfChanged (from.data, (size_t) from.lineStride, to.data, (size_t) to.lineStride, width,
                                           unshown.data(), (int) numStrips, { band, juce::jmin (band + bandRows, bottom) },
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
