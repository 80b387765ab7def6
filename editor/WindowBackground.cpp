#include "editor/WindowBackground.h"
#include "controls/ToolbarTokens.h"

juce::Image WindowBackground::makeGlow (int w, int h)
{
    // A white glow rising from the top edge (0.32 H deep, 0.75 W wide) and one twice as flat
    // along the bottom; its alpha peaks at 2 %, dithered so such faint steps do not band.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    const auto ky = 1.0 / juce::jmax (0.32 * h, 1.0);
    const auto kx = 1.0 / juce::jmax (0.75 * w, 1.0);
    const auto cx = 0.5 * w;
    constexpr double rim = 0.049787067;          // e^-3
    constexpr double normalise = 1.0523957;      // 1 / (1 - e^-3)

    // e^(-3 (t + u)) = e^(-3 t) e^(-3 u): the column terms are worked out once, not per pixel.
    std::vector<double> columnTerm ((size_t) w), columnFalloff ((size_t) w);

    for (int j = 0; j < w; ++j)
    {
        columnTerm[(size_t) j] = juce::square (kx * (j + 0.5 - cx));
        columnFalloff[(size_t) j] = std::exp (-3.0 * columnTerm[(size_t) j]);
    }

    const auto fract = [] (double v) { return v - std::floor (v); };

    for (int i = 0; i < h; ++i)
    {
        const auto top = juce::square (ky * (i + 0.5));
        const auto bottom = 4.1 * juce::square (ky * (h - (i + 0.1)));

        if (top >= 1.0 && bottom >= 1.0)
            continue;

        const auto topFalloff = std::exp (-3.0 * top);
        const auto bottomFalloff = std::exp (-3.0 * bottom);

        for (int j = 0; j < w; ++j)
        {
            const auto u = columnTerm[(size_t) j];
            auto m = 0.0;

            if (top + u < 1.0)
                m = juce::jmax ((topFalloff * columnFalloff[(size_t) j] - rim) * normalise, 0.0);

            if (bottom + u < 1.0)
                m = juce::jmax (m, (bottomFalloff * columnFalloff[(size_t) j] - rim) * normalise);

            if (m <= 0.0)
                continue;

            // Interleaved gradient noise.
            const auto noise = fract (52.982918 * fract (0.06711056 * j + 0.00583715 * i));
            const auto alpha = juce::jlimit (0.0, 1.0, 0.02 * m + (noise - 0.5) / 255.0);
            pixels.setPixelColour (j, i, juce::Colours::white.withAlpha ((float) alpha));
        }
    }

    return image;
}

void WindowBackground::rebuild (int w, int h)
{
    if (w <= 0 || h <= 0)
    {
        glow = {};
        composed = {};
        return;
    }

    glow = makeGlow (w, h);
    composed = juce::Image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    juce::Graphics g (composed);
    g.fillAll (ToolbarTokens::editorBackground);
    g.drawImageAt (glow, 0, 0);
}

bool WindowBackground::isSettledAt (int w, int h) const noexcept
{
    return composed.isValid() && composed.getWidth() == w && composed.getHeight() == h;
}

void WindowBackground::paint (juce::Graphics& g, juce::Rectangle<int> bounds) const
{
    // At the settled size: one opaque copy of the colour and the glow composed beforehand.
    if (isSettledAt (bounds.getWidth(), bounds.getHeight()))
    {
        g.drawImageAt (composed, 0, 0);
        return;
    }

    g.fillAll (ToolbarTokens::editorBackground);

    // While a resize is under way the old glow is stretched; it is rebuilt once it settles.
    if (glow.isValid())
        g.drawImage (glow, bounds.toFloat());
}
