#include "display/SpectrumPainter.h"
#include "display/KeyHash.h"

namespace
{
    constexpr float lineThickness = SpectrumStyles::lineThickness;
}

SpectrumPainter::SpectrumPainter (const SpectrumAnalysisStage& stageToUse, SpectrumLayout::Behind behindToUse,
                                  const BandCollisions& collisionsToUse, const RecalledMoment& recalledToUse,
                                  const ViewportRange& viewportToUse, const SpectrumDisplayMode& displayModeToUse,
                                  const AnnotationModel& annotationsToUse)
    : stage (stageToUse), behind (behindToUse), collisions (collisionsToUse), recalled (recalledToUse), viewport (viewportToUse), displayMode (displayModeToUse), annotations (annotationsToUse)
{
}

void SpectrumPainter::paintMeasurementMeter (juce::Graphics& g, float width, float height, float freq,
                                             float level, float drMax, float drMin, bool showLabel) const
{
    meters.paintMeasurementMeter (g, width, height, freq, level, drMax, drMin, showLabel);
}

void SpectrumPainter::paintFreeFrequencyMeter (juce::Graphics& g, float width, float height, float freq,
                                               float level, float drMax, float drMin, bool showLabel) const
{
    meters.paintFreeFrequencyMeter (g, width, height, freq, level, drMax, drMin, showLabel);
}

bool SpectrumPainter::setBackground (const juce::Image& windowBackground, juce::Point<int> positionOnIt)
{
    return frame.setBackground (windowBackground, positionOnIt);
}

//==============================================================================
float SpectrumPainter::snapshotOpacity (const AnnotationSnapshot& snapshot)
{
    // The snapshot stores an index into the table of opacities, not an alpha; an index outside it
    // takes the nearest entry.
    const auto index = (size_t) juce::jlimit (0, (int) AnalyzerOptions::snapshotOpacities.size() - 1, snapshot.opacity);
    return AnalyzerOptions::snapshotOpacities[index].alpha;
}

