// Loading and saving a large valid session state that is kept whole (every meter and stroke a
// document keeps, and snapshots with full spectra: about 6 MB), each against JUCE parsing the
// same text in the same run; and how long the worst hostile inputs of each kind take to be
// refused.

#include "plugin/PluginProcessor.h"
#include "plugin/SavedStateReader.h"
#include "tests/support/StateBlocks.h"

#include <benchmark/benchmark.h>

namespace
{
    juce::MemoryBlock largeState()
    {
        QuillviewProcessor processor;
        auto& model = processor.annotations;

        for (int i = 0; i < DocumentBounds::maxMeters; ++i)
            model.addMeasurement (20.0f * std::pow (1000.0f, (float) i / DocumentBounds::maxMeters), "meter " + juce::String (i));

        const auto pointsPerStroke = (int) DocumentBounds::maxShownStrokePoints / DocumentBounds::maxStrokes;

        for (int s = 0; s < DocumentBounds::maxStrokes; ++s)
        {
            std::vector<StrokePoint> points;

            for (int i = 0; i < pointsPerStroke; ++i)
                points.emplace_back (20.0f * std::pow (1000.0f, (float) i / (float) pointsPerStroke), -30.0f + 10.0f * std::sin ((float) (i + s) * 0.1f));

            auto* stroke = model.addStroke (points);
            stroke->caps.assign (points.size(), -20.0f);
            stroke->sourceCaps = stroke->caps;
        }

        for (int i = 0; i < 48; ++i)
        {
            SnapshotCaptureData data;
            data.fftMagnitudes.resize (16385);

            for (size_t k = 0; k < data.fftMagnitudes.size(); ++k)
                data.fftMagnitudes[k] = -30.0f - 50.0f * (float) k / 16385.0f + (float) (i % 7);

            model.addSnapshot (std::move (data));
        }

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    const juce::MemoryBlock& sharedState()
    {
        static const auto block = largeState();
        return block;
    }

    juce::String textOf (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    /** Baseline: JUCE's XML parser reading the same text into a tree. */
    void parseWithJuce (benchmark::State& state)
    {
        const auto text = textOf (sharedState());

        for (auto _ : state)
            benchmark::DoNotOptimize (juce::parseXML (text));

        state.counters["MB"] = (double) sharedState().getSize() / 1.0e6;
    }

    void loadState (benchmark::State& state)
    {
        const auto& block = sharedState();
        QuillviewProcessor processor;

        for (auto _ : state)
            processor.setStateInformation (block.getData(), (int) block.getSize());

        state.counters["meters"] = processor.annotations.measurements.size();
        state.counters["strokePoints"] = (double) processor.annotations.shownStrokePoints();
    }

    void saveState (benchmark::State& state)
    {
        const auto& block = sharedState();
        QuillviewProcessor processor;
        processor.setStateInformation (block.getData(), (int) block.getSize());

        for (auto _ : state)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            benchmark::DoNotOptimize (saved.getData());
        }
    }

    void checkOnly (benchmark::State& state)
    {
        const auto& block = sharedState();

        for (auto _ : state)
            benchmark::DoNotOptimize (SavedStateReader::check (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9));
    }

    //==============================================================================
    // Hostile inputs of about the same size, refused whole.
    std::string hostile (int kind)
    {
        constexpr size_t size = 6'000'000;
        std::string text = "<Quillview>";

        switch (kind)
        {
            case 0:     // nesting far deeper than the format has
                while (text.size() < size)
                    text += "<Snapshot>";
                break;

            case 1:     // meters, then a processing instruction followed by text near the end
                while (text.size() < size)
                    text += "<Measurement freq=\"1000\" note=\"x\"/>";
                text += "<Snapshot><?xml version=\"5.0\"?>M/></Snapshot></Quillview>";
                break;

            case 2:     // a comment that never closes
                text += "<!--";
                text.append (size, '-');
                break;

            case 3:     // an attribute value that never closes
                text += "<Measurement note=\"";
                text.append (size, 'a');
                break;

            default:    // as many different attribute names as fit
                text = "<Quillview";

                for (int i = 0; text.size() < size; ++i)
                    text += " a" + std::to_string (i) + "=\"1\"";
                break;
        }

        return text;
    }

    void refuseHostile (benchmark::State& state)
    {
        const auto text = hostile ((int) state.range (0));
        const auto block = wrapStateText (text);

        QuillviewProcessor processor;

        for (auto _ : state)
            processor.setStateInformation (block.getData(), (int) block.getSize());

        state.counters["MB"] = (double) block.getSize() / 1.0e6;
        state.counters["refusal"] = (double) SavedStateReader::check (text.data(), text.size());
    }
}

BENCHMARK (parseWithJuce)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (loadState)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (saveState)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (checkOnly)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (refuseHostile)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);
