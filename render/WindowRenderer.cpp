#include "render/WindowRenderer.h"
#include "render/PixelRows.h"

namespace
{
    /** `PixelARGB::blend (source)` along a row: what JUCE's picture fill does at full strength. A
        clear source pixel leaves its destination as it was, so blocks of them are passed over; an
        opaque one replaces it (the blend weighs the destination by 256 - 255, which leaves
        nothing of it), so blocks of those are copied. */
    void blendRowPlain (const juce::uint32* src, juce::uint32* dst, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (src[i] != 0)
                reinterpret_cast<juce::PixelARGB*> (dst + i)->blend (*reinterpret_cast<const juce::PixelARGB*> (src + i));
    }

   #if QUILLVIEW_AVX2_PIXELS
    __attribute__ ((target ("avx2")))
    void blendRowAvx2 (const juce::uint32* src, juce::uint32* dst, int count) noexcept
    {
        const auto opaque = _mm256_set1_epi32 ((int) 0xff000000u);
        int x = 0;

        for (; x + 8 <= count; x += 8)
        {
            const auto source = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (src + x));

            if (_mm256_testz_si256 (source, source))
                continue;

            auto* d = reinterpret_cast<__m256i*> (dst + x);

            if (_mm256_testc_si256 (source, opaque))
            {
                _mm256_storeu_si256 (d, source);
                continue;
            }

            // A premultiplied source (as JUCE keeps every ARGB picture) never needs the clamp.
            const PixelBlend::Source blended (source);
            const auto under = _mm256_loadu_si256 (d);
            _mm256_storeu_si256 (d, PixelBlend::arePremultiplied (source) ? blended.overUnclamped (under) : blended.over (under));
        }

        blendRowPlain (src + x, dst + x, count - x);
    }
   #endif

    void blendRow (const juce::uint32* src, juce::uint32* dst, int count) noexcept
    {
       #if QUILLVIEW_AVX2_PIXELS
        if (PixelBlend::useAvx2())
            return blendRowAvx2 (src, dst, count);
       #endif

        blendRowPlain (src, dst, count);
    }

    /** `PixelARGB::blend (colour)` along a row, as JUCE's solid fill blends a run. */
    void blendColourRowPlain (juce::PixelARGB* dst, juce::PixelARGB colour, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            dst[i].blend (colour);
    }

   #if QUILLVIEW_AVX2_PIXELS
    // A shape's colour is premultiplied, so its blend needs no clamp; the row's last pixels
    // are one masked step.
    __attribute__ ((target ("avx2")))
    void blendColourRowAvx2 (juce::PixelARGB* dst, juce::PixelARGB colour, int count) noexcept
    {
        if (! PixelBlend::isPremultiplied (colour))
            return blendColourRowPlain (dst, colour, count);

        const PixelBlend::Source source (_mm256_set1_epi32 ((int) colour.getNativeARGB()));
        int x = 0;

        for (; x + 8 <= count; x += 8)
        {
            auto* d = reinterpret_cast<__m256i*> (dst + x);
            _mm256_storeu_si256 (d, source.overUnclamped (_mm256_loadu_si256 (d)));
        }

        if (x < count)
        {
            const auto mask = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (count - x), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
            auto* d = reinterpret_cast<int*> (dst + x);
            _mm256_maskstore_epi32 (d, mask, source.overUnclamped (_mm256_maskload_epi32 (d, mask)));
        }
    }
   #endif

    void blendColourRow (juce::PixelARGB* dst, juce::PixelARGB colour, int count) noexcept
    {
       #if QUILLVIEW_AVX2_PIXELS
        if (PixelBlend::useAvx2())
            return blendColourRowAvx2 (dst, colour, count);
       #endif

        blendColourRowPlain (dst, colour, count);
    }

    /** JUCE's solid fill of an edge table (`SolidColour`: a lone pixel blended with its coverage,
        a run with the colour's alpha multiplied by it, an opaque run replaced), laid only where
        the row meets the clip's rectangles.

        A table hands its rows over top to bottom, so the clip's bands are followed down with
        them: a row looks only at its own few spans, not at every one of a window's many areas. */
    class FillInsideSpans
    {
    public:
        FillInsideSpans (const juce::Image::BitmapData& p, juce::PixelARGB c, const WindowRenderer::ClipBands& b)
            : pixels (p), colour (c), bands (b)
        {
        }

        void setEdgeTableYPos (int y) noexcept
        {
            spansBegin = spansEnd = nullptr;

            while (nextBand < bands.bands.size() && bands.bands[nextBand].bottom <= y)
                ++nextBand;

            if (y < 0 || y >= pixels.height || nextBand >= bands.bands.size() || bands.bands[nextBand].top > y)
                return;

            const auto& band = bands.bands[nextBand];
            spansBegin = bands.spans.data() + band.first;
            spansEnd = spansBegin + band.count;
            line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        }

        void handleEdgeTablePixel (int x, int alphaLevel) noexcept
        {
            if (isInside (x))
                line[x].blend (colour, (juce::uint32) alphaLevel);
        }

        void handleEdgeTablePixelFull (int x) noexcept
        {
            if (isInside (x))
                line[x].blend (colour);
        }

        void handleEdgeTableLine (int x, int width, int alphaLevel) noexcept
        {
            auto p = colour;
            p.multiplyAlpha (alphaLevel);
            layRun (x, width, p);
        }

        void handleEdgeTableLineFull (int x, int width) noexcept
        {
            layRun (x, width, colour);
        }

    private:
        // A table hands a row's pixels and runs over left to right, so the spans wholly left of
        // the last one are never looked at again: the row's first span still open is kept.
        void passSpansBefore (int x) noexcept
        {
            while (spansBegin != spansEnd && spansBegin->getEnd() <= x)
                ++spansBegin;
        }

        bool isInside (int x) noexcept
        {
            if (x < 0 || x >= pixels.width)
                return false;

            passSpansBefore (x);
            return spansBegin != spansEnd && x >= spansBegin->getStart();
        }

        void layRun (int x, int width, juce::PixelARGB p) noexcept
        {
            passSpansBefore (x);

            for (auto* s = spansBegin; s != spansEnd; ++s)
            {
                if (s->getStart() >= x + width)
                    break;

                const auto begin = juce::jmax (x, s->getStart(), 0), end = juce::jmin (x + width, s->getEnd(), pixels.width);

                if (begin >= end)
                    continue;

                if (p.getAlpha() >= 0xff)
                    std::fill (line + begin, line + end, p);
                else
                    blendColourRow (line + begin, p, end - begin);
            }
        }

        const juce::Image::BitmapData& pixels;
        const juce::PixelARGB colour;
        const WindowRenderer::ClipBands& bands;
        size_t nextBand = 0;
        const juce::Range<int>* spansBegin = nullptr;
        const juce::Range<int>* spansEnd = nullptr;   // the row's spans, left to right
        juce::PixelARGB* line = nullptr;
    };

    static_assert ((int) juce::PixelARGB::indexB == (int) juce::PixelRGB::indexB && (int) juce::PixelARGB::indexG == (int) juce::PixelRGB::indexG
                   && (int) juce::PixelARGB::indexR == (int) juce::PixelRGB::indexR && (int) juce::PixelARGB::indexA == 3);
}

