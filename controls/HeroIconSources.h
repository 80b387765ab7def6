#pragma once

/** The outline SVG files of the Heroicons set that the build embeds (a generated source file
    defines the table; see cmake/HeroIcons.cmake). */
namespace HeroIconSources
{
    struct Source
    {
        const char* name;   // file name in the package, without ".svg"
        const char* svg;    // the file's text
    };

    extern const Source all[];
    extern const int count;
}
