#include "render/SnapshotLayer.h"
#include "render/PixelBlend.h"
#include "render/VectorCode.h"

#include <utility>

void SnapshotLayer::begin (int pixelWidth, int pixelHeight, float scale)
{
    pixelWidth = juce::jmax (1, pixelWidth);
    pixelHeight = juce::jmax (1, pixelHeight);
    pictureScale = scale;

    if (image.getWidth() != pixelWidth || image.getHeight() != pixelHeight)
    {
        image = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true, juce::SoftwareImageType());
        scratch = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, true, juce::SoftwareImageType());
        rowsToClear = {};
    }
    else
    {
        // Rows above the first drawn one are clear already; the others are cleared by whatever
        // draws them first, or before the picture is finished.
        const auto drawnBefore = juce::Range<int> (firstRow, pixelHeight).getIntersectionWith ({ 0, pixelHeight });
        rowsToClear = rowsToClear.isEmpty() ? drawnBefore : rowsToClear.getUnionWith (drawnBefore);
    }

    firstRow = pixelHeight;
    currentKey = 0;
    shownWhileDrawn = false;
}

void SnapshotLayer::clearRows (juce::Range<int> rows)
{
    rows = rows.getIntersectionWith (rowsToClear);

    if (! rows.isEmpty())
        image.clear ({ 0, rows.getStart(), image.getWidth(), rows.getLength() });
}

void SnapshotLayer::finish (juce::uint64 key)
{
    clearRows (rowsToClear);
    rowsToClear = {};
    currentKey = key;
}

