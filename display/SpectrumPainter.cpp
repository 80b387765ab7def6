#include "display/SpectrumPainter.h"
#include "display/SpectrumComponent.h"
#include "plugin/FastDecibels.h"

#include <cstring>

namespace
{
    QUILLVIEW_VECTOR_CLONES
    void repackRow (const juce::uint8* __restrict argb, juce::uint8* __restrict rgb, int width) noexcept
    {
        for (int x = 0; x < width; ++x)
        {
            rgb[3 * x + 0] = argb[4 * x + 0];
            rgb[3 * x + 1] = argb[4 * x + 1];
            rgb[3 * x + 2] = argb[4 * x + 2];
        }
    }

    constexpr float labelWidth = 55.0f, labelHeight = 14.0f;
    constexpr float lineThickness = 1.5f;

    float maximumOf (const float* values, size_t n, float start)  { return SpectrumAnalysisStage::maximumOf (values, n, start); }
    double bandEdge (int band, int numBands)                       { return SpectrumAnalysisStage::bandEdge (band, numBands); }

    constexpr size_t binsPerBlock = 16;

    /** The maximum of values [first, end), read through the maxima of whole blocks of
        `binsPerBlock` values where the span holds any: the same value, from a fraction of the
        memory. */
    float maximumByBlocks (const float* values, const float* blockMaxima, size_t first, size_t end, float start)
    {
        const auto firstBlock = (first + binsPerBlock - 1) / binsPerBlock, endBlock = end / binsPerBlock;

        if (endBlock <= firstBlock + 1)
            return maximumOf (values + first, end - first, start);

        // A few dozen values at most: plain loops cost less than setting up vector ones.
        const auto upTo = [] (const float* v, size_t n, float m)
        {
            for (size_t i = 0; i < n; ++i)
                m = juce::jmax (m, v[i]);

            return m;
        };

        auto m = upTo (values + first, firstBlock * binsPerBlock - first, start);
        m = upTo (blockMaxima + firstBlock, endBlock - firstBlock, m);
        return upTo (values + endBlock * binsPerBlock, end - endBlock * binsPerBlock, m);
    }

    /** Folds values into a 64-bit key (FNV-1a over each value's bytes). */
    struct KeyHash
    {
        template <typename Value>
        void mix (Value value) noexcept
        {
            juce::uint64 bits = 0;
            std::memcpy (&bits, &value, juce::jmin (sizeof (value), sizeof (bits)));
            key = (key ^ bits) * 0x100000001b3ull;
        }

        juce::uint64 key = 0xcbf29ce484222325ull;
    };

    juce::Colour withAlphaScaled (juce::Colour c, float factor)
    {
        return c.withAlpha (juce::jmin (1.0f, c.getFloatAlpha() * factor));
    }
}

SpectrumPainter::SpectrumPainter (const SpectrumAnalysisStage& stageToUse, const ViewportRange& viewportToUse,
                                  const SpectrumDisplayMode& displayModeToUse, const AnnotationModel& annotationsToUse)
    : stage (stageToUse), viewport (viewportToUse), displayMode (displayModeToUse), annotations (annotationsToUse)
{
    highlights.reserve (64);
}

int SpectrumPainter::bandOfFrequency (float freq) const noexcept
{
    return SpectrumAnalysisStage::bandOfFrequency (freq, displayMode.bandCount);
}

//==============================================================================
float SpectrumPainter::xOfFrequency (float freq, float width) const noexcept
{
    return width * std::log (freq / viewport.minFreq) / std::log (viewport.maxFreq / viewport.minFreq);
}

float SpectrumPainter::yOfLevel (float level, float height) const noexcept
{
    const auto y = height * (1.0f - (level - viewport.minDB) / (viewport.maxDB - viewport.minDB));
    return juce::jlimit (0.0f, height, y);
}

bool SpectrumPainter::barGeometry (int band, int numBands, float width, float& left, float& barWidth) const
{
    const auto xLo = juce::jmax (xOfFrequency ((float) bandEdge (band, numBands), width), 0.0f);
    const auto xHi = xOfFrequency ((float) bandEdge (band + 1, numBands), width);

    if (xHi < 0.0f || xLo > width)
        return false;

    // 1/1 to 1/9 octave bars stand apart; 1/12 octave bars touch.
    const auto gap = numBands < 94 ? 1.0f : 0.0f;
    left = xLo + gap;
    barWidth = juce::jmax (juce::jmin (width, xHi) - xLo - 2.0f * gap, 0.5f);
    return true;
}

