#pragma once

#include "plugin/SpectrumAnalyzer.h"

#include <array>
#include <atomic>
#include <vector>

/** Another reader's copy of an analyzer's spectra: how one instance's view reads the spectrum
    of another instance in the same process, without touching that instance's own publication.

    The analyzer it is attached to (`SpectrumAnalyzer::attachOutlet`) copies each spectrum it
    publishes into it, and the reader takes the newest out: a triple buffer of its own, one
    writer, one reader, lock-free on both sides. It is owned by a shared pointer held by the
    reader and, while attached, by the analyzer, so it outlives whichever goes first; an
    analyzer that goes away orphans it first (`isOrphaned`), and nothing new arrives after.
*/
class SpectrumOutlet
{
public:
    /** Sized once for the largest spectrum (allocates; never on the audio thread). */
    SpectrumOutlet();

    /** Writer (the analysis thread): a copy of one spectrum. */
    void write (const float* db, int numBins, int fftSize, double sampleRate, std::uint64_t frame) noexcept;

    /** Reader: the newest spectrum written, valid and unchanged until the next call. Before the
        first one it is silence (no bins). */
    SpectrumAnalyzer::Spectrum readNewest() noexcept;

    /** How long ago the last spectrum was written (very long before the first): an instance
        its host bypasses or stops feeding writes nothing, and what it wrote last goes stale. */
    juce::uint32 millisecondsSinceWrite() const noexcept
    {
        const auto written = lastWrite.load (std::memory_order_relaxed);
        return written == 0 ? std::numeric_limits<juce::uint32>::max() : juce::Time::getMillisecondCounter() - written;
    }

    /** True once the analyzer that wrote it has gone: nothing new will come. */
    bool isOrphaned() const noexcept    { return orphaned.load (std::memory_order_acquire); }
    void orphan() noexcept              { orphaned.store (true, std::memory_order_release); }

private:
    struct Slot
    {
        std::vector<float> db;
        int numBins = 0, fftSize = 0;
        double sampleRate = 0.0;
        std::uint64_t frame = 0;
    };

    static constexpr int freshFlag = 4, slotMask = 3;

    std::array<Slot, 3> slots;
    std::atomic<int> middleSlot { 1 };
    int writerSlot = 2;     // writer only
    int readerSlot = 0;     // reader only
    std::atomic<bool> orphaned { false };
    std::atomic<juce::uint32> lastWrite { 0 };

    JUCE_DECLARE_NON_COPYABLE (SpectrumOutlet)
};
