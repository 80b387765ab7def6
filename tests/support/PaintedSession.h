#pragma once

#include "annotation/AnnotationLayer.h"
#include "annotation/MeasurementBubbleLayer.h"
#include "display/SpectrumComponent.h"
#include "plugin/PluginProcessor.h"

#include <array>

/** A processor with the views an open window paints over its document (the spectrum view with
    its snapshots and meters, the annotation layer, the meters' bubbles), at a small size and
    without a window, for painting whatever a saved state loaded. */
struct PaintedSession
{
    static constexpr int width = 160, height = 100;

    PaintedSession()
    {
        processor.prepareToPlay (48000.0, 512);
        spectrum.stopTimer();

        for (auto* c : views())
            c->setSize (width, height);
    }

    ~PaintedSession()
    {
        processor.releaseResources();
    }

    /** Paints each view once, in the order the editor stacks them. */
    void paint()
    {
        for (auto* c : views())
        {
            juce::Graphics g (picture);
            c->paintEntireComponent (g, true);
        }
    }

    QuillviewProcessor processor;
    SpectrumComponent spectrum { processor.mainAnalyzer, processor.viewport, processor.displayMode,
                                 processor.annotations, processor.rightAnalyzer,
                                 processor.analysisSource, processor.tiltDbPerOctave };
    AnnotationLayer annotationLayer { processor.annotations, processor.viewport };
    MeasurementBubbleLayer bubbles { processor.annotations, processor.viewport, processor.displayMode };
    juce::Image picture { juce::Image::ARGB, width, height, true, juce::SoftwareImageType() };

private:
    std::array<juce::Component*, 3> views()  { return { &spectrum, &annotationLayer, &bubbles }; }
};
