// What a window manager and a desktop would do, for the GUI tests' bare displays (DISPLAY):
//   hx_gui_xtool close <title>  asks every mapped top-level window of that title to close, as a
//                               close button does (a WM_DELETE_WINDOW message); status 1 when
//                               none has the title;
//   hx_gui_xtool shown <title>  status 0 when a top-level window of that title is mapped, 1 when
//                               none is;
//   hx_gui_xtool tray           status 0 when a tray host owns the screen's tray selection.
// Status 2 for a wrong command line or no display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <iostream>

namespace {

bool titled(Display* display, Window window, const char* title)
{
    XTextProperty name {};
    if (XGetWMName(display, window, &name) == 0 || name.value == nullptr) {
        return false;
    }
    const bool same = std::strcmp(reinterpret_cast<const char*>(name.value), title) == 0;
    XFree(name.value);
    return same;
}

// The viewable top-level windows of that title, asked to close when `close` is set.
int findWindows(Display* display, const char* title, bool close)
{
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int asked = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable
                || !titled(display, children[i], title)) {
                continue;
            }
            ++asked;
            if (!close) {
                continue;
            }
            XEvent message {};
            message.xclient.type = ClientMessage;
            message.xclient.window = children[i];
            message.xclient.message_type = protocols;
            message.xclient.format = 32;
            message.xclient.data.l[0] = static_cast<long>(deleteWindow);
            message.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, children[i], False, NoEventMask, &message);
        }
        XFree(children);
    }
    XSync(display, False);
    return asked > 0 ? 0 : 1;
}

int trayOwned(Display* display)
{
    const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(display, selection) != None ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const bool close = argc == 3 && std::strcmp(argv[1], "close") == 0;
    const bool shown = argc == 3 && std::strcmp(argv[1], "shown") == 0;
    const bool tray = argc == 2 && std::strcmp(argv[1], "tray") == 0;
    if (!close && !shown && !tray) {
        std::cerr << "usage: hx_gui_xtool close <title> | shown <title> | tray" << std::endl;
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "cannot open the display" << std::endl;
        return 2;
    }
    const int status = tray ? trayOwned(display) : findWindows(display, argv[2], close);
    XCloseDisplay(display);
    return status;
}
