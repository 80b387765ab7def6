#pragma once

#include <X11/Xlib.h>

/** A bare Xvfb has no window manager, so the atoms JUCE asks for with only_if_exists (the
    WM_PROTOCOLS family) do not exist yet and its first desktop window fails on BadAtom. Interning
    them, on a connection kept open for the whole run, makes them exist. */
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
    {
        if (display == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING",
                            "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE_NORMAL",
                            "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_NAME", "_NET_WM_ICON" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

private:
    Display* display = XOpenDisplay (nullptr);
};
