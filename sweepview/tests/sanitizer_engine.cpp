// Sanitizer notes for the tests that play into X windows through the engine.
//
// Leaks and races inside Qt, the X libraries and Mesa's software rasteriser
// (its own worker threads synchronise where ThreadSanitizer cannot see it)
// are passed over; reports with a frame of ours are not.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libQt5Core.so\n"
         "leak:libQt5Gui.so\n"
         "leak:libQt5Widgets.so\n"
         "leak:libQt5XcbQpa.so\n"
         "leak:libqxcb.so\n"
         "leak:libfontconfig.so\n"
         "leak:libxcb\n"
         "leak:libX11\n"
         "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:swrast_dri.so\n"
         "leak:libEGL_mesa\n"
         "leak:libLLVM\n";
}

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
