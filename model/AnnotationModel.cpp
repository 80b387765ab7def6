/*
 * Keeps the annotation document in owned arrays of records, changes them, and turns the whole
 * document into an XML tree and back. An edit alters the arrays and then calls notifyListeners,
 * which raises the revision and tells the listeners. toXml hands each record to a write helper,
 * and fromXml passes each child element through the matching read helper, which bounds or rejects
 * its values before the record is stored. Undo and redo are built on the same pair: each step is a
 * complete saved tree, so whatever the writers leave out is lost on undo as well as on reload.
 * Writers and readers therefore have to agree on names and defaults.
 */
#include "model/AnnotationModel.h"
#include "model/FloatArrayText.h"
#include "model/PointScaling.h"
#include "plugin/ViewportRange.h"

#include <unordered_set>

namespace
{
    constexpr juce::uint32 palette[] { 0xffff6b6b, 0xff00c9db, 0xffffd93d, 0xff6bcb77, 0xffff8c42,
                                       0xffa78bfa, 0xffff6bb5, 0xff38bdf8, 0xffffffff };
    constexpr int paletteSize = (int) std::size (palette);
    // The last valid index into the opacity options; both a loaded and a newly set opacity are
    // clamped to it.
    constexpr int maxOpacityIndex = (int) AnalyzerOptions::snapshotOpacities.size() - 1;

    // Searches from the end and gives -1 when no record has the id; an empty array skips the loop
    // at once.
    template <typename Record>
    int lastIndexOf (const juce::OwnedArray<Record>& records, const juce::Uuid& id)
    {
        for (int i = records.size(); --i >= 0;)
            if (records.getUnchecked (i)->id == id)
                return i;

        return -1;
    }

    //==============================================================================
    // Writing. Attributes go in a fixed order, and optional ones only when they differ from
    // the default, so a state that is read and written again comes back byte for byte.

    /** Builds an element's children in order, in time linear in their number: JUCE's
        addChildElement walks the whole sibling list for every child it appends, which makes a
        document of 100 000 meters take a minute to save. Prepending is constant time, so the
        children are collected here and prepended last to first when the list goes. */
    class ChildList
    {
    public:
        explicit ChildList (juce::XmlElement& parentToFill)  : parent (parentToFill) {}

        // Prepending in reverse restores the order of adding: for a, b, c the parent receives c,
        // then b, then a, and ends as a, b, c. The parent must still exist when the list is
        // destroyed.
        ~ChildList()
        {
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                parent.prependChildElement (it->release());
        }

        juce::XmlElement& add (const char* tag)
        {
            // The reference stays valid while more children are added, because the vector moves
            // its pointers when it grows and not the elements they own. The writers rely on this
            // to fill an element after adding it.
            return *children.emplace_back (std::make_unique<juce::XmlElement> (tag));
        }

    private:
        juce::XmlElement& parent;
        std::vector<std::unique_ptr<juce::XmlElement>> children;

        JUCE_DECLARE_NON_COPYABLE (ChildList)
    };

    void setFloat (juce::XmlElement& e, const char* name, float value)   { e.setAttribute (name, (double) value); }
    void setColour (juce::XmlElement& e, const char* name, juce::Colour c) { e.setAttribute (name, c.toString()); }

    // A time of 0 is a real time and is written; a negative one is left out, and readTimeline
    // turns the missing attribute back into -1.
    void setTimeline (juce::XmlElement& e, double timeline)
    {
        if (timeline >= 0.0)
            e.setAttribute ("timeline", timeline);
    }

    // For flags whose default is true: the readers take a missing attribute as on, so a flag that
    // is on costs no text.
    void setFlagWhenOff (juce::XmlElement& e, const char* name, bool value)
    {
        if (! value)
            e.setAttribute (name, 0);
    }

    // Encodes an array at most once for given contents. The cache is a mutable field of the
    // snapshot, so it can be filled while a const document is being written.
    void setArray (juce::XmlElement& e, const char* name, const std::vector<float>& values, AnnotationSnapshot::EncodedArray& cache)
    {
        if (values.empty())
            return;

        // The fingerprint is taken at each save, so a cached text whose values have since been
        // replaced is noticed and encoded afresh.
        const auto fingerprint = FloatArrayText::fingerprint (values);

        if (cache.text.isEmpty() || cache.size != values.size() || cache.fingerprint != fingerprint)
            cache = { values.size(), fingerprint, FloatArrayText::encode (values) };

        e.setAttribute (name, cache.text);
    }

    // Caps may be fewer than points. With three points and two caps the third point gets no "cap"
    // attribute, and readPoint then uses that point's own level as its cap.
    void writePoints (ChildList& children, const char* tag, const std::vector<StrokePoint>& points, const std::vector<float>& caps)
    {
        for (size_t i = 0; i < points.size(); ++i)
        {
            auto& point = children.add (tag);
            setFloat (point, "freq", points[i].first);
            setFloat (point, "dB", points[i].second);

            if (i < caps.size())
                setFloat (point, "cap", caps[i]);
        }
    }

