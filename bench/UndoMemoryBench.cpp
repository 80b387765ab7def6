// Memory held by a full undo history (100 steps) of a document with 20 snapshots at order 16,
// against one saved state of the same document, and against what the history would hold if
// every step encoded its own copy of the snapshots' spectra.

#include "model/AnnotationModel.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace
{
    constexpr int numSnapshots = 20;
    constexpr int binsAtOrder16 = 131073;
    constexpr int bands = 124;

    size_t heapInUse() { return mallinfo2().uordblks; }

    void fillDocument (AnnotationModel& model)
    {
        juce::Random random (3);

        for (int s = 0; s < numSnapshots; ++s)
        {
            SnapshotCaptureData capture;
            capture.fftMagnitudes.resize (binsAtOrder16);
            capture.bandMagnitudes.resize (bands);
            capture.bandDrMin.resize (bands);

            for (auto& v : capture.fftMagnitudes)  v = -100.0f + 100.0f * random.nextFloat();
            for (auto& v : capture.bandMagnitudes) v = -60.0f + 60.0f * random.nextFloat();
            for (auto& v : capture.bandDrMin)      v = -80.0f + 20.0f * random.nextFloat();

            capture.bandCount = bands;
            capture.sampleRate = 48000.0;
            capture.fftSize = 4 << 16;
            model.addSnapshot (std::move (capture));
        }
    }

    void undoHistoryMemory (benchmark::State& state)
    {
        for (auto _ : state)
        {
            AnnotationModel model;
            fillDocument (model);

            // One saved state of the document, as text (the block a host stores is the same size).
            const auto savedStateBytes = (double) model.toXml()->toString().getNumBytesAsUTF8();

            // What one step costs when it encodes every spectrum afresh.
            for (auto* s : model.snapshots)
                s->encodedFft = s->encodedBands = s->encodedDrMin = {};

            const auto beforeNaive = heapInUse();
            auto naiveStep = model.toXml();
            const auto naivePerStep = (double) (heapInUse() - beforeNaive);
            naiveStep.reset();

            const auto before = heapInUse();

            for (int step = 0; step < AnnotationModel::maxUndoStates; ++step)
            {
                model.pushUndoState();
                model.addMeasurement (100.0f + (float) step, "edit");
            }

            const auto historyBytes = (double) (heapInUse() - before);

            state.counters["savedStateMB"] = savedStateBytes / 1.0e6;
            state.counters["historyMB"] = historyBytes / 1.0e6;
            state.counters["naiveHistoryMB"] = naivePerStep * AnnotationModel::maxUndoStates / 1.0e6;
            state.counters["historyPerSavedState"] = historyBytes / savedStateBytes;
            state.counters["naivePerSavedState"] = naivePerStep * AnnotationModel::maxUndoStates / savedStateBytes;
        }
    }
}

BENCHMARK (undoHistoryMemory)->Iterations (1)->Unit (benchmark::kMillisecond);
