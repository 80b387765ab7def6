#include "render/CurveRasterizer.h"
#include "render/PixelBlend.h"
#include "render/VectorCode.h"

#include <cmath>
#include <limits>

// The steps of the hull are built into the one function that calls them, once for each
// instruction set it is cloned for, so their sample loops go eight at a time where the CPU can.
#define QUILLVIEW_HULL_STEP [[gnu::always_inline]] inline

namespace
{
    constexpr auto none = std::numeric_limits<float>::infinity();
    constexpr auto samples = (float) CurveRasterizer::samplesPerPixel;

    float cross (juce::Point<float> a, juce::Point<float> b) noexcept   { return a.x * b.y - a.y * b.x; }

    juce::Point<float> unit (juce::Point<float> v) noexcept
    {
        const auto length = std::sqrt (v.x * v.x + v.y * v.y);
        return length > 0.0f ? v / length : juce::Point<float>();
    }
}

#if QUILLVIEW_AVX2_PIXELS
namespace
{
    // A pixel column holds eight samples, one per lane: the hull is widened a column at a time,
    // lanes outside [first, last] left as they are. The arithmetic is the scalar loops' own.
    static_assert (CurveRasterizer::samplesPerPixel == 8);

    struct SampleLanes
    {
        __attribute__ ((target ("avx2"), always_inline))
        SampleLanes (int column, int first, int last) noexcept
        {
            const auto sample = _mm256_add_epi32 (_mm256_set1_epi32 (column * 8), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
            inRange = _mm256_castsi256_ps (_mm256_and_si256 (_mm256_cmpgt_epi32 (sample, _mm256_set1_epi32 (first - 1)),
                                                             _mm256_cmpgt_epi32 (_mm256_set1_epi32 (last + 1), sample)));
            xs = _mm256_mul_ps (_mm256_add_ps (_mm256_cvtepi32_ps (sample), _mm256_set1_ps (0.5f)), _mm256_set1_ps (1.0f / 8.0f));
        }

        __m256 inRange, xs;
    };

    __attribute__ ((target ("avx2"), always_inline))
    inline void widenLanes (float* tops, float* bottoms, int column, __m256 covered, __m256 top, __m256 bottom) noexcept
    {
        const auto t = tops + column * 8, b = bottoms + column * 8;
        _mm256_storeu_ps (t, _mm256_blendv_ps (_mm256_loadu_ps (t), _mm256_min_ps (top, _mm256_loadu_ps (t)), covered));
        _mm256_storeu_ps (b, _mm256_blendv_ps (_mm256_loadu_ps (b), _mm256_max_ps (bottom, _mm256_loadu_ps (b)), covered));
    }

    __attribute__ ((target ("avx2")))
    void widenBandAvx2 (float* tops, float* bottoms, int first, int last, juce::Point<float> start, juce::Point<float> end,
                        float slope, float inverseUy, float acrossPerY, float halfWidth, bool flat) noexcept
    {
        for (int column = first / 8; column <= last / 8; ++column)
        {
            const SampleLanes lanes (column, first, last);
            const auto xs = lanes.xs;
            __m256 lo, hi, inside;

            if (flat)
            {
                lo = _mm256_set1_ps (-halfWidth);
                hi = _mm256_set1_ps (halfWidth);
                inside = _mm256_and_ps (_mm256_cmp_ps (xs, _mm256_set1_ps (start.x), _CMP_GE_OQ),
                                        _mm256_cmp_ps (xs, _mm256_set1_ps (end.x), _CMP_LE_OQ));
            }
            else
            {
                const auto ends = _mm256_mul_ps (_mm256_sub_ps (_mm256_set1_ps (start.x), xs), _mm256_set1_ps (inverseUy));
                const auto other = _mm256_mul_ps (_mm256_sub_ps (_mm256_set1_ps (end.x), xs), _mm256_set1_ps (inverseUy));
                lo = _mm256_max_ps (_mm256_set1_ps (-halfWidth), _mm256_min_ps (ends, other));
                hi = _mm256_min_ps (_mm256_set1_ps (halfWidth), _mm256_max_ps (ends, other));
                inside = _mm256_cmp_ps (lo, hi, _CMP_LE_OQ);
            }

            const auto centre = _mm256_add_ps (_mm256_set1_ps (start.y), _mm256_mul_ps (_mm256_sub_ps (xs, _mm256_set1_ps (start.x)), _mm256_set1_ps (slope)));
            const auto across = _mm256_set1_ps (acrossPerY);
            widenLanes (tops, bottoms, column, _mm256_and_ps (inside, lanes.inRange),
                        _mm256_add_ps (centre, _mm256_mul_ps (lo, across)), _mm256_add_ps (centre, _mm256_mul_ps (hi, across)));
        }
    }

