// Saves a picture of one window of the X display, found by its title, for
// the documentation's picture of the plug-in's dialog:
//
//   window_capture OUT.png TITLE [SECONDS]
//
// Waits up to SECONDS (default 120) for a mapped window titled TITLE, lets
// it draw for a moment (the pointer moved to the screen's far corner), and
// writes what the screen shows of it. Exits 1
// when no such window appears or the picture cannot be written.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The first mapped window under `parent` whose name is `title`.
Window FindWindow(Display* display, Window parent, const char* title) {
  char* name = nullptr;
  XWindowAttributes attributes;
  if (XFetchName(display, parent, &name) && name != nullptr) {
    const bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match && XGetWindowAttributes(display, parent, &attributes) && attributes.map_state == IsViewable) return parent;
  }
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) found = FindWindow(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_capture OUT.png TITLE [SECONDS]\n");
    return 2;
  }
  const char* out = argv[1];
  const char* title = argv[2];
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 120;
  gdk_init(&argc, &argv);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const Window root = DefaultRootWindow(display);
  Window window = 0;
  for (int tries = 0; tries < seconds * 5 && window == 0; ++tries) {
    window = FindWindow(display, root, title);
    if (window == 0) usleep(200 * 1000);
  }
  if (window == 0) {
    std::fprintf(stderr, "window_capture: no window \"%s\" appeared in %d s\n", title, seconds);
    return 1;
  }
  // The pointer away from the window, so that no tooltip covers it.
  XWarpPointer(display, None, root, 0, 0, 0, 0, DisplayWidth(display, DefaultScreen(display)) - 1,
               DisplayHeight(display, DefaultScreen(display)) - 1);
  XFlush(display);
  sleep(3);  // the dialog's preview renders after it maps
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
  GdkPixbuf* picture = gdk_pixbuf_get_from_drawable(nullptr, gdk_get_default_root_window(), nullptr, x, y, 0, 0,
                                                    attributes.width, attributes.height);
  GError* error = nullptr;
  if (picture == nullptr || !gdk_pixbuf_save(picture, out, "png", &error, nullptr)) {
    std::fprintf(stderr, "window_capture: cannot write %s: %s\n", out, error ? error->message : "no picture");
    return 1;
  }
  g_object_unref(picture);
  return 0;
}