    void writeMeasurement (ChildList& root, const FrequencyMeasurement& m)
    {
        auto* e = &root.add ("Measurement");
        e->setAttribute ("id", m.id.toString());
        setFloat (*e, "freq", m.freq);
        e->setAttribute ("note", m.note);
        setColour (*e, "colour", m.colour);
        setTimeline (*e, m.timeline);
        setFlagWhenOff (*e, "visible", m.visible);
        setFlagWhenOff (*e, "labelVisible", m.labelVisible);
    }

    void writeBand (ChildList& root, const AnnotationBand& b)
    {
        auto* e = &root.add ("Band");
        e->setAttribute ("id", b.id.toString());
        // Any type other than 0 is saved as "volume" and comes back as 1.
        e->setAttribute ("type", b.type == 0 ? "frequency" : "volume");
        setFloat (*e, "value1", b.value1);
        setFloat (*e, "value2", b.value2);
        e->setAttribute ("note", b.note);
        setColour (*e, "colour", b.colour);
        setTimeline (*e, b.timeline);
    }

    void writeModification (ChildList& root, const BandModification& m)
    {
        auto* e = &root.add ("Modification");
        e->setAttribute ("id", m.id.toString());
        // Must match the id of a band written earlier in the same tree, or fromXml drops the
        // modification.
        e->setAttribute ("bandId", m.bandId.toString());
        setFloat (*e, "delta", m.delta);
        e->setAttribute ("nearIsValue1", m.nearIsValue1 ? 1 : 0);
        e->setAttribute ("nearText", m.nearText);
        e->setAttribute ("farText", m.farText);
    }

    // Writes up to two point series into one element: "SP" for the line as shown, and "SS" for the
    // line as drawn when it adds something.
    void writeStroke (ChildList& root, const FreehandStroke& s)
    {
        auto* e = &root.add ("Stroke");
        e->setAttribute ("id", s.id.toString());
        e->setAttribute ("note", s.note);
        setColour (*e, "colour", s.colour);
        setTimeline (*e, s.timeline);

        // The default here is false, so this flag is written when on, the reverse of the two
        // visibility flags below.
        if (s.completed)
            e->setAttribute ("completed", 1);

        setFlagWhenOff (*e, "visible", s.visible);
        setFlagWhenOff (*e, "labelVisible", s.labelVisible);

        if (s.pointScale != AnalyzerOptions::asDrawnPointScaleIndex)
            e->setAttribute ("pointScale", s.pointScale);

        // Attaches its points to the stroke's element when this function returns; the element
        // itself is still held by the caller's list at that moment.
        ChildList points (*e);
        writePoints (points, "SP", s.points, s.caps);

        // An unscaled stroke is stored once, and readStroke copies the shown line back into the
        // source. Caps are compared as well, since equal points with different caps would
        // otherwise lose the drawn caps.
        if (! s.sourcePoints.empty() && (s.sourcePoints != s.points || s.sourceCaps != s.caps))
            writePoints (points, "SS", s.sourcePoints, s.sourceCaps);
    }

    void writeSnapshot (ChildList& root, const AnnotationSnapshot& s)
    {
        auto* e = &root.add ("Snapshot");
        e->setAttribute ("id", s.id.toString());
        e->setAttribute ("bandCount", s.bandCount);
        e->setAttribute ("sampleRate", s.sampleRate);
        e->setAttribute ("fftSize", s.fftSize);
        e->setAttribute ("note", s.note);

        if (s.source != AnalysisSource::mid)
            e->setAttribute ("source", AnalyzerOptions::analysisSourceName (s.source));

        setTimeline (*e, s.timeline);

        // Zero is a recorded tilt and is written; a negative value means not recorded and is left
        // out, which reads back as -1.
        if (s.tiltDbPerOctave >= 0.0f)
            setFloat (*e, "tilt", s.tiltDbPerOctave);

        setFlagWhenOff (*e, "visible", s.visible);
        setFlagWhenOff (*e, "fftLayerVisible", s.fftLayerVisible);
        setFlagWhenOff (*e, "rtaLayerVisible", s.rtaLayerVisible);

        // toXml writes no document-wide "snapshotsOpacity", so an opacity left out here reads back
        // as 0.
        if (s.opacity != 0)
            e->setAttribute ("opacity", s.opacity);

        if (s.colour != juce::Colour (0xffffffff))
            setColour (*e, "colour", s.colour);

        // Each array must go with its own cache field; sharing one between two arrays would make
        // them overwrite each other's text and encode again at each save.
        setArray (*e, "fftMagnitudes", s.fftMagnitudes, s.encodedFft);
        setArray (*e, "bandMagnitudes", s.bandMagnitudes, s.encodedBands);
        setArray (*e, "bandDrMin", s.bandDrMin, s.encodedDrMin);

        ChildList children (*e);

        for (const auto& m : s.capturedMeters)
        {
            auto* me = &children.add ("M");
            setFloat (*me, "freq", m.freq);
            setFloat (*me, "level", m.level);
            setFloat (*me, "drMin", m.drMin);
            setFloat (*me, "drMax", m.drMax);
            me->setAttribute ("note", m.note);
            setColour (*me, "colour", m.colour);
            setFlagWhenOff (*me, "visible", m.visible);
        }

        // A captured stroke is saved without id, source line, point scale, completed flag or label
        // flag; readSnapshot sets it completed and uses the shown line as its source.
        for (const auto& stroke : s.capturedStrokes)
        {
            auto* se = &children.add ("S");
            se->setAttribute ("note", stroke.note);
            setColour (*se, "colour", stroke.colour);
            setTimeline (*se, stroke.timeline);
            setFlagWhenOff (*se, "visible", stroke.visible);

            // The three frozen arrays are written together or not at all, decided by the upper
            // one. They have no cache, so they are encoded at each save.
            if (! stroke.frozenDrUpper.empty())
            {
                se->setAttribute ("frozenDrUpper", FloatArrayText::encode (stroke.frozenDrUpper));
                se->setAttribute ("frozenDrLower", FloatArrayText::encode (stroke.frozenDrLower));
                se->setAttribute ("frozenLevelEdge", FloatArrayText::encode (stroke.frozenLevelEdge));
            }

            ChildList points (*se);
            writePoints (points, "SP", stroke.points, stroke.caps);
        }
    }