    __attribute__ ((target ("avx2")))
    void widenEdgeAvx2 (float* tops, float* bottoms, int first, int last, juce::Point<float> p, juce::Point<float> q, float slope) noexcept
    {
        for (int column = first / 8; column <= last / 8; ++column)
        {
            const SampleLanes lanes (column, first, last);
            const auto fromP = _mm256_sub_ps (lanes.xs, _mm256_set1_ps (p.x));
            const auto crosses = _mm256_cmp_ps (_mm256_mul_ps (fromP, _mm256_sub_ps (lanes.xs, _mm256_set1_ps (q.x))), _mm256_setzero_ps(), _CMP_LE_OQ);
            const auto y = _mm256_add_ps (_mm256_set1_ps (p.y), _mm256_mul_ps (fromP, _mm256_set1_ps (slope)));
            widenLanes (tops, bottoms, column, _mm256_and_ps (crosses, lanes.inRange), y, y);
        }
    }

    /** The coverage of one pixel column from its eight samples' spans, eight rows per step:
        each sample adds the part of each row its span covers. Returns the rows [first, last]
        it covered (first > last when none), and clears the samples. */
    __attribute__ ((target ("avx2")))
    juce::Range<int> coverColumnAvx2 (float* tops, float* bottoms, int column, int height, juce::uint8* coverage, int width) noexcept
    {
        const auto infinity = _mm256_set1_ps (std::numeric_limits<float>::infinity());
        auto top = _mm256_max_ps (_mm256_loadu_ps (tops + column * 8), _mm256_setzero_ps());
        auto bottom = _mm256_min_ps (_mm256_loadu_ps (bottoms + column * 8), _mm256_set1_ps ((float) height));
        _mm256_storeu_ps (tops + column * 8, infinity);
        _mm256_storeu_ps (bottoms + column * 8, _mm256_sub_ps (_mm256_setzero_ps(), infinity));

        const auto covered = _mm256_cmp_ps (top, bottom, _CMP_LT_OQ);

        if (_mm256_movemask_ps (covered) == 0)
            return {};

        // Samples that cover nothing add nothing: an empty span at 0.
        top = _mm256_and_ps (top, covered);
        bottom = _mm256_and_ps (bottom, covered);

        alignas (32) float t[8], b[8];
        _mm256_store_ps (t, _mm256_blendv_ps (infinity, top, covered));
        _mm256_store_ps (b, bottom);

        auto firstRow = height, lastRow = -1;

        for (int k = 0; k < 8; ++k)
        {
            if (t[k] < b[k])
            {
                firstRow = juce::jmin (firstRow, (int) t[k]);
                lastRow = juce::jmax (lastRow, juce::jmin ((int) b[k], height - 1));
            }
        }

        __m256 sampleTop[8], sampleBottom[8];

        for (int k = 0; k < 8; ++k)
        {
            sampleTop[k] = _mm256_permutevar8x32_ps (top, _mm256_set1_epi32 (k));
            sampleBottom[k] = _mm256_permutevar8x32_ps (bottom, _mm256_set1_epi32 (k));
        }

        const auto one = _mm256_set1_ps (1.0f);
        const auto toLevel = _mm256_set1_ps (255.0f / 8.0f);

        for (int row = firstRow; row <= lastRow; row += 8)
        {
            const auto rowTop = _mm256_cvtepi32_ps (_mm256_add_epi32 (_mm256_set1_epi32 (row), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)));
            const auto rowBottom = _mm256_add_ps (rowTop, one);
            auto sum = _mm256_setzero_ps();

            for (int k = 0; k < 8; ++k)
            {
                const auto part = _mm256_sub_ps (_mm256_min_ps (sampleBottom[k], rowBottom), _mm256_max_ps (sampleTop[k], rowTop));
                sum = _mm256_add_ps (sum, _mm256_max_ps (part, _mm256_setzero_ps()));
            }

            alignas (32) int levels[8];
            const auto level = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (sum, toLevel), _mm256_set1_ps (0.5f)));
            _mm256_store_si256 (reinterpret_cast<__m256i*> (levels), _mm256_min_epi32 (_mm256_max_epi32 (level, _mm256_setzero_si256()),
                                                                                       _mm256_set1_epi32 (255)));
            auto* out = coverage + (size_t) row * (size_t) width + (size_t) column;