void SpectrumPainter::paintMeasurementMeter (juce::Graphics& g, float width, float height, float freq,
                                               float level, float drMax, float drMin, bool showLabel) const
{
    if (! displayMode.bandsVisible)
        return paintFreeFrequencyMeter (g, width, height, freq, level, drMax, drMin, showLabel);

    const auto numBands = displayMode.bandCount;

    if (numBands < 1)
        return;

    const auto band = bandOfFrequency (freq);
    const auto xLo = juce::jlimit (0.0f, width, xOfFrequency ((float) bandEdge (band, numBands), width));
    const auto xHi = juce::jlimit (0.0f, width, xOfFrequency ((float) bandEdge (band + 1, numBands), width));

    if (xHi <= xLo)
        return;

    g.setFont (labelFont);

    const auto y = yOfLevel (level, height);
    g.setColour (SpectrumComponent::levelColour);

    if (! showLabel)
    {
        g.drawLine (xLo, y, xHi, y, lineThickness);
    }
    else
    {
        const auto xEnd = juce::jmin (xHi + (xHi - xLo) * 2.0f / 3.0f, width - 1.0f);
        g.drawLine (xLo, y, xEnd, y, lineThickness);
        const auto boxX = juce::jlimit (0.0f, juce::jmax (width - labelWidth, 0.0f), xEnd + 5.0f);
        drawReadOut (g, SpectrumComponent::levelText (level), juce::Rectangle<float> (boxX, y - 7.0f, labelWidth, labelHeight),
                    juce::Justification::centredLeft);
    }

    const auto yMax = yOfLevel (drMax, height);
    const auto yMin = yOfLevel (drMin, height);
    g.setColour (SpectrumComponent::dynamicRangeColour);

    if (! showLabel)
    {
        g.drawLine (xLo, yMax, xHi, yMax, lineThickness);
        g.drawLine (xLo, yMin, xHi, yMin, lineThickness);
        return;
    }

    const auto third = (xHi - xLo) / 3.0f;
    const auto xs = juce::jmax (xLo - third, 1.0f);
    const auto xt = juce::jmax (xs - third, 1.0f);
    const auto yMid = (yMax + yMin) * 0.5f;

    g.drawLine (xs, yMax, xHi, yMax, lineThickness);
    g.drawLine (xs, yMin, xHi, yMin, lineThickness);
    g.drawLine (xs, yMax, xs, yMin, lineThickness);
    g.drawLine (xt, yMid, xs, yMid, lineThickness);

    const auto boxX = xt - 59.0f < 0.0f ? 0.0f : juce::jmin (xt - 59.0f, juce::jmax (width - labelWidth, 0.0f));
    drawReadOut (g, SpectrumComponent::dynamicRangeText (drMax, drMin), juce::Rectangle<float> (boxX, yMid - 7.0f, labelWidth, labelHeight),
                juce::Justification::centredRight);
}

void SpectrumPainter::paintFreeFrequencyMeter (juce::Graphics& g, float width, float height, float freq,
                                                 float level, float drMax, float drMin, bool showLabel) const
{
    const auto x = juce::jlimit (0.0f, width, xOfFrequency (freq, width));
    const auto yLevel = yOfLevel (level, height);
    const auto yMax = yOfLevel (drMax, height);
    const auto yMin = yOfLevel (drMin, height);
    const auto xRight = juce::jmin (x + 14.0f, width - 1.0f);

    const auto square = [&g, x] (float y, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRect ((float) (int) x - 1.0f, (float) (int) y - 1.0f, 3.0f, 3.0f);
    };

    if (showLabel)
    {
        const auto xLeft = juce::jmax (x - 14.0f, 1.0f);
        const auto yMid = (yMax + yMin) * 0.5f;

        g.setColour (SpectrumComponent::dynamicRangeColour);
        g.drawLine (xLeft, yMid, x, yMid, lineThickness);
        g.setColour (SpectrumComponent::levelColour);
        g.drawLine (x, yLevel, xRight, yLevel, lineThickness);

        square (yMax, SpectrumComponent::dynamicRangeColour);
        square (yMin, SpectrumComponent::dynamicRangeColour);
        square (yLevel, SpectrumComponent::levelColour);

        g.setFont (labelFont);
        g.setColour (SpectrumComponent::levelColour);
        const auto levelX = juce::jlimit (0.0f, juce::jmax (width - labelWidth, 0.0f), xRight + 5.0f);
        drawReadOut (g, SpectrumComponent::levelText (level), juce::Rectangle<float> (levelX, yLevel - 7.0f, labelWidth, labelHeight),
                    juce::Justification::centredLeft);

        g.setColour (SpectrumComponent::dynamicRangeColour);
        const auto boxX = xLeft - 59.0f < 0.0f ? 0.0f : juce::jmin (xLeft - 59.0f, juce::jmax (width - labelWidth, 0.0f));
        drawReadOut (g, SpectrumComponent::dynamicRangeText (drMax, drMin), juce::Rectangle<float> (boxX, yMid - 7.0f, labelWidth, labelHeight),
                    juce::Justification::centredRight);
        return;
    }

    square (yMax, SpectrumComponent::dynamicRangeColour);
    square (yMin, SpectrumComponent::dynamicRangeColour);
    square (yLevel, SpectrumComponent::levelColour);
}