void SnapshotLayer::add (float opacity, const RowPainter& rows, const SnapshotPainter& paintOnTop)
{
    clearRows (rowsToClear);
    rowsToClear = {};
    const auto drawn = rows.rows.getIntersectionWith ({ 0, scratch.getHeight() });

    if (paintOnTop != nullptr)
    {
        // Drawn over the whole snapshot through a context, so this one is blended whole.
        {
            const juce::Image::BitmapData pixels (scratch, juce::Image::BitmapData::readWrite);

            if (! drawn.isEmpty())
                rows.paintBand (pixels, drawn);

            juce::Graphics g (scratch);
            g.addTransform (juce::AffineTransform::scale (pictureScale));
            paintOnTop (g, pixels);
        }

        firstRow = juce::jmin (firstRow, blendAndClear (scratch, image, opacity));
        return;
    }

    const Blend blend (opacity);
    const juce::Image::BitmapData from (scratch, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData to (image, juce::Image::BitmapData::readWrite);

    for (auto top = drawn.getStart(); top < drawn.getEnd(); top += bandHeight)
        blendBand (from, to, { top, juce::jmin (top + bandHeight, drawn.getEnd()) }, rows, blend, firstRow);
}

void SnapshotLayer::blendBand (const juce::Image::BitmapData& from, const juce::Image::BitmapData& to, juce::Range<int> band,
                               const RowPainter& rows, const Blend& blend, int& firstDrawnRow) const
{
    band = band.getIntersectionWith (rows.rows);

    if (band.isEmpty())
        return;

    const auto width = juce::jmin (from.width, to.width);
    const auto columns = rows.paintBand (from, band).getIntersectionWith ({ 0, width });

    if (columns.isEmpty())
        return;

    for (auto y = band.getStart(); y < band.getEnd(); ++y)
    {
        auto* src = reinterpret_cast<juce::uint32*> (from.getLinePointer (y));
        auto* dst = reinterpret_cast<juce::uint32*> (to.getLinePointer (y));

        if (blendRow (src, dst, columns.getStart(), columns.getEnd(), blend))
            firstDrawnRow = juce::jmin (firstDrawnRow, y);
    }
}

void SnapshotLayer::addTogether (const std::vector<HandDrawn>& snapshots, juce::Graphics* showOn, float w, float h)
{
    const auto count = (int) snapshots.size();

    if (count == 0)
        return;

    readied.resize (snapshots.size());

    helper.forEach (count, [&] (int i) { readied[(size_t) i] = snapshots[(size_t) i].prepare(); });

    const auto height = image.getHeight();
    juce::Range<int> drawn;

    for (auto& r : readied)
    {
        r.rows = r.rows.getIntersectionWith ({ 0, height });

        if (! r.rows.isEmpty())
            drawn = drawn.isEmpty() ? r.rows : drawn.getUnionWith (r.rows);
    }

    // Each band of rows belongs to one task, which clears what is left of the picture before
    // there and lays every snapshot on it in order: no two tasks touch the same pixels, and
    // each pixel sees the blends it would one snapshot at a time.
    const auto firstBand = drawn.getStart() / bandHeight;
    const auto numBands = drawn.isEmpty() ? 0 : (drawn.getEnd() + bandHeight - 1) / bandHeight - firstBand;
    const juce::Range<int> bandRows (firstBand * bandHeight, juce::jmin (height, (firstBand + numBands) * bandHeight));
    clearRows ({ 0, bandRows.getStart() });
    clearRows ({ bandRows.getEnd(), height });

    const juce::Image::BitmapData from (scratch, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData to (image, juce::Image::BitmapData::readWrite);
    firstRowOfBand.assign ((size_t) numBands, height);

    const auto rowsOfBand = [&] (int b)
    {
        const auto top = (firstBand + b) * bandHeight;
        return juce::Range<int> (top, juce::jmin (top + bandHeight, height));
    };

    const auto drawBand = [&] (int b)
    {
        const auto band = rowsOfBand (b);
        const auto clearFirst = rowsToClear.getIntersectionWith (band);

        if (! clearFirst.isEmpty())
            for (auto y = clearFirst.getStart(); y < clearFirst.getEnd(); ++y)
                std::fill_n (reinterpret_cast<juce::uint32*> (to.getLinePointer (y)), to.width, 0u);

        for (int i = 0; i < count; ++i)
            blendBand (from, to, band, readied[(size_t) i], Blend (snapshots[(size_t) i].opacity), firstRowOfBand[(size_t) b]);
    };

    const auto bandsEndOnLogicalPixels = juce::exactlyEqual (pictureScale, 1.0f) || juce::exactlyEqual (pictureScale, 2.0f);

    // JUCE's software renderer reads only the rows inside the clip when it copies a software
    // image; others (Direct2D, CoreGraphics) take the whole image, rows the helper may still be
    // writing, so there the picture is copied whole once every band is done.
    const auto copiesOnlyTheClip = showOn != nullptr
        && dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&showOn->getInternalContext()) != nullptr;

    if (showOn != nullptr && bandsEndOnLogicalPixels && copiesOnlyTheClip)
    {
        helper.forEach (numBands, drawBand, [&] (int b)
        {
            if (firstRowOfBand[(size_t) b] < height)
                copyRows (*showOn, rowsOfBand (b), w, h);
        });

        shownWhileDrawn = true;
    }
    else
    {
        helper.forEach (numBands, drawBand);
    }

    for (const auto row : firstRowOfBand)
        firstRow = juce::jmin (firstRow, row);

    rowsToClear = {};
    readied.clear();
}

void SnapshotLayer::drawTo (juce::Graphics& g, float w, float h)
{
    if (std::exchange (shownWhileDrawn, false))
        return;

    if (image.isValid() && firstRow < image.getHeight())
        copyRows (g, { firstRow, image.getHeight() }, w, h);
}

void SnapshotLayer::copyRows (juce::Graphics& g, juce::Range<int> rows, float w, float h) const
{
    // The transform undoes the context's scale exactly, so the picture is copied, never
    // resampled; the clip keeps the copy to the rows asked for.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (juce::Rectangle<float> (0.0f, (float) rows.getStart() / pictureScale, w,
                                                juce::jmin (h, (float) rows.getEnd() / pictureScale) - (float) rows.getStart() / pictureScale)
                            .getSmallestIntegerContainer());
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / pictureScale));
}

