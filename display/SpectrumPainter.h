#pragma once

#include <juce_graphics/juce_graphics.h>

#include "display/MeterPainter.h"
#include "display/SpectrumAnalysisStage.h"
#include "display/SpectrumLayout.h"
#include "display/SpectrumStyles.h"
#include "model/AnnotationModel.h"
#include "plugin/SpectrumDisplayMode.h"
#include "plugin/ViewportRange.h"
#include "render/CurveRasterizer.h"
#include "render/SnapshotLayer.h"
#include "render/SolidRectFill.h"
#include "render/SpectrumFrame.h"
#include "render/SpectrumScene.h"

#include <map>

/** How the spectrum view paints: the frozen snapshots behind, the live bars and curves of its
    analysis stage, the meters in front.

    It owns the parts that do it: the layout of the live drawing (`SpectrumLayout`, a scene of
    plain data), the meters' painting (`MeterPainter`), and the frame (`SpectrumFrame`, in
    render/) that turns a scene into the view's pixels over a backdrop of what does not move.
    Here the snapshots are drawn into that backdrop (one picture, `SnapshotLayer`, drawn again
    only when something it depends on changes), and the keys are kept that say when a frame or
    a picture still holds. Message thread only.
*/
class SpectrumPainter
{
public:
    using BinMapping = SpectrumAnalysisStage::BinMapping;
    /** Draws a snapshot's captured strokes at full strength into a picture of width x height. */
    using PaintCapturedStrokes = std::function<void (juce::Graphics&, int width, int height)>;

    SpectrumPainter (const SpectrumAnalysisStage&, SpectrumLayout::Behind, const BandCollisions&, const RecalledMoment&,
                     const ViewportRange&, const SpectrumDisplayMode&, const AnnotationModel&);

    /** Paints the view, w x h logical pixels, into `g`: the frame drawn ahead when it is still
        what the view shows, else a new one. A new frame may differ from the last outside the
        area `g` paints: the areas where it differs (logical pixels) are added to
        `changedElsewhere`, for the view to repaint. */
    void paint (juce::Graphics& g, float w, float h, juce::RectangleList<int>& changedElsewhere);

    /** Draws the next frame ahead of its paint, at the pixel scale of the last paint, and adds
        to `changed` (logical pixels) the areas where it differs from the frame before it: all a
        repaint has to cover. False when no frame can be drawn ahead (nothing painted yet, or no
        window background, so the picture is not opaque): the whole view is to be repainted. */
    bool drawAhead (float w, float h, juce::RectangleList<int>& changed);

    /** The window's background and the view's place on it; true when that changed. */
    bool setBackground (const juce::Image& windowBackground, juce::Point<int> positionOnIt);

    void setPaintHelperEnabled (bool shouldUseHelper) noexcept  { snapshotLayer.setHelperEnabled (shouldUseHelper); }

    void paintMeasurementMeter (juce::Graphics&, float width, float height, float freq,
                                float level, float drMax, float drMin, bool showLabel) const;
    void paintFreeFrequencyMeter (juce::Graphics&, float width, float height, float freq,
                                  float level, float drMax, float drMin, bool showLabel) const;

    /** A snapshot as a picture of its own (the export): the display's background, the snapshot's
        bars, curve and meters, and its strokes as `paintCapturedStrokes` draws them. */
    juce::Image renderSnapshotToImage (const AnnotationSnapshot&, int width, int height, const PaintCapturedStrokes&);

    bool barGeometry (int band, int numBands, float width, float& left, float& barWidth) const
    {
        return layout.barGeometry (band, numBands, width, left, barWidth);
    }

    /** The parts it paints with, and the scene of the frame drawn last. */
    const MeterPainter& getMeterPainter() const noexcept   { return meters; }
    const SpectrumLayout& getLayout() const noexcept       { return layout; }
    const SpectrumScene& getScene() const noexcept         { return scene; }

    /** A snapshot's opacity as a whole. */
    static float snapshotOpacity (const AnnotationSnapshot&);

