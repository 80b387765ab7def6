#include "render/SpectrumFrame.h"
#include "render/WindowRenderer.h"

SpectrumFrame::SpectrumFrame (PaintBackdrop backdropPainter, PaintMeter meterPainter)
    : paintBackdrop (std::move (backdropPainter)), paintMeter (std::move (meterPainter))
{
}

bool SpectrumFrame::setBackground (const juce::Image& newBackground, juce::Point<int> newPosition)
{
    if (newBackground == windowBackground && newPosition == positionOnBackground)
        return false;

    windowBackground = newBackground;
    positionOnBackground = newPosition;
    backdropKey = 0;
    return true;
}

juce::uint64 SpectrumFrame::backgroundKey() const noexcept
{
    auto key = (juce::uint64) reinterpret_cast<juce::pointer_sized_uint> (windowBackground.getPixelData().get());
    return key * 31 + (juce::uint64) (positionOnBackground.x * 65536 + positionOnBackground.y);
}

void SpectrumFrame::prepareBackdrop (float scale, float w, float h, juce::uint64 key, bool withOverlay)
{
    if (key == backdropKey && backdrop.isValid())
        return;

    const auto pixelWidth = juce::roundToInt (w * scale), pixelHeight = juce::roundToInt (h * scale);

    if (backdrop.getWidth() != pixelWidth || backdrop.getHeight() != pixelHeight)
        backdrop = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, false, juce::SoftwareImageType());

    // Drawn as the window would draw them there: the background at the view's place on it
    // (clear where there is none), then what the view lays over it.
    backdrop.clear (backdrop.getBounds());
    juce::Graphics picture (backdrop);
    picture.addTransform (juce::AffineTransform::scale (scale));

    if (windowBackground.isValid())
        picture.drawImageAt (windowBackground, -positionOnBackground.x, -positionOnBackground.y);

    if (withOverlay && paintBackdrop != nullptr)
        paintBackdrop (picture, w, h);

    backdropKey = key;
}

void SpectrumFrame::draw (const SpectrumScene& scene, float scale, juce::uint64 layoutKey,
                          juce::RectangleList<int>* changed, juce::uint64 keyShown)
{
    // The curves' coverage first: their marks are the rows they cover, column by column.
    for (auto [curve, rasterizer] : { std::pair { &scene.behind[0], &behindCurves[0] }, std::pair { &scene.behind[1], &behindCurves[1] },
                                      std::pair { &scene.peak, &peakCurve }, std::pair { &scene.main, &mainCurve } })
        if (curve->shown)
            rasterizer->prepare (backdrop.getWidth(), backdrop.getHeight(), curve->x.data(), curve->y.data(), (int) curve->x.size(),
                                 scene.curveThickness, curve->colour);

    updateBarPaints (scene, scale);

    frame.begin (backdrop, layoutKey);
    mark (scene, scale);
    frame.restore();
    paintScene (scene, scale);

    if (windowBackground.isValid())
    {
        frame.show (scale, changed);
        shownKey = keyShown;
    }
}

void SpectrumFrame::paintInto (juce::Graphics& g, float scale) const
{
    // The transform undoes the context's scale exactly: the picture is copied, not resampled.
    // Over the window's background the picture is opaque, and the window's renderer copies its
    // rows as they are. Over nothing it is translucent, and blended whole.
    const auto transform = juce::AffineTransform::scale (1.0f / scale);

    if (windowBackground.isValid())
        if (auto* renderer = dynamic_cast<WindowRenderer*> (&g.getInternalContext()))
            if (renderer->copyOpaquePicture (frame.getShown(), transform))
                return;

    g.drawImageTransformed (windowBackground.isValid() ? frame.getShown() : frame.getImage(), transform);
}

