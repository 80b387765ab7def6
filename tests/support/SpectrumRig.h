#pragma once

#include "display/SpectrumComponent.h"
#include "display/SpectrumPainter.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/Signals.h"

/** A processor and a spectrum view on it, driven by the test instead of by timers: audio goes
    in through processBlock in host-sized blocks, and the view ticks once per hop of the
    analysis, after the analysis thread has caught up. */
struct SpectrumRig
{
    SpectrumRig (double rate, int blockSizeToUse, int width = 900, int height = 568)
        : sampleRate (rate), blockSize (blockSizeToUse)
    {
        processor.prepareToPlay (rate, blockSize);
        view = std::make_unique<SpectrumComponent> (processor.mainAnalyzer, processor.viewport, processor.displayMode,
                                                    processor.annotations, processor.rightAnalyzer,
                                                    processor.analysisSource, processor.tiltDbPerOctave);
        view->setSidechain (processor.sidechainAnalyzer, processor.sidechainSounding);
        view->setTimeline (processor.timelineCache, { &processor.hostTimeSeconds, &processor.hostPlaying, &processor.hostBar, &processor.hostBeat });
        view->stopTimer();
        view->setSize (width, height);
    }

    /** Turns the sidechain input on (mono or stereo), as a host enabling the bus does. */
    void enableSidechain (const juce::AudioChannelSet& sidechain)
    {
        processor.releaseResources();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo(), sidechain);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    /** Plays `main` on both main channels and `sidechain` on every sidechain channel. */
    void playWithSidechain (const std::vector<float>& main, const std::vector<float>& sidechain, int hop = 4096)
    {
        std::vector<const std::vector<float>*> channels ((size_t) processor.getTotalNumInputChannels(), &sidechain);
        channels[0] = channels[1] = &main;
        playChannels (channels, hop);
    }

    ~SpectrumRig()
    {
        view = nullptr;
        processor.releaseResources();
    }

    /** Plays left/right through the processor; ticks the view after every `hop` samples. */
    void play (const std::vector<float>& left, const std::vector<float>& right, int hop = 4096)
    {
        playChannels ({ &left, &right }, hop);
    }

    /** Plays one signal per channel, all as long as the first, in host-sized blocks. */
    void playChannels (const std::vector<const std::vector<float>*>& channels, int hop)
    {
        const auto numChannels = (int) channels.size();
        const auto length = channels.front()->size();
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        int sinceTick = 0;

        for (size_t start = 0; start < length; start += (size_t) blockSize)
        {
            const auto n = (int) std::min<size_t> ((size_t) blockSize, length - start);
            buffer.setSize (numChannels, n, false, false, true);

            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom (ch, 0, channels[(size_t) ch]->data() + start, n);

            processor.processBlock (buffer, midi);
            sinceTick += n;

            if (sinceTick >= hop)
            {
                sinceTick = 0;
                settle();
                view->advance();
            }
        }

        settle();
        view->advance();
    }

    void playMono (const std::vector<float>& signal, int hop = 4096)  { play (signal, signal, hop); }

    /** Waits until the analysis threads have taken everything in their rings. */
    void settle()
    {
        TestSignals::waitUntil ([this]
        {
            return processor.mainAnalyzer.getNumSamplesQueued() == 0 && processor.rightAnalyzer.getNumSamplesQueued() == 0
                && (processor.sidechainAnalyzer.isAsleep() || processor.sidechainAnalyzer.getNumSamplesQueued() == 0);
        });
        // The ring is empty once read; the frames from it are published a moment later, so
        // wait until the count of published frames holds still.
        for (auto published = framesSoFar();;)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
            const auto now = framesSoFar();

            if (now == published)
                break;

            published = now;
        }
    }

    std::uint64_t framesSoFar() const
    {
        return processor.mainAnalyzer.getNumFramesPublished() + processor.rightAnalyzer.getNumFramesPublished()
             + processor.sidechainAnalyzer.getNumFramesPublished();
    }

    void tick (int times)
    {
        for (int i = 0; i < times; ++i)
            view->advance();
    }

    int binNear (double freq) const
    {
        return (int) std::lround (freq * view->getBinMapping().fftSize / sampleRate);
    }

    double binFrequency (int bin) const  { return bin * sampleRate / view->getBinMapping().fftSize; }

    double sampleRate;
    int blockSize;
    QuillviewProcessor processor;
    std::unique_ptr<SpectrumComponent> view;
};

/** Direct access to the view's analysis state, for tests of readouts and painting. */
class SpectrumComponentProbe
{
public:
    explicit SpectrumComponentProbe (SpectrumComponent& v) : view (v) {}

    void setBands (std::vector<float> levels, std::vector<float> envelopeMin, std::vector<float> envelopeMax)
    {
        view.stage.bandLevels = std::move (levels);
        view.stage.bandEnvelopeMin = std::move (envelopeMin);
        view.stage.bandEnvelopeMax = std::move (envelopeMax);
        ++view.stage.revision;
    }

    void setBins (std::vector<float> smoothed, std::vector<float> envelopeMin, std::vector<float> envelopeMax,
                  SpectrumComponent::BinMapping mapping)
    {
        view.stage.peakSpectrum = smoothed;
        view.stage.smoothedSpectrum = std::move (smoothed);
        view.stage.spectrumEnvelopeMin = std::move (envelopeMin);
        view.stage.spectrumEnvelopeMax = std::move (envelopeMax);
        view.stage.mapping = mapping;
        ++view.stage.revision;
    }