    //==============================================================================
    // Reading. Missing attributes take their defaults. A number that is not finite (NaN, Inf,
    // "1e999") never reaches the drawing code: a time becomes "none", a level or position takes
    // its default, and a stroke point that is not finite is left out of its line.

    float readFloat (const juce::XmlElement& e, const char* name, float fallback)
    {
        const auto value = e.getDoubleAttribute (name, fallback);
        // The range test guards the cast: 1e39 is a finite double but too large for a float, so it
        // takes the fallback just as NaN does.
        return std::isfinite (value) && std::abs (value) <= std::numeric_limits<float>::max() ? (float) value : fallback;
    }

    // What the views can draw. A frequency outside the display's 20 Hz to 20 kHz (with a hair
    // of rounding) drops its record or point, as none can be made there; a level is held to
    // a range far wider than any analysis gives, so the drawing's arithmetic stays finite.
    bool isDrawableFrequency (float f)
    {
        // With limits of 20 and 20000 Hz this accepts 19.98 to 20020 Hz. NaN fails both
        // comparisons and is rejected.
        return f >= ViewportRange::lowestFrequency * 0.999f && f <= ViewportRange::highestFrequency * 1.001f;
    }

    constexpr float levelLimit = DocumentBounds::levelLimit;
    // A saved tilt above this is treated as not recorded and is not clamped.
    constexpr float maxTiltDbPerOctave = 24.0f;

    // Levels are clamped where frequencies are rejected: -1500 dB becomes -1000 dB and its record
    // is kept.
    float drawableLevel (float v)
    {
        return juce::jlimit (-levelLimit, levelLimit, v);
    }

    double readTimeline (const juce::XmlElement& e)
    {
        const auto value = e.getDoubleAttribute ("timeline", -1.0);
        return std::isfinite (value) ? value : -1.0;
    }

    // The fallbacks passed in are the same ARGB values as the defaults in the record structures,
    // so change both together.
    juce::Colour readColour (const juce::XmlElement& e, const char* name, const char* fallback)
    {
        return juce::Colour::fromString (e.getStringAttribute (name, fallback));
    }

    // A missing id becomes the null id. For a record, fromXml then replaces it with a fresh one;
    // for a modification's band it matches nothing, as the ids kept for bands are not null.
    juce::Uuid readId (const juce::XmlElement& e, const char* name)
    {
        return e.hasAttribute (name) ? juce::Uuid (e.getStringAttribute (name)) : juce::Uuid::null();
    }

    // Decodes a saved array, clamps its levels and, given a cache, may keep the text for the next
    // save. An absent attribute gives an empty array, the counterpart of setArray writing none.
    std::vector<float> readArray (const juce::XmlElement& e, const char* name, AnnotationSnapshot::EncodedArray* cache = nullptr)
    {
        const auto text = e.getStringAttribute (name);

        if (text.isEmpty())
            return {};

        auto decoded = FloatArrayText::decode (text);

        for (auto& v : decoded.values)
        {
            // A stored 1200 becomes 1000, and the text no longer matches the values. Caching it
            // anyway would save the unclamped number again.
            if (! juce::exactlyEqual (v, drawableLevel (v)))
            {
                v = drawableLevel (v);
                decoded.canonical = false;   // saved again from the values, not as it was read
            }
        }

        // Text written by this plug-in stands in for a fresh encoding, so the next saved state
        // or undo step shares it instead of making its own copy.
        if (cache != nullptr && decoded.canonical && ! decoded.values.empty())
            *cache = { decoded.values.size(), FloatArrayText::fingerprint (decoded.values), text };

        // A member of a local object is not moved implicitly on return, so without std::move the
        // whole array would be copied.
        return std::move (decoded.values);
    }

