// Sanitizer options of the display-area test programs.
//
// The leak checker of g++ 12's runtime takes a dynamic TLS block that
// happens to start 16 bytes into a page for one with an old glibc header and
// reads a bogus range in front of it; the checker then dies at exit. These
// programs load Mesa and Qt's image plug-ins, whose blocks land there now and
// then. Not following __tls_get_addr keeps the leak check on and stable.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