void SpectrumPainter::drawReadOut (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                   juce::Justification justification) const
{
    // JUCE keeps the last 128 lines any text drew; the read-outs of a few playing meters take
    // more values than that, and lose their lines to each other and to the rulers.
    if (! (g.getCurrentFont() == labelFont && juce::exactlyEqual (area.getWidth(), labelWidth)
           && juce::exactlyEqual (area.getHeight(), labelHeight)))
        return g.drawText (text, area, justification, false);

    if (text.isEmpty() || ! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    const std::scoped_lock lock (readOutLinesLock);
    const auto key = std::make_pair (text, justification.getFlags());
    auto found = readOutLines.find (key);

    if (found == readOutLines.end())
    {
        if (readOutLines.size() >= 1024)   // a few meters' worth of values; then start again
            readOutLines.clear();

        // Laid out and placed in the box as drawText does it, then drawn at the box's corner.
        juce::GlyphArrangement line;
        line.addCurtailedLineOfText (labelFont, text, 0.0f, 0.0f, labelWidth, false);
        line.justifyGlyphs (0, line.getNumGlyphs(), 0.0f, 0.0f, labelWidth, labelHeight, justification);
        found = readOutLines.emplace (key, std::move (line)).first;
    }

    found->second.draw (g, juce::AffineTransform::translation (area.getX(), area.getY()));
}

//==============================================================================
CurveStyle SpectrumPainter::makeSnapshotStyle (juce::Colour colour)
{
    return { colour.withAlpha (0.45f), colour.withAlpha (0.14f), colour.withAlpha (0.02f), false };
}

void SpectrumPainter::updateColumnFrequencies (float w) const
{
    // The frequencies of the column edges are the same for every curve of one paint.
    if (juce::exactlyEqual (columnFrequencyKey.w, w) && juce::exactlyEqual (columnFrequencyKey.minFreq, viewport.minFreq)
         && juce::exactlyEqual (columnFrequencyKey.maxFreq, viewport.maxFreq))
        return;

    const auto columns = juce::jmax (0, (int) w);
    const auto lo = (double) viewport.minFreq;
    const auto ratio = (double) viewport.maxFreq / lo;
    columnFrequencies.resize ((size_t) columns + 1);

    for (int i = 0; i <= columns; ++i)
        columnFrequencies[(size_t) i] = lo * std::pow (ratio, i / (double) w);

    columnFrequencyKey = { w, viewport.minFreq, viewport.maxFreq };
}

QUILLVIEW_VECTOR_CLONES
bool SpectrumPainter::computeCurve (float w, float h, const std::vector<float>& spectrum, const BinMapping& binMapping,
                                      bool snapshotCurve, std::vector<float>& levels, const float* blockMaxima) const
{
    const auto size = (int) spectrum.size();
    const auto columns = (int) w;

    if (size < 2 || columns < 2)
        return false;

    updateColumnFrequencies (w);
    levels.resize ((size_t) columns);
    auto bHi = binMapping.binOf (columnFrequencies[0]);

    for (int i = 0; i < columns; ++i)
    {
        const auto bLo = bHi;
        bHi = binMapping.binOf (columnFrequencies[(size_t) i + 1]);
        float value;

        if (bHi - bLo >= 1.0)
        {
            // A column that spans bins takes the loudest, so no peak is lost when zoomed out.
            const auto first = juce::jlimit (0, size - 1, (int) std::floor (bLo));
            const auto end = juce::jlimit (first + 1, size, (int) std::ceil (bHi));
            const auto start = snapshotCurve ? SpectrumAnalysisStage::dbFloor : spectrum[(size_t) first];
            value = blockMaxima != nullptr ? maximumByBlocks (spectrum.data(), blockMaxima, (size_t) first, (size_t) end, start)
                                           : maximumOf (spectrum.data() + first, (size_t) (end - first), start);
        }
        else
        {
            // A narrow column interpolates, so there is no staircase when zoomed in.
            const auto k = juce::jlimit (0, size - 2, (int) std::floor (bLo));
            const auto t = (float) juce::jlimit (0.0, 1.0, bLo - k);
            value = spectrum[(size_t) k] + t * (spectrum[(size_t) k + 1] - spectrum[(size_t) k]);
        }

        levels[(size_t) i] = yOfLevel (value, h);
    }

    return true;
}

void SpectrumPainter::paintFFTCurve (const juce::Image::BitmapData& pixels, float scale, float w, float h,
                                       const std::vector<float>& spectrum, const BinMapping& binMapping, juce::Colour colour) const
{
    if (! computeCurve (w, h, spectrum, binMapping, false, curveLevels))
        return;

    // A live spectrum jumps tens of pixels from one column to the next, which is where JUCE's
    // scan converter is at its slowest; the rasterizer strokes the same shape for the cost of
    // the pixels it covers.
    curveX.resize (curveLevels.size());
    curveY.resize (curveLevels.size());

    for (size_t i = 0; i < curveLevels.size(); ++i)
    {
        curveX[i] = (float) i * scale;
        curveY[i] = curveLevels[i] * scale;
    }

    liveCurve.stroke (pixels, curveX.data(), curveY.data(), (int) curveX.size(), lineThickness * scale, colour);
}

void SpectrumPainter::paintBandBars (const juce::Image::BitmapData& pixels, float scale, float w, float h, int numBands,
                                       const CurveStyle& style, bool withEnvelopes, const std::vector<bool>* excluded) const
{
    if (numBands <= 0 || stage.getSmoothedSpectrum().size() < 2)
        return;

    const auto& envelopeMin = stage.getBandEnvelopeMin();
    const auto& envelopeMax = stage.getBandEnvelopeMax();
    const auto envelopes = withEnvelopes && envelopeMin.size() == (size_t) numBands && envelopeMax.size() == (size_t) numBands;
    const auto skip = [&] (int b) { return excluded != nullptr && (size_t) b < excluded->size() && (*excluded)[(size_t) b]; };

    // Bodies first (one gradient for all), then the DR zones (a second one), then level lines.
    const SolidRectFill::VerticalGradient body (style.fillTop, style.fillBottom, h, scale);

    for (int b = 0; b < numBands; ++b)
    {
        float left, barWidth;

        if (skip (b) || ! barGeometry (b, numBands, w, left, barWidth))
            continue;

        const auto top = envelopes ? yOfLevel (envelopeMin[(size_t) b], h)
                                   : yOfLevel (SpectrumAnalysisStage::bandLevel (stage.getSmoothedSpectrum(), stage.getBinMapping(), (float) bandEdge (b, numBands), (float) bandEdge (b + 1, numBands)), h);
        SolidRectFill::fill (pixels, { left, top, barWidth, h - top }, scale, body);
    }

    if (envelopes)
    {
        const SolidRectFill::VerticalGradient zone (withAlphaScaled (style.fillTop, 6.0f), withAlphaScaled (style.fillBottom, 6.0f), h, scale);

        for (int b = 0; b < numBands; ++b)
        {
            float left, barWidth;

            if (skip (b) || ! barGeometry (b, numBands, w, left, barWidth))
                continue;

            const auto yMax = yOfLevel (envelopeMax[(size_t) b], h);
            const auto yMin = yOfLevel (envelopeMin[(size_t) b], h);

            if (yMin - yMax > 0.5f)
                SolidRectFill::fill (pixels, { left, yMax, barWidth, yMin - yMax }, scale, zone);
        }
    }

    for (int b = 0; b < numBands; ++b)
    {
        float left, barWidth;

        if (skip (b) || ! barGeometry (b, numBands, w, left, barWidth))
            continue;

        const auto level = SpectrumAnalysisStage::bandLevel (stage.getSmoothedSpectrum(), stage.getBinMapping(), (float) bandEdge (b, numBands), (float) bandEdge (b + 1, numBands));
        SolidRectFill::fill (pixels, { left, yOfLevel (level, h) - lineThickness * 0.5f, barWidth, lineThickness }, scale, style.line);
    }
}

void SpectrumPainter::paintSingleBandBar (const juce::Image::BitmapData& pixels, float scale, float w, float h, int band, int numBands,
                                            const CurveStyle& style, const float* envelopeMin, const float* envelopeMax) const
{
    float left, barWidth;

    if (numBands < 1 || stage.getSmoothedSpectrum().size() < 2 || ! barGeometry (band, numBands, w, left, barWidth))
        return;

    const auto level = SpectrumAnalysisStage::bandLevel (stage.getSmoothedSpectrum(), stage.getBinMapping(), (float) bandEdge (band, numBands), (float) bandEdge (band + 1, numBands));
    const auto envelopes = envelopeMin != nullptr && envelopeMax != nullptr;
    const auto top = yOfLevel (envelopes ? *envelopeMin : level, h);

    SolidRectFill::fill (pixels, { left, top, barWidth, h - top }, scale, SolidRectFill::VerticalGradient (style.fillTop, style.fillBottom, h, scale));

    if (envelopes)
    {
        const auto yMax = yOfLevel (*envelopeMax, h);

        if (top - yMax > 0.5f)
            SolidRectFill::fill (pixels, { left, yMax, barWidth, top - yMax }, scale,
                                 SolidRectFill::VerticalGradient (withAlphaScaled (style.fillTop, 6.0f), withAlphaScaled (style.fillBottom, 6.0f), h, scale));
    }

    SolidRectFill::fill (pixels, { left, yOfLevel (level, h) - lineThickness * 0.5f, barWidth, lineThickness }, scale, style.line);
}

float SpectrumPainter::snapshotOpacity (const AnnotationSnapshot& snapshot)
{
    const auto index = (size_t) juce::jlimit (0, (int) AnalyzerOptions::snapshotOpacities.size() - 1, snapshot.opacity);
    return AnalyzerOptions::snapshotOpacities[index].alpha;
}

void SpectrumPainter::queueSnapshot (SnapshotDrawing& drawing, int pixelWidth, int pixelHeight, float scale,
                                       float w, float h, const AnnotationSnapshot& snapshot, const float* blockMaxima) const
{
    const auto style = makeSnapshotStyle (snapshot.colour);
    auto& snapshotBars = drawing.bars;
    drawing.pixelWidth = pixelWidth;
    drawing.pixelHeight = pixelHeight;
    drawing.thickness = lineThickness * scale;
    drawing.colour = style.line;
    drawing.withCurve = ! snapshot.fftMagnitudes.empty() && snapshot.fftLayerVisible
                         && computeCurve (w, h, snapshot.fftMagnitudes, { snapshot.fftSize, snapshot.sampleRate }, true,
                                          drawing.curveY, blockMaxima);

    if (drawing.withCurve)
    {
        drawing.curveX.resize (drawing.curveY.size());

        for (size_t i = 0; i < drawing.curveY.size(); ++i)
        {
            drawing.curveX[i] = (float) i * scale;
            drawing.curveY[i] *= scale;
        }
    }

    // Each band's body spans its level down to the foot of its range, edged by a line at both.
    snapshotBars.clear();
    const auto numBands = snapshot.bandCount;

    if (numBands >= 1 && snapshot.rtaLayerVisible && snapshot.bandMagnitudes.size() >= (size_t) numBands)
    {
        const auto withRange = snapshot.bandDrMin.size() >= (size_t) numBands;
        const auto body = style.line.withAlpha (0.075f), edge = style.line.withAlpha (0.175f);

        for (int b = 0; b < numBands; ++b)
        {
            float left, barWidth;

            if (! barGeometry (b, numBands, w, left, barWidth))
                continue;

            const auto top = yOfLevel (snapshot.bandMagnitudes[(size_t) b], h);

            if (withRange)
            {
                const auto bottom = yOfLevel (snapshot.bandDrMin[(size_t) b], h);
                snapshotBars.add ({ left, top, barWidth, juce::jmax (bottom - top, 1.0f) }, scale, body, pixelWidth, pixelHeight);
                snapshotBars.add ({ left, top - 0.5f, barWidth, 1.0f }, scale, edge, pixelWidth, pixelHeight);
                snapshotBars.add ({ left, bottom - 0.5f, barWidth, 1.0f }, scale, edge, pixelWidth, pixelHeight);
            }
            else
            {
                snapshotBars.add ({ left, top - lineThickness * 0.5f, barWidth, lineThickness }, scale, edge, pixelWidth, pixelHeight);
            }
        }
    }
}

SnapshotLayer::RowPainter SpectrumPainter::SnapshotDrawing::rasterise()
{
    if (withCurve)
        curve.prepare (pixelWidth, pixelHeight, curveX.data(), curveY.data(), (int) curveX.size(), thickness, colour);

    const auto curveRows = withCurve ? curve.getRows() : juce::Range<int>();
    const auto barRows = bars.getRows();
    const auto rows = curveRows.isEmpty() ? barRows : (barRows.isEmpty() ? curveRows : curveRows.getUnionWith (barRows));

    return { rows, [d = this] (const juce::Image::BitmapData& pixels, juce::Range<int> band)
    {
        // The curve goes under the bars.
        const auto curveColumns = d->withCurve ? d->curve.blendRows (pixels, band) : juce::Range<int>();
        const auto barColumns = d->bars.fillRows (pixels, band);

        if (curveColumns.isEmpty())  return barColumns;
        if (barColumns.isEmpty())    return curveColumns;

        return curveColumns.getUnionWith (barColumns);
    } };
}

SnapshotLayer::RowPainter SpectrumPainter::prepareSnapshotRows (SnapshotDrawing& drawing, int pixelWidth, int pixelHeight, float scale,
                                                                float w, float h, const AnnotationSnapshot& snapshot) const
{
    const auto withCurve = snapshot.fftLayerVisible && ! snapshot.fftMagnitudes.empty();
    queueSnapshot (drawing, pixelWidth, pixelHeight, scale, w, h, snapshot, withCurve ? blockMaximaOf (snapshot) : nullptr);
    return drawing.rasterise();
}

const float* SpectrumPainter::blockMaximaOf (const AnnotationSnapshot& snapshot) const
{
    // A snapshot's spectrum never changes after capture: the maxima of its blocks are made once
    // and kept while the snapshot is drawn.
    const auto& values = snapshot.fftMagnitudes;
    auto& entry = snapshotBlockMaxima[snapshot.id];
    entry.used = true;

    if (entry.size != values.size() || entry.data != values.data())
    {
        entry.size = values.size();
        entry.data = values.data();
        entry.maxima.resize (values.size() / binsPerBlock);

        for (size_t b = 0; b < entry.maxima.size(); ++b)
            entry.maxima[b] = juce::FloatVectorOperations::findMaximum (values.data() + b * binsPerBlock, (int) binsPerBlock);
    }

    return entry.maxima.data();
}

void SpectrumPainter::paintSnapshotMeters (juce::Graphics& g, float w, float h, const AnnotationSnapshot& snapshot) const
{
    for (const auto& meter : snapshot.capturedMeters)
        if (meter.visible)
            paintMeasurementMeter (g, w, h, meter.freq, meter.level, meter.drMax, meter.drMin, true);
}

void SpectrumPainter::paintSnapshotContent (juce::Graphics& g, const juce::Image::BitmapData& pixels, float scale,
                                              float w, float h, const AnnotationSnapshot& snapshot) const
{
    const auto rows = prepareSnapshotRows (snapshotDrawing, pixels.width, pixels.height, scale, w, h, snapshot);

    if (! rows.rows.isEmpty())
        rows.paintBand (pixels, rows.rows);

    paintSnapshotMeters (g, w, h, snapshot);
}

juce::uint64 SpectrumPainter::snapshotLayerKey (float w, float h, float scale) const
{
    KeyHash hash;
    const auto mix = [&hash] (auto value) { hash.mix (value); };

    for (const auto v : { w, h, scale, viewport.minFreq, viewport.maxFreq, viewport.minDB, viewport.maxDB })
        mix (v);

    mix (displayMode.bandsVisible);
    mix (displayMode.bandCount);
    mix (annotations.getRevision());

    // The spectra of a snapshot never change after capture; what the user can change is here.
    for (const auto* s : annotations.snapshots)
    {
        if (! s->visible)
            continue;

        mix (s);
        mix (s->opacity);
        mix (s->colour.getARGB());
        mix (s->fftLayerVisible);
        mix (s->rtaLayerVisible);
        mix (s->bandCount);
        mix (s->fftMagnitudes.data());
        mix (s->fftMagnitudes.size());
        mix (s->bandMagnitudes.data());
        mix (s->bandDrMin.size());

        for (const auto& m : s->capturedMeters)
        {
            mix (m.visible);
            mix (m.freq);
            mix (m.level);
            mix (m.drMin);
            mix (m.drMax);
        }
    }

    return hash.key;
}

void SpectrumPainter::paintSnapshotLayer (juce::Graphics& g, float w, float h)
{
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto key = snapshotLayerKey (w, h, scale);

    if (! snapshotLayer.isCurrent (key))
    {
        const auto pixelWidth = juce::roundToInt (w * scale), pixelHeight = juce::roundToInt (h * scale);
        snapshotLayer.begin (pixelWidth, pixelHeight, scale);

        // Snapshots drawn by hand alone are drawn a few at a time, together, with the helper
        // thread; one with meters, which JUCE draws, waits for those before it and goes alone.
        // Each holds a byte of coverage per pixel: a batch stays within about 32 MB.
        const auto maxTogether = (size_t) juce::jlimit (1, 8, (32 << 20) / juce::jmax (1, pixelWidth * pixelHeight));
        auto drawnBefore = false;
        updateColumnFrequencies (w);    // shared by the curves, read by the preparations on either thread
        const auto drawBatch = [this, &drawnBefore]
        {
            snapshotLayer.addTogether (batch);
            drawnBefore = drawnBefore || ! batch.empty();
            batch.clear();
        };

        for (const auto* snapshot : annotations.snapshots)
        {
            if (! snapshot->visible)
                continue;

            const auto withMeters = std::any_of (snapshot->capturedMeters.begin(), snapshot->capturedMeters.end(),
                                                 [] (const auto& m) { return m.visible; });

            if (withMeters)
            {
                drawBatch();
                const auto rows = prepareSnapshotRows (snapshotDrawing, pixelWidth, pixelHeight, scale, w, h, *snapshot);
                snapshotLayer.add (snapshotOpacity (*snapshot), rows,
                                   [&] (juce::Graphics& layer, const juce::Image::BitmapData&) { paintSnapshotMeters (layer, w, h, *snapshot); });
                drawnBefore = true;
                continue;
            }

            if (batch.size() >= maxTogether)
                drawBatch();

            if (batchDrawings.size() <= batch.size())
                batchDrawings.push_back (std::make_unique<SnapshotDrawing>());

            // The block maxima are made here, so the preparation (on either thread) only reads them.
            auto& drawing = *batchDrawings[batch.size()];
            const auto* maxima = snapshot->fftLayerVisible && ! snapshot->fftMagnitudes.empty() ? blockMaximaOf (*snapshot) : nullptr;

            batch.push_back ({ snapshotOpacity (*snapshot), [this, &drawing, snapshot, maxima, pixelWidth, pixelHeight, scale, w, h]
            {
                queueSnapshot (drawing, pixelWidth, pixelHeight, scale, w, h, *snapshot, maxima);
                return drawing.rasterise();
            } });
        }

        // When the last batch is the whole picture, each band is shown as soon as it is done.
        snapshotLayer.addTogether (batch, drawnBefore ? nullptr : &g, w, h);
        batch.clear();
        snapshotLayer.finish (key);

        // Forget the block maxima of snapshots that are gone or hidden.
        for (auto it = snapshotBlockMaxima.begin(); it != snapshotBlockMaxima.end();)
        {
            if (it->second.used)
                (it++)->second.used = false;
            else
                it = snapshotBlockMaxima.erase (it);
        }
    }

    snapshotLayer.drawTo (g, w, h);
}

bool SpectrumPainter::setBackground (const juce::Image& newBackground, juce::Point<int> newPosition)
{
    if (newBackground == windowBackground && newPosition == positionOnBackground)
        return false;

    windowBackground = newBackground;
    positionOnBackground = newPosition;
    backdropKey = 0;
    return true;
}

bool SpectrumPainter::anySnapshotShown() const
{
    return annotations.snapshotsVisible
        && std::any_of (annotations.snapshots.begin(), annotations.snapshots.end(), [] (const auto* s) { return s->visible; });
}

juce::uint64 SpectrumPainter::backdropKeyFor (float scale, float w, float h) const
{
    auto key = anySnapshotShown() ? snapshotLayerKey (w, h, scale)
                                  : (juce::uint64) juce::roundToInt (w * scale) << 32 | (juce::uint64) juce::roundToInt (h * scale);
    key = key * 31 + (juce::uint64) reinterpret_cast<juce::pointer_sized_uint> (windowBackground.getPixelData().get());
    key = key * 31 + (juce::uint64) (positionOnBackground.x * 65536 + positionOnBackground.y);
    return key | 1;   // never the "no picture" key
}

juce::uint64 SpectrumPainter::frameKey (float scale, float w, float h) const
{
    KeyHash hash;
    const auto mix = [&hash] (auto value) { hash.mix (value); };

    mix (backdropKeyFor (scale, w, h));
    mix (stage.getRevision());

    for (const auto v : { w, h, scale, viewport.minFreq, viewport.maxFreq, viewport.minDB, viewport.maxDB })
        mix (v);

    mix (displayMode.bandCount);
    mix (displayMode.bandsVisible);
    mix (displayMode.fftVisible);
    mix (annotations.layersVisible);
    mix (annotations.getRevision());

    // Meters may be moved or recoloured without a new revision: what they draw is keyed itself.
    for (const auto* meter : annotations.measurements)
    {
        mix (meter);
        mix (meter->freq);
        mix (meter->visible);
        mix (meter->labelVisible);
        mix (meter->colour.getARGB());
    }

    return hash.key | 1;
}

void SpectrumPainter::prepareBackdrop (float scale, float w, float h)
{
    const auto key = backdropKeyFor (scale, w, h);

    if (key == backdropKey && backdrop.isValid())
        return;

    const auto pixelWidth = juce::roundToInt (w * scale), pixelHeight = juce::roundToInt (h * scale);

    if (backdrop.getWidth() != pixelWidth || backdrop.getHeight() != pixelHeight)
        backdrop = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, false, juce::SoftwareImageType());

    // Drawn as the window would draw them there: the background at the view's place on it
    // (clear where there is none), then the snapshots over it.
    backdrop.clear (backdrop.getBounds());
    juce::Graphics picture (backdrop);
    picture.addTransform (juce::AffineTransform::scale (scale));

    if (windowBackground.isValid())
        picture.drawImageAt (windowBackground, -positionOnBackground.x, -positionOnBackground.y);

    if (anySnapshotShown())
        paintSnapshotLayer (picture, w, h);

    backdropKey = key;
}