    // Appends to both vectors or to neither, so points and caps stay the same length and an index
    // means the same point in each.
    void readPoint (const juce::XmlElement& p, std::vector<StrokePoint>& points, std::vector<float>& caps,
                    size_t maxPoints = DocumentBounds::maxStrokePoints)
    {
        if (points.size() >= maxPoints)
            return;

        const auto freq = p.getDoubleAttribute ("freq", 0.0);
        const auto db = p.getDoubleAttribute ("dB", 0.0);

        // A point with no frequency reads as 0 Hz, which lies outside the display, so it is
        // dropped here without a test of its own.
        if (! std::isfinite ((float) freq) || ! std::isfinite ((float) db) || ! isDrawableFrequency ((float) freq))
            return;

        points.emplace_back ((float) freq, drawableLevel ((float) db));
        // A missing or non-finite cap falls back to the point's own level.
        caps.push_back (drawableLevel (readFloat (p, "cap", (float) db)));
    }

    // Gives null for a frequency that cannot be drawn. A missing or non-finite one takes 1000 Hz
    // instead, so that meter is kept.
    std::unique_ptr<FrequencyMeasurement> readMeasurement (const juce::XmlElement& e)
    {
        auto m = std::make_unique<FrequencyMeasurement>();
        m->id = readId (e, "id");
        m->freq = readFloat (e, "freq", 1000.0f);

        if (! isDrawableFrequency (m->freq))
            return nullptr;

        m->note = e.getStringAttribute ("note");
        m->colour = readColour (e, "colour", "ff00c9db");
        m->timeline = readTimeline (e);
        m->visible = e.getBoolAttribute ("visible", true);
        m->labelVisible = e.getBoolAttribute ("labelVisible", true);
        return m;
    }

    std::unique_ptr<AnnotationBand> readBand (const juce::XmlElement& e)
    {
        auto b = std::make_unique<AnnotationBand>();
        b->id = readId (e, "id");
        // Anything but "volume", a missing type included, is read as a frequency band.
        b->type = e.getStringAttribute ("type") == "volume" ? 1 : 0;
        b->value1 = readFloat (e, "value1", 100.0f);
        b->value2 = readFloat (e, "value2", 200.0f);

        // Level edges are clamped and the band survives; one frequency edge outside the display
        // discards the whole band, since moving that edge would change what the band marks.
        if (b->type != 0)
        {
            b->value1 = drawableLevel (b->value1);
            b->value2 = drawableLevel (b->value2);
        }
        else if (! isDrawableFrequency (b->value1) || ! isDrawableFrequency (b->value2))
        {
            return nullptr;
        }

        b->note = e.getStringAttribute ("note");
        b->colour = readColour (e, "colour", "ff00c9db");
        b->timeline = readTimeline (e);
        return b;
    }

    // Does not judge the band id; fromXml knows which bands were kept and decides there.
    std::unique_ptr<BandModification> readModification (const juce::XmlElement& e)
    {
        auto m = std::make_unique<BandModification>();
        m->id = readId (e, "id");
        m->bandId = readId (e, "bandId");
        m->delta = juce::jlimit (-24000.0f, 24000.0f, readFloat (e, "delta", 0.0f));   // an edge moves within what the display shows
        m->nearIsValue1 = e.getBoolAttribute ("nearIsValue1", true);
        m->nearText = e.getStringAttribute ("nearText");
        m->farText = e.getStringAttribute ("farText");
        return m;
    }

    std::unique_ptr<FreehandStroke> readStroke (const juce::XmlElement& e)
    {
        auto s = std::make_unique<FreehandStroke>();
        s->id = readId (e, "id");
        s->note = e.getStringAttribute ("note");
        s->colour = readColour (e, "colour", "ffff6b6b");
        s->timeline = readTimeline (e);
        s->completed = e.getBoolAttribute ("completed", false);
        s->visible = e.getBoolAttribute ("visible", true);
        s->labelVisible = e.getBoolAttribute ("labelVisible", true);
        s->pointScale = e.getIntAttribute ("pointScale", AnalyzerOptions::asDrawnPointScaleIndex);

        // The two series may be interleaved, as each keeps its own order and its own bound: 65536
        // shown points and 16384 source points. Points past a bound are skipped.
        for (auto* child : e.getChildIterator())
        {
            if (child->hasTagName ("SP"))
                readPoint (*child, s->points, s->caps, DocumentBounds::maxScaledStrokePoints);
            else if (child->hasTagName ("SS"))
                readPoint (*child, s->sourcePoints, s->sourceCaps);
        }

        // The shown line is kept as saved: deriving it again from a line that was already scaled
        // would multiply its points at every load. Without a readable source (none saved, as when
        // it equals the shown line) the shown line is the source, so the stroke can still be
        // rescaled. A stroke saved with a source alone (never written so) is shown as drawn, so
        // a load never makes more points than the state holds.
        if (s->sourcePoints.empty())
        {
            s->sourcePoints = s->points;
            s->sourceCaps = s->caps;
        }
        else if (s->points.empty())
        {
            s->pointScale = AnalyzerOptions::asDrawnPointScaleIndex;
            applyPointScale (*s, 0);
        }

        return s;
    }

