#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Strokes a spectrum curve, a polyline whose x grows from vertex to vertex, straight into the
    pixels of an ARGB image.

    The shape is the one JUCE strokes for a mitered line with butt ends: a band of the given width
    along each segment and, on the outside of each bend, the miter, or a bevel where the miter
    would reach more than three widths past the corner. A pixel is covered by the area of that
    shape inside it, measured exactly down the pixel column and at `samplesPerPixel` points across
    it; it is blended with the colour as JUCE's solid fill blends a partly covered pixel.

    Why not `Graphics::strokePath`: JUCE's scan converter pays for every scanline that every edge
    of the outline crosses, and a spectrum of an order-16 analysis jumps tens of pixels from one
    column to the next, so its outline crosses tens of thousands of scanlines, sorted line by
    line. This pays once for each pixel the stroke covers.

    The coverage is worked out once (`prepare`) and kept per pixel column, so the stroke can
    be blended a band of rows at a time while other drawing shares those rows.

    Message thread only; it allocates nothing once its buffers have grown to the image's size.
*/
class CurveRasterizer
{
public:
    static constexpr int samplesPerPixel = 8;

    /** Blends the stroke of the polyline (x, y in the image's pixels, x strictly increasing) of
        `thickness` pixels in `colour` onto `pixels`. Points with a non-finite coordinate end
        the curve there; a thickness that is not finite and positive draws nothing. */
    void stroke (const juce::Image::BitmapData& pixels, const float* x, const float* y, int numPoints,
                 float thickness, juce::Colour colour);

    /** Works out the coverage of that stroke on an image of width x height pixels, and forgets
        the one before. */
    void prepare (int width, int height, const float* x, const float* y, int numPoints,
                  float thickness, juce::Colour colour);

    /** The rows the prepared stroke covers. */
    juce::Range<int> getRows() const noexcept  { return coveredRows; }

    /** The rows the prepared stroke covers in one pixel column (empty where it covers none). */
    juce::Range<int> getRowsInColumn (int column) const noexcept
    {
        return coveredColumns.contains (column) ? columnRows[(size_t) column] : juce::Range<int>();
    }

    /** The columns the prepared stroke may cover. */
    juce::Range<int> getColumns() const noexcept  { return coveredColumns; }

    /** Blends the prepared stroke's pixels in `rows`; returns the columns it touched. */
    juce::Range<int> blendRows (const juce::Image::BitmapData& pixels, juce::Range<int> rows) const noexcept;

private:
    void buildHull (const float* x, const float* y, int count, float halfWidth);
    void addSegment (juce::Point<float> start, juce::Point<float> end, juce::Point<float> direction, float halfWidth);
    void addOuterJoint (juce::Point<float> corner, juce::Point<float> directionIn, juce::Point<float> directionOut, float halfWidth);
    void addConvex (const juce::Point<float>* corners, int numCorners);
    void addEdge (juce::Point<float> p, juce::Point<float> q, int first, int last);
    void markTouched (int firstSample, int lastSample) noexcept
    {
        firstTouched = juce::jmin (firstTouched, firstSample);
        lastTouched = juce::jmax (lastTouched, lastSample);
    }

    /** A sample position as an index, held in float within [-1, numSamples] first: points far
        outside the image must not overflow an int. */
    int sampleIndex (float position) const noexcept
    {
        if (! (position > -1.0f))
            return -1;

        return position < (float) numSamples ? (int) position : numSamples;
    }

    juce::Range<int> coverColumn (int column);
    void clearCoverage() noexcept;

    int numSamples = 0, width = 0, height = 0;
    int firstTouched = 0, lastTouched = -1;
    std::vector<float> tops, bottoms;          // per sample across the image: the covered span
    std::vector<float> partial;                // per row, for one pixel column: part-covered rows
    std::vector<int> steps;                    // and the samples that start or stop covering whole rows

    // The coverage 0..255 of each pixel, row after row; zero outside the covered rows and columns.
    std::vector<juce::uint8> coverage;
    std::vector<juce::Range<int>> columnRows;  // per pixel column inside the covered ones: its covered rows
    juce::Range<int> coveredColumns, coveredRows;
    juce::PixelARGB strokeColour;
    bool inLanes = false;                      // the hull is built eight samples at a time (AVX2)
};
