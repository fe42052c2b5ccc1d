// Sanitizer notes for the tests that run Qt windows over the conversion
// library: Qt's (as in Widgetry's tests) and FFmpeg's (as in Recastlib's).
//
// Leaks: objects Qt's platform plug-ins keep until the process ends.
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

// Races: Qt's X connection and D-Bus threads synchronise inside the
// uninstrumented Qt libraries; FFmpeg's codec threads hand buffers on through
// atomics ThreadSanitizer cannot see. A report is dropped only when one of
// those libraries is on its stack; races in our own code are still reported.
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
         "deadlock:libQt5Core.so\n"
         "race:libavcodec.so\n"
         "race:libavutil.so\n"
         "race:libavformat.so\n"
         "race:libswscale.so\n"
         "race:libswresample.so\n"
         "race:libx264.so\n"
         "called_from_lib:libavcodec.so\n"
         "called_from_lib:libavutil.so\n"
         "called_from_lib:libx264.so\n";
}
