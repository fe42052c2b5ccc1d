/*
 * Stands between Snipper and Cliplib in the test program. The functions here carry the library's
 * own names, so the window's calls land in them, leave their counts and arguments in the one
 * object Watch() returns, and go on to the real library. The free-space query is caught by a
 * linker wrap instead, as it is a C++ member.
 */
#include "SnipperCliplibWatch.h"

#include <dlfcn.h>

#include <QString>

SnipperCliplibWatch& Watch() {
  static SnipperCliplibWatch w;
  return w;
}

namespace {
template <typename F>
F Real(const char* name) {
  // RTLD_NEXT looks only in the objects loaded after this one. A plain lookup could find the
  // function defined here, which would then call itself without end.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {

CLIPLIB_HANDLE CLIPLIB_CreateHandle(void) {
  ++Watch().createHandle;
  if (Watch().refuseHandles) return nullptr;
  static auto real = Real<CLIPLIB_HANDLE (*)()>("CLIPLIB_CreateHandle");
  return real();
}

int32_t CLIPLIB_Clip(CLIPLIB_HANDLE h, const char* source, uint32_t startMs, uint32_t endMs, const char* target) {
  SnipperCliplibWatch& w = Watch();
  {
    // Held only while the arguments are copied, so a test can read them during a long clip.
    std::lock_guard<std::mutex> lock(w.mx);
    w.source = source ? source : "";
    w.target = target ? target : "";
    w.startMs = startMs;
    w.endMs = endMs;
  }
  w.lastHandle = h;
  // Raised after the arguments are stored: a test that has seen the count finds them in place. The
  // result is likewise stored before clipReturned goes up.
  ++w.clipEntered;
  static auto real =
      Real<int32_t (*)(CLIPLIB_HANDLE, const char*, uint32_t, uint32_t, const char*)>("CLIPLIB_Clip");
  const int32_t result = real(h, source, startMs, endMs, target);
  w.lastResult = result;
  ++w.clipReturned;
  return result;
}

int32_t CLIPLIB_GetPercent(CLIPLIB_HANDLE h, uint32_t* percent) {
  ++Watch().getPercent;
  static auto real = Real<int32_t (*)(CLIPLIB_HANDLE, uint32_t*)>("CLIPLIB_GetPercent");
  return real(h, percent);
}

int32_t CLIPLIB_Stop(CLIPLIB_HANDLE h) {
  ++Watch().stop;
  static auto real = Real<int32_t (*)(CLIPLIB_HANDLE)>("CLIPLIB_Stop");
  return real(h);
}

}  // extern "C"

// CPlayHelper::GetDiskFreeSpaceW(QString, quint64&), as the linker names it.
extern "C" bool __real__ZN11CPlayHelper17GetDiskFreeSpaceWE7QStringRy(QString path, quint64& freeBytes);
extern "C" bool __wrap__ZN11CPlayHelper17GetDiskFreeSpaceWE7QStringRy(QString path, quint64& freeBytes) {
  const long long set = Watch().freeBytes;
  // 0 is an answer too, a full disk; only a negative value asks the real function.
  if (set >= 0) {
    freeBytes = static_cast<quint64>(set);
    return true;
  }
  return __real__ZN11CPlayHelper17GetDiskFreeSpaceWE7QStringRy(path, freeBytes);
}
