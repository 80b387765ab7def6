#pragma once

#include "annotation/AnnotationLayer.h"
#include "display/SpectrumComponent.h"
#include "plugin/PluginProcessor.h"

/** What Snap takes: the analyzer's live spectrum and bands as shown (the Level/DR envelopes of
    the bands), the visible meters with their read-outs, the visible drawings with their dance's
    rails frozen, and the moment and the analysis settings they were taken with. */
namespace SnapshotCapture
{
    SnapshotCaptureData take (const QuillviewProcessor&, const SpectrumComponent&, const AnnotationLayer&);

    /** False for a capture with nothing in it (every layer hidden): no snapshot is made of it. */
    bool holdsAnything (const SnapshotCaptureData&);
}
