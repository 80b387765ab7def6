#pragma once

#include <juce_animation/juce_animation.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/AnimationClock.h"

#include <array>
#include <functional>
#include <optional>

/** The sidebar's slide in and out of the window: its animation, eased over `durationMs`, and the
    views under it frozen for its length.

    Nothing under the slide changes while it runs, so the views are hidden and the window paints
    them from one picture taken on the slide's first frame (with the window's background), at
    that frame's pixel scale. The window lays itself out at each step (`onStep`) and settles
    when the slide ends (`onFinished`). Message thread only.
*/
class SidebarSlide
{
public:
    static constexpr double durationMs = 300.0;
    static constexpr size_t numViews = 6;

    SidebarSlide (juce::Component& window, std::array<juce::Component*, numViews> viewsUnderIt);
    ~SidebarSlide();

    /** Called with the slide's position, from 0 (closed) to 1 (open), at each of its frames. */
    std::function<void (float progress)> onStep;
    std::function<void()> onFinished;

    /** Slides from `from` to `to`; a slide under way stops where it is. */
    void start (float from, float to);
    void stop();
    bool isSliding() const noexcept   { return animator.has_value() && ! animator->isComplete(); }

    /** Hides the views for the slide; the window paints them through `paintFrozen` meanwhile. */
    void freezeViews();
    /** Shows the views again as they were; false when they were not frozen. */
    bool thawViews();
    bool areViewsFrozen() const noexcept   { return frozen; }

    /** The picture of the window with the views as they last stood, drawn (at the context's
        scale) on the first call and copied after: `paintBackground` draws what lies under them. */
    void paintFrozen (juce::Graphics&, const std::function<void (juce::Graphics&)>& paintBackground);

private:
    juce::Component& window;
    const std::array<juce::Component*, numViews> views;
    std::array<bool, numViews> shownBefore {};
    bool frozen = false;
    juce::Image backdrop;           // the background and the views, in the display's physical pixels
    float backdropScale = 1.0f;

    AnimationClock animationClock { window };
    std::optional<juce::Animator> animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarSlide)
};
