#pragma once
// Cliplib: merges a list of recordings into one file and cuts a time range
// out of one recording, by a copy of their pictures and sound (never coded
// again). Sources are the maker's recordings (its group stream, program and
// transport streams), read through the engine, and other program and
// transport streams. The target's container is the one its name stands for
// (MP4 when the name tells none), written by libavformat under a temporary
// name beside the target, read back and checked against what was written,
// and renamed over the target only when whole.
//
// One handle serves one call at a time. CLIPLIB_GetPercent and CLIPLIB_Stop
// may be called from another thread while CLIPLIB_MergeFileInList or
// CLIPLIB_Clip blocks on the same handle.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CLIPLIB_API __attribute__((visibility("default")))

// A handle is really a pointer; 0 is none.
typedef void* CLIPLIB_HANDLE;

// Results: 0 is success.
#define CLIPLIB_OK             0
#define CLIPLIB_ERR_HANDLE     0x80000001 // not a live handle
#define CLIPLIB_ERR_PARAM      0x80000002 // null path, range backwards
#define CLIPLIB_ERR_BUSY       0x80000003 // a merge or clip runs on this handle
#define CLIPLIB_ERR_FILE       0x80000004 // a source is missing, unreadable or not a file
#define CLIPLIB_ERR_FORMAT     0x80000005 // not a recording, or not one that can join the list
#define CLIPLIB_ERR_TARGET     0x80000006 // the target cannot be written, or is a source
#define CLIPLIB_ERR_EMPTY      0x80000007 // nothing in the merge list
#define CLIPLIB_ERR_STOPPED    0x80000008 // ended by CLIPLIB_Stop
#define CLIPLIB_ERR_FAILED     0x80000009 // reading or writing failed on the way
#define CLIPLIB_ERR_VIDEO_CODEC  0x8000000A // its video codec differs from the files queued
#define CLIPLIB_ERR_PICTURE_SIZE 0x8000000B // its picture size differs from the files queued
#define CLIPLIB_ERR_AUDIO_CODEC  0x8000000C // its sound's codec or form differs from the files queued
#define CLIPLIB_ERR_CHECK        0x8000000D // the written file does not hold what was written

// A new handle with its own file manager; 0 on failure.
CLIPLIB_API CLIPLIB_HANDLE CLIPLIB_CreateHandle(void);
// Stops a running call on the handle and releases it once that call returned.
CLIPLIB_API int32_t CLIPLIB_DestroyHandle(CLIPLIB_HANDLE hHandle);
CLIPLIB_API int32_t CLIPLIB_ClearMergeList(CLIPLIB_HANDLE hHandle);
// Appends the whole file (the caller passes 0 and the file's length in ms).
// Refused: a file that is missing, unreadable or not a recording with
// pictures, and one whose video codec, picture size or sound differ from the
// files queued (a file without sound joins any).
CLIPLIB_API int32_t CLIPLIB_AddToMergeList(CLIPLIB_HANDLE hHandle, const char* szPath, int32_t nStartMs,
                                           int32_t nEndMs);
// Joins the listed files in list order into the target, each from its first
// key picture, on one time line; blocks until done. The list is used up by
// the call, whatever its end.
CLIPLIB_API int32_t CLIPLIB_MergeFileInList(CLIPLIB_HANDLE hHandle, const char* szTarget);
// Copies the source from the key picture at or before the start to the last
// picture shown at or before the end (ms from the first key picture; an end
// at or after the second of the last picture is the file's end) into the
// target; blocks until done.
CLIPLIB_API int32_t CLIPLIB_Clip(CLIPLIB_HANDLE hHandle, const char* szSource, uint32_t nStartMs,
                                 uint32_t nEndMs, const char* szTarget);
// Progress of the running (or last) call, 0 to 100: it never falls during a
// call and is 100 only once the call has written its target.
CLIPLIB_API int32_t CLIPLIB_GetPercent(CLIPLIB_HANDLE hHandle, uint32_t* pPercent);
// Makes the running call return CLIPLIB_ERR_STOPPED soon; with nothing
// running it does nothing.
CLIPLIB_API int32_t CLIPLIB_Stop(CLIPLIB_HANDLE hHandle);

#ifdef __cplusplus
}
#endif
