#pragma once

#include <juce_graphics/juce_graphics.h>

#include "display/CurveRasterizer.h"
#include "display/CurveStyle.h"
#include "display/LiveFrame.h"
#include "display/SnapshotLayer.h"
#include "display/SolidRectFill.h"
#include "display/SpectrumAnalysisStage.h"
#include "model/AnnotationModel.h"
#include "plugin/SpectrumDisplayMode.h"
#include "plugin/ViewportRange.h"

#include <map>
#include <mutex>

/** How the spectrum view paints: the frozen snapshots behind, the live bars and curves of its
    analysis stage, the meters in front.

    Everything is drawn into one picture of the view's pixels and shown with one copy. What does
    not move (the window's background under the view, the snapshots) is a picture of its own,
    drawn again only when something it depends on changes. The view's picture is kept from frame
    to frame (`LiveFrame`): that picture is copied back in, and the live drawing done again, only
    where the last frame's live drawing was or the new one's will be. The bars are drawn straight
    into the pixels by hand (to the bit as JUCE draws them), and so are the curves (by the
    rasterizer, within a few levels of JUCE's stroke); the meters are JUCE's. Message thread only.
*/
class SpectrumPainter
{
public:
    using BinMapping = SpectrumAnalysisStage::BinMapping;

    SpectrumPainter (const SpectrumAnalysisStage&, const ViewportRange&, const SpectrumDisplayMode&, const AnnotationModel&);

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
    juce::Image renderSnapshotToImage (const AnnotationSnapshot& snapshot, int width, int height);
    static CurveStyle makeSnapshotStyle (juce::Colour colour);
    bool barGeometry (int band, int numBands, float width, float& left, float& barWidth) const;

private:
    friend class SpectrumComponentProbe;   // tests paint snapshots directly

    /** A meter's read-out, drawn as `Graphics::drawText` draws it. Each text is laid out once:
        a meter's values repeat while it plays, and laying a line out costs more than drawing it. */
    void drawReadOut (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, juce::Justification) const;
    /** A read-out's line as `drawText` lays it out in the label's box at the origin. */
    juce::GlyphArrangement layOutReadOut (const juce::String& text, juce::Justification) const;
    /** The same line put together from its characters' glyphs; false where that cannot be
        sure to give the same line (a face whose characters differ in width, say). */
    bool composeReadOut (const juce::String& text, juce::Justification, juce::GlyphArrangement& line) const;

    float xOfFrequency (float freq, float width) const noexcept;
    float yOfLevel (float level, float height) const noexcept;
    int bandOfFrequency (float freq) const noexcept;

    /** The curve's y at each pixel column, into `levels`. Writes nothing else once the column
        frequencies are current for this width (`updateColumnFrequencies`). */
    bool computeCurve (float w, float h, const std::vector<float>& spectrum, const BinMapping&, bool snapshotCurve,
                       std::vector<float>& levels, const float* blockMaxima = nullptr) const;
    void updateColumnFrequencies (float w) const;
    const float* blockMaximaOf (const AnnotationSnapshot&) const;
    /** A live curve's line, its coverage worked out by `curve` for the frame (`scale` per
        logical pixel), to be blended once the frame is restored. */
    void prepareFFTCurve (CurveRasterizer& curve, float scale, float w, float h,
                          const std::vector<float>& spectrum, const BinMapping&, juce::Colour);

    /** One rectangle of the live bars, in logical pixels, filled by hand as JUCE would fill it. */
    struct BarFill
    {
        juce::Rectangle<float> area;
        int paint = 0;          // in `barPaints`: a body's gradient, a zone's gradient, a line's colour
        bool body = false;      // reaches the view's foot, where it is the same every frame
    };

    struct BarPaint
    {
        juce::Colour colour;
        std::unique_ptr<SolidRectFill::VerticalGradient> gradient;
    };

    /** The paints of a style's bars from `barPaints[first]`: body, zone, line. */
    void addBarPaints (const CurveStyle&, float h, float scale);
    /** Queues the bars as `paintLive` draws them: every body, then every zone, then every line. */
    void queueBandBars (float w, float h, int numBands, int firstPaint, bool withEnvelopes, const std::vector<bool>* excluded);
    void queueSingleBandBar (float w, float h, int band, int numBands, int firstPaint, const float* envelopeMin, const float* envelopeMax);

