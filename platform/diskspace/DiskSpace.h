// Free space of the file system that holds a path.
#pragma once
#include <cstdint>

// Bytes available to the calling user on the file system holding `path`
// (a folder or a file); false when the path cannot be examined.
bool Suite_GetDiskFreeBytes(const char* path, uint64_t* freeBytes);
