// What the programs' start-up tests share: waiting for a condition, and the
// top-level windows of a started program through the X server, found by its
// process, read and closed as a window manager closes them.
// Include it last: Xlib's macros clash with Qt's names.
#pragma once
#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <functional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace starttest {

// True once `done` holds, false after `ms`; `pause` runs between the looks.
inline bool WaitFor(const std::function<bool()>& done, int ms, const std::function<void()>& pause) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    pause();
  }
  return true;
}

class XWindows {
 public:
  XWindows() : d_(XOpenDisplay(nullptr)) {
    // Other programs' windows come and go between the listing and the
    // look at one: such a window is skipped, not fatal.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XWindows() {
    if (d_) XCloseDisplay(d_);
  }
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;
  bool ok() const { return d_ != nullptr; }

  // The viewable window of pid, or 0.
  Window Of(qint64 pid) {
    const Atom pidAtom = XInternAtom(d_, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(d_), parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d_, root, &root, &parent, &kids, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d_, kids[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                             &data) == Success &&
          data && count == 1 && static_cast<qint64>(*reinterpret_cast<unsigned long*>(data)) == pid) {
        XWindowAttributes attr{};
        if (XGetWindowAttributes(d_, kids[i], &attr) && attr.map_state == IsViewable) found = kids[i];
      }
      if (data) XFree(data);
    }
    if (kids) XFree(kids);
    return found;
  }

  QString Title(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(d_, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data)
      title = QString::fromUtf8(reinterpret_cast<char*>(data), static_cast<int>(count));
    if (data) XFree(data);
    return title;
  }

  QSize Size(Window w) {
    XWindowAttributes attr;
    if (!XGetWindowAttributes(d_, w, &attr)) return {};
    return QSize(attr.width, attr.height);
  }

  // What a window manager's close button sends.
  void Close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, w, False, NoEventMask, &e);
    XFlush(d_);
  }

 protected:
  Display* display() const { return d_; }

 private:
  Display* d_;
};

}  // namespace starttest