    /** The pens a meter is traced with: one draws it, one finds what it covers. */
    struct GraphicsPen;
    struct BoundsPen;
    template <typename Pen>
    void traceMeasurementMeter (Pen&, float width, float height, float freq, float level, float drMax, float drMin, bool showLabel) const;
    template <typename Pen>
    void traceFreeFrequencyMeter (Pen&, float width, float height, float freq, float level, float drMax, float drMin, bool showLabel) const;
    static float snapshotOpacity (const AnnotationSnapshot&);
    /** Draws one snapshot at full strength; its curve goes straight into `pixels`, the image `g`
        draws on, whose pixels are `scale` per logical one. */
    void paintSnapshotContent (juce::Graphics&, const juce::Image::BitmapData& pixels, float scale,
                               float w, float h, const AnnotationSnapshot&) const;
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
    /** Brings the picture of what does not move (the background, the snapshots) up to date. */
    void prepareBackdrop (float scale, float w, float h);
    /** Works out the live bars, curves and meters of the next frame without drawing them: what
        they are and where they lie. Returns what decides the bars' bodies besides their tops. */
    juce::uint64 layOutLive (float scale, float w, float h);
    /** Marks on the frame where the live drawing laid out may touch its pixels. */
    void markLive (float scale);
    /** The live drawing laid out, into the frame (restored where it is drawn). */
    void paintLive (float scale, float w, float h);
    /** The background, the snapshots and the live drawing into the frame and, when it is
        opaque, repacked into its shown picture (whose key becomes `key`); with `changed`, the
        areas where that differs from before are added to it. */
    void drawFrame (float scale, float w, float h, juce::RectangleList<int>* changed, juce::uint64 key);
    /** Everything a frame depends on besides the analysis. */
    juce::uint64 layoutKey (float scale, float w, float h) const;
    /** And with the analysis, through its revision: the key of a frame drawn ahead. */
    juce::uint64 frameKey (float scale, float w, float h) const;
    juce::uint64 backdropKeyFor (float scale, float w, float h) const;
    bool anySnapshotShown() const;
    juce::uint64 snapshotLayerKey (float w, float h, float scale) const;

    const SpectrumAnalysisStage& stage;
    const ViewportRange& viewport;
    const SpectrumDisplayMode& displayMode;
    const AnnotationModel& annotations;

    // Paint scratch, kept between paints so a steady picture allocates little.
    mutable std::vector<float> curveLevels;              // the live curve's y per column
    std::vector<float> curveX, curveY;                   // and its vertices in the frame's pixels
    CurveRasterizer peakCurve, mainCurve;                // the live curves of the frame laid out
    bool peakCurveShown = false, mainCurveShown = false;
    std::vector<BarFill> barFills;                       // the live bars of the frame laid out
    std::vector<BarPaint> barPaints;
    juce::uint64 barPaintsKey = 0;

    struct LiveMeter
    {
        const FrequencyMeasurement* meter;
        float level, drMin, drMax;
        juce::Rectangle<int> clip;                       // logical: all it may touch
    };

    std::vector<LiveMeter> liveMeters;
    mutable std::vector<double> columnFrequencies;       // the frequency at each column edge
    mutable struct { float w = -1.0f, minFreq = 0.0f, maxFreq = 0.0f; } columnFrequencyKey;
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
    mutable std::vector<std::pair<int, juce::Colour>> highlights;
    mutable std::vector<bool> excludedBands;
    juce::Font labelFont { juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain) };
    mutable std::mutex readOutLinesLock;   // snapshots' meters may be drawn on other threads
    mutable std::map<std::pair<juce::String, int>, juce::GlyphArrangement> readOutLines;   // by text and justification
    // A read-out's figures have one width in the label's monospaced face: a new text's line is put
    // together from each character's glyph, laid out alone, placed where the glyphs of a line of
    // the same shape (as many characters, the spaces in the same places) lie.
    mutable std::map<std::pair<juce::String, int>, juce::GlyphArrangement> readOutShapes;   // by shape and justification
    mutable std::map<juce::juce_wchar, juce::PositionedGlyph> readOutGlyphs;                // at the origin

    // The frozen snapshots change only when the document or the view does: they are drawn once
    // into this picture and copied from it while the key (everything they depend on) holds.
    SnapshotLayer snapshotLayer;

    juce::Image windowBackground;
    juce::Point<int> positionOnBackground;
    juce::Image backdrop;              // the background under the view with the snapshots on it
    LiveFrame frame;                   // what a paint shows: the backdrop with the live drawing on it
    juce::uint64 backdropKey = 0;

    // A frame is drawn ahead by the tick, which repaints only where it differs from the one
    // before; the paints that follow copy it while its key holds. The key is 0 while there is
    // none.
    juce::uint64 shownKey = 0;
    float lastPaintScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPainter)
};
