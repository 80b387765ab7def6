#include "plugin/SpectrumAnalyzer.h"
#include "plugin/SpectrumOutlet.h"
#include "plugin/SessionSpectrumRing.h"
#include "plugin/SpectralTimelineCache.h"
#include "render/VectorCode.h"

#include <thread>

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

bool SpectrumAnalyzer::Frame::isSilent() const noexcept
{
    return std::all_of (samples.begin(), samples.end(), [] (float x) { return juce::exactlyEqual (x, 0.0f); });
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
    detachAllOutlets();
}

bool SpectrumAnalyzer::attachOutlet (std::shared_ptr<SpectrumOutlet> outlet)
{
    if (outlet == nullptr)
        return false;

    for (int i = 0; i < maxOutlets; ++i)
    {
        if (outletOwners[(size_t) i] != nullptr)
            continue;

        outletOwners[(size_t) i] = outlet;
        outlets[(size_t) i].store (outlet.get(), std::memory_order_seq_cst);

        if (readers.fetch_add (1, std::memory_order_acq_rel) == 0)
            notify();

        return true;
    }

    return false;
}

void SpectrumAnalyzer::detachOutlet (const SpectrumOutlet* outlet)
{
    for (int i = 0; i < maxOutlets; ++i)
    {
        if (outlet == nullptr || outletOwners[(size_t) i].get() != outlet)
            continue;

        // Once the pointer is gone no new copy starts; one under way is waited out.
        outlets[(size_t) i].store (nullptr, std::memory_order_seq_cst);

        while (outletBusy[(size_t) i].load (std::memory_order_seq_cst))
            std::this_thread::yield();

        outletOwners[(size_t) i] = nullptr;
        readers.fetch_sub (1, std::memory_order_acq_rel);
    }
}

void SpectrumAnalyzer::setTimeline (SpectralTimelineCache& cache, SessionSpectrumRing& sessionRing,
                                    const std::atomic<double>& hostTime, const std::atomic<bool>& playing) noexcept
{
    timeline = &cache;
    session = &sessionRing;
    timelineTime = &hostTime;
    timelinePlaying = &playing;
}

void SpectrumAnalyzer::keepInHistory (const float* db, int numBins, int size, double rate, int hopSamples)
{
    if (timeline == nullptr)
        return;

    // One reduction serves both histories.
    const auto& columns = db != nullptr ? historyColumns.reduce (db, numBins, size, rate) : SpectrumColumns::silence();
    const auto songTime = recordingTime();

    if (songTime >= 0.0)
        timeline->storeColumns (songTime, columns);

    const auto hostTime = timelineTime->load (std::memory_order_relaxed);
    session->append (columns, hopSamples, rate, timelinePlaying->load (std::memory_order_relaxed) ? hostTime : -1.0);
}

double SpectrumAnalyzer::recordingTime() const noexcept
{
    if (timeline == nullptr || ! timelinePlaying->load (std::memory_order_relaxed))
        return -1.0;

    const auto t = timelineTime->load (std::memory_order_relaxed);
    return t >= 0.0 ? t : -1.0;
}

void SpectrumAnalyzer::detachAllOutlets()
{
    for (auto& owner : outletOwners)
    {
        if (auto outlet = owner)
        {
            detachOutlet (outlet.get());
            outlet->orphan();
        }
    }
}

void SpectrumAnalyzer::pushSamples (const float* data, int numSamples) noexcept
{
    if (data == nullptr || numSamples <= 0)
        return;

    // The analysis thread looks at the ring about when a window should be complete, so the
    // audio thread never has to signal it (signalling would take the thread's event lock).
    //
    // While the analysis sleeps, the reading end is the audio thread's: it drops the oldest
    // samples so the ring keeps the newest for the moment a view opens. One compare-exchange
    // claims the end for the drop; when the analysis thread holds it, the push goes on as usual.
    int mayDrop = audioMayDrop;
    const auto dropping = readSide.compare_exchange_strong (mayDrop, audioDropping, std::memory_order_acquire);

    if (dropping)
    {
        const auto keep = fifoCapacity - 1;

        if (numSamples > keep)
        {
            data += numSamples - keep;
            numSamples = keep;
        }

        if (const auto excess = numSamples - fifo.getFreeSpace(); excess > 0)
            fifo.finishedRead (juce::jmin (excess, fifo.getNumReady()));
    }

    const auto scope = fifo.write (numSamples);

    if (scope.blockSize1 > 0)
        std::copy (data, data + scope.blockSize1, fifoBuffer.begin() + scope.startIndex1);

    if (scope.blockSize2 > 0)
        std::copy (data + scope.blockSize1, data + scope.blockSize1 + scope.blockSize2,
                   fifoBuffer.begin() + scope.startIndex2);

    if (dropping)
        readSide.store (audioMayDrop, std::memory_order_release);
}