    /** Draws one snapshot at full strength; its curve goes straight into `pixels`, the image `g`
        draws on, whose pixels are `scale` per logical one. */
    void paintSnapshotContent (juce::Graphics&, const juce::Image::BitmapData& pixels, float scale,
                               float w, float h, const AnnotationSnapshot&) const;

private:
    const float* blockMaximaOf (const AnnotationSnapshot&) const;

    /** A snapshot's curve and bars, ready to be drawn band by band. Its curve's coverage is
        worked out by `rasterise`, which touches nothing outside this drawing. */
    struct SnapshotDrawing
    {
        SnapshotLayer::RowPainter rasterise();

        CurveRasterizer curve;
        SolidRectFill bars;
        std::vector<float> curveX, curveY;
        int pixelWidth = 0, pixelHeight = 0;
        float thickness = 0.0f;
        juce::Colour colour;
        bool withCurve = false;
    };

    /** Queues a snapshot's curve and bars in `drawing` for a picture of the given pixels, `scale`
        per logical one; the drawing's `rasterise` then makes them ready to draw. With the column
        frequencies current and the block maxima given, it writes nothing but `drawing`. */
    void queueSnapshot (SnapshotDrawing& drawing, int pixelWidth, int pixelHeight, float scale,
                        float w, float h, const AnnotationSnapshot&, const float* blockMaxima) const;
    /** Both: returns how to draw the snapshot band by band (valid while `drawing` is). */
    SnapshotLayer::RowPainter prepareSnapshotRows (SnapshotDrawing& drawing, int pixelWidth, int pixelHeight, float scale,
                                                   float w, float h, const AnnotationSnapshot&) const;
    void paintSnapshotMeters (juce::Graphics&, float w, float h, const AnnotationSnapshot&) const;
    void paintSnapshotLayer (juce::Graphics&, float w, float h);
    /** The backdrop (the snapshots over the background), then the live scene laid out and drawn
        over it; with `changed`, the areas where the shown picture differs from before are added
        to it, and the picture's key becomes `key`. */
    void drawFrame (float scale, float w, float h, juce::RectangleList<int>* changed, juce::uint64 key);
    /** Everything a frame depends on besides the analysis. */
    juce::uint64 layoutKey (float scale, float w, float h) const;
    /** And with the analysis, through its revision: the key of a frame drawn ahead. */
    juce::uint64 frameKey (float scale, float w, float h) const;
    juce::uint64 backdropKeyFor (float scale, float w, float h) const;
    bool anySnapshotShown() const;
    juce::uint64 snapshotLayerKey (float w, float h, float scale) const;

    const SpectrumAnalysisStage& stage;
    const SpectrumLayout::Behind behind;
    const BandCollisions& collisions;
    const RecalledMoment& recalled;
    const ViewportRange& viewport;
    const SpectrumDisplayMode& displayMode;
    const AnnotationModel& annotations;

    MeterPainter meters { viewport, displayMode };
    SpectrumLayout layout { stage, behind, collisions, recalled, viewport, displayMode, annotations, meters };
    SpectrumScene scene;
    SpectrumFrame frame { [this] (juce::Graphics& g, float w, float h) { paintSnapshotLayer (g, w, h); },
                          [this] (juce::Graphics& g, const SpectrumScene::Meter& m)
                          {
                              meters.paintMeasurementMeter (g, scene.width, scene.height, m.freq, m.level, m.drMax, m.drMin, m.labelled);
                          } };
    float lastPaintScale = 0.0f;

    mutable SnapshotDrawing snapshotDrawing;
    std::vector<std::unique_ptr<SnapshotDrawing>> batchDrawings;     // snapshots drawn together
    std::vector<SnapshotLayer::HandDrawn> batch;

    struct BlockMaxima
    {
        const float* data = nullptr;
        size_t size = 0;
        std::vector<float> maxima;
        bool used = false;
    };

    mutable std::map<juce::Uuid, BlockMaxima> snapshotBlockMaxima;    // per snapshot drawn

    // The frozen snapshots change only when the document or the view does: they are drawn once
    // into this picture and copied from it while the key (everything they depend on) holds.
    SnapshotLayer snapshotLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPainter)
};