            for (int i = 0; i < juce::jmin (8, lastRow + 1 - row); ++i, out += width)
                *out = (juce::uint8) levels[i];
        }

        return { firstRow, lastRow + 1 };
    }
}
#endif

void CurveRasterizer::stroke (const juce::Image::BitmapData& pixels, const float* x, const float* y, int numPoints,
                              float thickness, juce::Colour colour)
{
    if (pixels.pixelFormat != juce::Image::ARGB)
        return;

    prepare (pixels.width, pixels.height, x, y, numPoints, thickness, colour);
    blendRows (pixels, coveredRows);
}

void CurveRasterizer::prepare (int imageWidth, int imageHeight, const float* x, const float* y, int numPoints,
                               float thickness, juce::Colour colour)
{
    clearCoverage();
    width = juce::jmax (0, imageWidth);
    height = juce::jmax (0, imageHeight);
    numSamples = width * samplesPerPixel;
    coveredColumns = coveredRows = {};

    if (numPoints < 2 || numSamples <= 0 || height <= 0 || ! (thickness > 0.0f) || ! std::isfinite (thickness))
        return;

    if ((int) tops.size() < numSamples)
    {
        tops.resize ((size_t) numSamples, none);
        bottoms.resize ((size_t) numSamples, -none);
    }

    if ((int) partial.size() < height + 1)
    {
        partial.resize ((size_t) height + 1, 0.0f);
        steps.resize ((size_t) height + 1, 0);
    }

    if (coverage.size() < (size_t) width * (size_t) height)
        coverage.resize ((size_t) width * (size_t) height, 0);

    if (columnRows.size() < (size_t) width)
        columnRows.resize ((size_t) width);

    int count = 0;

    while (count < numPoints && std::isfinite (x[count]) && std::isfinite (y[count]))
        ++count;

    firstTouched = numSamples;
    lastTouched = -1;
    inLanes = PixelBlend::useAvx2();
    buildHull (x, y, count, thickness * 0.5f);

    if (lastTouched < firstTouched)
        return;

    strokeColour = colour.getPixelARGB();
    coveredColumns = { firstTouched / samplesPerPixel, lastTouched / samplesPerPixel + 1 };
    coveredRows = juce::Range<int>::emptyRange (height);

    for (auto column = coveredColumns.getStart(); column < coveredColumns.getEnd(); ++column)
    {
       #if QUILLVIEW_AVX2_PIXELS
        if (inLanes)
        {
            const auto rows = coverColumnAvx2 (tops.data(), bottoms.data(), column, height, coverage.data(), width);
            columnRows[(size_t) column] = rows;

            if (! rows.isEmpty())
                coveredRows = coveredRows.isEmpty() ? rows : coveredRows.getUnionWith (rows);

            continue;
        }
       #endif

        columnRows[(size_t) column] = coverColumn (column);
    }
}

