/*
 * Tracks which animators still run and keeps a display-refresh attachment only for that time. Each
 * refresh steps the updater and prunes the running list; an empty list posts a message, and its
 * handler detaches. An animator's entry is dropped before the caller's own completion callback
 * runs, so that callback may add a new animator and keep the clock going.
 */
#include "controls/AnimationClock.h"

AnimationClock::AnimationClock (juce::Component& ownerToUse)  : owner (ownerToUse)
{
}

AnimationClock::~AnimationClock()
{
    cancelPendingUpdate();
}

void AnimationClock::addAnimator (const juce::Animator& animator, std::function<void()> onComplete)
{
    auto weak = animator.makeWeak();
    const auto key = weak.getKey();

    updater.addAnimator (animator, [this, key, onComplete = std::move (onComplete)]
    {
        forget (key);

        if (onComplete)
            onComplete();
    });

    // An animator added again keeps a single entry.
    forget (key);
    running.push_back (std::move (weak));

    if (! attachment.has_value())
        attachment.emplace (&owner, [this] (double timestampSec) { step (timestampSec); });
}

void AnimationClock::removeAnimator (const juce::Animator& animator)
{
    updater.removeAnimator (animator);
    forget (animator.makeWeak().getKey());

    if (running.empty())
        triggerAsyncUpdate();
}

void AnimationClock::step (double timestampSec)
{
    updater.update (timestampSec * 1000.0);

    // An animator deleted by its owner without being removed runs no more either.
    running.erase (std::remove_if (running.begin(), running.end(), [] (const auto& weak) { return ! weak.lock().has_value(); }),
                   running.end());

    if (running.empty())
        triggerAsyncUpdate();
}

void AnimationClock::forget (void* key)
{
    running.erase (std::remove_if (running.begin(), running.end(), [key] (const auto& weak) { return weak.getKey() == key; }),
                   running.end());
}

void AnimationClock::handleAsyncUpdate()
{
    // Checked again because an animator may have been added since the message was posted.
    if (running.empty())
        attachment.reset();
}