void SpectrumAnalyzer::handReadSideToAudio() noexcept
{
    readSide.store (audioMayDrop, std::memory_order_release);
}

void SpectrumAnalyzer::takeReadSideBack() noexcept
{
    for (auto expected = (int) audioMayDrop;
         ! readSide.compare_exchange_weak (expected, analysisReads, std::memory_order_acq_rel);
         expected = audioMayDrop)
    {
        if (expected == analysisReads)
            return;

        std::this_thread::yield();
    }
}

void SpectrumAnalyzer::requestOrder (int order)
{
    if (requestedOrder.exchange (order, std::memory_order_relaxed) != order)
        notify();
}

SpectrumAnalyzer::Reader::Reader (SpectrumAnalyzer& a)  : analyzer (a)
{
    if (analyzer.readers.fetch_add (1, std::memory_order_acq_rel) == 0)
        analyzer.notify();
}

SpectrumAnalyzer::Reader::~Reader()
{
    analyzer.readers.fetch_sub (1, std::memory_order_acq_rel);
}

SpectrumAnalyzer::Spectrum SpectrumAnalyzer::readNewest() noexcept
{
    // Counted before the slot is taken: a spectrum published in between is then taken and
    // counted as unseen, which at worst makes one call too many, never one too few.
    framesSeenByReader = framesPublished.load (std::memory_order_acquire);

    if ((middleSlot.load (std::memory_order_acquire) & freshFlag) != 0)
        readerSlot = middleSlot.exchange (readerSlot, std::memory_order_acq_rel) & slotMask;

    const auto& slot = slots[(size_t) readerSlot];
    return { slot.db.data(), slot.numBins, slot.fftSize, slot.sampleRate, slot.frame };
}

void SpectrumAnalyzer::publish() noexcept
{
    auto& slot = slots[(size_t) writerSlot];
    slot.frame = ++lastFrame;

    for (size_t i = 0; i < outlets.size(); ++i)
    {
        if (outlets[i].load (std::memory_order_acquire) == nullptr)
            continue;

        // Raised before the pointer is read again, so a detach either sees the flag and waits,
        // or has cleared the pointer before it is read here.
        outletBusy[i].store (true, std::memory_order_seq_cst);

        if (auto* outlet = outlets[i].load (std::memory_order_seq_cst))
            outlet->write (slot.db.data(), slot.numBins, slot.fftSize, slot.sampleRate, slot.frame);

        outletBusy[i].store (false, std::memory_order_seq_cst);
    }

    writerSlot = middleSlot.exchange (writerSlot | freshFlag, std::memory_order_acq_rel) & slotMask;
    framesPublished.fetch_add (1, std::memory_order_release);

    if (nextSpectrumCall.armed.load (std::memory_order_relaxed) && nextSpectrumCall.armed.exchange (false, std::memory_order_acq_rel))
        nextSpectrumCall.triggerAsyncUpdate();
}

void SpectrumAnalyzer::callOnNextSpectrum (std::function<void()> callback)
{
    nextSpectrumCall.callback = std::move (callback);
    nextSpectrumCall.armed.store (true, std::memory_order_seq_cst);

    // Published since the reader looked, perhaps before the call was armed: made now instead.
    if (framesPublished.load (std::memory_order_seq_cst) != framesSeenByReader
         && nextSpectrumCall.armed.exchange (false, std::memory_order_acq_rel))
        nextSpectrumCall.triggerAsyncUpdate();
}