    // Gives null when the element holds nothing to show. The fallback opacity comes from the
    // document's root and serves snapshots that carry none of their own.
    std::unique_ptr<AnnotationSnapshot> readSnapshot (const juce::XmlElement& e, int fallbackOpacity)
    {
        auto s = std::make_unique<AnnotationSnapshot>();
        s->id = readId (e, "id");
        s->bandCount = juce::jmax (0, e.getIntAttribute ("bandCount", 0));

        const auto rate = e.getDoubleAttribute ("sampleRate", 44100.0);
        s->sampleRate = std::isfinite (rate) && rate > 0.0 ? rate : 44100.0;

        // Bin k sits at k * sampleRate / fftSize: a size of zero or less would put every bin at
        // infinity, so it takes the default.
        const auto fftSize = e.getIntAttribute ("fftSize", 32768);
        s->fftSize = fftSize > 0 ? fftSize : 32768;
        s->note = e.getStringAttribute ("note");
        s->source = AnalyzerOptions::analysisSourceFromName (e.getStringAttribute ("source", "mid"));
        s->timeline = readTimeline (e);

        // Values outside 0 to 24 are ignored, not clamped: 30 leaves the field at -1, not
        // recorded, because a clamped tilt would be a false record of the capture.
        if (const auto tilt = readFloat (e, "tilt", -1.0f); tilt >= 0.0f && tilt <= maxTiltDbPerOctave)
            s->tiltDbPerOctave = tilt;

        s->visible = e.getBoolAttribute ("visible", true);
        s->fftLayerVisible = e.getBoolAttribute ("fftLayerVisible", true);
        s->rtaLayerVisible = e.getBoolAttribute ("rtaLayerVisible", true);
        s->opacity = juce::jlimit (0, maxOpacityIndex, e.getIntAttribute ("opacity", fallbackOpacity));
        s->colour = readColour (e, "colour", "ffffffff");
        // Passing the snapshot's own caches lets a loaded document be saved again, as for an undo
        // step, without encoding these arrays anew.
        s->fftMagnitudes = readArray (e, "fftMagnitudes", &s->encodedFft);
        s->bandMagnitudes = readArray (e, "bandMagnitudes", &s->encodedBands);
        s->bandDrMin = readArray (e, "bandDrMin", &s->encodedDrMin);
        // Runs over the captured strokes kept so far. Each snapshot has its own allowance,
        // separate from that of the live strokes.
        size_t capturedPoints = 0;

        for (auto* child : e.getChildIterator())
        {
            if (child->hasTagName ("M"))
            {
                // Skips this meter but goes on with the loop, because captured strokes may still
                // follow.
                if ((int) s->capturedMeters.size() >= DocumentBounds::maxMeters)
                    continue;

                CapturedMeter m;
                m.freq = readFloat (*child, "freq", 1000.0f);
                m.level = drawableLevel (readFloat (*child, "level", 0.0f));
                m.drMin = drawableLevel (readFloat (*child, "drMin", 0.0f));
                m.drMax = drawableLevel (readFloat (*child, "drMax", 0.0f));

                if (! isDrawableFrequency (m.freq))
                    continue;

                m.note = child->getStringAttribute ("note");
                m.colour = readColour (*child, "colour", "ff00c9db");
                m.visible = child->getBoolAttribute ("visible", true);
                s->capturedMeters.push_back (std::move (m));
            }
            else if (child->hasTagName ("S"))
            {
                FreehandStroke stroke;
                stroke.note = child->getStringAttribute ("note");
                stroke.colour = readColour (*child, "colour", "ffff6b6b");
                stroke.timeline = readTimeline (*child);
                stroke.visible = child->getBoolAttribute ("visible", true);
                stroke.completed = true;

                for (auto* point : child->getChildWithTagNameIterator ("SP"))
                    readPoint (*point, stroke.points, stroke.caps, DocumentBounds::maxScaledStrokePoints);

                // One point makes no line. The total is tested before adding: with 60000 points
                // kept, a stroke of 6000 would reach 66000 and is left out, while a later one of
                // 5000 still fits under 65536.
                if (stroke.points.size() < 2 || capturedPoints + stroke.points.size() > DocumentBounds::maxShownStrokePoints)
                    continue;

                capturedPoints += stroke.points.size();

                stroke.sourcePoints = stroke.points;
                stroke.sourceCaps = stroke.caps;
                stroke.frozenDrUpper = readArray (*child, "frozenDrUpper");
                stroke.frozenDrLower = readArray (*child, "frozenDrLower");
                stroke.frozenLevelEdge = readArray (*child, "frozenLevelEdge");
                s->capturedStrokes.push_back (std::move (stroke));
            }
        }

        // The lower dynamic range array does not count as content: a snapshot holding that alone
        // is dropped.
        const auto hasContent = ! s->fftMagnitudes.empty() || ! s->bandMagnitudes.empty()
                             || ! s->capturedMeters.empty() || ! s->capturedStrokes.empty();
        // The explicit move is required, as the conditional would otherwise have to copy the
        // unique_ptr, which cannot be copied.
        return hasContent ? std::move (s) : nullptr;
    }
}

