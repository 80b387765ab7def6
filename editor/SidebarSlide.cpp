/*
 * Two mechanisms work side by side here: one eased value animation at a time, run on the animation
 * clock, and a swap of the views for a cached picture of the window. Freezing records and hides
 * the views, `paintFrozen` makes the picture when first needed, and thawing restores the views and
 * drops it. Neither mechanism triggers the other, so the caller pairs `start` with `freezeViews`
 * and the end of a slide with `thawViews`.
 */
#include "editor/SidebarSlide.h"

SidebarSlide::SidebarSlide (juce::Component& windowToUse, std::array<juce::Component*, numViews> viewsUnderIt)
    : window (windowToUse), views (viewsUnderIt)
{
}

SidebarSlide::~SidebarSlide()
{
    stop();
}

void SidebarSlide::stop()
{
    // The animator stays set after a slide has run out, until the next `stop` or `start`; that is
    // why `isSliding` also asks whether it is complete.
    if (! animator.has_value())
        return;

    animationClock.removeAnimator (*animator);
    animator.reset();
}

void SidebarSlide::start (float from, float to)
{
    stop();

    animator = juce::ValueAnimatorBuilder {}
                   .withDurationMs (durationMs)
                   .withEasing (juce::Easings::createCubicBezier (0.16f, 1.0f, 0.3f, 1.0f))
                   .withOnStartReturningValueChangedCallback ([this, from, to]
                   {
                       return [this, from, to] (float eased)
                       {
                           // A closing slide runs from 1 to 0, so an eased value of 0.25 gives 1 +
                           // (0 - 1) * 0.25 = 0.75.
                           if (onStep)
                               onStep (from + (to - from) * eased);
                       };
                   })
                   .build();

    animationClock.addAnimator (*animator, [this] { if (onFinished) onFinished(); });
    animator->start();
}

void SidebarSlide::freezeViews()
{
    // A second freeze would record the already hidden views as hidden, and thawing would then
    // leave them so.
    if (frozen || window.getWidth() <= 0 || window.getHeight() <= 0)
        return;

    // The picture is taken on the first frame that paints, at that frame's pixel scale.
    frozen = true;

    for (size_t i = 0; i < views.size(); ++i)
    {
        shownBefore[i] = views[i]->isVisible();
        views[i]->setVisible (false);
    }

    window.repaint();
}

bool SidebarSlide::thawViews()
{
    if (! frozen)
        return false;

    frozen = false;
    // `paintFrozen` reuses a valid picture of the same scale, so the next freeze would show this
    // one if it were kept.
    backdrop = {};

    for (size_t i = 0; i < views.size(); ++i)
        views[i]->setVisible (shownBefore[i]);

    return true;
}

void SidebarSlide::paintFrozen (juce::Graphics& g, const std::function<void (juce::Graphics&)>& paintBackground)
{
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    if (! backdrop.isValid() || ! juce::approximatelyEqual (scale, backdropScale))
    {
        backdropScale = scale;
        backdrop = juce::Image (juce::Image::RGB, juce::roundToInt ((float) window.getWidth() * scale),
                                juce::roundToInt ((float) window.getHeight() * scale), false, juce::SoftwareImageType());

        juce::Graphics picture (backdrop);
        picture.addTransform (juce::AffineTransform::scale (scale));
        paintBackground (picture);

        // The views are hidden for the slide; they paint here as they last stood.
        for (size_t i = 0; i < views.size(); ++i)
        {
            if (! shownBefore[i] || views[i]->getBounds().isEmpty())
                continue;

            juce::Graphics::ScopedSaveState saved (picture);
            // The bounds are in the window's coordinates, so the clip is set before the origin
            // moves to the view.
            picture.reduceClipRegion (views[i]->getBounds());
            picture.setOrigin (views[i]->getPosition());
            views[i]->paintEntireComponent (picture, true);
        }
    }

    // Undoing the context's scale exactly copies the picture rather than resampling it.
    if (juce::approximatelyEqual (backdropScale, 1.0f))
        g.drawImageAt (backdrop, 0, 0);
    else
        g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / backdropScale));
}
