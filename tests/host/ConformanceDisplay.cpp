// A bare Xvfb has no window manager, so the window-manager atoms that JUCE 7.0.5 looks up (only if
// they exist) are missing and its first window aborts with BadAtom. Interning them on a display
// connection that stays open until the process ends, before main() starts JUCE, gives them a
// value for the whole run. Without a display nothing happens and the editor tests skip.

#include "ConformanceDisplay.h"

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace
{
using Display = struct _XDisplay;
using OpenDisplay = Display* (*) (const char*);
using InternAtom = unsigned long (*) (Display*, const char*, int);

// Never closed: the X server forgets atoms when its last client leaves.
Display* display = nullptr;

bool internWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return false;
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return false;
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    if (openDisplay == nullptr || internAtom == nullptr)
        return false;
    display = openDisplay (nullptr);
    if (display == nullptr)
        return false;
    for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE" })
        internAtom (display, name, 0);
    return true;
}

const bool displayReady = internWindowManagerAtoms();
} // namespace

namespace conformance
{
bool displayAvailable()
{
    return displayReady;
}
} // namespace conformance
