// Qt's platform plug-ins keep some objects until the process ends. Their
// allocations are made inside Qt, so only leaks whose allocating frame is in
// Qt or its plug-ins are passed over; a leak made by our code names our frame.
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
