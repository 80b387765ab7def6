#pragma once

#include <juce_animation/juce_animation.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** Steps a component's animators on the display's refresh, and only while one of them runs.

    JUCE's VBlankAnimatorUpdater listens to every refresh of its window for as long as it exists,
    animating or not, and a window with a listener refreshes sixty times a second for ever. This
    one listens from the first animator added until the last has finished or been removed, so a
    window at rest is woken by nothing here. Message thread only.
*/
class AnimationClock  : private juce::AsyncUpdater
{
public:
    explicit AnimationClock (juce::Component& owner);
    ~AnimationClock() override;

    /** Steps `animator` on each refresh from now on; `onComplete` is called when it finishes. */
    void addAnimator (const juce::Animator& animator, std::function<void()> onComplete = {});
    void removeAnimator (const juce::Animator& animator);

    /** True while the clock listens to the display's refresh. */
    bool isListening() const noexcept   { return attachment.has_value(); }

private:
    void step (double timestampSec);
    void forget (void* key);
    /** Stops listening once nothing runs; done by a message, never from inside a refresh. */
    void handleAsyncUpdate() override;

    juce::Component& owner;
    juce::AnimatorUpdater updater;
    std::vector<juce::Animator::Weak> running;   // added, neither finished nor removed
    std::optional<juce::VBlankAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (AnimationClock)
};
