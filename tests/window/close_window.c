/* Asks an X window to close the way a window manager's close button does. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

/* Sends the window named by the single argument a WM_PROTOCOLS message carrying WM_DELETE_WINDOW,
   exiting 2 on bad usage and 1 without a display. */
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: close_window WINDOW-ID\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "close_window: cannot open the display\n");
        return 1;
    }
    /* Base 0 accepts hex such as 0x1a00003 or decimal. */
    Window w = (Window)strtoul(argv[1], NULL, 0);
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    /* An empty event mask delivers the event only to the window's creating client. */
    XSendEvent(d, w, False, NoEventMask, &e);
    /* Waits until the server has processed the request before disconnecting. */
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
