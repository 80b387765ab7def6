/*
 * Computes the displayed line of a stroke from its source line. applyPointScale() maps the source
 * into a plane where both axes are comparable, picks the stop, and either copies the source,
 * resamples it evenly along its length or takes one point per band. Both rebuilding paths gather
 * points and caps in step and hand them to commit(), which stores them or goes back to the source
 * when fewer than two points came out. The end points are copied from the source, so they skip the
 * rounding and clamping of the plane.
 */
#include "model/PointScaling.h"

namespace
{
    // The resampling plane: 17 Hz..24 kHz (log) and -125..+20 dB (linear) both map to 0..1, so
    // distance along the line weighs frequency and level alike.
    constexpr double lowestHz = 17.0;
    constexpr double highestHz = 24000.0;
    const double logSpan = std::log (highestHz / lowestHz);
    constexpr double lowestDb = -125.0;
    constexpr double dbSpan = 145.0;

    // Clamped at both ends: 10 Hz gives 0 and 30 kHz gives 1. Levels in yOf() are not clamped.
    double xOf (double freq)   { return freq < lowestHz ? 0.0 : std::log (std::min (freq, highestHz) / lowestHz) / logSpan; }
    double yOf (double db)     { return (db - lowestDb) / dbSpan; }
    double freqOf (double x)   { return lowestHz * std::exp (x * logSpan); }
    double dbOf (double y)     { return y * dbSpan + lowestDb; }

    struct WorkPoint { double x, y, cap; };

    // The cap list may be shorter than the point list; a point without a cap uses its own level.
    float sourceCapAt (const FreehandStroke& stroke, size_t i)
    {
        return i < stroke.sourceCaps.size() ? stroke.sourceCaps[i] : stroke.sourcePoints[i].second;
    }

    void emitSourceEnd (const FreehandStroke& stroke, std::vector<StrokePoint>& points, std::vector<float>& caps, bool first)
    {
        const auto i = first ? size_t { 0 } : stroke.sourcePoints.size() - 1;
        points.push_back (stroke.sourcePoints[i]);
        caps.push_back (sourceCapAt (stroke, i));
    }

    // Takes both lists by value and moves them in. Callers may pass empty lists to ask for the
    // source line.
    void commit (FreehandStroke& stroke, std::vector<StrokePoint> points, std::vector<float> caps)
    {
        if (points.size() < 2)
        {
            points = stroke.sourcePoints;
            caps.clear();

            for (size_t i = 0; i < points.size(); ++i)
                caps.push_back (sourceCapAt (stroke, i));
        }

        stroke.points = std::move (points);
        stroke.caps = std::move (caps);
    }

    void append (std::vector<StrokePoint>& points, std::vector<float>& caps, double x, double y, double cap)
    {
        points.emplace_back ((float) freqOf (x), (float) dbOf (y));
        caps.push_back ((float) cap);
    }

    // Needs at least two work points, which applyPointScale() ensures; with fewer, lastSegment
    // would wrap around.
    void resampleEvenly (FreehandStroke& stroke, const std::vector<WorkPoint>& work, float scale)
    {
        // Ten source points at a scale of 0.5 give five; the lower limit of 2 keeps both ends.
        const auto n = juce::jlimit (2, (int) DocumentBounds::maxScaledStrokePoints, (int) std::lround (scale * (float) work.size()));

        std::vector<double> length (work.size(), 0.0);

        // length[k] is the distance along the line from its start to point k, so it never
        // decreases.
        for (size_t k = 1; k < work.size(); ++k)
            length[k] = length[k - 1] + std::hypot (work[k].x - work[k - 1].x, work[k].y - work[k - 1].y);

        const auto total = length.back();

        // All points lie on one spot, so there is no length to divide; the empty lists make
        // commit() restore the source.
        if (total <= 1.0e-6)
            return commit (stroke, {}, {});

        std::vector<StrokePoint> points;
        std::vector<float> caps;
        size_t segment = 0;
        const auto lastSegment = work.size() - 2;

        for (int i = 0; i < n; ++i)
        {
            if (i == 0 || i == n - 1)
            {
                emitSourceEnd (stroke, points, caps, i == 0);
                continue;
            }

            // The targets are equally spaced: with a total of 2.0 and n = 5 they lie at 0, 0.5,
            // 1.0, 1.5 and 2.0.
            const auto target = total * i / (n - 1);

            // Targets only grow, so the search goes on from the last segment instead of starting
            // over.
            while (segment < lastSegment && length[segment + 1] < target)
                ++segment;

            const auto& a = work[segment];
            const auto& b = work[segment + 1];
            const auto span = length[segment + 1] - length[segment];
            // Repeated source points make a segment of no length; t = 0 then takes its first point
            // and avoids dividing by zero.
            const auto t = span <= 1.0e-6 ? 0.0 : juce::jlimit (0.0, 1.0, (target - length[segment]) / span);

            append (points, caps, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.cap + (b.cap - a.cap) * t);
        }

        commit (stroke, std::move (points), std::move (caps));
    }

