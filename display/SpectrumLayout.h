#pragma once

#include "display/BandCollisions.h"
#include "display/MeterPainter.h"
#include "display/RecalledMoment.h"
#include "display/SecondSignalLayer.h"
#include "display/SpectrumAnalysisStage.h"
#include "display/SpectrumStyles.h"
#include "model/AnnotationModel.h"
#include "plugin/SpectrumDisplayMode.h"
#include "plugin/ViewportRange.h"
#include "render/SpectrumScene.h"

#include <vector>

/** Where the live spectrum's bars, curves and meters lie in a view of a given size: the scene a
    frame draws, laid out from the analysis, the view range, the display mode and the meters of
    the document. Also the geometry the snapshots share with the live drawing: a band's bar, and
    the curve's level at each pixel column.

    Message thread (the snapshots' curves may be laid out on a helper thread once the column
    frequencies are current, see `computeCurve`). Allocates nothing once the sizes have settled.
*/
class SpectrumLayout
{
public:
    using BinMapping = SpectrumAnalysisStage::BinMapping;

    /** The signals drawn behind this one, back to front: the sidechain, another instance. */
    using Behind = std::array<const SecondSignalLayer*, SpectrumScene::numBehind>;

    SpectrumLayout (const SpectrumAnalysisStage&, Behind, const BandCollisions&, const RecalledMoment&, const ViewportRange&,
                    const SpectrumDisplayMode&, const AnnotationModel&, const MeterPainter&);

    /** The marks of a collision: a short bar over the band at the view's foot, in the colour of
        the signal it collides with. */
    static constexpr float collisionMarkHeight = 4.0f;

    /** Lays out the next frame's live drawing in `scene`, w x h logical pixels at `scale`
        physical per logical one. Returns what decides the bars' bodies besides their tops. */
    juce::uint64 layOut (SpectrumScene& scene, float scale, float w, float h);

    /** Bar geometry of band b of n in a view of width w: left edge and width; false when the
        band is outside the view. */
    bool barGeometry (int band, int numBands, float width, float& left, float& barWidth) const;

    /** A curve's y at each pixel column of a view w x h, into `levels`: a column spanning bins
        takes the loudest of them (a snapshot's from the floor, a live curve's from its first),
        a narrower one interpolates. With the block maxima of `spectrum` (16 bins each) the
        loudest is found through them. Writes nothing else once the column frequencies are
        current for this width (`updateColumnFrequencies`). */
    bool computeCurve (float w, float h, const std::vector<float>& spectrum, const BinMapping&, bool snapshotCurve,
                       std::vector<float>& levels, const float* blockMaxima = nullptr) const;
    void updateColumnFrequencies (float w) const;

    static constexpr size_t binsPerBlock = 16;

private:
    void addBarPaints (SpectrumScene&, const SpectrumStyles::CurveStyle&);
    /** Queues the bars as the frame draws them: every body, then every zone, then every line. */
    void queueBandBars (SpectrumScene&, float w, float h, int numBands, int firstPaint, bool withEnvelopes, const std::vector<bool>* excluded);
    void queueSingleBandBar (SpectrumScene&, float w, float h, int band, int numBands, int firstPaint, const float* envelopeMin, const float* envelopeMax);
    /** The bars' paints, and the bands holding a meter (`highlights`). */
    void layOutBarPaints (SpectrumScene&, float scale, float h);
    void layOutBars (SpectrumScene&, float w, float h);
    void layOutCurve (SpectrumScene::Curve&, float scale, float w, float h, const std::vector<float>& spectrum,
                      const BinMapping&, juce::Colour);
    /** A signal behind this one: its bars (body and level line, no envelopes) where they rise
        above the view's foot, then its curve, which sinks out of sight at the foot. */
    void layOutBehind (SpectrumScene&, size_t index, float scale, float w, float h);
    void layOutCollisions (SpectrumScene&, float w, float h);
    /** A recalled moment in place of the live bars and curves: its curve, filled to the foot. */
    void layOutRecalled (SpectrumScene&, float scale, float w, float h);
    void layOutMeters (SpectrumScene&, float w, float h);

    const SpectrumAnalysisStage& stage;
    const Behind behind;
    const BandCollisions& collisions;
    const RecalledMoment& recalled;
    int recalledPaint = 0;
    std::array<int, SpectrumScene::numBehind> behindPaints {};   // each one's first bar paint
    int collisionPaints = 0;                                      // the first of theirs
    const ViewportRange& viewport;
    const SpectrumDisplayMode& displayMode;
    const AnnotationModel& annotations;
    const MeterPainter& meters;

    mutable std::vector<float> curveLevels;              // the live curve's y per column
    mutable std::vector<double> columnFrequencies;       // the frequency at each column edge
    mutable struct { float w = -1.0f, minFreq = 0.0f, maxFreq = 0.0f; } columnFrequencyKey;
    std::vector<std::pair<int, juce::Colour>> highlights;   // bands holding a meter, in its colour
    std::vector<bool> excludedBands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumLayout)
};