//==============================================================================
size_t AnnotationModel::shownStrokePoints() const
{
    // Counted afresh from the live strokes at each call, so no running total has to be kept in
    // step with removals, loads and undo.
    size_t total = 0;

    for (const auto* s : strokes)
        total += s->points.size();

    return total;
}

// Gives null when the document is full, so callers must test the result. The model owns the
// record: the pointer dies when the meter is removed or the document is cleared, reloaded or
// undone, so keep its id instead.
FrequencyMeasurement* AnnotationModel::addMeasurement (float freq, const juce::String& note)
{
    if (measurements.size() >= DocumentBounds::maxMeters)
        return nullptr;

    auto* m = measurements.add (std::make_unique<FrequencyMeasurement>());
    m->freq = freq;
    m->note = note;
    // Meters and strokes draw from one colour sequence, so a stroke added after a meter gets the
    // next palette entry. A refused record uses up no colour.
    m->colour = getPaletteColour (nextColourIndex++);
    // Listeners run before the caller gets the pointer, so changes made through it afterwards are
    // not covered by this notice.
    notifyListeners();
    return m;
}

// Takes the points as both the drawn and the shown line, which agrees with the default "as drawn"
// scale. A line past its bound loses its tail; a full document gives null.
FreehandStroke* AnnotationModel::addStroke (std::vector<StrokePoint> points)
{
    if (points.size() > DocumentBounds::maxStrokePoints)
        points.resize (DocumentBounds::maxStrokePoints);

    // With 60000 points already shown, a stroke of 6000 is refused, since 66000 exceeds 65536. The
    // test follows the cut above, so it counts the points that would really be kept.
    if (strokes.size() >= DocumentBounds::maxStrokes || shownStrokePoints() + points.size() > DocumentBounds::maxShownStrokePoints)
        return nullptr;

    auto* s = strokes.add (std::make_unique<FreehandStroke>());
    // The copy has to come before the move on the next line, which leaves `points` without its
    // contents.
    s->sourcePoints = points;
    s->points = std::move (points);
    s->colour = getPaletteColour (nextColourIndex++);
    notifyListeners();
    return s;
}

// Moves the captured arrays into the new record, so a large spectrum is not copied. The encoded
// texts start empty and are filled by the first toXml.
AnnotationSnapshot* AnnotationModel::addSnapshot (SnapshotCaptureData data, const juce::String& name)
{
    if (snapshots.size() >= DocumentBounds::maxSnapshots)
        return nullptr;

    auto* s = snapshots.add (std::make_unique<AnnotationSnapshot>());
    s->fftMagnitudes = std::move (data.fftMagnitudes);
    s->bandMagnitudes = std::move (data.bandMagnitudes);
    s->bandDrMin = std::move (data.bandDrMin);
    s->bandCount = data.bandCount;
    s->sampleRate = data.sampleRate;
    s->fftSize = data.fftSize;
    s->source = data.source;
    s->timeline = data.timeline;
    s->tiltDbPerOctave = data.tiltDbPerOctave;
    s->capturedMeters = std::move (data.capturedMeters);
    s->capturedStrokes = std::move (data.capturedStrokes);
    // The counter advances for unnamed snapshots alone: after one named "Mix", the first unnamed
    // one is still "Snapshot 1".
    s->note = name.isNotEmpty() ? name : "Snapshot " + juce::String (++snapshotCounter);
    notifyListeners();
    return s;
}

void AnnotationModel::removeMeasurement (const juce::Uuid& id)
{
    if (const auto index = lastIndexOf (measurements, id); index >= 0)
        measurements.remove (index);

    // Raises the revision and notifies even if the id was not found; removeStroke and
    // removeSnapshot stay silent in that case.
    notifyListeners();
}

void AnnotationModel::removeStroke (const juce::Uuid& id)
{
    if (const auto index = lastIndexOf (strokes, id); index >= 0)
    {
        strokes.remove (index);
        notifyListeners();
    }
}

void AnnotationModel::removeSnapshot (const juce::Uuid& id)
{
    if (const auto index = lastIndexOf (snapshots, id); index >= 0)
    {
        snapshots.remove (index);
        notifyListeners();
    }
}

