#include "plugin/SpectrumAnalyzer.h"

namespace
{
    QUILLVIEW_VECTOR_CLONES
    void powerSpectrumToDecibels (const float* interleaved, float* destination, int numBins, float offsetDb) noexcept
    {
        for (int k = 0; k < numBins; ++k)
        {
            const auto re = interleaved[2 * k];
            const auto im = interleaved[2 * k + 1];
            destination[k] = SpectrumAnalyzer::Frame::decibelsOfPower (re * re + im * im, offsetDb);
        }
    }
}

SpectrumAnalyzer::Frame::Frame (int orderToUse)
    : order (orderToUse),
      windowLength (1 << orderToUse),
      transformLength (zeroPaddingFactor << orderToUse),
      fft (orderToUse + 2),
      window ((size_t) windowLength, juce::dsp::WindowingFunction<float>::hann, true, 0.0f),
      work ((size_t) (2 * transformLength), 0.0f),
      samples ((size_t) windowLength, 0.0f),
      // |X| / W in dB is 10 log10 (|X|^2) - 20 log10 (W): the window length, not the FFT length
      gainOffset (20.0f * std::log10 ((float) windowLength))
{
}

void SpectrumAnalyzer::Frame::transformInto (float* destination) noexcept
{
    std::copy (samples.begin(), samples.end(), work.begin());
    window.multiplyWithWindowingTable (work.data(), (size_t) windowLength);
    std::fill (work.begin() + windowLength, work.begin() + transformLength, 0.0f);

    // Only bins 0..N/2 are published, so the mirrored half is never computed.
    fft.performRealOnlyForwardTransform (work.data(), true);

    powerSpectrumToDecibels (work.data(), destination, numBins(), gainOffset);
}

//==============================================================================
SpectrumAnalyzer::SpectrumAnalyzer()
    : juce::Thread ("FFT Thread"),
      fifoBuffer ((size_t) fifoCapacity, 0.0f)
{
    const auto initialBins = (zeroPaddingFactor << defaultOrder) / 2 + 1;

    for (auto& slot : slots)
    {
        slot.db.assign ((size_t) maxBins, dbFloor);
        slot.numBins = initialBins;
        slot.fftSize = zeroPaddingFactor << defaultOrder;
        slot.sampleRate = sampleRate.load();
    }
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    stopThread (2000);
}

void SpectrumAnalyzer::pushSamples (const float* data, int numSamples) noexcept
{
    if (data == nullptr || numSamples <= 0)
        return;

    // The analysis thread polls the ring every few milliseconds, so the audio thread never
    // has to signal it (signalling would take the thread's event lock).
    const auto scope = fifo.write (numSamples);

    if (scope.blockSize1 > 0)
        std::copy (data, data + scope.blockSize1, fifoBuffer.begin() + scope.startIndex1);

    if (scope.blockSize2 > 0)
        std::copy (data + scope.blockSize1, data + scope.blockSize1 + scope.blockSize2,
                   fifoBuffer.begin() + scope.startIndex2);
}

SpectrumAnalyzer::Spectrum SpectrumAnalyzer::readNewest() noexcept
{
    if ((middleSlot.load (std::memory_order_acquire) & freshFlag) != 0)
        readerSlot = middleSlot.exchange (readerSlot, std::memory_order_acq_rel) & slotMask;

    const auto& slot = slots[(size_t) readerSlot];
    return { slot.db.data(), slot.numBins, slot.fftSize, slot.sampleRate };
}

void SpectrumAnalyzer::publish() noexcept
{
    writerSlot = middleSlot.exchange (writerSlot | freshFlag, std::memory_order_acq_rel) & slotMask;
    framesPublished.fetch_add (1, std::memory_order_release);
}

void SpectrumAnalyzer::run()
{
    // While the ring is empty the thread sleeps this long before looking again: short against
    // the shortest hop (2048 samples, 10.7 ms even at 192 kHz).
    constexpr int pollIntervalMs = 5;

    // Every start begins at the default order; a restart after releaseResources must not go on
    // reporting the order the previous run ended with.
    auto frame = std::make_unique<Frame> (defaultOrder);
    currentOrder.store (frame->order);
    fftSize.store (frame->transformLength);

    const auto onFrame = [this] (Frame& f)
    {
        auto& slot = beginWrite();
        f.transformInto (slot.db.data());
        slot.numBins = f.numBins();
        slot.fftSize = f.transformLength;
        slot.sampleRate = sampleRate.load (std::memory_order_relaxed);
        publish();
    };

    while (! threadShouldExit())
    {
        const auto wanted = juce::jlimit (minOrder, maxOrder, requestedOrder.load (std::memory_order_relaxed));

        if (wanted != frame->order)
        {
            frame.reset();
            frame = std::make_unique<Frame> (wanted);

            auto& slot = beginWrite();
            slot.numBins = frame->numBins();
            std::fill (slot.db.begin(), slot.db.begin() + slot.numBins, dbFloor);

            currentOrder.store (wanted);
            fftSize.store (frame->transformLength);
        }

        const auto ready = fifo.getNumReady();

        if (ready == 0)
        {
            wait (pollIntervalMs);
            continue;
        }

        const auto scope = fifo.read (ready);
        frame->consume (fifoBuffer.data() + scope.startIndex1, scope.blockSize1, onFrame);
        frame->consume (fifoBuffer.data() + scope.startIndex2, scope.blockSize2, onFrame);
    }
}
