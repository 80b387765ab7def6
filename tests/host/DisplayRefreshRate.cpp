#include "tests/host/DisplayRefreshRate.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <string>

double makeScreenReportRefreshRate (int hz)
{
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr || hz <= 0)
        return 0.0;

    // An X error here (a server that refuses the mode) must leave the screen as it was, not end
    // the process, which Xlib's own handler would.
    struct QuietErrors
    {
        XErrorHandler before = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        ~QuietErrors() { XSetErrorHandler (before); }
    };

    const QuietErrors quietErrors;

    int eventBase = 0, errorBase = 0;

    if (! XRRQueryExtension (display.get(), &eventBase, &errorBase))
        return 0.0;

    const auto root = DefaultRootWindow (display.get());
    const auto screen = DefaultScreen (display.get());
    const auto width = (unsigned) DisplayWidth (display.get(), screen), height = (unsigned) DisplayHeight (display.get(), screen);

    using Resources = std::unique_ptr<XRRScreenResources, void (*) (XRRScreenResources*)>;
    const auto resourcesOf = [&] { return Resources (XRRGetScreenResources (display.get(), root), XRRFreeScreenResources); };
    auto resources = resourcesOf();

    if (resources == nullptr || resources->noutput < 1 || resources->ncrtc < 1)
        return 0.0;

    // The screen's size with blanking about a tenth of it, clocked so that a frame takes 1 / hz.
    XRRModeInfo mode {};
    auto name = std::to_string (width) + "x" + std::to_string (height) + "@" + std::to_string (hz);
    mode.width = width;
    mode.height = height;
    mode.hSyncStart = width + width / 40;
    mode.hSyncEnd = mode.hSyncStart + width / 40;
    mode.hTotal = width + width / 8;
    mode.vSyncStart = height + 3;
    mode.vSyncEnd = height + 8;
    mode.vTotal = height + height / 24;
    mode.dotClock = (unsigned long) hz * mode.hTotal * mode.vTotal;
    mode.name = name.data();
    mode.nameLength = (unsigned) name.size();

    // A mode of that name may be there from an earlier run on the same server.
    RRMode id = None;

    for (int i = 0; i < resources->nmode; ++i)
        if (name == resources->modes[i].name)
            id = resources->modes[i].id;

    if (id == None)
    {
        id = XRRCreateMode (display.get(), root, &mode);
        XRRAddOutputMode (display.get(), resources->outputs[0], id);
    }

    XRRSetCrtcConfig (display.get(), resources.get(), resources->crtcs[0], CurrentTime, 0, 0, id, RR_Rotate_0, resources->outputs, 1);

    const long workArea[] { 0, 0, (long) width, (long) height };
    XChangeProperty (display.get(), root, XInternAtom (display.get(), "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (workArea), 4);
    XSync (display.get(), False);

    // What a client reading the screen now finds.
    resources = resourcesOf();
    double rate = 0.0;

    if (resources != nullptr)
    {
        if (auto* crtc = XRRGetCrtcInfo (display.get(), resources.get(), resources->crtcs[0]))
        {
            for (int i = 0; i < resources->nmode; ++i)
            {
                const auto& m = resources->modes[i];

                if (m.id == crtc->mode && m.hTotal > 0 && m.vTotal > 0)
                    rate = (double) m.dotClock / ((double) m.hTotal * (double) m.vTotal);
            }

            XRRFreeCrtcInfo (crtc);
        }
    }

    return rate;
}