void AnnotationModel::removeBand (const juce::Uuid& id)
{
    // Modifications refer to their band by id and go with it. Walking backwards keeps the indices
    // still to be visited valid: removing entry 2 shifts entry 3 down, and that one has been seen
    // already.
    for (int i = modifications.size(); --i >= 0;)
        if (modifications.getUnchecked (i)->bandId == id)
            modifications.remove (i);

    if (const auto index = lastIndexOf (bands, id); index >= 0)
        bands.remove (index);

    notifyListeners();
}

// Starts the numbering again too: the next record takes the first palette colour and the next
// unnamed snapshot is "Snapshot 1". The undo states and the two visibility switches are left as
// they are.
void AnnotationModel::clearAll()
{
    deleteAllRecords();
    nextColourIndex = 0;
    snapshotCounter = 0;
    notifyListeners();
}

// Deletes the records without notifying, so that clearAll and fromXml can each send one notice
// when they are done. Pointers to records are invalid from here on.
void AnnotationModel::deleteAllRecords()
{
    measurements.clear();
    bands.clear();
    modifications.clear();
    strokes.clear();
    snapshots.clear();
}

void AnnotationModel::setSnapshotOpacityIndex (const juce::Uuid& id, int index)
{
    if (auto* s = AnnotationModel::findById (snapshots, id))
    {
        // Clamped before the comparison, so asking again for an index past the end changes nothing
        // and sends no notice.
        index = juce::jlimit (0, maxOpacityIndex, index);

        if (index != s->opacity)
        {
            s->opacity = index;
            notifyListeners();
        }
    }
}

void AnnotationModel::setSnapshotColour (const juce::Uuid& id, juce::Colour colour)
{
    if (auto* s = AnnotationModel::findById (snapshots, id); s != nullptr && s->colour != colour)
    {
        s->colour = colour;
        notifyListeners();
    }
}

void AnnotationModel::notifyListeners()
{
    // Raised before the calls, so a listener that compares revisions already sees the new number.
    ++revision;
    listeners.call ([] (Listener& l) { l.annotationsChanged(); });
}

juce::Colour AnnotationModel::getPaletteColour (int index)
{
    // The second remainder keeps negative indices in range: with 9 entries, -1 gives -1, then 8,
    // the last colour, while 10 wraps to 1.
    return juce::Colour (palette[((index % paletteSize) + paletteSize) % paletteSize]);
}

