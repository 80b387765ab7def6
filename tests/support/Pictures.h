#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes a picture the tests made as PNG into the folder QUILLVIEW_SCREENSHOT_DIR names (and
    nowhere when it is unset), so a person can look at what the views show. A picture of a
    view that paints no background can be put on the editor's background first. */
inline void keepPicture (const juce::Image& picture, const juce::String& name, bool onEditorBackground = false)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("QUILLVIEW_SCREENSHOT_DIR", {});

    if (folder.isEmpty())
        return;

    juce::Image image (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
    {
        juce::Graphics g (image);

        if (onEditorBackground)
            g.fillAll (juce::Colour (0xff0e1111));

        g.drawImageAt (picture, 0, 0);
    }

    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** How two pictures of one size differ, compared as stored (premultiplied ARGB, channel by
    channel): the largest difference of one channel, and how many pixels differ at all. */
struct PictureDifference
{
    int largest = 0;
    int pixels = 0;
    int largestMasked = 0, pixelsMasked = 0;   // within the mask, when one is given
};

/** With a mask (a single-channel picture of the same size), the pixels where it is set are
    counted apart, in the masked fields. */
inline PictureDifference comparePictures (const juce::Image& first, const juce::Image& second, const juce::Image* mask = nullptr)
{
    // A picture of an opaque component comes as RGB: compared as ARGB all the same.
    const auto a = first.convertedToFormat (juce::Image::ARGB), b = second.convertedToFormat (juce::Image::ARGB);
    PictureDifference difference;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
    {
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
        {
            const auto pa = *reinterpret_cast<const juce::uint32*> (da.getPixelPointer (x, y));
            const auto pb = *reinterpret_cast<const juce::uint32*> (db.getPixelPointer (x, y));

            if (pa == pb)
                continue;

            const auto masked = mask != nullptr && mask->getPixelAt (x, y).getAlpha() != 0;
            auto& pixels = masked ? difference.pixelsMasked : difference.pixels;
            auto& largest = masked ? difference.largestMasked : difference.largest;
            ++pixels;

            for (int shift = 0; shift < 32; shift += 8)
                largest = juce::jmax (largest, std::abs ((int) ((pa >> shift) & 0xff) - (int) ((pb >> shift) & 0xff)));
        }
    }

    return difference;
}
