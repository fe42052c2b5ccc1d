#include "DiskSpace.h"

#include <sys/statvfs.h>

bool Suite_GetDiskFreeBytes(const char* path, uint64_t* freeBytes) {
  if (!path || !*path || !freeBytes) return false;
  struct statvfs st;
  if (statvfs(path, &st) != 0) return false;
  *freeBytes = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
  return true;
}
