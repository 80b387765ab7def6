#include "display/HistoryPane.h"
#include "tests/support/Pictures.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int rowSamples = 4800;   // a tenth of a second at 48 kHz: one row of the ring

    /** The ring column a sweep of `rows` rows reaches at row i: 20 Hz up to 20 kHz. */
    int sweepColumn (int i, int rows)
    {
        return juce::jlimit (0, SessionSpectrumRing::numColumns - 1, i * SessionSpectrumRing::numColumns / rows);
    }

    double columnCentreHz (int column)
    {
        return 20.0 * std::pow (1000.0, (column + 0.5) / SessionSpectrumRing::numColumns);
    }

    /** Appends `rows` rows of a sweep (one column at -10 dB, the rest at the floor), each tagged
        with song time from `songFrom` when it is not negative. */
    void appendSweep (SessionSpectrumRing& ring, int from, int rows, int sweepRows, double songFrom = -1.0)
    {
        for (int i = from; i < from + rows; ++i)
        {
            auto columns = SpectrumColumns::silence();
            columns[(size_t) sweepColumn (i, sweepRows)] = SpectrumColumns::quantised (-10.0f);
            ring.append (columns, rowSamples, 48000.0, songFrom >= 0.0 ? songFrom + (i - from) * 0.1 : -1.0);
        }
    }

    juce::Image paneImage (HistoryPane& pane)
    {
        return pane.createComponentSnapshot (pane.getLocalBounds(), false, 1.0f);
    }

    /** How bright a pixel is (the ramp climbs in lightness, so this orders levels). */
    float brightness (juce::Colour c)
    {
        return c.getPerceivedBrightness();
    }
}

TEST (HistoryPane, TheRampClimbsInLightnessFromTheBackgroundThroughTheLedCyan)
{
    auto last = -1.0f;

    for (int i = 0; i <= 64; ++i)
    {
        const auto c = SpectrogramPicture::rampColour ((float) i / 64.0f);
        EXPECT_GE (brightness (c), last) << "at " << i;
        last = brightness (c);
    }

    const auto middle = SpectrogramPicture::rampColour (0.7f);
    EXPECT_GT (middle.getBlue(), middle.getRed() + 60) << "the middle of the ramp is the LED's cyan";
    EXPECT_LT (brightness (SpectrogramPicture::rampColour (0.0f)), 0.08f) << "its foot is the dark theme's";
}

TEST (HistoryPane, ShowsTheNewestRowOnTopOnTheDisplaysFrequencyMapping)
{
    SessionSpectrumRing ring;
    ViewportRange viewport;
    AnnotationModel annotations;
    appendSweep (ring, 0, 600, 600);

    HistoryPane pane (ring, viewport, annotations);
    pane.setBounds (0, 0, 928, 205);
    pane.setSpanSeconds (60.0);   // the whole sweep over the pane's height
    const auto area = pane.getPictureArea();
    ASSERT_EQ (area, juce::Rectangle<int> (28, 5, 900, 200));
    const auto picture = paneImage (pane);
    keepPicture (picture, "history-pane-sweep");

    const auto axes = viewport.mappingFor (900.0f, 1.0f);
    const auto litAt = [&] (int row, int y)
    {
        // The sweep's column of that row is lit, a column far from it is not.
        const auto x = area.getX() + juce::roundToInt (axes.xOf ((float) columnCentreHz (sweepColumn (row, 600))));
        const auto away = area.getX() + juce::roundToInt (axes.xOf ((float) columnCentreHz ((sweepColumn (row, 600) + 256) % 512)));
        return std::pair { brightness (picture.getPixelAt (x, area.getY() + y)), brightness (picture.getPixelAt (away, area.getY() + y)) };
    };

    for (const auto& [y, row] : { std::pair { 0, 599 }, std::pair { 100, 299 }, std::pair { 199, 2 } })
    {
        const auto [lit, dark] = litAt (row, y);
        EXPECT_GT (lit, 0.6f) << "row " << row << " at y " << y;
        EXPECT_LT (dark, 0.1f) << "row " << row << " at y " << y;
        EXPECT_NEAR ((double) pane.rowAt (y), (double) row, 3.0);
    }

    // The level ruler's range is the colour scale: the sweep's -10 dB above a range ending at
    // -20 dB is at the ramp's top, and below one starting at 0 dB at its foot.
    const auto sweepPixel = [&]
    {
        const auto x = area.getX() + juce::roundToInt (axes.xOf ((float) columnCentreHz (sweepColumn (599, 600))));
        return paneImage (pane).getPixelAt (x, area.getY());
    };

    viewport.setDBRange (-60.0f, -20.0f);
    EXPECT_EQ (sweepPixel(), SpectrogramPicture::rampColour (1.0f));
    viewport.setDBRange (0.0f, 12.0f);
    EXPECT_EQ (sweepPixel(), SpectrogramPicture::rampColour (0.0f));
    viewport.setDBRange (-90.0f, 4.0f);

    // Zoomed in to ten seconds, the same pixel row holds a much newer row.
    pane.setSpanSeconds (1.0);
    EXPECT_DOUBLE_EQ (pane.getSpanSeconds(), HistoryPane::shortestSpanSeconds);
    EXPECT_NEAR ((double) pane.rowAt (100), 549.0, 1.0);
    pane.setSpanSeconds (1.0e9);
    EXPECT_DOUBLE_EQ (pane.getSpanSeconds(), 600.0) << "the whole ring at most";
}