void CurveRasterizer::clearCoverage() noexcept
{
    for (auto row = coveredRows.getStart(); row < coveredRows.getEnd(); ++row)
        std::fill_n (coverage.begin() + (std::ptrdiff_t) row * width + coveredColumns.getStart(), coveredColumns.getLength(), 0);
}

#if QUILLVIEW_AVX2_PIXELS
namespace
{
    /** A row of coverage laid on in the colour: blocks of eight empty pixels are passed over,
        the others blended at once, each lane with its coverage as extra alpha (256 for a fully
        covered pixel, which JUCE blends with the colour as it is). */
    __attribute__ ((target ("avx2")))
    void blendCoverageAvx2 (juce::uint32* line, const juce::uint8* coverage, int first, int end, int width, juce::uint32 colour) noexcept
    {
        const auto colours = _mm256_set1_epi32 ((int) colour);
        const auto full = _mm256_set1_epi32 (255);
        const auto lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);

        // The stroke crosses a row in a few places: 32 empty pixels are passed over at once.
        for (int x = first; x < end; x += 32)
        {
            if (x + 32 <= width)
            {
                const auto many = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (coverage + x));

                if (_mm256_testz_si256 (many, many))
                    continue;
            }

            for (int group = x; group < juce::jmin (x + 32, end); group += 8)
            {
                std::uint64_t eight = 0;
                std::memcpy (&eight, coverage + group, (size_t) juce::jmin (8, width - group));

                if (eight == 0)
                    continue;

                const auto level = _mm256_cvtepu8_epi32 (_mm_cvtsi64_si128 ((long long) eight));
                const auto extra = _mm256_sub_epi32 (level, _mm256_cmpeq_epi32 (level, full));    // 255 -> 256
                const auto mask = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (width - group), lanes);
                auto* p = reinterpret_cast<int*> (line + group);
                const PixelBlend::Source source (colours, PixelBlend::inBothHalves (extra));
                _mm256_maskstore_epi32 (p, mask, source.over (_mm256_maskload_epi32 (p, mask)));
            }
        }
    }
}
#endif

juce::Range<int> CurveRasterizer::blendRows (const juce::Image::BitmapData& pixels, juce::Range<int> rows) const noexcept
{
    rows = rows.getIntersectionWith (coveredRows).getIntersectionWith ({ 0, pixels.height });

    if (rows.isEmpty() || pixels.pixelFormat != juce::Image::ARGB || pixels.width != width)
        return {};

   #if QUILLVIEW_AVX2_PIXELS
    const auto hasAvx2 = PixelBlend::useAvx2();
   #endif

    for (auto row = rows.getStart(); row < rows.getEnd(); ++row)
    {
        const auto first = coveredColumns.getStart(), end = coveredColumns.getEnd();
        const auto* levels = coverage.data() + (size_t) row * (size_t) width;
        auto* line = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (row));

       #if QUILLVIEW_AVX2_PIXELS
        if (hasAvx2)
        {
            blendCoverageAvx2 (line, levels, first, end, width, strokeColour.getNativeARGB());
            continue;
        }
       #endif

        for (int x = first; x < end; ++x)
            if (levels[x] != 0)
                reinterpret_cast<juce::PixelARGB*> (line + x)->blend (strokeColour, levels[x] == 255 ? 256u : (juce::uint32) levels[x]);
    }

    return coveredColumns;
}

