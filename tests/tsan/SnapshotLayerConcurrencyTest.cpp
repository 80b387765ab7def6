// Run under ThreadSanitizer: snapshots readied and drawn band by band on the message thread and
// the paint helper together, frame after frame, the bands shown as they are done on every other
// frame, against the same snapshots laid one at a time.

#include "render/CurveRasterizer.h"
#include "render/SnapshotLayer.h"
#include "render/SolidRectFill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    struct Drawing
    {
        CurveRasterizer curve;
        SolidRectFill bars;
        std::vector<float> x, y;
    };

    constexpr int width = 360, height = 240;

    /** Readies snapshot s of a frame: a wavy curve under a row of translucent bars. */
    SnapshotLayer::RowPainter prepare (Drawing& d, int s, int frame)
    {
        d.x.clear();
        d.y.clear();

        for (int i = 0; i < width; ++i)
        {
            d.x.push_back ((float) i);
            d.y.push_back (120.0f + 80.0f * std::sin ((float) i * 0.03f * (float) (s + 1) + (float) frame));
        }

        d.curve.prepare (width, height, d.x.data(), d.y.data(), width, 1.5f, juce::Colour (0xc0ff8040));
        d.bars.clear();

        for (int b = 0; b < 30; ++b)
        {
            const auto top = 60.0f + 40.0f * std::sin ((float) (b + s + frame) * 0.7f);
            d.bars.add ({ (float) b * 12.0f + 0.3f, top, 11.5f, 90.0f }, 1.0f, juce::Colour (0x40a0c0ff), width, height);
        }

        const auto rows = d.curve.getRows().getUnionWith (d.bars.getRows());
        return { rows, [&d] (const juce::Image::BitmapData& pixels, juce::Range<int> band)
        {
            const auto curveColumns = d.curve.blendRows (pixels, band);
            const auto barColumns = d.bars.fillRows (pixels, band);
            return curveColumns.isEmpty() ? barColumns : (barColumns.isEmpty() ? curveColumns : curveColumns.getUnionWith (barColumns));
        } };
    }
}

TEST (SnapshotLayerConcurrency, SnapshotsDrawnTogetherRaceFreeAndAsInTurn)
{
    constexpr int numSnapshots = 6;
    SnapshotLayer together, inTurn;
    inTurn.setHelperEnabled (false);
    std::vector<std::unique_ptr<Drawing>> drawings, plainDrawings;

    for (int s = 0; s < numSnapshots; ++s)
    {
        drawings.push_back (std::make_unique<Drawing>());
        plainDrawings.push_back (std::make_unique<Drawing>());
    }

    for (int frame = 0; frame < 12; ++frame)
    {
        together.begin (width, height, 1.0f);
        inTurn.begin (width, height, 1.0f);
        std::vector<SnapshotLayer::HandDrawn> batch;

        for (int s = 0; s < numSnapshots; ++s)
        {
            auto& d = *drawings[(size_t) s];
            batch.push_back ({ 0.2f + 0.13f * (float) s, [&d, s, frame] { return prepare (d, s, frame); } });
            inTurn.add (0.2f + 0.13f * (float) s, prepare (*plainDrawings[(size_t) s], s, frame));
        }

        // On every other frame each band is shown as soon as it is done, while the helper
        // still draws the others.
        juce::Image a (juce::Image::ARGB, width, height, true), b (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics ga (a), gb (b);
            together.addTogether (batch, frame % 2 == 0 ? &ga : nullptr, (float) width, (float) height);
            together.finish (1);
            inTurn.finish (1);
            together.drawTo (ga, (float) width, (float) height);
            inTurn.drawTo (gb, (float) width, (float) height);
        }

        int differing = 0;

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        ASSERT_EQ (differing, 0) << "frame " << frame;
    }
}