void SpectrumFrame::updateBarPaints (const SpectrumScene& scene, float scale)
{
    if (scene.bars.empty() || (scene.barPaintsKey == barPaintsKey && ! barPaints.empty()))
        return;

    barPaints.clear();

    for (const auto& paint : scene.barPaints)
        barPaints.push_back ({ paint.top, paint.gradient ? std::make_unique<SolidRectFill::VerticalGradient> (paint.top, paint.bottom, scene.height, scale)
                                                         : nullptr });

    barPaintsKey = scene.barPaintsKey;
}

void SpectrumFrame::mark (const SpectrumScene& scene, float scale)
{
    const auto everything = frame.getImage().getBounds();

    // A span in physical pixels, a pixel wider either side than JUCE's rounding can reach.
    const auto physical = [scale] (float start, float end)
    {
        const auto a = start * scale, b = end * scale;

        if (! (std::isfinite (a) && std::isfinite (b)))
            return juce::Range<int> (-1, std::numeric_limits<int>::max() / 2);

        const auto limit = [] (float v) { return (int) juce::jlimit (-1.0e6f, 1.0e6f, v); };
        return juce::Range<int> (limit (std::floor (a)) - 1, limit (std::ceil (b)) + 2);
    };

    const auto markRows = [&] (juce::Range<int> columns, juce::Range<int> rows)
    {
        frame.mark (juce::Rectangle<int> (columns.getStart(), rows.getStart(), columns.getLength(), rows.getLength()).getIntersection (everything));
    };

    // The whole of a bar, and all it covers down to the view's foot when it is a body.
    const auto markWhole = [&] (const SpectrumScene::Bar& bar)
    {
        markRows (physical (bar.area.getX(), bar.area.getRight()),
                  physical (bar.area.getY(), bar.body ? juce::jmax (bar.area.getBottom(), scene.height) : bar.area.getBottom()));
    };

    // A bar drawn in the same columns and paint as the one in its place before is the same
    // inside: its pixels change only between its old and new top, and its old and new foot (a
    // body's foot is the view's, where it stays). Any other is new or gone, and all of it is.
    // (At another scale the frame is a new size, and rebuilt whole.)
    const auto samePaints = scene.barPaintsKey == barsMarkedPaintsKey && juce::exactlyEqual (scale, barsMarkedScale);

    for (size_t i = 0; i < scene.bars.size(); ++i)
    {
        const auto& bar = scene.bars[i];
        const auto* before = i < barsMarked.size() ? &barsMarked[i] : nullptr;

        if (before == nullptr || ! samePaints || before->paint != bar.paint || before->body != bar.body
            || ! juce::exactlyEqual (before->area.getX(), bar.area.getX()) || ! juce::exactlyEqual (before->area.getWidth(), bar.area.getWidth())
            || (bar.body && ! juce::exactlyEqual (before->area.getBottom(), bar.area.getBottom())))
        {
            markWhole (bar);

            if (before != nullptr)
                markWhole (*before);

            continue;
        }

        const auto columns = physical (bar.area.getX(), bar.area.getRight());
        const auto top = bar.area.getY(), topBefore = before->area.getY();
        markRows (columns, physical (juce::jmin (top, topBefore), juce::jmax (top, topBefore)));

        if (! bar.body)
        {
            const auto foot = bar.area.getBottom(), footBefore = before->area.getBottom();
            markRows (columns, physical (juce::jmin (foot, footBefore), juce::jmax (foot, footBefore)));
        }
    }

    for (auto i = scene.bars.size(); i < barsMarked.size(); ++i)
        markWhole (barsMarked[i]);

    barsMarked.assign (scene.bars.begin(), scene.bars.end());
    barsMarkedPaintsKey = scene.barPaintsKey;
    barsMarkedScale = scale;

    for (const auto* curve : { scene.behind[0].shown ? &behindCurves[0] : nullptr, scene.behind[1].shown ? &behindCurves[1] : nullptr,
                               scene.peak.shown ? &peakCurve : nullptr, scene.main.shown ? &mainCurve : nullptr })
    {
        if (curve == nullptr)
            continue;

        // A curve's columns join the ones beside them: in each strip, the rows from its highest
        // to its lowest pixel there are marked at once.
        const auto columns = curve->getColumns();
        auto strip = -1, first = 0, end = 0;
        juce::Range<int> rowsInStrip;

        const auto markStrip = [&]
        {
            if (strip >= 0)
                frame.mark ({ first, rowsInStrip.getStart(), end - first, rowsInStrip.getLength() });
        };

        for (auto x = columns.getStart(); x < columns.getEnd(); ++x)
        {
            const auto rows = curve->getRowsInColumn (x);

            if (rows.isEmpty())
                continue;

            if (x / LiveFrame::stripWidth != strip)
            {
                markStrip();
                strip = x / LiveFrame::stripWidth;
                first = x;
                rowsInStrip = rows;
            }
            else
            {
                rowsInStrip = rowsInStrip.getUnionWith (rows);
            }

            end = x + 1;
        }

        markStrip();
    }

    for (const auto& meter : scene.meters)
    {
        const auto columns = physical ((float) meter.clip.getX(), (float) meter.clip.getRight());
        const auto rows = physical ((float) meter.clip.getY(), (float) meter.clip.getBottom());
        frame.mark (juce::Rectangle<int> (columns.getStart(), rows.getStart(), columns.getLength(), rows.getLength()).getIntersection (everything));
    }
}

