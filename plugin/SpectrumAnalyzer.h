#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include "plugin/FastDecibels.h"
#include "plugin/SpectrumColumns.h"

#include <array>
#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class SpectrumOutlet;
class SpectralTimelineCache;
class SessionSpectrumRing;

/** Turns a mono sample stream into a dB magnitude spectrum on a thread of its own.

    The audio thread pushes samples into a lock-free ring, never signalling (that would take a
    lock); the "FFT Thread" looks at the ring when a window should be complete, once a hop. It
    windows 2^order samples with a normalised Hann window (50 % overlap), zero-pads them to four
    times their length, transforms them and publishes the dB spectrum (floor -100 dB).

    Publication is a triple buffer: the analysis thread fills a slot of its own, then swaps it
    into the shared middle position with release order; the reader swaps the middle slot out
    with acquire order when it is fresh. The slot a reader holds is never written or resized
    until the reader asks for a newer one, so a backlog of frames never tears what the view is
    reading. Every slot is sized once for the largest order.

    Only an open view reads the spectrum, so the thread works only while a `Reader` exists.
    With none it sleeps on its event (no work, no polling) and hands the ring's reading end to
    the audio thread, whose pushes then drop the oldest samples to keep the newest. A reader's
    arrival wakes it; it takes the reading end back and starts from the newest window, so the
    first spectrum follows at once.
*/
class SpectrumAnalyzer  : public juce::Thread
{
public:
    static constexpr float dbFloor = -100.0f;
    static constexpr int minOrder = 12;
    static constexpr int maxOrder = 16;
    static constexpr int defaultOrder = 13;
    static constexpr int fifoCapacity = 65536;
    static constexpr int zeroPaddingFactor = 4;
    static constexpr int maxBins = zeroPaddingFactor * (1 << maxOrder) / 2 + 1;

    SpectrumAnalyzer();
    ~SpectrumAnalyzer() override;

    /** Audio thread: appends samples to the ring. Never blocks or allocates; samples beyond the
        free space are dropped (the newest while the analysis runs, the oldest while it sleeps). */
    void pushSamples (const float* data, int numSamples) noexcept;

    /** A complete spectrum: `numBins` dB values, bin k at k * sampleRate / fftSize Hz.
        `frame` says which of an analyzer's spectra it is, counting from 1 (the silence before
        the first): one number, one content. 0 is a spectrum made elsewhere, of unknown identity. */
    struct Spectrum
    {
        const float* db = nullptr;
        int numBins = 0;
        int fftSize = 0;
        double sampleRate = 0.0;
        std::uint64_t frame = 0;
    };

    /** Reader thread (one at a time): the newest published spectrum. The data stays valid and
        unchanged until the next call. Before the first frame it is silence at order 13. */
    Spectrum readNewest() noexcept;

    /** Held by whatever reads the spectrum (the view, while its window is open). Message thread. */
    class Reader
    {
    public:
        explicit Reader (SpectrumAnalyzer&);
        ~Reader();

    private:
        SpectrumAnalyzer& analyzer;
        JUCE_DECLARE_NON_COPYABLE (Reader)
    };

    bool isAsleep() const noexcept   { return readSide.load (std::memory_order_acquire) != analysisReads; }

    /** Reader thread, on the message thread: `callback` is called once, on the message thread,
        soon after the next spectrum is published, or at once (by a message) when one has been
        published since the last `readNewest`. It replaces any call asked for before. This is how
        a view that has come to rest learns that there is something new to show, without looking. */
    void callOnNextSpectrum (std::function<void()> callback);
    /** Message thread: forgets the call asked for, if it has not been made. */
    void cancelNextSpectrumCall();

    /** Message thread: from now on every spectrum published is copied into `outlet` too, for a
        reader elsewhere (another instance's view); while attached it keeps the analysis awake
        as a `Reader` does. False when `maxOutlets` are attached already. */
    bool attachOutlet (std::shared_ptr<SpectrumOutlet> outlet);
    /** Message thread: stops the copies into `outlet`, waiting out one being made (a copy of a
        spectrum, well under a millisecond). */
    void detachOutlet (const SpectrumOutlet* outlet);
    static constexpr int maxOutlets = 8;

    /** Message thread, once, before the analysis first starts: while `playing` holds and `hostTime`
        is known (0 or more), every spectrum is also kept in `cache` at that host time, and the
        analysis works for it with no reader: a closed window's song is recorded too. Whenever
        the analysis works, its spectra go into `session` too, ten rows a second of audio. All
        must outlive the analyzer's thread. */
    void setTimeline (SpectralTimelineCache& cache, SessionSpectrumRing& session,
                      const std::atomic<double>& hostTime, const std::atomic<bool>& playing) noexcept;

    /** Samples waiting in the ring for the analysis thread. */
    int getNumSamplesQueued() const noexcept { return fifo.getNumReady(); }

    /** How many spectra the analysis thread has published since construction. */
    std::uint64_t getNumFramesPublished() const noexcept { return framesPublished.load (std::memory_order_acquire); }

    /** The order the view asks for; values outside 12..16 are clamped when they are applied. */
    std::atomic<int> requestedOrder { defaultOrder };