WindowRenderer::WindowRenderer (const juce::Image& target, juce::Point<int> origin, const juce::RectangleList<int>& initialClip,
                                ShapeTables* tables)
    : juce::LowLevelGraphicsSoftwareRenderer (target, origin, initialClip), shapeTables (tables)
{
}

const juce::RectangleList<int>* WindowRenderer::clipRectangles() const
{
    using Region = juce::RenderingHelpers::SoftwareRendererSavedState::RectangleListRegionType;
    const auto* region = dynamic_cast<const Region*> (stack->clip.get());
    return region != nullptr ? &region->clip : nullptr;
}

void WindowRenderer::drawImage (const juce::Image& picture, const juce::AffineTransform& transform)
{
    if (! layPicture (picture, transform))
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (picture, transform);
}

bool WindowRenderer::layPicture (const juce::Image& picture, const juce::AffineTransform& transform)
{
    return lay (picture, transform, false);
}

bool WindowRenderer::copyOpaquePicture (const juce::Image& picture, const juce::AffineTransform& transform)
{
    return lay (picture, transform, true);
}

bool WindowRenderer::lay (const juce::Image& picture, const juce::AffineTransform& transform, bool opaque)
{
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;
    auto& state = *stack;
    const auto* rectangles = clipRectangles();

    // At full strength every pixel of JUCE's fill is one plain blend, whichever way its edge
    // table splits the rows; at any other strength the first pixel of each run is weighed apart.
    if (rectangles == nullptr || state.fillType.colour.getAlpha() != 0xff || ! picture.isValid())
        return false;

    // The offset as JUCE rounds it for a plain copy.
    const auto t = state.transform.getTransformWith (transform);

    if (! State::isOnlyTranslationAllowingError (t, 0.002f))
        return false;

    auto tx = (int) (t.getTranslationX() * 256.0f);
    auto ty = (int) (t.getTranslationY() * 256.0f);

    if (state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0)
        return false;

    tx = (tx + 128) >> 8;
    ty = (ty + 128) >> 8;

    const auto rgb = picture.getFormat() == juce::Image::RGB;

    if (state.image.getFormat() != juce::Image::ARGB || ! (rgb || picture.getFormat() == juce::Image::ARGB))
        return false;

    const auto area = juce::Rectangle<int> (tx, ty, picture.getWidth(), picture.getHeight()).getIntersection (state.image.getBounds());

    if (area.isEmpty())
        return true;

    const juce::Image::BitmapData to (state.image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData from (picture, juce::Image::BitmapData::readOnly);

    if (to.pixelStride != 4 || from.pixelStride != (rgb ? 3 : 4))
        return false;

    // A clip's rectangles never overlap, so each pixel is laid down once, as through JUCE's edge
    // table of them. They go row by row across all of them: a view's areas are tall and narrow,
    // and one taken down its rows alone would land on another page of memory with every row.
    clipBands.update (*rectangles);

    for (const auto& band : clipBands.bands)
    {
        const auto* const spans = clipBands.spans.data() + band.first;

        for (auto y = juce::jmax (band.top, area.getY()); y < juce::jmin (band.bottom, area.getBottom()); ++y)
        {
            for (size_t i = 0; i < band.count; ++i)
            {
                const auto columns = spans[i].getIntersectionWith ({ area.getX(), area.getRight() });

                if (columns.isEmpty())
                    continue;

                const auto* src = from.getPixelPointer (columns.getStart() - tx, y - ty);
                auto* dst = to.getPixelPointer (columns.getStart(), y);

                if (rgb)
                    PixelRows::rgbToArgb (src, dst, columns.getLength());
                else if (opaque)
                    std::memcpy (dst, src, (size_t) columns.getLength() * 4);
                else
                    blendRow (reinterpret_cast<const juce::uint32*> (src), reinterpret_cast<juce::uint32*> (dst), columns.getLength());
            }
        }
    }

    return true;
}

void WindowRenderer::fillPath (const juce::Path& path, const juce::AffineTransform& transform)
{
    if (! fillShapeInAreas (path, transform))
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, transform);
}