void SpectrumFrame::paintScene (const SpectrumScene& scene, float scale)
{
    const auto& image = frame.getImage();

    const auto anyBehind = std::any_of (scene.behind.begin(), scene.behind.end(), [] (const auto& c) { return c.shown; });

    if (! scene.bars.empty() || anyBehind || scene.peak.shown || scene.main.shown)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        // Each bar only where the frame is rebuilt: elsewhere its pixels are there already. A
        // signal behind has its curve between its own bars and whatever comes after.
        size_t nextBehind = 0;
        const auto blendBehindUpTo = [&] (size_t bar)
        {
            for (; nextBehind < scene.behind.size() && scene.barsUnderBehind[nextBehind] <= bar; ++nextBehind)
                if (scene.behind[nextBehind].shown)
                    behindCurves[nextBehind].blendRows (pixels, behindCurves[nextBehind].getRows());
        };

        for (size_t i = 0; i < scene.bars.size(); ++i)
        {
            blendBehindUpTo (i);

            const auto& bar = scene.bars[i];
            const auto left = bar.area.getX() * scale, right = bar.area.getRight() * scale;

            if (! (std::isfinite (left) && std::isfinite (right)) || (size_t) bar.paint >= barPaints.size())
                continue;

            const auto columns = juce::Range<int> ((int) juce::jlimit (-1.0f, (float) image.getWidth(), std::floor (left)) - 1,
                                                   (int) juce::jlimit (-1.0f, (float) image.getWidth(), std::ceil (right)) + 2);
            const auto& paint = barPaints[(size_t) bar.paint];

            frame.forEachPiece (columns, [&] (juce::Rectangle<int> clip)
            {
                if (paint.gradient != nullptr)
                    SolidRectFill::fill (pixels, bar.area, scale, *paint.gradient, clip);
                else
                    SolidRectFill::fill (pixels, bar.area, scale, paint.colour, clip);
            });
        }

        blendBehindUpTo (std::numeric_limits<size_t>::max());

        // The curves lie within the rows marked for them, all rebuilt.
        if (scene.peak.shown)
            peakCurve.blendRows (pixels, peakCurve.getRows());

        if (scene.main.shown)
            mainCurve.blendRows (pixels, mainCurve.getRows());
    }

    if (scene.meters.empty() || paintMeter == nullptr)
        return;

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    for (const auto& meter : scene.meters)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (meter.clip);
        paintMeter (g, meter);
    }
}
