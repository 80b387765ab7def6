// The live drawing's layout as plain data: where the bars, the curve and the meters lie, on the
// view range's mapping and the band grid, before any pixel is drawn.
#include "display/SpectrumLayout.h"
#include "model/BandGrid.h"
#include "tests/support/SpectrumRig.h"

#include <gtest/gtest.h>

TEST (SpectrumLayout, BarsCurveAndMetersLieWhereTheMappingAndTheBandGridPutThem)
{
    SpectrumRig rig (48000.0, 512, 900, 568);
    SpectrumComponentProbe probe (*rig.view);
    auto& mode = rig.processor.displayMode;
    mode.bandsVisible = mode.fftVisible = true;
    mode.setBandCount (31);

    constexpr int bands = 31;
    constexpr float level = -40.0f;
    probe.setBands (std::vector<float> (bands, level), std::vector<float> (bands, level - 10.0f), std::vector<float> (bands, level));
    probe.setBins (std::vector<float> (4097, level), std::vector<float> (4097, level), std::vector<float> (4097, level), { 8192, 48000.0 });
    rig.processor.annotations.addMeasurement (1000.0f, "mid");

    const auto pictureAt = [&] (float scale) { return probe.paintedAt (scale); };
    pictureAt (1.0f);

    const auto& scene = probe.scene();
    const auto w = 900.0f, h = 568.0f;
    const auto axes = rig.processor.viewport.mappingFor (w, h);
    const auto meterBand = BandGrid::bandOf (1000.0, bands);

    // Bodies from the envelope's floor to the view's foot, level lines at the level, one of each
    // per band in view; the meter's band in paints of its own (after the three of the others).
    int bodies = 0, lines = 0;

    for (const auto& bar : scene.bars)
    {
        if (bar.body)
        {
            ++bodies;
            EXPECT_FLOAT_EQ (bar.area.getBottom(), h);
            EXPECT_NEAR (bar.area.getY(), axes.clampedYOf (level - 10.0f), 1.0e-3f);
        }
        else if (bar.paint % 3 == 2)
        {
            ++lines;
            EXPECT_NEAR (bar.area.getCentreY(), axes.clampedYOf (level), 1.0e-3f);
        }

        if (bar.paint >= 3)
        {
            float left, barWidth;
            ASSERT_TRUE (rig.view->barGeometry (meterBand, bands, w, left, barWidth));
            EXPECT_FLOAT_EQ (bar.area.getX(), left) << "only the meter's band is highlighted";
        }
    }

    EXPECT_EQ (bodies, bands);
    EXPECT_EQ (lines, bands);
    EXPECT_EQ (scene.barPaints.size(), 15u) << "the signal's, the meter band's, the sidechain's, another instance's, a recalled moment's and two collision marks";

    // The curve: one vertex per pixel column, at the level.
    ASSERT_TRUE (scene.main.shown);
    ASSERT_EQ (scene.main.x.size(), (size_t) w);
    EXPECT_NEAR (scene.main.y[450], axes.clampedYOf (level), 1.0e-3f);

    // The meter, within a clip that holds its band.
    ASSERT_EQ (scene.meters.size(), 1u);
    EXPECT_TRUE (scene.meters[0].clip.contains ((int) axes.xOf ((float) BandGrid::centre (meterBand, bands)), (int) axes.clampedYOf (level)));

    // At a scale of 2 the curve's vertices are in the frame's pixels.
    pictureAt (2.0f);
    EXPECT_NEAR (scene.main.x[10], 20.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (scene.curveThickness, 2.0f * SpectrumStyles::lineThickness);
}