void SpectrumPainter::paint (juce::Graphics& g, float w, float h, juce::RectangleList<int>& changedElsewhere)
{
    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    lastPaintScale = scale;

    if (! windowBackground.isValid())
    {
        // Over nothing the picture is translucent: drawn for every paint and blended whole.
        drawFrame (scale, w, h, nullptr, 0);
        g.drawImageTransformed (frame, juce::AffineTransform::scale (1.0f / scale));
        return;
    }

    // A paint the tick did not prepare (the view changed between ticks) draws a new frame, and
    // every area where it differs is painted again next: this paint's clip may be several
    // areas with changed pixels between them, and a context does not say which.
    if (const auto key = frameKey (scale, w, h); shownKey != key)
    {
        juce::RectangleList<int> changed;
        drawFrame (scale, w, h, &changed, key);
        changedElsewhere.add (changed);
    }

    // The transform undoes the context's scale exactly: the picture is copied, not resampled.
    // Over the window's background the picture is opaque, and JUCE copies an opaque RGB picture
    // onto the window's ARGB pixels for less than half what it spends blending an ARGB one, more
    // than the repacking costs.
    g.drawImageTransformed (shown, juce::AffineTransform::scale (1.0f / scale));
}

bool SpectrumPainter::drawAhead (float w, float h, juce::RectangleList<int>& changed)
{
    if (w <= 0.0f || h <= 0.0f || lastPaintScale <= 0.0f || ! windowBackground.isValid())
        return false;

    drawFrame (lastPaintScale, w, h, &changed, frameKey (lastPaintScale, w, h));
    return true;
}