QUILLVIEW_HULL_STEP
void CurveRasterizer::addSegment (juce::Point<float> start, juce::Point<float> end, juce::Point<float> u, float halfWidth)
{
    // Points of the band are start + t·u + s·n, with u along the segment, n across it, t within
    // its length and |s| <= halfWidth. Down the vertical line at x, y grows with s at 1/u.x, and
    // the length bounds s·u.y to the segment's own x range.
    const auto slope = (end.y - start.y) / (end.x - start.x);
    const auto reach = halfWidth * std::abs (u.y);
    const auto first = juce::jmax (0, sampleIndex (std::ceil ((start.x - reach) * samples - 0.5f)));
    const auto last = juce::jmin (numSamples - 1, sampleIndex (std::floor ((end.x + reach) * samples - 0.5f)));

    if (last < first)
        return;

    const auto acrossPerY = 1.0f / u.x;
    const auto flat = std::abs (u.y) < 1.0e-6f;
    const auto inverseUy = flat ? 0.0f : 1.0f / u.y;
    auto* t = tops.data();
    auto* b = bottoms.data();
    markTouched (first, last);

   #if QUILLVIEW_AVX2_PIXELS
    if (inLanes)
        return widenBandAvx2 (t, b, first, last, start, end, slope, inverseUy, acrossPerY, halfWidth, flat);
   #endif

    // Branch-free, so the samples go eight at a time: a sample outside the band widens nothing.
    for (int sample = first; sample <= last; ++sample)
    {
        const auto xs = ((float) sample + 0.5f) * (1.0f / samples);
        const auto ends = (start.x - xs) * inverseUy, other = (end.x - xs) * inverseUy;
        const auto lo = flat ? -halfWidth : juce::jmax (-halfWidth, juce::jmin (ends, other));
        const auto hi = flat ? halfWidth : juce::jmin (halfWidth, juce::jmax (ends, other));
        const auto inside = flat ? (xs >= start.x && xs <= end.x) : lo <= hi;
        const auto centre = start.y + (xs - start.x) * slope;
        const auto top = inside ? centre + lo * acrossPerY : none;
        const auto bottom = inside ? centre + hi * acrossPerY : -none;
        t[sample] = juce::jmin (t[sample], top);
        b[sample] = juce::jmax (b[sample], bottom);
    }
}

QUILLVIEW_HULL_STEP
void CurveRasterizer::addOuterJoint (juce::Point<float> corner, juce::Point<float> da, juce::Point<float> db, float halfWidth)
{
    const auto turn = cross (da, db);

    if (std::abs (turn) < 1.0e-6f)
        return;

    const juce::Point<float> na { -da.y, da.x }, nb { -db.y, db.x };
    const auto outside = (na.x * db.x + na.y * db.y) > 0.0f ? -halfWidth : halfWidth;
    const auto a = corner + na * outside;
    const auto b = corner + nb * outside;

    // The miter tip, where the two outer edges meet, taken while it lies less than three stroke
    // widths past the end of the first edge; further out the corner is cut flat.
    const auto t = cross (b - a, db) / turn;

    if (t > 0.0f && t * t < 36.0f * halfWidth * halfWidth)
    {
        const juce::Point<float> corners[] { corner, a, a + da * t, b };
        addConvex (corners, 4);
    }
    else
    {
        const juce::Point<float> corners[] { corner, a, b };
        addConvex (corners, 3);
    }
}

QUILLVIEW_HULL_STEP
void CurveRasterizer::addConvex (const juce::Point<float>* corners, int numCorners)
{
    // A vertical line meets a convex polygon in one span, from the lowest to the highest of the
    // edges it crosses: each edge widens the samples over its own x range.
    for (int i = 0; i < numCorners; ++i)
    {
        const auto p = corners[i], q = corners[(i + 1) % numCorners];

        if (juce::exactlyEqual (p.x, q.x))
            continue;

        const auto first = juce::jmax (0, sampleIndex (std::ceil (juce::jmin (p.x, q.x) * samples - 0.5f)) - 1);
        const auto last = juce::jmin (numSamples - 1, sampleIndex (std::floor (juce::jmax (p.x, q.x) * samples - 0.5f)) + 1);

        if (last >= first)
            addEdge (p, q, first, last);
    }
}