    // The bands split 20 Hz..20 kHz into equal ratios. Needs bandCount above 0, as it is a divisor
    // and sets the upper limit of the band index.
    void reducePerBand (FreehandStroke& stroke, const std::vector<WorkPoint>& work, int bandCount)
    {
        const auto& source = stroke.sourcePoints;
        const auto first = (double) source.front().first;
        const auto last = (double) source.back().first;
        auto lo = first, hi = first;

        for (const auto& p : source)
        {
            lo = std::min (lo, (double) p.first);
            hi = std::max (hi, (double) p.first);
        }

        // The ends decide the direction, while lo and hi cover the whole line, which may double
        // back past either end.
        const auto upward = last >= first;
        const auto step = upward ? 1 : -1;
        const auto bandOf = [bandCount] (double f)
        {
            // With 30 bands, 1000 Hz lies at 0.566 of the range, so in band 16, whose centre is
            // about 893 Hz. 20 kHz gives 1.0 and is held in the last band.
            const auto position = f < 20.0 ? 0.0 : std::log (std::min (f, 20000.0) / 20.0) / std::log (1000.0);
            return juce::jlimit (0, bandCount - 1, (int) std::floor (position * bandCount));
        };
        const auto centreOf = [bandCount] (int b) { return 20.0 * std::pow (1000.0, (b + 0.5) / bandCount); };
        const auto inside = [lo, hi] (double f) { return f >= lo && f <= hi; };

        auto start = upward ? bandOf (lo) : bandOf (hi);
        auto end = upward ? bandOf (hi) : bandOf (lo);

        if (start != end)
        {
            bool reachedEnd = false;

            // The outer bands may be touched by the line while their centres lie beyond it, so
            // both ends move inwards to a centre the line reaches.
            while (! inside (centreOf (start)))
            {
                if (start == end)
                {
                    reachedEnd = true;
                    break;
                }

                start += step;
            }

            if (! reachedEnd)
                while (end != start && ! inside (centreOf (end)))
                    end -= step;
        }

        // With no centre inside, the drawn end takes its place, and no extra end point is added
        // below. A line from 900 to 1000 Hz with 30 bands has only band 16 and misses its centre,
        // so commit() restores the source.
        const auto cStart = inside (centreOf (start)) ? centreOf (start) : first;
        const auto cEnd = inside (centreOf (end)) ? centreOf (end) : last;

        std::vector<StrokePoint> points;
        std::vector<float> caps;

        if ((upward && first < cStart) || (! upward && first > cStart))
            emitSourceEnd (stroke, points, caps, true);

        // The loop stops only on b == end, so it must not start with end behind it.
        if ((end - start) * step >= 0)
        {
            for (int b = start;; b += step)
            {
                const auto centre = centreOf (b);
                const auto x = xOf (centre);

                // The first segment that spans the centre wins, so where the line doubles back the
                // part drawn earlier gives the level.
                for (size_t k = 0; k + 1 < work.size(); ++k)
                {
                    const auto& p = work[k];
                    const auto& q = work[k + 1];

                    if (x < std::min (p.x, q.x) - 1.0e-6 || x > std::max (p.x, q.x) + 1.0e-6)
                        continue;

                    const auto t = std::abs (q.x - p.x) <= 1.0e-6 ? 0.0 : juce::jlimit (0.0, 1.0, (x - p.x) / (q.x - p.x));
                    points.emplace_back ((float) centre, (float) dbOf (p.y + (q.y - p.y) * t));
                    caps.push_back ((float) (p.cap + (q.cap - p.cap) * t));
                    break;
                }

                if (b == end)
                    break;
            }
        }

        if ((upward && cEnd < last) || (! upward && cEnd > last))
            emitSourceEnd (stroke, points, caps, false);

        commit (stroke, std::move (points), std::move (caps));
    }
}

void applyPointScale (FreehandStroke& stroke, int bandCount)
{
    if (stroke.sourcePoints.size() < 2)
        return;

    std::vector<WorkPoint> work;
    work.reserve (stroke.sourcePoints.size());

    for (size_t i = 0; i < stroke.sourcePoints.size(); ++i)
        work.push_back ({ xOf (stroke.sourcePoints[i].first), yOf (stroke.sourcePoints[i].second), sourceCapAt (stroke, i) });

    // A stop outside the table is held to its first or last entry, so it can't index past the end.
    const auto stop = (size_t) juce::jlimit (0, (int) AnalyzerOptions::pointScales.size() - 1, stroke.pointScale);
    const auto scale = AnalyzerOptions::pointScales[stop].scale;

    if (std::abs (scale - 1.0f) <= std::numeric_limits<float>::epsilon())
    {
        stroke.points = stroke.sourcePoints;
        stroke.caps = stroke.sourceCaps;

        // Gives each point a cap, with its own level where the source has none, as sourceCapAt()
        // does.
        while (stroke.caps.size() < stroke.points.size())
            stroke.caps.push_back (stroke.points[stroke.caps.size()].second);

        return;
    }

    // A scale of zero or less marks the stop with one point per band.
    if (scale <= 0.0f)
    {
        if (bandCount > 0)
            reducePerBand (stroke, work, bandCount);

        return;
    }

    resampleEvenly (stroke, work, scale);
}