void SpectrumPainter::drawFrame (float scale, float w, float h, juce::RectangleList<int>* changed, juce::uint64 key)
{
    // Everything is drawn into one picture of the view's pixels, shown with one copy: what does
    // not move (the background, the snapshots) copied in from the backdrop, the bars drawn
    // straight into it by hand, the curves and the meters by JUCE.
    prepareBackdrop (scale, w, h);

    if (frame.getWidth() != backdrop.getWidth() || frame.getHeight() != backdrop.getHeight())
        frame = juce::Image (juce::Image::ARGB, backdrop.getWidth(), backdrop.getHeight(), false, juce::SoftwareImageType());

    {
        const juce::Image::BitmapData from (backdrop, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (frame, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < to.height; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (to.width * to.pixelStride));
    }

    paintLive (scale, w, h);

    if (windowBackground.isValid())
    {
        repackComparing (scale, changed);
        shownKey = key;
    }
}

void SpectrumPainter::repackComparing (float scale, juce::RectangleList<int>* changed)
{
    const auto width = frame.getWidth(), height = frame.getHeight();
    const auto logicalArea = [scale] (juce::Rectangle<int> pixels)
    {
        return (pixels.toFloat() / scale).getSmallestIntegerContainer();
    };

    if (shown.getWidth() != width || shown.getHeight() != height)
    {
        shown = juce::Image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());

        if (changed != nullptr)
            changed->add (logicalArea ({ width, height }));

        changed = nullptr;   // all of it is new: nothing to compare
    }

    const juce::Image::BitmapData from (frame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (shown, juce::Image::BitmapData::readWrite);

    // Both store their colour bytes in the same order, so a row is repacked by dropping every
    // fourth byte: a plain byte loop the compiler turns into shuffles.
    static_assert ((int) juce::PixelARGB::indexB == (int) juce::PixelRGB::indexB && (int) juce::PixelARGB::indexG == (int) juce::PixelRGB::indexG
                   && (int) juce::PixelARGB::indexR == (int) juce::PixelRGB::indexR && (int) juce::PixelARGB::indexA == 3);

    if (changed == nullptr)
    {
        for (int y = 0; y < height; ++y)
            repackRow (from.getLinePointer (y), to.getLinePointer (y), width);

        return;
    }

    // Where the new frame differs is found strip by strip of pixel columns, as runs of changed
    // rows: a run ends once more than `runGap` rows in a row are unchanged. A bar's top, its
    // envelope's edges and the curve above it move apart from each other, and the rows between
    // them are left alone. Rows that did not change at all cost one comparison.
    constexpr int stripWidth = 16, runGap = 4;
    const auto numStrips = (width + stripWidth - 1) / stripWidth;
    changedTop.assign ((size_t) numStrips, -1);
    changedBottom.assign ((size_t) numStrips, -1);
    closedRuns.clear();
    packedRow.resize ((size_t) width * 3);
    const auto rowBytes = (size_t) width * 3;
    const auto stripArea = [width] (int s, int top, int bottom)
    {
        return juce::Rectangle<int> (s * stripWidth, top, juce::jmin (stripWidth, width - s * stripWidth), bottom - top + 1);
    };

    for (int y = 0; y < height; ++y)
    {
        repackRow (from.getLinePointer (y), packedRow.data(), width);
        auto* const row = to.getLinePointer (y);

        if (std::memcmp (row, packedRow.data(), rowBytes) == 0)
            continue;

        for (int s = 0; s < numStrips; ++s)
        {
            const auto offset = (size_t) (s * stripWidth * 3);
            const auto bytes = (size_t) (juce::jmin (stripWidth, width - s * stripWidth) * 3);

            if (std::memcmp (row + offset, packedRow.data() + offset, bytes) == 0)
                continue;

            auto& top = changedTop[(size_t) s];
            auto& bottom = changedBottom[(size_t) s];

            if (bottom >= 0 && y - bottom > runGap)
                closedRuns.push_back (stripArea (s, top, bottom));

            if (bottom < 0 || y - bottom > runGap)
                top = y;

            bottom = y;
        }

        std::memcpy (row, packedRow.data(), rowBytes);
    }

    for (int s = 0; s < numStrips; ++s)
        if (changedBottom[(size_t) s] >= 0)
            closedRuns.push_back (stripArea (s, changedTop[(size_t) s], changedBottom[(size_t) s]));

    // Strip by strip, each strip's runs top to bottom.
    std::sort (closedRuns.begin(), closedRuns.end(), [] (const auto& a, const auto& b)
    {
        return a.getX() != b.getX() ? a.getX() < b.getX() : a.getY() < b.getY();
    });

    changedRuns.clear();

    for (const auto& run : closedRuns)
        changedRuns.addRun (run);

    changedRuns.coalesce (maxRepaintAreas);

    for (const auto& run : changedRuns.getAreas())
        changed->add (logicalArea (run));
}

void SpectrumPainter::paintLive (float scale, float w, float h)
{
    if (stage.getSmoothedSpectrum().size() <= 1)
        return;

    const auto numBands = displayMode.bandCount;
    highlights.clear();

    if (displayMode.bandsVisible && annotations.layersVisible && numBands >= 1)
    {
        for (const auto* meter : annotations.measurements)
        {
            if (! meter->visible)
                continue;

            const auto band = bandOfFrequency (meter->freq);
            const auto known = std::any_of (highlights.begin(), highlights.end(), [band] (const auto& p) { return p.first == band; });

            if (! known)
                highlights.emplace_back (band, meter->colour);
        }
    }

    if (displayMode.bandsVisible)
    {
        const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);

        if (highlights.empty())
        {
            paintBandBars (pixels, scale, w, h, numBands, SpectrumComponent::mainBandStyle, true, nullptr);
        }
        else
        {
            const CurveStyle dimmed { withAlphaScaled (SpectrumComponent::mainBandStyle.line, 2.0f / 3.0f),
                                      withAlphaScaled (SpectrumComponent::mainBandStyle.fillTop, 2.0f / 3.0f),
                                      withAlphaScaled (SpectrumComponent::mainBandStyle.fillBottom, 2.0f / 3.0f),
                                      SpectrumComponent::mainBandStyle.filled };

            excludedBands.assign ((size_t) numBands, false);

            for (const auto& [band, colour] : highlights)
                excludedBands[(size_t) band] = true;

            paintBandBars (pixels, scale, w, h, numBands, dimmed, true, &excludedBands);

            // While hold is on, the envelopes may still belong to an earlier band grid, where
            // index b is another frequency: they are drawn only when they match this one.
            const auto envelopesMatch = stage.getBandEnvelopeMin().size() == (size_t) numBands && stage.getBandEnvelopeMax().size() == (size_t) numBands;

            for (const auto& [band, colour] : highlights)
            {
                const CurveStyle highlight { colour.withAlpha (SpectrumComponent::mainBandStyle.line.getFloatAlpha()),
                                             colour.withAlpha (SpectrumComponent::mainBandStyle.fillTop.getFloatAlpha()),
                                             colour.withAlpha (SpectrumComponent::mainBandStyle.fillBottom.getFloatAlpha()),
                                             SpectrumComponent::mainBandStyle.filled };
                paintSingleBandBar (pixels, scale, w, h, band, numBands, highlight,
                                    envelopesMatch ? &stage.getBandEnvelopeMin()[(size_t) band] : nullptr,
                                    envelopesMatch ? &stage.getBandEnvelopeMax()[(size_t) band] : nullptr);
            }
        }
    }

    if (displayMode.fftVisible)
    {
        const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);

        if (stage.getPeakSpectrum().size() == stage.getSmoothedSpectrum().size())
            paintFFTCurve (pixels, scale, w, h, stage.getPeakSpectrum(), stage.getBinMapping(), SpectrumComponent::peakFFTStyle.line);

        paintFFTCurve (pixels, scale, w, h, stage.getSmoothedSpectrum(), stage.getBinMapping(), SpectrumComponent::mainFFTStyle.line);
    }

    juce::Graphics g (frame);
    g.addTransform (juce::AffineTransform::scale (scale));

    if (annotations.layersVisible)
    {
        for (const auto* meter : annotations.measurements)
        {
            if (! meter->visible)
                continue;

            const auto shownBands = displayMode.bandsVisible ? displayMode.bandCount : 0;
            const auto level = stage.levelAt (meter->freq, shownBands);
            const auto drMin = stage.recentMinAt (meter->freq, shownBands);
            const auto drMax = stage.recentMaxAt (meter->freq, shownBands);
            paintMeasurementMeter (g, w, h, meter->freq, level, drMax, drMin, meter->labelVisible);
        }
    }
}

