#include "display/CurveRasterizer.h"
#include "plugin/FastDecibels.h"

#include <cmath>
#include <limits>

// The steps of the hull are built into the one function that calls them, once for each
// instruction set it is cloned for, so their sample loops go eight at a time where the CPU can.
#define QUILLVIEW_HULL_STEP [[gnu::always_inline]] inline

namespace
{
    // An empty span is top = +infinity and bottom = -infinity: the first real value replaces both
    // through min and max, and a top below its bottom is the test for a sample that was covered.
    constexpr auto none = std::numeric_limits<float>::infinity();
    constexpr auto samples = (float) CurveRasterizer::samplesPerPixel;

    // For unit vectors this is the sine of the angle from a to b, so its sign tells which way the
    // curve turns.
    float cross (juce::Point<float> a, juce::Point<float> b) noexcept   { return a.x * b.y - a.y * b.x; }

    juce::Point<float> unit (juce::Point<float> v) noexcept
    {
        const auto length = std::sqrt (v.x * v.x + v.y * v.y);
        return length > 0.0f ? v / length : juce::Point<float>();
    }
}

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
    width = juce::jmax (0, imageWidth);
    height = juce::jmax (0, imageHeight);
    numSamples = width * samplesPerPixel;
    coveredColumns = coveredRows = {};
    levels.clear();

    if (numPoints < 2 || numSamples <= 0 || height <= 0 || ! (thickness > 0.0f))
        return;

    if ((int) tops.size() < numSamples)
    {
        tops.resize ((size_t) numSamples, none);
        bottoms.resize ((size_t) numSamples, -none);
    }

    if ((int) partial.size() < height + 1)
    {
        partial.resize ((size_t) height + 1, 0.0f);
        steps.resize ((size_t) height + 1, 0.0f);
    }

    if ((int) columns.size() < width)
        columns.resize ((size_t) width);

    int count = 0;

    while (count < numPoints && std::isfinite (x[count]) && std::isfinite (y[count]))
        ++count;

    firstTouched = numSamples;
    lastTouched = -1;
    buildHull (x, y, count, thickness * 0.5f);

    if (lastTouched < firstTouched)
        return;

    // A pixel fully covered takes a plain blend of the colour, a partly covered one JUCE's blend
    // with its coverage as the extra alpha; both come down to a plain blend of a scaled colour.
    const auto c = colour.getPixelARGB().getNativeARGB();
    colourAt[0] = 0;
    colourAt[255] = c;

    for (juce::uint32 a = 1; a < 255; ++a)
        colourAt[a] = (((a * (c & 0x00ff00ffu)) >> 8) & 0x00ff00ffu) | ((((a * ((c >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu) << 8);

    coveredColumns = { firstTouched / samplesPerPixel, lastTouched / samplesPerPixel + 1 };
    auto top = height, bottom = 0;

    for (auto column = coveredColumns.getStart(); column < coveredColumns.getEnd(); ++column)
    {
        coverColumn (column);
        const auto& span = columns[(size_t) column];

        if (span.top < span.bottom)
        {
            top = juce::jmin (top, span.top);
            bottom = juce::jmax (bottom, span.bottom);
        }
    }

    if (top < bottom)
        coveredRows = { top, bottom };
}

juce::Range<int> CurveRasterizer::blendRows (const juce::Image::BitmapData& pixels, juce::Range<int> rows) const noexcept
{
    rows = rows.getIntersectionWith (coveredRows).getIntersectionWith ({ 0, pixels.height });

    if (rows.isEmpty() || pixels.pixelFormat != juce::Image::ARGB || pixels.width < coveredColumns.getEnd())
        return {};

    for (auto column = coveredColumns.getStart(); column < coveredColumns.getEnd(); ++column)
    {
        const auto& span = columns[(size_t) column];
        const auto top = juce::jmax (span.top, rows.getStart()), bottom = juce::jmin (span.bottom, rows.getEnd());

        if (top >= bottom)
            continue;

        const auto* level = levels.data() + span.offset + (top - span.top);
        auto* line = pixels.getLinePointer (top) + (size_t) column * 4;

        for (int row = top; row < bottom; ++row, ++level, line += pixels.lineStride)
        {
            if (*level == 0)
                continue;

            // PixelARGB::blend, with the colour already scaled by the coverage.
            auto* dest = reinterpret_cast<juce::uint32*> (line);
            const auto source = colourAt[*level];
            const auto d = *dest;
            const auto rb = source & 0x00ff00ffu;
            const auto ag = (source >> 8) & 0x00ff00ffu;
            const auto remaining = 0x100u - (ag >> 16);
            const auto rbSum = rb + ((((d & 0x00ff00ffu) * remaining) >> 8) & 0x00ff00ffu);
            const auto agSum = ag + (((((d >> 8) & 0x00ff00ffu) * remaining) >> 8) & 0x00ff00ffu);
            *dest = juce::clampPixelComponents (rbSum) | (juce::clampPixelComponents (agSum) << 8);
        }
    }

    return coveredColumns;
}

QUILLVIEW_HULL_STEP
void CurveRasterizer::addSegment (juce::Point<float> start, juce::Point<float> end, float halfWidth)
{
    // Points of the band are start + t·u + s·n, with u along the segment, n across it, t within
    // its length and |s| <= halfWidth. Down the vertical line at x, y grows with s at 1/u.x, and
    // the length bounds s·u.y to the segment's own x range.
    const auto u = unit (end - start);
    const auto slope = (end.y - start.y) / (end.x - start.x);
    const auto reach = halfWidth * std::abs (u.y);
    const auto first = juce::jmax (0, (int) std::ceil ((start.x - reach) * samples - 0.5f));
    const auto last = juce::jmin (numSamples - 1, (int) std::floor ((end.x + reach) * samples - 0.5f));

    if (last < first)
        return;

    const auto acrossPerY = 1.0f / u.x;
    const auto flat = std::abs (u.y) < 1.0e-6f;
    const auto inverseUy = flat ? 0.0f : 1.0f / u.y;
    auto* t = tops.data();
    auto* b = bottoms.data();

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

    firstTouched = juce::jmin (firstTouched, first);
    lastTouched = juce::jmax (lastTouched, last);
}

QUILLVIEW_HULL_STEP
void CurveRasterizer::addOuterJoint (juce::Point<float> before, juce::Point<float> corner, juce::Point<float> after, float halfWidth)
{
    const auto da = unit (corner - before), db = unit (after - corner);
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

        const auto first = juce::jmax (0, (int) std::ceil (juce::jmin (p.x, q.x) * samples - 0.5f) - 1);
        const auto last = juce::jmin (numSamples - 1, (int) std::floor (juce::jmax (p.x, q.x) * samples - 0.5f) + 1);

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

    for (int sample = first; sample <= last; ++sample)
    {
        const auto xs = ((float) sample + 0.5f) * (1.0f / samples);
        const auto crosses = (xs - p.x) * (xs - q.x) <= 0.0f;
        const auto y = p.y + (xs - p.x) * slope;
        t[sample] = juce::jmin (t[sample], crosses ? y : none);
        b[sample] = juce::jmax (b[sample], crosses ? y : -none);
    }

    firstTouched = juce::jmin (firstTouched, first);
    lastTouched = juce::jmax (lastTouched, last);
}

void CurveRasterizer::coverColumn (int column)
{
    // Each sample adds its share of every row its span crosses: a fraction to the two end rows,
    // and one whole step to the rows between, kept as a difference so a long span costs O(1).
    auto firstRow = height, lastRow = -1;
    const auto fullHeight = (float) height;
    auto& span = columns[(size_t) column];
    span = { 0, 0, (int) levels.size() };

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
            steps[(size_t) rowA + 1] += 1.0f;
            steps[(size_t) rowB] -= 1.0f;

            if (rowB < height)
                partial[(size_t) rowB] += bottom - (float) rowB;
        }

        firstRow = juce::jmin (firstRow, rowA);
        lastRow = juce::jmax (lastRow, juce::jmin (rowB, height - 1));
    }

    if (lastRow < firstRow)
        return;

    span.top = firstRow;
    span.bottom = lastRow + 1;
    levels.resize (levels.size() + (size_t) (span.bottom - span.top));
    auto* level = levels.data() + span.offset;
    auto run = 0.0f;

    for (int row = firstRow; row <= lastRow; ++row)
    {
        run += steps[(size_t) row];
        const auto coverage = (run + partial[(size_t) row]) * (255.0f / samples);
        steps[(size_t) row] = 0.0f;
        partial[(size_t) row] = 0.0f;
        *level++ = (juce::uint8) juce::jlimit (0, 255, (int) (coverage + 0.5f));
    }

    steps[(size_t) lastRow + 1] = 0.0f;
}

QUILLVIEW_VECTOR_CLONES
void CurveRasterizer::buildHull (const float* x, const float* y, int count, float halfWidth)
{
    for (int i = 0; i + 1 < count; ++i)
        if (x[i + 1] > x[i])
            addSegment ({ x[i], y[i] }, { x[i + 1], y[i + 1] }, halfWidth);

    for (int i = 1; i + 1 < count; ++i)
        if (x[i] > x[i - 1] && x[i + 1] > x[i])
            addOuterJoint ({ x[i - 1], y[i - 1] }, { x[i], y[i] }, { x[i + 1], y[i + 1] }, halfWidth);
}
