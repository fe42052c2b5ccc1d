// Files of the engine's operating-system layer. Null is "no file".
#pragma once
#include <cstdint>

typedef void* OS_FILE;

// Open modes:   access       sharing      disposition
//   1           read         read+write   open existing
//   2           write        none         create always (truncate)
//   3           read+write   none         open existing
//   4           read+write   none         create always
//   5           write        none         open always
//   6           read+write   read+write   open always
//   other       read         read         open existing
// Sharing is kept between openers with advisory locks: "none" is exclusive.
OS_FILE OS_OpenFile(const char* path, int mode);
uint32_t OS_ReadFile(OS_FILE file, uint32_t count, void* buffer);
uint32_t OS_WriteFile(OS_FILE file, uint32_t count, const void* buffer);
// Origin 0 start, 1 current, 2 end. Returns the new position; -1 for a null
// file; 0xFFFFFFFF for a bad origin; low half 0xFFFFFFFF when the move fails.
int64_t OS_SeekFile(OS_FILE file, uint32_t distLow, int32_t distHigh, int origin);
// -1 for a null file or on failure.
int64_t OS_GetFileSize(OS_FILE file);
// Non-zero on success.
int OS_CloseFile(OS_FILE file);
// Non-zero when the file was deleted.
int OS_DeleteFile(const char* path);