juce::Image SpectrumPainter::renderSnapshotToImage (const AnnotationSnapshot& snapshot, int width, int height)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (width, 1), juce::jmax (height, 1), true);
    juce::Graphics g (image);
    const auto w = (float) image.getWidth();
    const auto h = (float) image.getHeight();

    juce::Path background;
    background.startNewSubPath (0.0f, 0.0f);
    background.lineTo (w, 0.0f);
    background.lineTo (w, h);
    background.lineTo (15.0f, h);
    background.quadraticTo (0.0f, h, 0.0f, h - 15.0f);
    background.closeSubPath();
    g.setColour (juce::Colour (0xff113f3d));
    g.fillPath (background);

    // One layer holds the snapshot and its strokes, drawn at full strength and then laid on the
    // background at the snapshot's opacity.
    juce::Image content (juce::Image::ARGB, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics layer (content);
    paintSnapshotContent (layer, juce::Image::BitmapData (content, juce::Image::BitmapData::readWrite), 1.0f, w, h, snapshot);

    for (const auto& stroke : snapshot.capturedStrokes)
    {
        if (! stroke.visible || stroke.points.size() < 2)
            continue;

        juce::Path path;
        const auto yOf = [&] (float db) { return h * (1.0f - (db - viewport.minDB) / (viewport.maxDB - viewport.minDB)); };
        path.startNewSubPath (xOfFrequency (stroke.points[0].first, w), yOf (stroke.points[0].second));

        for (size_t i = 1; i < stroke.points.size(); ++i)
            path.lineTo (xOfFrequency (stroke.points[i].first, w), yOf (stroke.points[i].second));

        layer.setColour (stroke.colour.withAlpha (0.6f));
        layer.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setOpacity (snapshotOpacity (snapshot));
    g.drawImageAt (content, 0, 0);
    return image;
}