QUILLVIEW_HULL_STEP
void CurveRasterizer::addEdge (juce::Point<float> p, juce::Point<float> q, int first, int last)
{
    const auto slope = (q.y - p.y) / (q.x - p.x);
    auto* t = tops.data();
    auto* b = bottoms.data();
    markTouched (first, last);

   #if QUILLVIEW_AVX2_PIXELS
    if (inLanes)
        return widenEdgeAvx2 (t, b, first, last, p, q, slope);
   #endif

    for (int sample = first; sample <= last; ++sample)
    {
        const auto xs = ((float) sample + 0.5f) * (1.0f / samples);
        const auto crosses = (xs - p.x) * (xs - q.x) <= 0.0f;
        const auto y = p.y + (xs - p.x) * slope;
        t[sample] = juce::jmin (t[sample], crosses ? y : none);
        b[sample] = juce::jmax (b[sample], crosses ? y : -none);
    }
}

juce::Range<int> CurveRasterizer::coverColumn (int column)
{
    // Each sample adds its share of every row its span crosses: a fraction to the two end rows,
    // and one whole step to the rows between, kept as a difference so a long span costs O(1).
    auto firstRow = height, lastRow = -1;
    const auto fullHeight = (float) height;

    for (int k = 0; k < samplesPerPixel; ++k)
    {
        const auto sample = column * samplesPerPixel + k;

        if (sample >= numSamples)
            break;

        const auto top = juce::jmax (tops[(size_t) sample], 0.0f);
        const auto bottom = juce::jmin (bottoms[(size_t) sample], fullHeight);
        tops[(size_t) sample] = none;
        bottoms[(size_t) sample] = -none;

        if (! (top < bottom))
            continue;

        const auto rowA = (int) top;
        const auto rowB = juce::jmin ((int) bottom, height);

        if (rowA == rowB)
        {
            partial[(size_t) rowA] += bottom - top;
        }
        else
        {
            partial[(size_t) rowA] += (float) (rowA + 1) - top;
            ++steps[(size_t) rowA + 1];
            --steps[(size_t) rowB];

            if (rowB < height)
                partial[(size_t) rowB] += bottom - (float) rowB;
        }

        firstRow = juce::jmin (firstRow, rowA);
        lastRow = juce::jmax (lastRow, juce::jmin (rowB, height - 1));
    }

    if (lastRow < firstRow)
        return {};

    auto* level = coverage.data() + (size_t) firstRow * (size_t) width + (size_t) column;
    int run = 0;    // whole samples: an integer sum keeps the row-to-row chain short

    for (int row = firstRow; row <= lastRow; ++row, level += width)
    {
        run += steps[(size_t) row];
        const auto covered = ((float) run + partial[(size_t) row]) * (255.0f / samples);
        steps[(size_t) row] = 0;
        partial[(size_t) row] = 0.0f;
        *level = (juce::uint8) juce::jlimit (0, 255, (int) (covered + 0.5f));
    }

    coveredRows = coveredRows.isEmpty() ? juce::Range<int> (firstRow, lastRow + 1)
                                        : coveredRows.getUnionWith ({ firstRow, lastRow + 1 });

    steps[(size_t) lastRow + 1] = 0;
    return { firstRow, lastRow + 1 };
}

QUILLVIEW_VECTOR_CLONES
void CurveRasterizer::buildHull (const float* x, const float* y, int count, float halfWidth)
{
    // Each segment's band, and the joint with the segment before it where both are drawn.
    juce::Point<float> before;
    auto joinsBefore = false;

    for (int i = 0; i + 1 < count; ++i)
    {
        if (! (x[i + 1] > x[i]))
        {
            joinsBefore = false;
            continue;
        }

        const juce::Point<float> start { x[i], y[i] }, end { x[i + 1], y[i + 1] };
        const auto direction = unit (end - start);
        addSegment (start, end, direction, halfWidth);

        if (joinsBefore)
            addOuterJoint (start, before, direction, halfWidth);

        before = direction;
        joinsBefore = true;
    }
}
