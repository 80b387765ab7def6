/*
 * Checks the state behind the analyzer's view: the frequency and level window, the choice between
 * bands and FFT, and the option tables for the choices. The tests drive an object through its
 * setters or through fromXml and then read its public fields, so clamping and fallbacks show up as
 * plain numbers. A listener that counts its calls shows which changes are announced and which pass
 * in silence.
 */
#include "plugin/AnalyzerOptions.h"
#include "plugin/SpectrumDisplayMode.h"
#include "plugin/ViewportRange.h"

#include <gtest/gtest.h>

namespace
{
    // Listens to both classes, though each test registers it with just one. Counts, unlike flags,
    // tell one notification from two.
    struct CountingListener  : ViewportRange::Listener, SpectrumDisplayMode::Listener
    {
        void viewportRangeChanged() override       { ++viewportCalls; }
        void spectrumDisplayModeChanged() override { ++modeCalls; }
        int viewportCalls = 0, modeCalls = 0;
    };

    // The edges asked for and the edges expected back, in Hz or in dB depending on the table.
    struct RangeCase { float lo, hi, expectedLo, expectedHi; };
}

TEST (ViewportRange, ClampsFrequencyRequests)
{
    // The window stays within 20 Hz to 20 kHz and spans at least an octave. The lower edge is kept
    // where possible, so 300..100 becomes 300..600. At 15000 an octave would end at 30000, past
    // the limit, so the window becomes 10000..20000 instead. A NaN lower edge comes out as 20 Hz.
    const RangeCase cases[] {
        { 1000.0f, 1500.0f,    1000.0f,  2000.0f },    // less than an octave: the top moves up
        { 15000.0f, 16000.0f,  10000.0f, 20000.0f },   // no room above: the window sits at the top
        { 5.0f, 100000.0f,     20.0f,    20000.0f },
        { 300.0f, 100.0f,      300.0f,   600.0f },     // reversed edges
        { 20000.0f, 20000.0f,  10000.0f, 20000.0f },
        { std::numeric_limits<float>::quiet_NaN(), 5000.0f, 20.0f, 5000.0f },
    };

    for (const auto& c : cases)
    {
        ViewportRange viewport;
        viewport.setFrequencyRange (c.lo, c.hi);
        EXPECT_FLOAT_EQ (viewport.minFreq, c.expectedLo) << c.lo << ".." << c.hi;
        EXPECT_FLOAT_EQ (viewport.maxFreq, c.expectedHi) << c.lo << ".." << c.hi;
    }
}

TEST (ViewportRange, ClampsLevelRequests)
{
    // Levels stay within -118..12 dB, at least 6 dB apart. From 10 the top would have to be 16, so
    // the window slides down to 6..12. An infinite top is not clamped to 12: it gives 4, the same
    // value a missing attribute gives.
    const RangeCase cases[] {
        { -50.0f, -48.0f,  -50.0f, -44.0f },
        { 10.0f, 11.0f,    6.0f,   12.0f },
        { -200.0f, 50.0f,  -118.0f, 12.0f },
        { 20.0f, 30.0f,    6.0f,   12.0f },
        { -120.0f, -119.0f, -118.0f, -112.0f },
        { -60.0f, std::numeric_limits<float>::infinity(), -60.0f, 4.0f },
    };

    for (const auto& c : cases)
    {
        ViewportRange viewport;
        viewport.setDBRange (c.lo, c.hi);
        EXPECT_FLOAT_EQ (viewport.minDB, c.expectedLo) << c.lo << ".." << c.hi;
        EXPECT_FLOAT_EQ (viewport.maxDB, c.expectedHi) << c.lo << ".." << c.hi;
    }
}

TEST (ViewportRange, NotifiesOnlyWhenAnEdgeMoves)
{
    ViewportRange viewport;
    CountingListener listener;
    viewport.addListener (&listener);

    // None of these moves an edge: the first and third name the starting values, and 1.0e-7 is
    // below the spacing of floats near 20, so the second asks for exactly 20 again.
    viewport.setFrequencyRange (20.0f, 20000.0f);
    viewport.setFrequencyRange (20.0f + 1.0e-7f, 20000.0f);
    viewport.setDBRange (-90.0f, 4.0f);
    EXPECT_EQ (listener.viewportCalls, 0);

    viewport.setFrequencyRange (100.0f, 1000.0f);
    viewport.setDBRange (-60.0f, 0.0f);
    // Both calls move both of their edges, yet each notifies once: four moved edges, two
    // notifications.
    EXPECT_EQ (listener.viewportCalls, 2);

    viewport.removeListener (&listener);
    viewport.setDBRange (-30.0f, 0.0f);
    EXPECT_EQ (listener.viewportCalls, 2);
}