TEST (HistoryPane, RowsWrittenOneAtATimeMakeThePictureARebuildMakesAndAStillPaneRepaintsNothing)
{
    SessionSpectrumRing ring;
    ViewportRange viewport;
    AnnotationModel annotations;

    // Zoomed so that a pixel row is more than a ring row, and less.
    for (const auto span : { 60.0, 10.0, 30.0 })
    {
        appendSweep (ring, 0, 100, 400);
        HistoryPane growing (ring, viewport, annotations);
        growing.setBounds (0, 0, 428, 125);
        growing.setSpanSeconds (span);

        for (int i = 100; i < 400; i += 7)
        {
            appendSweep (ring, i, 7, 400);
            EXPECT_TRUE (growing.update());
        }

        HistoryPane fresh (ring, viewport, annotations);
        fresh.setBounds (0, 0, 428, 125);
        fresh.setSpanSeconds (span);

        const auto difference = comparePictures (paneImage (growing), paneImage (fresh));
        EXPECT_EQ (difference.pixels, 0) << "span " << span << ": the newest rows, written as they came, are what a new pane draws";
        EXPECT_FALSE (growing.update()) << "no new row, nothing to do";
    }

    // A silence longer than the pane: new rows change no pixel, so nothing is repainted.
    HistoryPane pane (ring, viewport, annotations);
    pane.setBounds (0, 0, 428, 125);
    pane.setSpanSeconds (10.0);

    for (int i = 0; i < 200; ++i)
        ring.append (SpectrumColumns::silence(), rowSamples, 48000.0, -1.0);

    pane.update();
    ring.append (SpectrumColumns::silence(), rowSamples, 48000.0, -1.0);
    EXPECT_FALSE (pane.update());
}

