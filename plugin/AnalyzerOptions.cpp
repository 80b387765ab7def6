/*
 * Turns the constant option tables into the string lists behind the choice parameters, and maps
 * stored names and band counts back to enumeration values and table rows. Each list keeps its
 * table's order, so a choice index is also a row index. Input that matches nothing falls back to a
 * default rather than failing.
 */
#include "plugin/AnalyzerOptions.h"

namespace AnalyzerOptions
{
    namespace
    {
        template <typename Table, typename Field>
        juce::StringArray collect (const Table& table, Field field)
        {
            juce::StringArray result;

            // The pointer to member lets one loop serve tables of different row types.
            for (const auto& row : table)
                result.add (juce::String::fromUTF8 (row.*field));

            return result;
        }
    }

    juce::StringArray bandResolutionChoices() { return collect (bandResolutions, &BandResolutionOption::label); }
    juce::StringArray drWindowChoices()       { return collect (drWindows, &DrWindowOption::label); }
    juce::StringArray tiltChoices()           { return collect (tilts, &TiltOption::label); }
    juce::StringArray tiltCogLabels()         { return collect (tilts, &TiltOption::shortLabel); }

    const char* analysisSourceName (AnalysisSource source) noexcept
    {
        switch (source)
        {
            case AnalysisSource::left:    return "left";
            case AnalysisSource::right:   return "right";
            case AnalysisSource::side:    return "side";
            case AnalysisSource::stereo:  return "stereo";
            case AnalysisSource::mid:
            default:                      return "mid";
        }
    }

    AnalysisSource analysisSourceFromName (const juce::String& name) noexcept
    {
        // Mid is absent from the list because the final return covers it, along with unknown text.
        for (const auto source : { AnalysisSource::left, AnalysisSource::right, AnalysisSource::side, AnalysisSource::stereo })
            if (name == analysisSourceName (source))
                return source;

        return AnalysisSource::mid;
    }

    int bandResolutionIndexForCount (int bandCount) noexcept
    {
        switch (bandCount)
        {
            case 11:  return 0;
            case 62:  return 2;
            case 93:  return 3;
            case 124: return 4;
            // 31 has no case of its own: it lands here, on row 1.
            default:  return defaultBandResolutionIndex;
        }
    }
}