int SnapshotLayer::blendAndClear (juce::Image& layer, juce::Image& target, float opacity)
{
    const auto width = juce::jmin (layer.getWidth(), target.getWidth());
    const auto height = juce::jmin (layer.getHeight(), target.getHeight());

    if (width <= 0)
        return height;

    const Blend blend (opacity);
    const juce::Image::BitmapData from (layer, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData to (target, juce::Image::BitmapData::readWrite);
    int first = height;

    for (int y = 0; y < height; ++y)
    {
        auto* src = reinterpret_cast<juce::uint32*> (from.getLinePointer (y));
        auto* dst = reinterpret_cast<juce::uint32*> (to.getLinePointer (y));

        if (blendRow (src, dst, 0, width, blend))
            first = juce::jmin (first, y);
    }

    return first;
}

SnapshotLayer::Blend::Blend (float opacity) noexcept
{
    // What a transparency layer does at its end: a context with this opacity draws the layer
    // image through an edge table of its rectangle. That blends the first pixel of each row with
    // an extra alpha of the opacity's byte plus one, and the run after it at full coverage, which
    // scales that by 255/256. Doing the same keeps the picture identical to the bit.
    const auto alphaByte = (juce::uint32) juce::Colour().withAlpha (juce::jlimit (0.0f, 1.0f, opacity)).getAlpha();
    firstPixelAlpha = alphaByte + 1;
    const auto scaledAlpha = (255u * firstPixelAlpha) >> 8;
    runAlpha = scaledAlpha < 0xfe ? scaledAlpha : 256u;    // nearly opaque runs are copied whole
}

namespace
{
    /** PixelARGB::blend (src, extraAlpha) over plain words, so that a run of them vectorises: the
        even and odd bytes are scaled in pairs, then the destination is added under the remaining
        alpha. The source is cleared. An empty source pixel leaves the destination as it was. */
    inline void blendPixels (juce::uint32* src, juce::uint32* dst, int count, juce::uint32 extraAlpha) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const auto s = src[i];
            const auto d = dst[i];

            const auto rb = ((extraAlpha * (s & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
            const auto ag = ((extraAlpha * ((s >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
            const auto remaining = 0x100u - (ag >> 16);

            const auto rbSum = rb + ((((d & 0x00ff00ffu) * remaining) >> 8) & 0x00ff00ffu);
            const auto agSum = ag + (((((d >> 8) & 0x00ff00ffu) * remaining) >> 8) & 0x00ff00ffu);

            dst[i] = juce::clampPixelComponents (rbSum) | (juce::clampPixelComponents (agSum) << 8);
            src[i] = 0;
        }
    }
}

#if QUILLVIEW_AVX2_PIXELS
namespace
{
    /** The run of a row after its first pixel: empty blocks of eight are passed over with one
        test, the others blended at once, masked at the end of the run. */
    __attribute__ ((target ("avx2")))
    bool blendRunAvx2 (juce::uint32* src, juce::uint32* dst, int begin, int end, juce::uint32 extraAlpha) noexcept
    {
        const auto extra = PixelBlend::inBothHalves (_mm256_set1_epi32 ((int) extraAlpha));
        const auto lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
        const auto zero = _mm256_setzero_si256();
        bool drawn = false;

        int x = begin;

        for (; x + 8 <= end; x += 8)
        {
            const auto source = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (src + x));

            if (_mm256_testz_si256 (source, source))
                continue;

            drawn = true;
            auto* d = reinterpret_cast<__m256i*> (dst + x);
            const auto under = _mm256_loadu_si256 (d);
            const PixelBlend::Source layer (source, extra);
            _mm256_storeu_si256 (d, _mm256_testz_si256 (under, under) ? layer.alone() : layer.over (under));
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (src + x), zero);
        }

        for (; x < end; x += 8)
        {
            auto* s = reinterpret_cast<int*> (src + x);
            auto* d = reinterpret_cast<int*> (dst + x);
            const auto mask = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (end - x), lanes);
            const auto source = _mm256_maskload_epi32 (s, mask);

            if (_mm256_testz_si256 (source, source))
                continue;

            drawn = true;
            _mm256_maskstore_epi32 (d, mask, PixelBlend::Source (source, extra).over (_mm256_maskload_epi32 (d, mask)));
            _mm256_maskstore_epi32 (s, mask, zero);
        }

        return drawn;
    }
}
#endif

QUILLVIEW_VECTOR_CLONES
bool SnapshotLayer::blendRow (juce::uint32* src, juce::uint32* dst, int begin, int end, const Blend& blend) noexcept
{
    // Most of a snapshot's pixels are empty: a block of eight is passed over at a glance (one
    // vector compare), and only blocks holding something are blended, eight at once.
    constexpr int block = 8;
    const auto runAlpha = blend.runAlpha;
    bool drawn = false;
    int x = begin;

    if (x == 0 && end > 0)
    {
        drawn = src[0] != 0;
        blendPixels (src, dst, 1, blend.firstPixelAlpha);
        x = 1;
    }

   #if QUILLVIEW_AVX2_PIXELS
    const auto hasAvx2 = PixelBlend::useAvx2();

    if (hasAvx2)
        return blendRunAvx2 (src, dst, x, end, runAlpha) || drawn;
   #endif

    for (; x + block <= end; x += block)
    {
        juce::uint32 any = 0;

        for (int i = 0; i < block; ++i)
            any |= src[x + i];

        if (any != 0)
        {
            blendPixels (src + x, dst + x, block, runAlpha);
            drawn = true;
        }
    }

    for (; x < end; ++x)
    {
        drawn = drawn || src[x] != 0;
        blendPixels (src + x, dst + x, 1, runAlpha);
    }

    return drawn;
}
