/*
 * Keeps a picture whose rows are levels turned into colours through one shared table, and draws it
 * as a ring of rows. A row is written in place and draw takes the row to show first, so scrolling
 * moves no pixels; the caller keeps track of which row that is. setSize has to give the picture an
 * area first: until then writes and draws do nothing.
 */
#include "render/SpectrogramPicture.h"

namespace
{
    // Lightness climbs at every stop, so the ramp keeps its order in grey too.
    constexpr std::array<juce::uint32, 7> stops { 0xff0b1012, 0xff0a2c31, 0xff0b5158, 0xff08808b,
                                                  0xff00b5c6, 0xff5fdde8, 0xffeafcfd };
}

const std::array<juce::PixelRGB, SpectrogramPicture::rampSize>& SpectrogramPicture::ramp()
{
    static const auto table = []
    {
        std::array<juce::PixelRGB, rampSize> t {};

        for (int i = 0; i < rampSize; ++i)
        {
            const auto position = (float) i / (float) (rampSize - 1) * (float) (stops.size() - 1);
            // The last entry sits at position 6, exactly on the last stop; held to 5, it blends
            // stops 5 and 6 fully towards 6 instead of reading past the array.
            const auto stop = juce::jmin ((int) stops.size() - 2, (int) position);
            const auto colour = juce::Colour (stops[(size_t) stop]).interpolatedWith (juce::Colour (stops[(size_t) stop + 1]),
                                                                                      position - (float) stop);
            t[(size_t) i].setARGB (255, colour.getRed(), colour.getGreen(), colour.getBlue());
        }

        return t;
    }();

    return table;
}

juce::Colour SpectrogramPicture::rampColour (float position) noexcept
{
    const auto& p = ramp()[(size_t) juce::jlimit (0, rampSize - 1, (int) (position * (rampSize - 1) + 0.5f))];
    return juce::Colour (p.getRed(), p.getGreen(), p.getBlue());
}

void SpectrogramPicture::setSize (int newWidth, int newHeight)
{
    newWidth = juce::jmax (0, newWidth);
    newHeight = juce::jmax (0, newHeight);

    // An unchanged size keeps the rows already written; any other size starts again at the ramp's
    // lowest colour.
    if (newWidth == width && newHeight == height && image.isValid() == (width > 0 && height > 0))
        return;

    width = newWidth;
    height = newHeight;
    image = width > 0 && height > 0 ? juce::Image (juce::Image::RGB, width, height, false) : juce::Image();

    if (image.isValid())
        image.clear (image.getBounds(), rampColour (0.0f));
}

void SpectrogramPicture::writeRow (int row, const float* levels, float bottomDb, float topDb)
{
    if (! image.isValid() || row < 0 || row >= height)
        return;

    const juce::Image::BitmapData pixels (image, 0, row, width, 1, juce::Image::BitmapData::writeOnly);
    const auto& colours = ramp();
    // The floor keeps an empty or reversed range from dividing by zero or turning the ramp round.
    const auto scale = (float) (rampSize - 1) / juce::jmax (1.0e-3f, topDb - bottomDb);

    for (int x = 0; x < width; ++x)
    {
        const auto index = juce::jlimit (0, rampSize - 1, (int) ((levels[x] - bottomDb) * scale + 0.5f));
        *reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, 0)) = colours[(size_t) index];
    }
}

// Compares colours, not levels: two rows whose levels round to the same table entries are equal.
bool SpectrogramPicture::rowsEqual (int a, int b) const
{
    if (! image.isValid() || a < 0 || b < 0 || a >= height || b >= height)
        return false;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    return std::memcmp (pixels.getLinePointer (a), pixels.getLinePointer (b), (size_t) (width * pixels.pixelStride)) == 0;
}

void SpectrogramPicture::draw (juce::Graphics& g, juce::Point<int> topLeft, int topRow) const
{
    if (! image.isValid())
        return;

    topRow = juce::jlimit (0, height - 1, topRow);
    // With a height of 100 and a topRow of 30, rows 30 to 99 go to the top 70 lines and rows 0 to
    // 29 below them.
    const auto firstPart = height - topRow;

    g.drawImage (image, topLeft.x, topLeft.y, width, firstPart, 0, topRow, width, firstPart);

    if (topRow > 0)
        g.drawImage (image, topLeft.x, topLeft.y + firstPart, width, topRow, 0, 0, width, topRow);
}

juce::Colour SpectrogramPicture::getPixel (int x, int row) const
{
    return image.isValid() ? image.getPixelAt (x, row) : juce::Colour();
}