TEST (ViewportRange, ReadsItsOwnElementThroughTheClampingSetters)
{
    ViewportRange viewport;
    juce::XmlElement element ("Viewport");
    element.setAttribute ("minFreq", 100.0);
    // Less than an octave above 100, so reading 200 back shows that the attributes pass through
    // the same clamping as the setter.
    element.setAttribute ("maxFreq", 120.0);
    element.setAttribute ("minDB", -70.0);
    viewport.fromXml (element);

    EXPECT_FLOAT_EQ (viewport.minFreq, 100.0f);
    EXPECT_FLOAT_EQ (viewport.maxFreq, 200.0f);
    EXPECT_FLOAT_EQ (viewport.minDB, -70.0f);
    EXPECT_FLOAT_EQ (viewport.maxDB, 4.0f);   // missing attribute: default

    viewport.fromXml (juce::XmlElement ("SpectrumMode"));   // another element changes nothing
    EXPECT_FLOAT_EQ (viewport.minFreq, 100.0f);

    // The copy starts from the defaults, so 200 and -70 can only have come from the written
    // element.
    ViewportRange copy;
    copy.fromXml (*viewport.toXml());
    EXPECT_FLOAT_EQ (copy.maxFreq, 200.0f);
    EXPECT_FLOAT_EQ (copy.minDB, -70.0f);
}

TEST (SpectrumDisplayMode, SnapsBandCountsToTheTable)
{
    // A count outside the table becomes 31, not its nearest neighbour: 48 is closer to 62, and 200
    // to 124.
    const std::pair<int, int> cases[] { { 11, 11 }, { 31, 31 }, { 62, 62 }, { 93, 93 }, { 124, 124 },
                                        { 0, 31 }, { 48, 31 }, { -3, 31 }, { 200, 31 } };

    for (const auto& [requested, expected] : cases)
    {
        SpectrumDisplayMode mode;
        mode.setBandCount (requested);
        EXPECT_EQ (mode.bandCount, expected) << requested;
    }
}

TEST (SpectrumDisplayMode, NotifiesOnACountChangeAndAlwaysAfterReadingItsElement)
{
    SpectrumDisplayMode mode;
    CountingListener listener;
    mode.addListener (&listener);

    mode.setBandCount (62);
    mode.setBandCount (62);
    EXPECT_EQ (listener.modeCalls, 1);

    mode.fromXml (*mode.toXml());   // unchanged values still notify
    EXPECT_EQ (listener.modeCalls, 2);

    mode.fromXml (juce::XmlElement ("Viewport"));
    EXPECT_EQ (listener.modeCalls, 2);

    mode.removeListener (&listener);
}

TEST (SpectrumDisplayMode, ReadsOlderStatesWhereZeroBandsMeantFftOnly)
{
    struct Case { const char* xml; int bandCount; bool bands, fft; };
    // Without visibility attributes the count decides: 0 shows the FFT alone and 93 the bands
    // alone. Given attributes win, so 62 bands can be stored while hidden.
    const Case cases[] {
        { "<SpectrumMode bandCount=\"0\"/>",                                        31, false, true },
        { "<SpectrumMode bandCount=\"93\"/>",                                       93, true,  false },
        { "<SpectrumMode bandCount=\"62\" bandsVisible=\"0\" fftVisible=\"1\"/>",   62, false, true },
        { "<SpectrumMode bandsVisible=\"1\"/>",                                     31, true,  false },
    };

    for (const auto& c : cases)
    {
        SpectrumDisplayMode mode;
        mode.fromXml (*juce::parseXML (c.xml));
        EXPECT_EQ (mode.bandCount, c.bandCount) << c.xml;
        EXPECT_EQ (mode.bandsVisible, c.bands) << c.xml;
        EXPECT_EQ (mode.fftVisible, c.fft) << c.xml;
    }
}

TEST (AnalyzerOptions, TablesAndChoiceTexts)
{
    EXPECT_EQ (AnalyzerOptions::bandResolutionChoices(),
               juce::StringArray ({ "1/1 Octave (11 bands)", "1/3 Octave (31 bands)", "1/6 Octave (62 bands)",
                                    "1/9 Octave (93 bands)", "1/12 Octave (124 bands)" }));
    EXPECT_EQ (AnalyzerOptions::drWindowChoices(),
               juce::StringArray ({ "400 ms - EBU momentary (BS.1770)", "1 s", "3 s - EBU DR gating (default)",
                                    "6 s", "10 s", "30 s" }));
    EXPECT_EQ (AnalyzerOptions::tiltChoices(), juce::StringArray ({ "Flat (no tilt)", "+3.0 dB/octave", "+4.5 dB/octave" }));
    EXPECT_EQ (AnalyzerOptions::tiltCogLabels(), juce::StringArray ({ "No Tilt", "3.0 dB/octave tilt", "4.5 dB/octave tilt" }));

    // These indices are positions in bandResolutionChoices, so the order of that list matters: 62
    // gives 2, the 1/6 octave entry. Unknown counts give 1, the 31-band entry, in step with the
    // fallback of setBandCount.
    const std::pair<int, int> counts[] { { 11, 0 }, { 31, 1 }, { 62, 2 }, { 93, 3 }, { 124, 4 }, { 0, 1 }, { 7, 1 }, { 200, 1 } };

    for (const auto& [count, index] : counts)
        EXPECT_EQ (AnalyzerOptions::bandResolutionIndexForCount (count), index) << count;
}
