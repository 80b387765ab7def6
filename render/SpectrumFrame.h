#pragma once

#include <juce_graphics/juce_graphics.h>

#include "render/CurveRasterizer.h"
#include "render/LiveFrame.h"
#include "render/SolidRectFill.h"
#include "render/SpectrumScene.h"

#include <functional>
#include <memory>
#include <vector>

/** The spectrum view's pixels: a `SpectrumScene` drawn over its backdrop, and shown.

    The backdrop is what does not move: the window's background at the view's place on it, with
    whatever the view lays over it (the frozen snapshots), redrawn only when its key changes.
    A frame is drawn into a `LiveFrame`, rebuilt only where the last scene's drawing was or the
    new one's will be. The bars are filled by hand (to the bit as JUCE fills them), the curves
    by the rasterizer; the meters are left to the view, which draws them through JUCE.

    Over the window's background the picture is opaque and is shown as a copy, and the areas where
    a frame differs from the one before are reported: all a repaint has to cover. Without a
    background the picture is translucent and is blended whole. Message thread only; a frame
    allocates nothing once the sizes have settled.
*/
class SpectrumFrame
{
public:
    /** Draws over the backdrop's background, in logical pixels (w x h). */
    using PaintBackdrop = std::function<void (juce::Graphics&, float w, float h)>;
    /** Draws one of the scene's meters, in logical pixels, within its clip. */
    using PaintMeter = std::function<void (juce::Graphics&, const SpectrumScene::Meter&)>;

    SpectrumFrame (PaintBackdrop, PaintMeter);

    /** The window's background and the view's place on it; true when that changed. */
    bool setBackground (const juce::Image& windowBackground, juce::Point<int> positionOnIt);
    bool hasBackground() const noexcept   { return windowBackground.isValid(); }
    /** Stands for the background and the view's place on it, for keys built on it. */
    juce::uint64 backgroundKey() const noexcept;

    /** Brings the backdrop of w x h logical pixels at `scale` up to date: redrawn (the
        background, then `paintBackdrop` when `withOverlay`) unless it was made for `key`. */
    void prepareBackdrop (float scale, float w, float h, juce::uint64 key, bool withOverlay);

    /** Draws `scene` over the backdrop. `layoutKey` stands for everything besides the analysis
        that decides what lies under the live drawing (see `LiveFrame::begin`). Over a background
        the picture is then shown, its key becoming `shownKey`; with `changed`, the areas where
        it differs from before are added to it (logical pixels). */
    void draw (const SpectrumScene&, float scale, juce::uint64 layoutKey, juce::RectangleList<int>* changed, juce::uint64 shownKey);

    /** True while the picture shown is the one drawn for `key`. */
    bool isShowing (juce::uint64 key) const noexcept   { return shownKey == key; }

    /** Lays the picture into `g`, whose pixels are `scale` per logical one: copied, not
        resampled. */
    void paintInto (juce::Graphics& g, float scale) const;

    /** The picture drawn into (ARGB), the backdrop's size. */
    const juce::Image& getImage() const noexcept   { return frame.getImage(); }

private:
    void updateBarPaints (const SpectrumScene&, float scale);
    /** Marks on the frame where the scene may touch its pixels. */
    void mark (const SpectrumScene&, float scale);
    /** The scene into the frame (restored where it is drawn). */
    void paintScene (const SpectrumScene&, float scale);

    PaintBackdrop paintBackdrop;
    PaintMeter paintMeter;

    juce::Image windowBackground;
    juce::Point<int> positionOnBackground;
    juce::Image backdrop;
    juce::uint64 backdropKey = 0;
    LiveFrame frame;

    struct BarPaint
    {
        juce::Colour colour;
        std::unique_ptr<SolidRectFill::VerticalGradient> gradient;
    };

    std::vector<BarPaint> barPaints;
    juce::uint64 barPaintsKey = 0;

    // The bars the last frame drew, and in what paints and at what scale.
    std::vector<SpectrumScene::Bar> barsMarked;
    juce::uint64 barsMarkedPaintsKey = 0;
    float barsMarkedScale = 0.0f;
    std::array<CurveRasterizer, SpectrumScene::numBehind> behindCurves;
    CurveRasterizer peakCurve, mainCurve;

    // A frame is drawn ahead by the tick, which repaints only where it differs from the one
    // before; the paints that follow copy it while its key holds. The key is 0 while there is
    // none.
    juce::uint64 shownKey = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumFrame)
};
