#pragma once

#include "display/SpectrumAnalysisStage.h"

#include <cstdint>
#include <vector>

/** A second signal drawn behind the view's own (the sidechain): its spectrum smoothed per bin,
    rising quickly towards a louder spectrum and falling slowly towards a quieter one, with no
    tilt. While the signal is absent it falls to the floor, so it fades out rather than vanishing.

    Like the stage it comes to rest: a value within `restingDistanceDb` of its target is put
    there, and the same spectrum again (by its frame number) with everything at rest costs
    nothing. Plain data, no GUI; one thread at a time.
*/
class SecondSignalLayer
{
public:
    using BinMapping = SpectrumAnalysisStage::BinMapping;

    static constexpr float dbFloor = SpectrumAnalyzer::dbFloor;
    static constexpr float riseFactor = 0.3f, fallFactor = 0.05f;
    /** Nothing is drawn while every value is at or below this. */
    static constexpr float shownAboveDb = -99.0f;

    /** One tick towards `live`, or towards the floor when it is null (no signal). True when
        anything changed. */
    bool advance (const SpectrumAnalyzer::Spectrum* live);

    /** Back to the floor at once. */
    void reset();

    /** True while any value is above `shownAboveDb`. */
    bool isShown() const noexcept                          { return loudest > shownAboveDb; }

    /** Counts the changes of what is drawn from here. */
    std::uint64_t getRevision() const noexcept              { return revision; }

    const std::vector<float>& getSpectrum() const noexcept  { return smoothed; }
    const BinMapping& getBinMapping() const noexcept        { return mapping; }

private:
    std::vector<float> smoothed;
    BinMapping mapping;
    float loudest = dbFloor;
    std::uint64_t lastFrame = 0, revision = 0;
    bool atRest = true;          // every value is where its target holds it
};
