// Sanitizer options of Glaze's test programs.
//
// The leak checker of g++ 12's runtime takes a dynamic TLS block that starts
// 16 bytes into a page for one with an old glibc header, reads the allocator's
// chunk header in front of it as that header's start and size, and dies
// scanning the bogus range ("Tracer caught signal 11") at exit. Every thread
// that draws on Mesa's software rasteriser touches LLVM's TLS, whose 24-byte
// block lands there about one time in 256; the main thread's is still there
// when the check runs. Not following __tls_get_addr keeps the check on:
// glibc allocates those blocks from the dynamic linker, whose allocations the
// checker scans as roots anyway.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
