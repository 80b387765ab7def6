// Loading a spectrum file of a million lines as a snapshot, against the plainest reading of the
// same file (read whole, split into lines): time per load, and the most heap either holds at once.
// Compare the two rows' times and "peak_MB" counters of one run.

#include "editor/SnapshotExchange.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>

//==============================================================================
// Heap in use, counted while a benchmark asks for it: every allocation of the program passes
// here, and costs one relaxed load when nothing is counted.
namespace
{
    std::atomic<bool> counting { false };
    std::atomic<long long> heapInUse { 0 }, heapPeak { 0 };

    void noteAllocated (void* p)
    {
        if (p == nullptr || ! counting.load (std::memory_order_relaxed))
            return;

        const auto now = heapInUse.fetch_add ((long long) malloc_usable_size (p), std::memory_order_relaxed)
                       + (long long) malloc_usable_size (p);
        auto peak = heapPeak.load (std::memory_order_relaxed);

        while (now > peak && ! heapPeak.compare_exchange_weak (peak, now, std::memory_order_relaxed)) {}
    }

    void noteFreed (void* p)
    {
        if (p != nullptr && counting.load (std::memory_order_relaxed))
            heapInUse.fetch_sub ((long long) malloc_usable_size (p), std::memory_order_relaxed);
    }

    void* allocate (std::size_t size)
    {
        auto* p = std::malloc (size == 0 ? 1 : size);

        if (p == nullptr)
            throw std::bad_alloc();

        noteAllocated (p);
        return p;
    }

    /** Counts the heap for as long as it lives; `peakMegabytes` is the most held above the start. */
    struct HeapPeak
    {
        HeapPeak()
        {
            heapInUse = 0;
            heapPeak = 0;
            counting = true;
        }

        ~HeapPeak()   { counting = false; }

        static double peakMegabytes()   { return (double) heapPeak.load() / (1024.0 * 1024.0); }
    };
}

void* operator new (std::size_t size)                   { return allocate (size); }
void* operator new[] (std::size_t size)                 { return allocate (size); }
void operator delete (void* p) noexcept                 { noteFreed (p); std::free (p); }
void operator delete[] (void* p) noexcept               { noteFreed (p); std::free (p); }
void operator delete (void* p, std::size_t) noexcept    { noteFreed (p); std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept  { noteFreed (p); std::free (p); }

//==============================================================================
namespace
{
    /** A million lines of a measurement tool's plain text, 20 Hz to 20 kHz: just under 16 MB. */
    const juce::File& millionLineFile()
    {
        static const auto file = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quillview-million-lines.txt");
            std::ofstream out (f.getFullPathName().toStdString());
            char line[64];

            for (int i = 0; i < 1000000; ++i)
            {
                const auto hz = 20.0 * std::pow (1000.0, i / 999999.0);
                const auto n = std::snprintf (line, sizeof (line), "%.2f %.2f\n", hz, -20.0 - 3.0 * std::log2 (hz / 1000.0));
                out.write (line, n);
            }

            return f;
        }();

        return file;
    }
}

static void loadMillionLineFileAsSnapshot (benchmark::State& state)
{
    const auto& file = millionLineFile();
    double peak = 0.0;

    for (auto _ : state)
    {
        AnnotationModel model;
        HeapPeak counted;
        const auto outcome = SnapshotExchange::loadReference (model, file, 31);

        if (outcome.snapshot == nullptr)
            state.SkipWithError (outcome.message.toRawUTF8());

        peak = HeapPeak::peakMegabytes();
        benchmark::DoNotOptimize (outcome.snapshot);
    }

    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = (double) file.getSize() / (1024.0 * 1024.0);
}

static void plainLineSplitOfTheSameFile (benchmark::State& state)
{
    const auto path = millionLineFile().getFullPathName().toStdString();
    double peak = 0.0;

    for (auto _ : state)
    {
        HeapPeak counted;
        std::ifstream in (path, std::ios::binary);
        std::stringstream whole;
        whole << in.rdbuf();
        const auto text = whole.str();
        std::vector<std::string> lines;
        std::istringstream split (text);

        for (std::string line; std::getline (split, line);)
            lines.push_back (std::move (line));

        peak = HeapPeak::peakMegabytes();
        benchmark::DoNotOptimize (lines.data());
    }

    state.counters["peak_MB"] = peak;
}

BENCHMARK (plainLineSplitOfTheSameFile)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (loadMillionLineFileAsSnapshot)->Unit (benchmark::kMillisecond)->Iterations (5);
