/*
 * Turns the analysed spectrum into a scene of bars, curves and meters positioned for one view
 * size. `layOut` is the entry point: it clears the scene, brings the bar paints up to date, then
 * adds the signals behind, the live or recalled drawing, and the meters. Bars refer to their
 * paints by index, so the paint step has to run before any step that queues bars. Bars and meter
 * clips are in logical pixels, while curve points are already multiplied by `scale`. `barGeometry`
 * and `computeCurve` hold the shared geometry and write only their outputs, apart from the cached
 * column frequencies.
 */
#include "display/SpectrumLayout.h"
#include "display/KeyHash.h"
#include "model/BandGrid.h"
#include "render/VectorCode.h"

namespace
{
    constexpr float lineThickness = SpectrumStyles::lineThickness;
    constexpr size_t binsPerBlock = SpectrumLayout::binsPerBlock;

    float maximumOf (const float* values, size_t n, float start)  { return SpectrumAnalysisStage::maximumOf (values, n, start); }

    /** The maximum of values [first, end), read through the maxima of whole blocks of
        `binsPerBlock` values where the span holds any: the same value, from a fraction of the
        memory. */
    float maximumByBlocks (const float* values, const float* blockMaxima, size_t first, size_t end, float start)
    {
        // The start rounds up and the end rounds down, so only blocks wholly inside the span
        // count. For bins 10 to 69 (end 70) this gives blocks 1 to 3, covering bins 16 to 63; bins
        // 10 to 15 and 64 to 69 are read singly, which makes 15 reads in place of 60.
        const auto firstBlock = (first + binsPerBlock - 1) / binsPerBlock, endBlock = end / binsPerBlock;

        // With fewer than two whole blocks the values are scanned directly. This also catches a
        // span inside one block, such as first 17 and end 20, where firstBlock is 2 and endBlock
        // is 1: the unsigned difference below would wrap round and the head loop would run past
        // the end.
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

    juce::Colour withAlphaScaled (juce::Colour c, float factor)
    {
        // The cap matters for factors above one: an alpha of 0.3 scaled by 6 gives 1.8, which
        // becomes 1.
        return c.withAlpha (juce::jmin (1.0f, c.getFloatAlpha() * factor));
    }
}

// Apart from `behind`, which is an array of pointers held by value, the inputs are kept as
// references, so they must outlive this layout. An entry of `behind` may be null; that signal is
// then skipped.
SpectrumLayout::SpectrumLayout (const SpectrumAnalysisStage& stageToUse, Behind behindToUse, const BandCollisions& collisionsToUse,
                                const RecalledMoment& recalledToUse, const ViewportRange& viewportToUse, const SpectrumDisplayMode& displayModeToUse,
                                const AnnotationModel& annotationsToUse, const MeterPainter& metersToUse)
    : stage (stageToUse), behind (behindToUse), collisions (collisionsToUse), recalled (recalledToUse), viewport (viewportToUse), displayMode (displayModeToUse), annotations (annotationsToUse), meters (metersToUse)
{
    // Room for 64 distinct highlighted bands, so that collecting them does not allocate during a
    // frame until there are more.
    highlights.reserve (64);
}

// Writes `left` and `barWidth` only when it returns true, so callers must test the result before
// they read them.
bool SpectrumLayout::barGeometry (int band, int numBands, float width, float& left, float& barWidth) const
{
    // Only x positions are asked of this mapping, so the height can be zero.
    const auto axes = viewport.mappingFor (width, 0.0f);
    // A band that begins left of the view is cut at x = 0. Its right edge stays unclamped, because
    // a negative value there is what shows that the band lies wholly outside.
    const auto xLo = juce::jmax (axes.xOf ((float) BandGrid::edge (band, numBands)), 0.0f);
    const auto xHi = axes.xOf ((float) BandGrid::edge (band + 1, numBands));

    if (xHi < 0.0f || xLo > width)
        return false;

    // 1/1 to 1/9 octave bars stand apart; 1/12 octave bars touch.
    const auto gap = numBands < 94 ? 1.0f : 0.0f;
    // With 31 bands, edges at 100 and 120 give a bar from 101 that is 18 wide. Edges at 100 and
    // 102 would leave nothing between the gaps, so the width is held at 0.5 and the band stays
    // visible.
    left = xLo + gap;
    barWidth = juce::jmax (juce::jmin (width, xHi) - xLo - 2.0f * gap, 0.5f);
    return true;
}

//==============================================================================
void SpectrumLayout::updateColumnFrequencies (float w) const
{
    // The frequencies of the column edges are the same for every curve of one paint.
    if (juce::exactlyEqual (columnFrequencyKey.w, w) && juce::exactlyEqual (columnFrequencyKey.minFreq, viewport.minFreq)
         && juce::exactlyEqual (columnFrequencyKey.maxFreq, viewport.maxFreq))
        return;

    // A view of n columns has n + 1 edges; column i lies between entries i and i + 1.
    const auto columns = juce::jmax (0, (int) w);
    const auto axes = viewport.mappingFor (w, 0.0f);
    columnFrequencies.resize ((size_t) columns + 1);

    for (int i = 0; i <= columns; ++i)
        columnFrequencies[(size_t) i] = axes.frequencyAt ((double) i);

    // The key must change together with the table, since an exact match of all three values is
    // what lets the next call keep it. Its initial width of -1 matches no real view, so the first
    // call fills the table.
    columnFrequencyKey = { w, viewport.minFreq, viewport.maxFreq };
}

// Walks the columns from left to right and stores a y position, not a level, for each. When it
// returns false, `levels` is left as it was.
QUILLVIEW_VECTOR_CLONES
bool SpectrumLayout::computeCurve (float w, float h, const std::vector<float>& spectrum, const BinMapping& binMapping,
                                   bool snapshotCurve, std::vector<float>& levels, const float* blockMaxima) const
{
    const auto size = (int) spectrum.size();
    const auto columns = (int) w;

    // Interpolation reads bins k and k + 1, so at least two bins are needed.
    if (size < 2 || columns < 2)
        return false;

    // This writes to members shared by all curves unless the table is already current. A caller on
    // a helper thread must therefore have had it updated for this same width and view range
    // beforehand, and must pass a `levels` vector of its own.
    updateColumnFrequencies (w);
    levels.resize ((size_t) columns);
    const auto axes = viewport.mappingFor (w, h);
    // Each column's upper edge becomes the next one's lower edge, so every edge is converted to a
    // bin once and neighbouring columns leave no bins between them.
    auto bHi = binMapping.binOf (columnFrequencies[0]);

    for (int i = 0; i < columns; ++i)
    {
        const auto bLo = bHi;
        bHi = binMapping.binOf (columnFrequencies[(size_t) i + 1]);
        float value;

        // The test is on the width in bins, so in one curve some columns may take a maximum while
        // others interpolate. A column from bin 10.2 to 12.7 reads bins 10, 11 and 12.
        if (bHi - bLo >= 1.0)
        {
            // A column that spans bins takes the loudest, so no peak is lost when zoomed out.
            const auto first = juce::jlimit (0, size - 1, (int) std::floor (bLo));
            // The lower limit of first + 1 keeps the span from being empty. With 1000 bins and a
            // column starting at bin 1200, first is 999 and end is 1000, so the last bin is read.
            const auto end = juce::jlimit (first + 1, size, (int) std::ceil (bHi));
            // The starting value takes part in the maximum: a snapshot's column cannot fall below
            // `dbFloor`, while a live one is decided by its own bins alone.
            const auto start = snapshotCurve ? SpectrumAnalysisStage::dbFloor : spectrum[(size_t) first];
            // Block maxima are indexed by absolute block number, so they must begin at bin 0 of
            // this spectrum and not at the column's first bin.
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

        levels[(size_t) i] = axes.clampedYOf (value);
    }

    return true;
}

//==============================================================================
juce::uint64 SpectrumLayout::layOut (SpectrumScene& scene, float scale, float w, float h)
{
    scene.clear();
    scene.width = w;
    scene.height = h;
    scene.curveThickness = lineThickness * scale;

    // Without a usable spectrum the scene keeps its size but gets no bars, curves or meters, and
    // the key is 0.
    if (stage.getSmoothedSpectrum().size() <= 1)
        return 0;

    const auto anyCollision = ! collisions.of (0).empty() || ! collisions.of (1).empty();

    // Runs first because it sets the paint indexes and the highlighted bands that the later steps
    // read. The condition covers each case in which one of them queues bars; for curves alone the
    // paints are not needed.
    if (displayMode.bandsVisible || anyCollision || recalled.isShown())
        layOutBarPaints (scene, scale, h);

    // Their bars go into the list ahead of this signal's own, which keeps them underneath.
    for (size_t i = 0; i < behind.size(); ++i)
        layOutBehind (scene, i, scale, w, h);

    // A recalled moment replaces this signal's bars, collision marks and curves, but the signals
    // behind it and the meters are still laid out.
    if (recalled.isShown())
    {
        layOutRecalled (scene, scale, w, h);
    }
    else
    {
        if (displayMode.bandsVisible)
            layOutBars (scene, w, h);

        if (anyCollision)
            layOutCollisions (scene, w, h);

        if (displayMode.fftVisible)
        {
            // The peak curve is read through the smoothed spectrum's bin mapping, which only fits
            // when both have the same number of bins.
            if (stage.getPeakSpectrum().size() == stage.getSmoothedSpectrum().size())
                layOutCurve (scene.peak, scale, w, h, stage.getPeakSpectrum(), stage.getBinMapping(), SpectrumStyles::peakFFT.line);

            layOutCurve (scene.main, scale, w, h, stage.getSmoothedSpectrum(), stage.getBinMapping(), SpectrumStyles::mainFFT.line);
        }
    }

    if (annotations.layersVisible)
        layOutMeters (scene, w, h);

    // Below their tops the bodies are the same in every frame that draws the same bars in the
    // same paints: the frame may keep them only while that holds.
    KeyHash bodies;

    for (const auto& bar : scene.bars)
    {
        // Zones, level lines and collision marks are not bodies and have no part in the key.
        if (! bar.body)
            continue;

        bodies.mix (bar.paint);
        bodies.mix (bar.area.getX());
        bodies.mix (bar.area.getWidth());
        bodies.mix (bar.area.getBottom());
    }

    return bodies.key;
}

// Relies on `highlights` as `layOutBarPaints` filled it earlier in the same `layOut`, for the same
// band count; the band numbers are used as indexes here without a further check.
void SpectrumLayout::layOutBars (SpectrumScene& scene, float w, float h)
{
    const auto numBands = displayMode.bandCount;

    // With no highlighted band, all bars share the first three paints.
    if (highlights.empty())
        return queueBandBars (scene, w, h, numBands, 0, true, nullptr);

    // The bands holding a meter are drawn after the others, each in its meter's paints.
    excludedBands.assign ((size_t) numBands, false);

    for (const auto& [band, colour] : highlights)
        excludedBands[(size_t) band] = true;

    queueBandBars (scene, w, h, numBands, 0, true, &excludedBands);

    // While hold is on, the envelopes may still belong to an earlier band grid, where
    // index b is another frequency: they are drawn only when they match this one.
    const auto envelopesMatch = stage.getBandEnvelopeMin().size() == (size_t) numBands && stage.getBandEnvelopeMax().size() == (size_t) numBands;

    for (size_t i = 0; i < highlights.size(); ++i)
    {
        const auto band = highlights[i].first;
        // Paints come in threes, with the ordinary bars at 0 to 2, so highlight 0 starts at paint
        // 3 and highlight 1 at paint 6. This must follow the order in which `layOutBarPaints` adds
        // them. Null envelopes make the bar rise to its current level, without a zone.
        queueSingleBandBar (scene, w, h, band, numBands, 3 * (int) (i + 1),
                            envelopesMatch ? &stage.getBandEnvelopeMin()[(size_t) band] : nullptr,
                            envelopesMatch ? &stage.getBandEnvelopeMax()[(size_t) band] : nullptr);
    }
}

// Builds the paint list in a fixed order: three for ordinary bars, three per highlighted band,
// three for each signal behind, one for a recalled moment and two for collisions. With two
// highlighted bands the signals behind start at 9 and 12, the recalled paint is 15 and the
// collisions start at 16. The stored indexes depend on this order.
void SpectrumLayout::layOutBarPaints (SpectrumScene& scene, float scale, float h)
{
    // A band holding a meter is drawn in the meter's colour, and the others fade a little.
    const auto numBands = displayMode.bandCount;
    // Collected anew in every call, even when the paints are kept, because `layOutBars` needs the
    // bands too.
    highlights.clear();

    if (annotations.layersVisible && numBands >= 1)
    {
        for (const auto* meter : annotations.measurements)
        {
            if (! meter->visible)
                continue;

            const auto band = BandGrid::bandOf (meter->freq, numBands);
            // Each band is listed once, so its bar is not queued twice. When several visible
            // meters fall in one band, the first in the document gives the colour.
            const auto known = std::any_of (highlights.begin(), highlights.end(), [band] (const auto& p) { return p.first == band; });

            if (! known)
                highlights.emplace_back (band, meter->colour);
        }
    }

    // The bars' paints depend on the view's height and scale and on the meters' colours alone.
    KeyHash paintsKey;
    paintsKey.mix (h);
    paintsKey.mix (scale);

    // The list is part of the key for its length as well as its colours: each entry adds three
    // paints and so shifts the indexes of all that follow.
    for (const auto& [band, colour] : highlights)
    {
        paintsKey.mix (band);
        paintsKey.mix (colour.getARGB());
    }

    // Returning here leaves the paint indexes from the last rebuild in use. An empty list is
    // rebuilt whatever its key says.
    if (paintsKey.key == scene.barPaintsKey && ! scene.barPaints.empty())
        return;

    scene.barPaints.clear();
    const auto& main = SpectrumStyles::mainBands;

    // With a highlight present, the ordinary bars keep two thirds of their alpha: 0.6 becomes 0.4.
    if (highlights.empty())
        addBarPaints (scene, main);
    else
        addBarPaints (scene, { withAlphaScaled (main.line, 2.0f / 3.0f), withAlphaScaled (main.fillTop, 2.0f / 3.0f),
                               withAlphaScaled (main.fillBottom, 2.0f / 3.0f), main.filled });

    // The colour comes from the meter but the alphas from the main style at full strength, so a
    // highlighted bar is as opaque as an ordinary one is when nothing is highlighted.
    for (const auto& [band, colour] : highlights)
        addBarPaints (scene, { colour.withAlpha (main.line.getFloatAlpha()), colour.withAlpha (main.fillTop.getFloatAlpha()),
                               colour.withAlpha (main.fillBottom.getFloatAlpha()), main.filled });

    // The signals' behind: each its body, and (past the zone they do not have) its line.
    behindPaints[0] = (int) scene.barPaints.size();
    addBarPaints (scene, SpectrumStyles::sidechainBands);
    behindPaints[1] = (int) scene.barPaints.size();
    addBarPaints (scene, SpectrumStyles::otherInstanceBands);

    // One paint is enough, because a recalled moment has no zone and its line is drawn as a curve.
    recalledPaint = (int) scene.barPaints.size();
    scene.barPaints.push_back ({ SpectrumStyles::recalledFFT.fillTop, SpectrumStyles::recalledFFT.fillBottom, true });

    collisionPaints = (int) scene.barPaints.size();

    // The order must match the signal numbers, since `layOutCollisions` adds the signal to
    // `collisionPaints`.
    for (const auto colour : { SpectrumStyles::sidechainColour, SpectrumStyles::otherInstanceColour })
        scene.barPaints.push_back ({ colour.withAlpha (0.9f), colour.withAlpha (0.9f), false });

    scene.barPaintsKey = paintsKey.key;
}

// Adds exactly three paints, and the offsets +1 for the zone and +2 for the line used where bars
// are queued rest on that order.
void SpectrumLayout::addBarPaints (SpectrumScene& scene, const SpectrumStyles::CurveStyle& style)
{
    // Body, DR zone, level line.
    scene.barPaints.push_back ({ style.fillTop, style.fillBottom, true });
    // The zone has the body's colours at six times the alpha, capped at opaque, so it stands out
    // from the body below it.
    scene.barPaints.push_back ({ withAlphaScaled (style.fillTop, 6.0f), withAlphaScaled (style.fillBottom, 6.0f), true });
    scene.barPaints.push_back ({ style.line, style.line, false });
}

// With envelopes, the body rises from the foot to the band's minimum, the zone spans minimum to
// maximum, and the line marks the current level. In a view 400 high with these at y = 300, 220 and
// 260, the body is 100 high, the zone 80, and the line is centred on 260.
void SpectrumLayout::queueBandBars (SpectrumScene& scene, float w, float h, int numBands, int firstPaint, bool withEnvelopes,
                                    const std::vector<bool>* excluded)
{
    if (numBands <= 0 || stage.getSmoothedSpectrum().size() < 2)
        return;

    const auto axes = viewport.mappingFor (w, h);
    const auto& envelopeMin = stage.getBandEnvelopeMin();
    const auto& envelopeMax = stage.getBandEnvelopeMax();
    // Envelopes of another band count are ignored, and the bodies then rise to the current level
    // instead.
    const auto envelopes = withEnvelopes && envelopeMin.size() == (size_t) numBands && envelopeMax.size() == (size_t) numBands;
    const auto skip = [&] (int b) { return excluded != nullptr && (size_t) b < excluded->size() && (*excluded)[(size_t) b]; };
    const auto levelOf = [&] (int b)
    {
        return SpectrumAnalysisStage::bandLevel (stage.getSmoothedSpectrum(), stage.getBinMapping(),
                                                 (float) BandGrid::edge (b, numBands), (float) BandGrid::edge (b + 1, numBands));
    };

    // Bodies first (one gradient for all), then the DR zones (a second one), then level lines.
    for (int b = 0; b < numBands; ++b)
    {
        float left, barWidth;

        if (skip (b) || ! barGeometry (b, numBands, w, left, barWidth))
            continue;

        const auto top = axes.clampedYOf (envelopes ? envelopeMin[(size_t) b] : levelOf (b));
        scene.bars.push_back ({ { left, top, barWidth, h - top }, firstPaint, true });
    }

    if (envelopes)
    {
        for (int b = 0; b < numBands; ++b)
        {
            float left, barWidth;

            if (skip (b) || ! barGeometry (b, numBands, w, left, barWidth))
                continue;

            const auto yMax = axes.clampedYOf (envelopeMax[(size_t) b]);
            const auto yMin = axes.clampedYOf (envelopeMin[(size_t) b]);

            // y grows downwards, so the minimum has the larger y. A zone of half a pixel or less
            // is left out.
            if (yMin - yMax > 0.5f)
                scene.bars.push_back ({ { left, yMax, barWidth, yMin - yMax }, firstPaint + 1, false });
        }
    }

    for (int b = 0; b < numBands; ++b)
    {
        float left, barWidth;

        if (skip (b) || ! barGeometry (b, numBands, w, left, barWidth))
            continue;

        scene.bars.push_back ({ { left, axes.clampedYOf (levelOf (b)) - lineThickness * 0.5f, barWidth, lineThickness }, firstPaint + 2, false });
    }
}

// Queues body, zone and line for one band together, as a highlighted band shares its paints with
// no other band. The geometry matches that of `queueBandBars`.
void SpectrumLayout::queueSingleBandBar (SpectrumScene& scene, float w, float h, int band, int numBands, int firstPaint,
                                         const float* envelopeMin, const float* envelopeMax)
{
    float left, barWidth;

    if (numBands < 1 || stage.getSmoothedSpectrum().size() < 2 || ! barGeometry (band, numBands, w, left, barWidth))
        return;

    const auto axes = viewport.mappingFor (w, h);
    const auto level = SpectrumAnalysisStage::bandLevel (stage.getSmoothedSpectrum(), stage.getBinMapping(),
                                                         (float) BandGrid::edge (band, numBands), (float) BandGrid::edge (band + 1, numBands));
    // Both ends of the range are needed; with only one given, the bar is drawn as if it had none.
    const auto envelopes = envelopeMin != nullptr && envelopeMax != nullptr;
    const auto top = axes.clampedYOf (envelopes ? *envelopeMin : level);

    scene.bars.push_back ({ { left, top, barWidth, h - top }, firstPaint, true });

    if (envelopes)
    {
        const auto yMax = axes.clampedYOf (*envelopeMax);

        // With envelopes, `top` is the minimum's y, so this difference is the height of the zone.
        if (top - yMax > 0.5f)
            scene.bars.push_back ({ { left, yMax, barWidth, top - yMax }, firstPaint + 1, false });
    }

    scene.bars.push_back ({ { left, axes.clampedYOf (level) - lineThickness * 0.5f, barWidth, lineThickness }, firstPaint + 2, false });
}

void SpectrumLayout::layOutBehind (SpectrumScene& scene, size_t index, float scale, float w, float h)
{
    // Set before the early return, so that a hidden signal still has a valid count. If signal 0
    // queues 40 bars and signal 1 is hidden, both entries are 40.
    scene.barsUnderBehind[index] = scene.bars.size();
    const auto* layer = behind[index];

    if (layer == nullptr || ! layer->isShown() || layer->getSpectrum().size() < 2)
        return;

    const auto& spectrum = layer->getSpectrum();
    const auto& mapping = layer->getBinMapping();

    // All three of this signal's paints must exist before its bars may refer to them.
    if (displayMode.bandsVisible && displayMode.bandCount > 0 && (size_t) behindPaints[index] + 3 <= scene.barPaints.size())
    {
        const auto numBands = displayMode.bandCount;
        const auto axes = viewport.mappingFor (w, h);
        const auto body = behindPaints[index];

        for (int b = 0; b < numBands; ++b)
        {
            float left, barWidth;

            if (! barGeometry (b, numBands, w, left, barWidth))
                continue;

            // The level comes from this signal's own spectrum and bin mapping, which need not
            // match those of the main one. The negated comparison below also drops a level that is
            // not a number.
            const auto level = SpectrumAnalysisStage::bandLevel (spectrum, mapping, (float) BandGrid::edge (b, numBands),
                                                                 (float) BandGrid::edge (b + 1, numBands));

            // A band at or below the view's foot draws nothing, not even its line.
            if (! (level > viewport.minDB))
                continue;

            const auto top = axes.clampedYOf (level);
            scene.bars.push_back ({ { left, top, barWidth, h - top }, body, true });
            scene.bars.push_back ({ { left, top - lineThickness * 0.5f, barWidth, lineThickness }, body + 2, false });
        }
    }

    // Updated once this signal's bars are in the list, so the count takes them in but none queued
    // later: it marks where its curve belongs between the bars.
    scene.barsUnderBehind[index] = scene.bars.size();

    if (displayMode.fftVisible)
    {
        auto& curve = scene.behind[index];
        layOutCurve (curve, scale, w, h, spectrum, mapping,
                     (index == 0 ? SpectrumStyles::sidechainFFT : SpectrumStyles::otherInstanceFFT).line);

        // Where it lies on the foot it sinks below it: the silence of a signal behind draws no line.
        const auto belowFoot = (h + 2.0f * lineThickness) * scale;

        // The points are already scaled, so the foot is compared as h * scale. Only points at the
        // foot move; the rest of the curve keeps its shape.
        for (auto& y : curve.y)
            if (y >= h * scale)
                y = belowFoot;
    }
}

void SpectrumLayout::layOutCollisions (SpectrumScene& scene, float w, float h)
{
    const auto numBands = displayMode.bandCount;

    // Both collision paints must exist, as the signal number is added to the first one's index.
    if ((size_t) collisionPaints + BandCollisions::numSignals > scene.barPaints.size() || numBands <= 0)
        return;

    // Where both signals behind collide in a band, the other instance's mark sits on the sidechain's.
    for (size_t signal = 0; signal < BandCollisions::numSignals; ++signal)
    {
        for (const auto& collision : collisions.of (signal))
        {
            float left, barWidth;

            // A collision numbered beyond the current band count is skipped, as it has no bar to
            // mark.
            if (collision.band >= numBands || ! barGeometry (collision.band, numBands, w, left, barWidth))
                continue;

            // In a view 400 high, the sidechain's mark covers y 396 to 400, and the other
            // instance's covers 392 to 396 if both collide in that band, or 396 to 400 if it is
            // alone.
            const auto stacked = signal == 1 && collisions.at (0, collision.band).has_value() ? collisionMarkHeight : 0.0f;
            scene.bars.push_back ({ { left, h - collisionMarkHeight - stacked, barWidth, collisionMarkHeight },
                                    collisionPaints + (int) signal, false });
        }
    }
}

void SpectrumLayout::layOutRecalled (SpectrumScene& scene, float scale, float w, float h)
{
    const auto columns = (int) w;

    if (columns < 2 || (size_t) recalledPaint >= scene.barPaints.size())
        return;

    // Each pixel column filled from the moment's level down, and the line over it.
    const auto axes = viewport.mappingFor (w, h);
    scene.main.x.resize ((size_t) columns);
    scene.main.y.resize ((size_t) columns);

    for (int i = 0; i < columns; ++i)
    {
        // The moment is sampled at the middle of the column, hence the half, whereas
        // `computeCurve` works from column edges.
        const auto y = axes.clampedYOf (recalled.levelAt (axes.frequencyAt ((double) i + 0.5)));
        // One body per pixel column, in logical pixels. The curve point for the same column is
        // scaled, as the scene's other curves are.
        scene.bars.push_back ({ { (float) i, y, 1.0f, h - y }, recalledPaint, true });
        scene.main.x[(size_t) i] = (float) i * scale;
        scene.main.y[(size_t) i] = y * scale;
    }

    // The main curve is free for this, because `layOut` does not lay out the live one while a
    // moment is shown.
    scene.main.colour = SpectrumStyles::recalledFFT.line;
    scene.main.shown = true;
}

void SpectrumLayout::layOutCurve (SpectrumScene::Curve& curve, float scale, float w, float h,
                                  const std::vector<float>& spectrum, const BinMapping& binMapping, juce::Colour colour)
{
    // When there is nothing to draw, the curve is left untouched and is not marked as shown.
    // `curveLevels` is scratch space that each curve overwrites, so its values must be copied out
    // before the next one is computed.
    if (! computeCurve (w, h, spectrum, binMapping, false, curveLevels))
        return;

    // In the frame's pixels: a live spectrum jumps tens of pixels from one column to the next,
    // which is where JUCE's scan converter is at its slowest; the frame's rasterizer strokes the
    // same shape for the cost of the pixels it covers.
    curve.x.resize (curveLevels.size());
    curve.y.resize (curveLevels.size());

    for (size_t i = 0; i < curveLevels.size(); ++i)
    {
        curve.x[i] = (float) i * scale;
        curve.y[i] = curveLevels[i] * scale;
    }

    curve.colour = colour;
    curve.shown = true;
}

void SpectrumLayout::layOutMeters (SpectrumScene& scene, float w, float h)
{
    // The meters are read with the band count the bars use, or with 0 when no bars are shown.
    const auto shownBands = displayMode.bandsVisible ? displayMode.bandCount : 0;

    for (const auto* meter : annotations.measurements)
    {
        if (! meter->visible)
            continue;

        // A recalled moment is one spectrum: its level, and no range.
        const auto recalledLevel = recalled.isShown() ? recalled.levelAt (meter->freq) : 0.0f;
        // Level, minimum and maximum are all set to the recalled level while a moment is shown, so
        // the range has no extent.
        SpectrumScene::Meter live { {}, meter->freq,
                                    recalled.isShown() ? recalledLevel : stage.levelAt (meter->freq, shownBands),
                                    recalled.isShown() ? recalledLevel : stage.recentMinAt (meter->freq, shownBands),
                                    recalled.isShown() ? recalledLevel : stage.recentMaxAt (meter->freq, shownBands), meter->labelVisible };
        // The maximum is passed before the minimum here, the reverse of the order in which they
        // are read above. Empty bounds leave the meter out. Bounds from 10.2 to 50.7 grow by one
        // pixel and round outwards to 9 to 52, then are cut to the view; edges that are not finite
        // cannot be rounded, so such a meter gets the whole view as its clip.
        const auto bounds = meters.measurementMeterBounds (w, h, live.freq, live.level, live.drMax, live.drMin, live.labelled);

        if (bounds.isEmpty())
            continue;

        // A meter is drawn clipped to all it may touch (nothing it draws is cut), so its
        // marks are sure to hold it.
        live.clip = std::isfinite (bounds.getX()) && std::isfinite (bounds.getBottom())
                      && std::isfinite (bounds.getRight()) && std::isfinite (bounds.getY())
                      ? bounds.expanded (1.0f).getSmallestIntegerContainer().getIntersection ({ juce::roundToInt (w) + 1, juce::roundToInt (h) + 1 })
                      : juce::Rectangle<int> (juce::roundToInt (w) + 1, juce::roundToInt (h) + 1);
        scene.meters.push_back (live);
    }
}
