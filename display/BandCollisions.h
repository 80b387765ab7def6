#pragma once

#include "display/SecondSignalLayer.h"
#include "display/SpectrumAnalysisStage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

/** Where the signal and a signal drawn behind it (the sidechain, another instance) collide:
    the bands of the RTA grid in which both are loud and within a few dB of each other, so that
    one is likely to mask the other. Display only: nothing reaches the audio or the host.

    A band is loud for a signal when it is within `loudWithinDb` of that signal's own loudest
    band and above `quietestDb`; two loud bands collide when their levels are within
    `closeWithinDb`. Levels are compared as they sound, without the display's tilt.

    Plain data, no GUI; one thread at a time.
*/
class BandCollisions
{
public:
    static constexpr float loudWithinDb = 24.0f;
    static constexpr float closeWithinDb = 3.0f;
    static constexpr float quietestDb = -80.0f;
    static constexpr size_t numSignals = 2;

    struct Collision
    {
        int band = 0;
        float difference = 0.0f;    // the signal's level less the other's, in dB

        bool operator== (const Collision&) const = default;
    };

    /** The collisions of two sets of band levels of one grid (equal sizes), into `out`. */
    static void find (const std::vector<float>& signal, const std::vector<float>& other, std::vector<Collision>& out);

    /** Brings the collisions of each signal behind up to date: `stage`'s bands (numBands of
        them, tilted by `tiltDbPerOctave`) against each shown layer's. True when any changed. */
    bool update (const SpectrumAnalysisStage& stage, float tiltDbPerOctave, int numBands,
                 const std::array<const SecondSignalLayer*, numSignals>& behind);

    const std::vector<Collision>& of (size_t signal) const noexcept   { return shown[signal]; }
    /** The collision in `band` with signal `signal`, if they collide there. */
    std::optional<Collision> at (size_t signal, int band) const;

    /** Counts the changes of the marks. */
    std::uint64_t getRevision() const noexcept   { return revision; }

private:
    // As last found, and as shown: these change only by what a mark or a read-out can show.
    std::array<std::vector<Collision>, numSignals> found, shown;
    std::vector<float> signalBands, otherBands;
    std::uint64_t revision = 0;
};