    /** Message thread: asks for an order and wakes the analysis thread to take it up now, rather
        than when its next window is due (most of a second away at order 16). */
    void requestOrder (int order);

    /** The order in use, and its FFT length (4 x 2^order); written by the analysis thread. */
    std::atomic<int> currentOrder { defaultOrder };
    std::atomic<int> fftSize { zeroPaddingFactor << defaultOrder };
    /** Set by the processor in prepareToPlay. */
    std::atomic<double> sampleRate { 44100.0 };

    /** The analysis at one order: collects windows of 2^order samples with a hop of half a
        window, and turns each into dB magnitudes. Owned by the analysis thread. */
    class Frame
    {
    public:
        explicit Frame (int order);

        int numBins() const noexcept { return transformLength / 2 + 1; }

        /** Appends samples; calls onFrame (*this) each time a window is complete, then slides
            the window on by the hop. */
        template <typename OnFrame>
        void consume (const float* data, int numSamples, OnFrame&& onFrame)
        {
            while (numSamples > 0)
            {
                const auto toCopy = juce::jmin (numSamples, windowLength - fill);
                std::copy (data, data + toCopy, samples.begin() + fill);
                fill += toCopy;
                data += toCopy;
                numSamples -= toCopy;

                if (fill == windowLength)
                {
                    onFrame (*this);

                    const auto hop = windowLength / 2;
                    std::copy (samples.begin() + hop, samples.end(), samples.begin());
                    fill = windowLength - hop;
                }
            }
        }

        /** How many more samples complete the next window. */
        int samplesUntilFrame() const noexcept  { return windowLength - fill; }

        /** Forgets the samples collected so far: the next window starts empty. */
        void restart() noexcept  { fill = 0; }

        /** True when every sample of the current window is zero: its spectrum is the floor. */
        bool isSilent() const noexcept;

        /** Windows the current samples, transforms them and writes numBins() dB values. */
        void transformInto (float* destination) noexcept;

        /** 10 log10 (power) - offsetDb, floored at dbFloor (see FastDecibels). */
        static float decibelsOfPower (float power, float offsetDb) noexcept  { return FastDecibels::fromPower (power, offsetDb); }

        const int order, windowLength, transformLength;

    private:
        juce::dsp::FFT fft;
        juce::dsp::WindowingFunction<float> window;
        std::vector<float> work, samples;
        const float gainOffset;
        int fill = 0;
    };

private:
    void run() override;

    struct Slot
    {
        std::vector<float> db;
        int numBins = 0;
        int fftSize = 0;
        double sampleRate = 0.0;
        std::uint64_t frame = 1;
    };

    /** Who owns the ring's reading end: the analysis thread, or (while it sleeps) the audio
        thread, which marks the few instructions it spends dropping old samples. */
    enum ReadSide { analysisReads, audioMayDrop, audioDropping };

    /** Analysis thread: gives the reading end to the audio thread, or takes it back (waiting out
        a push that is dropping samples at that moment: a few instructions). */
    void handReadSideToAudio() noexcept;
    void takeReadSideBack() noexcept;

    static constexpr int freshFlag = 4;
    static constexpr int slotMask = 3;

    juce::AbstractFifo fifo { fifoCapacity };
    std::vector<float> fifoBuffer;

    std::array<Slot, 3> slots;
    std::atomic<int> middleSlot { 1 };
    int writerSlot = 2;   // analysis thread only
    int readerSlot = 0;   // reader only
    std::uint64_t lastFrame = 1;   // analysis thread only: the number of the last spectrum published
    std::atomic<std::uint64_t> framesPublished { 0 };
    std::atomic<int> readers { 0 };
    std::atomic<int> readSide { analysisReads };

    /** The call a view at rest asked for: armed on the message thread, fired by the analysis
        thread's next publication, made by a message. */
    struct NextSpectrumCall  : public juce::AsyncUpdater
    {
        ~NextSpectrumCall() override  { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

        std::function<void()> callback;   // message thread only
        std::atomic<bool> armed { false };
    };

    NextSpectrumCall nextSpectrumCall;
    std::uint64_t framesSeenByReader = 0;   // reader only

    // The outlets attached: each pointer is the analysis thread's to write through while its
    // `outletBusy` flag is up and the pointer still stands; the owners are the message thread's.
    std::array<std::atomic<SpectrumOutlet*>, maxOutlets> outlets {};
    std::array<std::atomic<bool>, maxOutlets> outletBusy {};
    std::array<std::shared_ptr<SpectrumOutlet>, maxOutlets> outletOwners;
    void detachAllOutlets();

    SpectralTimelineCache* timeline = nullptr;
    SessionSpectrumRing* session = nullptr;
    SpectrumColumns historyColumns;   // analysis thread only
    const std::atomic<double>* timelineTime = nullptr;
    const std::atomic<bool>* timelinePlaying = nullptr;
    /** Analysis thread: the host time a spectrum is kept at, or -1 while nothing is recorded. */
    double recordingTime() const noexcept;
    /** Analysis thread: one window's spectrum (null: silence) into the histories. */
    void keepInHistory (const float* db, int numBins, int fftSize, double sampleRate, int hopSamples);

    Slot& beginWrite() noexcept { return slots[(size_t) writerSlot]; }
    void publish() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
