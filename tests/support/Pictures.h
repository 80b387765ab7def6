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