void SpectrumPainter::queueSnapshot (SnapshotDrawing& drawing, int pixelWidth, int pixelHeight, float scale,
                                       float w, float h, const AnnotationSnapshot& snapshot, const float* blockMaxima) const
{
    const auto style = SpectrumStyles::snapshotStyle (snapshot.colour);
    auto& snapshotBars = drawing.bars;
    drawing.pixelWidth = pixelWidth;
    drawing.pixelHeight = pixelHeight;
    drawing.thickness = lineThickness * scale;
    drawing.colour = style.line;
    drawing.withCurve = ! snapshot.fftMagnitudes.empty() && snapshot.fftLayerVisible
                         && layout.computeCurve (w, h, snapshot.fftMagnitudes, { snapshot.fftSize, snapshot.sampleRate }, true,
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
        const auto axes = viewport.mappingFor (w, h);
        const auto withRange = snapshot.bandDrMin.size() >= (size_t) numBands;
        const auto body = style.line.withAlpha (0.075f), edge = style.line.withAlpha (0.175f);

        for (int b = 0; b < numBands; ++b)
        {
            float left, barWidth;

            if (! layout.barGeometry (b, numBands, w, left, barWidth))
                continue;

            const auto top = axes.clampedYOf (snapshot.bandMagnitudes[(size_t) b]);

            if (withRange)
            {
                const auto bottom = axes.clampedYOf (snapshot.bandDrMin[(size_t) b]);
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
    // The costly part of the preparation. It touches nothing but this drawing, so it may run on
    // either thread.
    if (withCurve)
        curve.prepare (pixelWidth, pixelHeight, curveX.data(), curveY.data(), (int) curveX.size(), thickness, colour);

    const auto curveRows = withCurve ? curve.getRows() : juce::Range<int>();
    const auto barRows = bars.getRows();
    // An empty range is 0 to 0, and joining it to bar rows 200 to 300 would give 0 to 300; the
    // empty cases are therefore kept apart.
    const auto rows = curveRows.isEmpty() ? barRows : (barRows.isEmpty() ? curveRows : curveRows.getUnionWith (barRows));

    // The painter returned refers to this drawing, which must stay in place and unchanged until
    // its rows have been painted.
    return { rows, [d = this] (const juce::Image::BitmapData& pixels, juce::Range<int> band)
    {
        // The curve goes under the bars.
        const auto curveColumns = d->withCurve ? d->curve.blendRows (pixels, band) : juce::Range<int>();
        const auto barColumns = d->bars.fillRows (pixels, band);

        // The same care with empty ranges as for the rows, so that the columns reported are not
        // stretched to the left edge.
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
        entry.maxima.resize (values.size() / SpectrumLayout::binsPerBlock);

        for (size_t b = 0; b < entry.maxima.size(); ++b)
            entry.maxima[b] = juce::FloatVectorOperations::findMaximum (values.data() + b * SpectrumLayout::binsPerBlock, (int) SpectrumLayout::binsPerBlock);
    }

    return entry.maxima.data();
}

void SpectrumPainter::paintSnapshotMeters (juce::Graphics& g, float w, float h, const AnnotationSnapshot& snapshot) const
{
    for (const auto& meter : snapshot.capturedMeters)
        if (meter.visible)
            meters.paintMeasurementMeter (g, w, h, meter.freq, meter.level, meter.drMax, meter.drMin, true);
}

void SpectrumPainter::paintSnapshotContent (juce::Graphics& g, const juce::Image::BitmapData& pixels, float scale,
                                              float w, float h, const AnnotationSnapshot& snapshot) const
{
    // snapshotDrawing is shared with the snapshots that carry meters, so its rows must be painted
    // before it is prepared again.
    const auto rows = prepareSnapshotRows (snapshotDrawing, pixels.width, pixels.height, scale, w, h, snapshot);

    if (! rows.rows.isEmpty())
        rows.paintBand (pixels, rows.rows);

    paintSnapshotMeters (g, w, h, snapshot);
}

juce::uint64 SpectrumPainter::snapshotLayerKey (float w, float h, float scale) const
{
    KeyHash hash;
    const auto mix = [&hash] (auto value) { hash.mix (value); };

    // Whatever moves a pixel of the snapshots has to be mixed in below; a value left out would
    // leave the old picture standing until something else changed.
    for (const auto v : { w, h, scale, viewport.minFreq, viewport.maxFreq, viewport.minDB, viewport.maxDB })
        mix (v);

    // These matter for the captured meters, which are traced with the present band grid, or as
    // single frequencies when bars are hidden.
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
        // Addresses and sizes stand for the spectra, which keeps the key cheap enough to work out
        // for each frame.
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
        layout.updateColumnFrequencies (w);    // shared by the curves, read by the preparations on either thread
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

bool SpectrumPainter::anySnapshotShown() const
{
    return annotations.snapshotsVisible
        && std::any_of (annotations.snapshots.begin(), annotations.snapshots.end(), [] (const auto* s) { return s->visible; });
}

juce::uint64 SpectrumPainter::backdropKeyFor (float scale, float w, float h) const
{
    auto key = anySnapshotShown() ? snapshotLayerKey (w, h, scale)
                                  : (juce::uint64) juce::roundToInt (w * scale) << 32 | (juce::uint64) juce::roundToInt (h * scale);
    key = key * 961 + frame.backgroundKey();
    return key | 1;   // never the "no picture" key
}

juce::uint64 SpectrumPainter::layoutKey (float scale, float w, float h) const
{
    KeyHash hash;
    const auto mix = [&hash] (auto value) { hash.mix (value); };

    // Covers the background and the snapshots; what follows adds what the live drawing depends on
    // besides the spectrum.
    mix (backdropKeyFor (scale, w, h));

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
        // The levels a meter shows are not mixed in: they come from the stage, and its revision
        // covers them in frameKey().
        mix (meter->freq);
        mix (meter->visible);
        mix (meter->labelVisible);
        mix (meter->colour.getARGB());
    }

    return hash.key | 1;
}

juce::uint64 SpectrumPainter::frameKey (float scale, float w, float h) const
{
    KeyHash hash;
    hash.mix (layoutKey (scale, w, h));
    hash.mix (stage.getRevision());
    for (const auto* layer : behind)
        hash.mix (layer != nullptr ? layer->getRevision() : 0);

    hash.mix (collisions.getRevision());
    hash.mix (recalled.getRevision());
    return hash.key | 1;
}

void SpectrumPainter::paint (juce::Graphics& g, float w, float h, juce::RectangleList<int>& changedElsewhere)
{
    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    lastPaintScale = scale;

    // Over nothing the picture is translucent: drawn for every paint and blended whole.
    if (! frame.hasBackground())
        drawFrame (scale, w, h, nullptr, 0);

    // A paint the tick did not prepare (the view changed between ticks) draws a new frame, and
    // every area where it differs is painted again next: this paint's clip may be several
    // areas with changed pixels between them, and a context does not say which.
    else if (const auto key = frameKey (scale, w, h); ! frame.isShowing (key))
    {
        juce::RectangleList<int> changed;
        drawFrame (scale, w, h, &changed, key);
        changedElsewhere.add (changed);
    }

    frame.paintInto (g, scale);
}

bool SpectrumPainter::drawAhead (float w, float h, juce::RectangleList<int>& changed)
{
    if (w <= 0.0f || h <= 0.0f || lastPaintScale <= 0.0f || ! frame.hasBackground())
        return false;

    drawFrame (lastPaintScale, w, h, &changed, frameKey (lastPaintScale, w, h));
    return true;
}

void SpectrumPainter::drawFrame (float scale, float w, float h, juce::RectangleList<int>* changed, juce::uint64 key)
{
    // What does not move (the background, the snapshots) is the frame's backdrop; the live
    // drawing is laid out as a scene and drawn over it.
    frame.prepareBackdrop (scale, w, h, backdropKeyFor (scale, w, h), anySnapshotShown());

    KeyHash layoutOfFrame;
    layoutOfFrame.mix (layoutKey (scale, w, h));
    layoutOfFrame.mix (layout.layOut (scene, scale, w, h));

    frame.draw (scene, scale, layoutOfFrame.key | 1, changed, key);
}

juce::Image SpectrumPainter::renderSnapshotToImage (const AnnotationSnapshot& snapshot, int width, int height,
                                                   const PaintCapturedStrokes& paintCapturedStrokes)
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
    // background at the snapshot's opacity. The strokes are drawn as the window draws them,
    // their dance's frozen polygons with their lines.
    juce::Image content (juce::Image::ARGB, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics layer (content);
    paintSnapshotContent (layer, juce::Image::BitmapData (content, juce::Image::BitmapData::readWrite), 1.0f, w, h, snapshot);

    if (paintCapturedStrokes != nullptr)
        paintCapturedStrokes (layer, image.getWidth(), image.getHeight());

    g.setOpacity (snapshotOpacity (snapshot));
    g.drawImageAt (content, 0, 0);
    return image;
}
