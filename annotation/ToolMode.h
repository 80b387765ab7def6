#pragma once

/** The active editing tool of the display. */
enum class ToolMode
{
    Measure = 0,   // the tool at start
    Pencil  = 1,
    Select  = 2
};
