/*
 * Counts each length query, passes it to Vidcore's own function and can replace the answer with
 * -1.
 */
#include "FileTimeWatch.h"

#include <dlfcn.h>

#include "VcxApi.h"

FileTimeWatch& TimeWatch() {
  static FileTimeWatch w;
  return w;
}

extern "C" int Vcx_GetFileTime(int nPort) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "Vcx_GetFileTime"));
  ++TimeWatch().calls;
  const int seconds = real(nPort);
  return TimeWatch().unknownLength ? -1 : seconds;
}