TEST (HistoryPane, ARowIsRecalledByAClickTheKeysStepAndEscapeGoesLive)
{
    SessionSpectrumRing ring;
    ViewportRange viewport;
    AnnotationModel annotations;
    appendSweep (ring, 0, 300, 300);
    appendSweep (ring, 300, 300, 300, 40.0);   // the newer half played by the host from 0:40

    HistoryPane pane (ring, viewport, annotations);
    pane.setBounds (0, 0, 628, 105);
    pane.setSpanSeconds (60.0);

    std::vector<float> recalled;
    double recalledTime = 0.0, recalledAge = 0.0;
    auto live = 0;
    pane.onRecall = [&] (const float* levels, double hostTime, double age)
    {
        recalled.assign (levels, levels + SessionSpectrumRing::numColumns);
        recalledTime = hostTime;
        recalledAge = age;
    };
    pane.onLive = [&] { ++live; };

    // Near the foot: an untagged row of the session's first half.
    ASSERT_TRUE (pane.recallAt (90));
    const auto row = pane.getRecalledRow();
    EXPECT_LT (row, 300);
    EXPECT_TRUE (pane.isParked()) << "the row stays where it was clicked";
    EXPECT_LT (recalledTime, 0.0);
    EXPECT_NEAR (recalledAge, (599 - row) / 10.0, 1.0e-9);
    ASSERT_EQ (recalled.size(), (size_t) SessionSpectrumRing::numColumns);
    EXPECT_FLOAT_EQ (recalled[(size_t) sweepColumn ((int) row, 300)], -10.0f);

    // Recording goes on; the parked pane holds still.
    appendSweep (ring, 600, 20, 300);
    EXPECT_FALSE (pane.update());
    EXPECT_EQ (pane.rowAt (90), row);

    EXPECT_TRUE (pane.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (pane.getRecalledRow(), row + 1);
    EXPECT_TRUE (pane.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (pane.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (pane.getRecalledRow(), row - 1);

    // Near the top, a row the host played: its song time comes with it.
    ASSERT_TRUE (pane.recallAt (2));
    EXPECT_GT (recalledTime, 40.0);
    EXPECT_LT (recalledTime, 70.0);
    EXPECT_TRUE (pane.readOutAt ({ 300, 7 }).contains ("Song 1:"));
    EXPECT_TRUE (pane.readOutAt ({ 300, 100 }).contains (juce::String (juce::CharPointer_UTF8 ("dB,  \xe2\x88\x92"))))
        << pane.readOutAt ({ 300, 100 });

    EXPECT_TRUE (pane.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (live, 1);
    EXPECT_EQ (pane.getRecalledRow(), -1);
    EXPECT_TRUE (pane.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "a second Escape follows the newest row";
    EXPECT_FALSE (pane.isParked());
    EXPECT_EQ (pane.rowAt (0), 619);

    // Scrolled back by a page, and back to the newest row.
    EXPECT_TRUE (pane.keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey)));
    EXPECT_TRUE (pane.isParked());
    EXPECT_LT (pane.rowAt (0), 619 - 200);
    EXPECT_TRUE (pane.keyPressed (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_FALSE (pane.isParked());
}

TEST (HistoryPane, AnnotationsAreTickedWhereTheirSongTimeIsShown)
{
    SessionSpectrumRing ring;
    ViewportRange viewport;
    AnnotationModel annotations;
    appendSweep (ring, 0, 300, 300, 100.0);   // song 1:40 .. 2:10

    auto* meter = annotations.addMeasurement (1000.0f, {});
    meter->timeline = 120.05;
    meter->colour = juce::Colour (0xffffaa33);
    meter->note = "Harsh here\nsecond line";
    auto* stroke = annotations.addStroke ({ { 100.0f, -20.0f }, { 200.0f, -30.0f } });
    stroke->timeline = 5.0;   // never shown: no row holds it

    HistoryPane pane (ring, viewport, annotations);
    pane.setBounds (0, 0, 628, 155);
    pane.setSpanSeconds (30.0);

    const auto ticks = pane.visibleTicks();
    ASSERT_EQ (ticks.size(), 1u);
    EXPECT_EQ (ticks[0].name, "Meter 1.00 kHz: Harsh here");
    EXPECT_NEAR ((double) ticks[0].y, (130.0 - 120.05) / 30.0 * 150.0, 2.0);

    const auto picture = paneImage (pane);
    const auto y = pane.getPictureArea().getY() + ticks[0].y;
    EXPECT_EQ (picture.getPixelAt (HistoryPane::timeEdgeWidth - 3, y), meter->colour) << "the tick in the meter's colour";

    double songTime = -1.0;
    pane.onRecallSongTime = [&] (double t) { songTime = t; };
    EXPECT_TRUE (pane.readOutAt ({ HistoryPane::timeEdgeWidth - 3, y }).startsWith ("Meter 1.00 kHz: Harsh here   Song 2:00.0"));
}
