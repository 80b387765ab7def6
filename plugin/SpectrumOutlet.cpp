#include "plugin/SpectrumOutlet.h"

SpectrumOutlet::SpectrumOutlet()
{
    for (auto& slot : slots)
        slot.db.assign ((size_t) SpectrumAnalyzer::maxBins, SpectrumAnalyzer::dbFloor);
}

void SpectrumOutlet::write (const float* db, int numBins, int fftSize, double sampleRate, std::uint64_t frame) noexcept
{
    auto& slot = slots[(size_t) writerSlot];
    const auto n = juce::jlimit (0, SpectrumAnalyzer::maxBins, numBins);
    std::copy (db, db + n, slot.db.begin());
    slot.numBins = n;
    slot.fftSize = fftSize;
    slot.sampleRate = sampleRate;
    slot.frame = frame;
    writerSlot = middleSlot.exchange (writerSlot | freshFlag, std::memory_order_acq_rel) & slotMask;
    lastWrite.store (juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter()), std::memory_order_relaxed);
}

SpectrumAnalyzer::Spectrum SpectrumOutlet::readNewest() noexcept
{
    if ((middleSlot.load (std::memory_order_acquire) & freshFlag) != 0)
        readerSlot = middleSlot.exchange (readerSlot, std::memory_order_acq_rel) & slotMask;

    const auto& slot = slots[(size_t) readerSlot];
    return { slot.numBins > 0 ? slot.db.data() : nullptr, slot.numBins, slot.fftSize, slot.sampleRate, slot.frame };
}