    /** A meter's read-out through the painter's kept lines, in the label font. */
    void drawReadOut (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification)
    {
        g.setFont (view.painter->getMeterPainter().getLabelFont());
        view.painter->getMeterPainter().drawReadOut (g, text, area, justification);
    }

    const juce::Font& readOutFont() const  { return view.painter->getMeterPainter().getLabelFont(); }

    /** One tick of the sidechain layer on `spectrum` (null: no sidechain), as the view's tick makes it. */
    bool advanceSidechain (const SpectrumAnalyzer::Spectrum* spectrum)  { return view.sidechainLayer.advance (spectrum); }
    void hideSidechain()  { view.sidechainLayer.reset(); }

    /** What the last frame drew, as its layout laid it out. */
    const SpectrumScene& scene() const  { return view.painter->getScene(); }

    /** The view's next frame drawn ahead, as a tick draws it: false when it cannot be. */
    bool drawAhead (juce::RectangleList<int>& changed)
    {
        return view.painter->drawAhead ((float) view.getWidth(), (float) view.getHeight(), changed);
    }

    /** The view as its painter shows it at `scale` (what a paint lays on the window), into a
        picture of its pixels. */
    juce::Image paintedAt (float scale)
    {
        return paintThrough (*view.painter, scale);
    }

    /** The same view drawn whole by a painter of its own over the same background, from the
        same analysis: what the painter that keeps its frame between ticks must show. */
    juce::Image paintedWholeAt (float scale, const juce::Image& background, juce::Point<int> positionOnIt)
    {
        SpectrumPainter whole (view.stage, { &view.sidechainLayer, &view.otherLayer }, view.collisions, view.recalled, view.viewport, view.displayMode, view.annotations);
        whole.setBackground (background, positionOnIt);
        return paintThrough (whole, scale);
    }

    /** Every visible snapshot drawn on its own clear picture and laid onto the context through
        a JUCE transparency layer of its opacity: the picture the cached layer must reproduce.
        `scale` is the context's pixels per logical one. */
    void paintSnapshotsDirectly (juce::Graphics& g, float scale)
    {
        const auto w = (float) view.getWidth(), h = (float) view.getHeight();

        for (const auto* snapshot : view.annotations.snapshots)
        {
            if (! snapshot->visible)
                continue;

            juce::Image content (juce::Image::ARGB, juce::roundToInt (w * scale), juce::roundToInt (h * scale), true,
                                 juce::SoftwareImageType());
            {
                const juce::Image::BitmapData pixels (content, juce::Image::BitmapData::readWrite);
                juce::Graphics cg (content);
                cg.addTransform (juce::AffineTransform::scale (scale));
                view.painter->paintSnapshotContent (cg, pixels, scale, w, h, *snapshot);
            }

            g.beginTransparencyLayer (SpectrumPainter::snapshotOpacity (*snapshot));
            g.drawImageTransformed (content, juce::AffineTransform::scale (1.0f / scale));
            g.endTransparencyLayer();
        }
    }

    /** Every visible snapshot as the view drew it before its curves were rasterised by hand:
        each in a JUCE transparency layer, its curve stroked by JUCE, its bars filled by JUCE. */
    void paintSnapshotsThroughJuce (juce::Graphics& g)
    {
        const auto w = (float) view.getWidth(), h = (float) view.getHeight();
        const auto axes = view.viewport.mappingFor (w, h);
        std::vector<float> levels;

        for (const auto* snapshot : view.annotations.snapshots)
        {
            if (! snapshot->visible)
                continue;

            const auto style = SpectrumStyles::snapshotStyle (snapshot->colour);
            g.beginTransparencyLayer (SpectrumPainter::snapshotOpacity (*snapshot));

            if (snapshot->fftLayerVisible
                && view.painter->getLayout().computeCurve (w, h, snapshot->fftMagnitudes, { snapshot->fftSize, snapshot->sampleRate }, true, levels))
            {
                juce::Path curve;
                curve.startNewSubPath (0.0f, levels[0]);

                for (size_t i = 1; i < levels.size(); ++i)
                    curve.lineTo ((float) i, levels[i]);

                g.setColour (style.line);
                g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered,
                                                           juce::PathStrokeType::butt));
            }

            for (int b = 0; snapshot->rtaLayerVisible && b < snapshot->bandCount; ++b)
            {
                float left, barWidth;

                if (! view.painter->barGeometry (b, snapshot->bandCount, w, left, barWidth))
                    continue;

                const auto top = axes.clampedYOf (snapshot->bandMagnitudes[(size_t) b]);
                const auto bottom = axes.clampedYOf (snapshot->bandDrMin[(size_t) b]);
                g.setColour (style.line.withAlpha (0.075f));
                g.fillRect (left, top, barWidth, juce::jmax (bottom - top, 1.0f));
                g.setColour (style.line.withAlpha (0.175f));
                g.fillRect (left, top - 0.5f, barWidth, 1.0f);
                g.fillRect (left, bottom - 0.5f, barWidth, 1.0f);
            }

            g.endTransparencyLayer();
        }
    }

private:
    juce::Image paintThrough (SpectrumPainter& painter, float scale)
    {
        const auto w = (float) view.getWidth(), h = (float) view.getHeight();
        juce::Image image (juce::Image::ARGB, juce::roundToInt (w * scale), juce::roundToInt (h * scale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        juce::RectangleList<int> elsewhere;
        painter.paint (g, w, h, elsewhere);
        return image;
    }

    SpectrumComponent& view;
};