void SpectrumAnalyzer::cancelNextSpectrumCall()
{
    nextSpectrumCall.armed.store (false, std::memory_order_release);
    nextSpectrumCall.cancelPendingUpdate();
    nextSpectrumCall.callback = nullptr;
}

void SpectrumAnalyzer::NextSpectrumCall::handleAsyncUpdate()
{
    if (auto call = std::exchange (callback, nullptr))
        call();
}

void SpectrumAnalyzer::run()
{
    // Between windows the thread sleeps until the next one will be complete, and a little more:
    // the audio arrives a block at a time, and a thread woken just before the block that
    // completes the window would only go back to sleep. So a stream costs one wake-up per hop.
    // It never sleeps longer than the ring takes to fill halfway, so nothing is dropped while it
    // does; an order asked for and a reader's arrival wake it at once.
    constexpr double blockSlackMs = 12.0;

    // Every start begins at the default order; a restart after releaseResources must not go on
    // reporting the order the previous run ended with.
    auto frame = std::make_unique<Frame> (defaultOrder);
    currentOrder.store (frame->order);
    fftSize.store (frame->transformLength);

    // A window of digital silence has the floor for its spectrum. Once that is published, more
    // of the same changes nothing a reader sees, so silence is neither transformed nor
    // published again until sound returns (or the order or the rate changes).
    struct { int numBins = 0; double rate = 0.0; } silencePublished;

    const auto onFrame = [this, &silencePublished] (Frame& f)
    {
        const auto rate = sampleRate.load (std::memory_order_relaxed);
        auto& slot = beginWrite();
        const auto silent = f.isSilent();

        if (silent)
        {
            // Silence is not published again, but the histories keep a silent stretch.
            keepInHistory (nullptr, 0, 0, rate, f.windowLength / 2);

            if (silencePublished.numBins == f.numBins() && juce::exactlyEqual (silencePublished.rate, rate))
                return;

            std::fill (slot.db.begin(), slot.db.begin() + f.numBins(), dbFloor);
            silencePublished = { f.numBins(), rate };
        }
        else
        {
            f.transformInto (slot.db.data());
            silencePublished = {};
        }

        slot.numBins = f.numBins();
        slot.fftSize = f.transformLength;
        slot.sampleRate = rate;

        if (! silent)
            keepInHistory (slot.db.data(), slot.numBins, slot.fftSize, slot.sampleRate, f.windowLength / 2);

        publish();
    };

    // A start (prepareToPlay) always begins with the reading end in this thread's hands.
    takeReadSideBack();

    while (! threadShouldExit())
    {
        // With no reader it sleeps; with a timeline it looks twice a second whether the host
        // plays (the audio thread cannot wake it), and records the song while it does.
        const auto needed = [this] { return readers.load (std::memory_order_acquire) > 0 || recordingTime() >= 0.0; };

        if (! needed())
        {
            handReadSideToAudio();
            wait (timeline != nullptr ? 500 : -1);

            if (! needed())
                continue;

            // Awake for a view: only the newest window of what the ring kept is worth
            // transforming, and it makes the first spectrum at once.
            takeReadSideBack();
            frame->restart();

            if (const auto stale = fifo.getNumReady() - frame->windowLength; stale > 0)
                fifo.finishedRead (stale);
        }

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

        if (const auto ready = fifo.getNumReady(); ready > 0)
        {
            const auto scope = fifo.read (ready);
            frame->consume (fifoBuffer.data() + scope.startIndex1, scope.blockSize1, onFrame);
            frame->consume (fifoBuffer.data() + scope.startIndex2, scope.blockSize2, onFrame);
        }

        const auto missing = frame->samplesUntilFrame() - fifo.getNumReady();

        if (missing > 0)
        {
            const auto rate = juce::jmax (8000.0, sampleRate.load (std::memory_order_relaxed));
            const auto halfRingMs = fifoCapacity / 2 / rate * 1000.0;
            wait (juce::jlimit (1.0, halfRingMs, missing / rate * 1000.0 + blockSlackMs));
        }
    }
}
