// Sanitizer notes for programs that run Qt.
//
// Leaks: Qt's platform plug-ins keep some objects until the process ends.
// Only leaks whose allocating frame is in Qt or the libraries under it are
// passed over; a leak made by our code names our frame.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libQt5Core.so\n"
         "leak:libQt5Gui.so\n"
         "leak:libQt5Widgets.so\n"
         "leak:libQt5XcbQpa.so\n"
         "leak:libqoffscreen.so\n"
         "leak:libqxcb.so\n"
         "leak:libfontconfig.so\n"
         "leak:libxcb\n"
         "leak:libX11\n"
         "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n";
}

// Races: Qt's X connection, D-Bus and GLib threads synchronise inside the
// uninstrumented Qt libraries, where ThreadSanitizer cannot see it; so do
// Mesa's software renderer's own threads (the engine's GL drawing in the
// windows under test). Only reports with a frame in those libraries are
// passed over; the threads our tests start touch no Qt object, so their
// reports have no such frame.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
  return "race:libQt5Core.so\n"
         "race:libQt5Gui.so\n"
         "race:libQt5DBus.so\n"
         "race:libQt5XcbQpa.so\n"
         "race:libQt5Widgets.so\n"
         "race:libxcb\n"
         "race:libdbus-1.so\n"
         "race:libglib-2.0.so\n"
         "race:libgio-2.0.so\n"
         "race:swrast_dri.so\n"
         "race:libLLVM\n"
         "race:XauFileName\n"
         "mutex:swrast_dri.so\n"
         "deadlock:libQt5Core.so\n"
         "deadlock:swrast_dri.so\n";
}