// Tries an exact match first, alpha included, then falls back to the nearest entry by red, green
// and blue. It therefore gives a valid index for any colour.
int AnnotationModel::paletteIndexForColour (juce::Colour colour)
{
    for (int i = 0; i < paletteSize; ++i)
        if (juce::Colour (palette[i]) == colour)
            return i;

    int nearest = 0;
    int nearestDistance = std::numeric_limits<int>::max();

    for (int i = 0; i < paletteSize; ++i)
    {
        const juce::Colour entry (palette[i]);
        const auto dr = (int) entry.getRed() - (int) colour.getRed();
        const auto dg = (int) entry.getGreen() - (int) colour.getGreen();
        const auto db = (int) entry.getBlue() - (int) colour.getBlue();
        // The squared distance is at most 3 * 255 * 255 = 195075, well within an int. For black
        // the smallest is 66819, at entry 3.
        const auto distance = dr * dr + dg * dg + db * db;

        // The strict comparison lets the lower index win a tie.
        if (distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }

    return nearest;
}

//==============================================================================
void AnnotationModel::pushUndoState()
{
    // Stores the document as it is now, so call this before making a change. undoIndex is the
    // current place in the history: the state goes in there, and the next line steps past it.
    undoStates.insert (juce::jmin (undoIndex, undoStates.size()), toXml().release());
    ++undoIndex;
    // Whatever lies beyond the new state belonged to the redo branch and is dropped. After one
    // undo from A, B back to A, a push leaves just A, with the index at 1.
    undoStates.removeRange (undoIndex, undoStates.size() - undoIndex);

    if (undoStates.size() > maxUndoStates)
    {
        undoStates.remove (0);
        // Removing the oldest state shifts the others down by one, so the index moves with them to
        // keep its place.
        --undoIndex;
    }
}

void AnnotationModel::undo()
{
    if (undoIndex <= 0)
        return;

    // Keep the current document so that redo can come back to it.
    if (undoIndex >= undoStates.size())
        undoStates.add (toXml().release());

    // From a single stored state A and a current document B, the list has become A, B by now; the
    // index drops from 1 to 0 and A is loaded, leaving B for redo.
    restore (--undoIndex);
}

void AnnotationModel::redo()
{
    if (canRedo())
        restore (++undoIndex);
}

// OwnedArray gives null for an index out of range, so a bad index leaves the document alone. A
// restore builds new record objects; ids survive it, pointers do not.
void AnnotationModel::restore (int index)
{
    if (auto* state = undoStates[index])
        fromXml (*state);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> AnnotationModel::toXml() const
{
    auto root = std::make_unique<juce::XmlElement> ("Quillview");
    root->setAttribute ("version", stateVersion);
    setFlagWhenOff (*root, "snapshotsVisible", snapshotsVisible);
    setFlagWhenOff (*root, "layersVisible", layersVisible);

    {
        // The inner scope ends the list's life, and its destructor attaches the children to the
        // root before the tree is returned.
        ChildList children (*root);

        for (auto* m : measurements)    writeMeasurement (children, *m);
        for (auto* b : bands)           writeBand (children, *b);
        // Must come after the bands: fromXml reads in one pass and drops a modification whose band
        // it has not met yet.
        for (auto* m : modifications)   writeModification (children, *m);
        for (auto* s : strokes)         writeStroke (children, *s);
        for (auto* s : snapshots)       writeSnapshot (children, *s);
    }

    return root;
}

// Replaces all records and both visibility switches, but leaves the undo states and their index
// alone, which lets undo and redo call it through restore.
void AnnotationModel::fromXml (const juce::XmlElement& root)
{
    deleteAllRecords();

    snapshotsVisible = root.getBoolAttribute ("snapshotsVisible", true);
    layersVisible = root.getBoolAttribute ("layersVisible", true);
    const auto fallbackOpacity = juce::jlimit (0, maxOpacityIndex, root.getIntAttribute ("snapshotsOpacity", 0));

    // Looked up once per modification: a hash set keeps a state with many bands linear.
    std::unordered_set<juce::Uuid> bandIds;

    // Views and caches tell records apart by id: a missing or repeated id (older or edited
    // states) gets a fresh one.
    std::unordered_set<juce::Uuid> idsInUse;
    // The first record with an id keeps it; a later one with the same id gets a new one. The set
    // spans all kinds of records, so a stroke cannot share an id with a meter either.
    const auto uniqueId = [&idsInUse] (juce::Uuid& id)
    {
        if (id.isNull() || ! idsInUse.insert (id).second)
        {
            id = juce::Uuid();
            idsInUse.insert (id);
        }
    };

    for (auto* child : root.getChildIterator())
    {
        // Records past the document's bounds are let go; everything before them is kept.
        if (child->hasTagName ("Measurement"))
        {
            // Goes on instead of stopping, because records of other kinds may follow and have
            // bounds of their own.
            if (measurements.size() >= DocumentBounds::maxMeters)
                continue;

            if (auto measurement = readMeasurement (*child))
                uniqueId (measurements.add (std::move (measurement))->id);
        }
        else if (child->hasTagName ("Band"))
        {
            if (bands.size() >= DocumentBounds::maxBands)
                continue;

            if (auto read = readBand (*child))
            {
                auto* band = bands.add (std::move (read));
                uniqueId (band->id);
                // Recorded after uniqueId, so the set holds the id the band really has. If two
                // bands share an id, the second is renamed and modifications naming that id belong
                // to the first.
                bandIds.insert (band->id);
            }
        }
        else if (child->hasTagName ("Modification"))
        {
            if (modifications.size() >= DocumentBounds::maxModifications)
                continue;

            // Bands precede their modifications in a written state; an orphan is dropped.
            auto modification = readModification (*child);

            if (bandIds.count (modification->bandId) > 0)
                uniqueId (modifications.add (std::move (modification))->id);
        }
        else if (child->hasTagName ("Stroke"))
        {
            if (strokes.size() >= DocumentBounds::maxStrokes)
                continue;

            // The stroke is not in the array yet, so its points are added to the shown total by
            // hand. One that would pass the bound is dropped whole, and a shorter one after it may
            // still fit.
            if (auto stroke = readStroke (*child); stroke->points.size() >= 2
                                                   && shownStrokePoints() + stroke->points.size() <= DocumentBounds::maxShownStrokePoints)
                uniqueId (strokes.add (std::move (stroke))->id);
        }
        else if (child->hasTagName ("Snapshot"))
        {
            if (snapshots.size() >= DocumentBounds::maxSnapshots)
                continue;

            if (auto snapshot = readSnapshot (*child, fallbackOpacity))
                uniqueId (snapshots.add (std::move (snapshot))->id);
        }
    }

    // Sent once, after everything is read, so listeners do not see a half-loaded document and a
    // load or undo counts as one revision.
    notifyListeners();
}

void AnnotationModel::setLayersVisible (bool shouldBeVisible)
{
    // Setting the value it already has leaves the revision untouched, so no listener does needless
    // work.
    if (layersVisible == shouldBeVisible)
        return;

    layersVisible = shouldBeVisible;
    notifyListeners();
}

void AnnotationModel::setSnapshotsVisible (bool shouldBeVisible)
{
    if (snapshotsVisible == shouldBeVisible)
        return;

    snapshotsVisible = shouldBeVisible;
    notifyListeners();
}
