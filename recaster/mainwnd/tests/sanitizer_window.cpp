// Sanitizer notes for the main window's tests: Qt's windows, the engine
// playing into X windows through Mesa's software rasteriser, and FFmpeg's
// codec threads under the conversion library. A report is dropped only when
// one of those libraries is on its stack; our own code is still checked.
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
         "mutex:swrast_dri.so\n"
         "deadlock:libQt5Core.so\n"
         "deadlock:swrast_dri.so\n"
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
