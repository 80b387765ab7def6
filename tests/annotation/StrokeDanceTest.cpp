// The strokes' dance on its own: the rails ease onto the bands under a stroke and come to rest
// exactly there, and a still dance reports nothing to repaint.
#include "annotation/StrokeDance.h"

#include <gtest/gtest.h>

TEST (StrokeDance, RailsComeToRestOnTheBandsAndAStillDanceRepaintsNothing)
{
    AnnotationModel model;
    ViewportRange range;
    auto* stroke = model.addStroke ({ { 100.0f, -40.0f }, { 1000.0f, -30.0f }, { 5000.0f, -50.0f } });
    ASSERT_NE (stroke, nullptr);
    stroke->caps = { -40.0f, -30.0f, -50.0f };

    // Every band reads -20 dB, moving fully, within -35 .. -10 dB.
    const StrokeDance::BandDanceData bands = [] (float, float& level, float& activity, float& lo, float& hi)
    {
        level = -20.0f;
        activity = 1.0f;
        lo = -35.0f;
        hi = -10.0f;
        return true;
    };

    StrokeDance dance (model);
    const auto axes = range.mappingFor (800.0f, 400.0f);
    juce::RectangleList<int> changed;
    int steps = 0;

    while (dance.step (bands, axes, &changed) && steps < 1000)
        ++steps;

    ASSERT_LT (steps, 1000) << "the dance comes to rest";
    const auto& state = dance.polyStateFor (*stroke);

    for (size_t i = 0; i < stroke->points.size(); ++i)
    {
        const auto d = stroke->points[i].second;
        EXPECT_EQ (state.drUpper[i], juce::jmax (d, -10.0f));
        EXPECT_EQ (state.drLower[i], juce::jmin (-35.0f, d));
        EXPECT_EQ (state.levelEdge[i], d + (-20.0f - stroke->caps[i])) << "exactly on the target, not a step short";
    }

    changed.clear();
    EXPECT_FALSE (dance.step (bands, axes, &changed));
    EXPECT_TRUE (changed.isEmpty());

    // Its rails go into a snapshot's copy of the stroke as they are.
    auto copy = *stroke;
    dance.freezeRailsInto (copy);
    EXPECT_EQ (copy.frozenDrUpper, state.drUpper);
    EXPECT_EQ (copy.frozenLevelEdge, state.levelEdge);

    // Without bands the rails are dropped, and the whole view is repainted once.
    changed.clear();
    EXPECT_TRUE (dance.step ({}, axes, &changed));
    EXPECT_TRUE (dance.getPolyStates().empty());
    EXPECT_TRUE (changed.containsRectangle ({ 0, 0, 800, 400 }));
    EXPECT_FALSE (dance.step ({}, axes, nullptr));
}