bool WindowRenderer::fillShapeInAreas (const juce::Path& path, const juce::AffineTransform& transform)
{
    auto& state = *stack;
    const auto* rectangles = clipRectangles();

    if (rectangles == nullptr || ! state.fillType.isColour() || state.image.getFormat() != juce::Image::ARGB)
        return false;

    const auto t = state.transform.getTransformWith (transform);
    const auto clipBounds = rectangles->getBounds();
    const auto shapeBounds = path.getBoundsTransformed (t).getSmallestIntegerContainer();

    if (! shapeBounds.intersects (clipBounds))
        return true;

    // The shape's table over the part of it inside the clip's bounds, and a column either side:
    // JUCE pulls the edges beyond a table's sides onto its outer columns, which changes the
    // coverage of those columns alone, and an area may end inside the shape at the clip's side.
    // Rows are independent of each other, so the table needs none above or below the shape: a
    // table over the whole window was most of what a thin shape's fill cost.
    const juce::Image::BitmapData pixels (state.image, juce::Image::BitmapData::readWrite);

    if (pixels.pixelStride != 4)
        return false;

    clipBands.update (*rectangles);
    FillInsideSpans fill (pixels, state.fillType.colour.getPixelARGB(), clipBands);

    // A shape filled before, unchanged, has its table over all of it in the image kept: the
    // same pixels under any areas.
    if (shapeTables != nullptr)
    {
        if (const auto* kept = shapeTables->find (path, t, shapeBounds.getIntersection (state.image.getBounds()).expanded (1, 0)))
        {
            kept->iterate (fill);
            return true;
        }
    }

    const juce::EdgeTable table (shapeBounds.getIntersection (clipBounds).expanded (1, 0), path, t);
    table.iterate (fill);
    return true;
}

void WindowRenderer::ClipBands::update (const juce::RectangleList<int>& clip)
{
    if (std::equal (clip.begin(), clip.end(), madeFor.begin(), madeFor.end()))
        return;

    madeFor.assign (clip.begin(), clip.end());
    bands.clear();
    spans.clear();

    // Between two neighbouring tops or bottoms of rectangles, every row crosses the same ones.
    edges.clear();

    for (const auto& r : madeFor)
    {
        edges.push_back (r.getY());
        edges.push_back (r.getBottom());
    }

    std::sort (edges.begin(), edges.end());
    edges.erase (std::unique (edges.begin(), edges.end()), edges.end());

    for (size_t e = 0; e + 1 < edges.size(); ++e)
    {
        const auto top = edges[e], bottom = edges[e + 1];
        const auto first = spans.size();

        for (const auto& r : madeFor)
            if (r.getY() <= top && r.getBottom() >= bottom && ! r.isEmpty())
                spans.push_back ({ r.getX(), r.getRight() });

        if (spans.size() == first)
            continue;

        std::sort (spans.begin() + (std::ptrdiff_t) first, spans.end(), [] (auto a, auto b) { return a.getStart() < b.getStart(); });
        bands.push_back ({ top, bottom, first, spans.size() - first });
    }
}
