#include "display/CurveRasterizer.h"

#include <cmath>
#include <limits>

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

void CurveRasterizer::stroke (const juce::Image::BitmapData& pixels, const float* x, const float* y, int numPoints,
                              float thickness, juce::Colour colour)
{
    numSamples = pixels.width * samplesPerPixel;
    height = pixels.height;

    if (numPoints < 2 || numSamples <= 0 || height <= 0 || ! (thickness > 0.0f) || pixels.pixelFormat != juce::Image::ARGB)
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

    int count = 0;

    while (count < numPoints && std::isfinite (x[count]) && std::isfinite (y[count]))
        ++count;

    const auto halfWidth = thickness * 0.5f;
    firstTouched = numSamples;
    lastTouched = -1;

    for (int i = 0; i + 1 < count; ++i)
        if (x[i + 1] > x[i])
            addSegment ({ x[i], y[i] }, { x[i + 1], y[i + 1] }, halfWidth);

    for (int i = 1; i + 1 < count; ++i)
        if (x[i] > x[i - 1] && x[i + 1] > x[i])
            addOuterJoint ({ x[i - 1], y[i - 1] }, { x[i], y[i] }, { x[i + 1], y[i + 1] }, halfWidth);

    if (lastTouched < firstTouched)
        return;

    const auto pixel = colour.getPixelARGB();

    for (int column = firstTouched / samplesPerPixel; column <= lastTouched / samplesPerPixel; ++column)
        blendColumn (pixels, column, pixel);
}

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
    const auto acrossPerY = 1.0f / u.x;
    const auto flat = std::abs (u.y) < 1.0e-6f;
    const auto inverseUy = flat ? 0.0f : 1.0f / u.y;

    for (int sample = first; sample <= last; ++sample)
    {
        const auto xs = ((float) sample + 0.5f) / samples;
        auto lo = -halfWidth, hi = halfWidth;

        if (flat)
        {
            if (xs < start.x || xs > end.x)
                continue;
        }
        else
        {
            const auto a = (start.x - xs) * inverseUy, b = (end.x - xs) * inverseUy;
            lo = juce::jmax (lo, juce::jmin (a, b));
            hi = juce::jmin (hi, juce::jmax (a, b));

            if (lo > hi)
                continue;
        }

        const auto centre = start.y + (xs - start.x) * slope;
        widen (sample, centre + lo * acrossPerY, centre + hi * acrossPerY);
    }
}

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

void CurveRasterizer::addConvex (const juce::Point<float>* corners, int numCorners)
{
    auto left = corners[0].x, right = corners[0].x;

    for (int i = 1; i < numCorners; ++i)
    {
        left = juce::jmin (left, corners[i].x);
        right = juce::jmax (right, corners[i].x);
    }

    const auto first = juce::jmax (0, (int) std::ceil (left * samples - 0.5f));
    const auto last = juce::jmin (numSamples - 1, (int) std::floor (right * samples - 0.5f));

    for (int sample = first; sample <= last; ++sample)
    {
        const auto xs = ((float) sample + 0.5f) / samples;
        auto top = none, bottom = -none;

        for (int i = 0; i < numCorners; ++i)
        {
            const auto p = corners[i], q = corners[(i + 1) % numCorners];

            if (juce::exactlyEqual (p.x, q.x) || (xs - p.x) * (xs - q.x) > 0.0f)
                continue;

            const auto yAt = p.y + (xs - p.x) * (q.y - p.y) / (q.x - p.x);
            top = juce::jmin (top, yAt);
            bottom = juce::jmax (bottom, yAt);
        }

        if (top <= bottom)
            widen (sample, top, bottom);
    }
}

void CurveRasterizer::widen (int sample, float top, float bottom) noexcept
{
    auto& t = tops[(size_t) sample];
    auto& b = bottoms[(size_t) sample];
    t = juce::jmin (t, top);
    b = juce::jmax (b, bottom);
    firstTouched = juce::jmin (firstTouched, sample);
    lastTouched = juce::jmax (lastTouched, sample);
}

void CurveRasterizer::blendColumn (const juce::Image::BitmapData& pixels, int column, juce::PixelARGB colour)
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

    auto run = 0.0f;

    for (int row = firstRow; row <= lastRow; ++row)
    {
        run += steps[(size_t) row];
        const auto coverage = (run + partial[(size_t) row]) * (255.0f / samples);
        steps[(size_t) row] = 0.0f;
        partial[(size_t) row] = 0.0f;

        const auto level = (int) (coverage + 0.5f);

        if (level <= 0)
            continue;

        auto* dest = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (column, row));

        if (level >= 255)
            dest->blend (colour);
        else
            dest->blend (colour, (juce::uint32) level);
    }

    steps[(size_t) lastRow + 1] = 0.0f;
}
