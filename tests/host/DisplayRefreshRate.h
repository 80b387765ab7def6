#pragma once

/** Makes the X server's screen report a refresh rate, as a desktop's monitor does.

    JUCE paces each window's repaints by the rate of the display it is on, and takes 100 Hz where
    the display reports none. A bare Xvfb reports none: its one RandR mode has no timings, and
    JUCE reads the modes only where a window manager has published the desktop's work area. So
    this gives the screen's output a mode of its own size with timings for `hz`, selects it, and
    publishes the work area as the whole screen.

    Call it before JUCE first looks at the displays (before a window or a plug-in is made).
    Returns the rate the screen now reports, or 0 where it could not be set (no X server, no
    RandR). The change lasts as long as the X server. */
double makeScreenReportRefreshRate (int hz);
