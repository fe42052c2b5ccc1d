// The progress of a remote playback or download: 0..99 running, 100 done,
// 200 ended abnormally; in reverse 100 minus the value (200 stays). The
// position is a byte ratio; time stamps play no part in it.
#pragma once

#include <cstdint>

struct VOD_PROGRESS_STATE {
    uint32_t dwType;
    uint32_t dwDirection;  // 1 forward, 2 reverse
    bool bNormalExit;
    bool bFinished;
    bool bWriteError;
    uint32_t dwBasePercent;
    uint32_t dwBytesSinceBase;
    uint32_t dwSizeLow;
    uint64_t qwTimePlayLen;
    uint64_t qwTimeTotalLen;
};

// 0 with *percent; -1 with last error 77 after a failed write to the save file.
// A size below 100 gives the base percent alone, as a size of 0 does.
int ComputeVodPlayPos(const VOD_PROGRESS_STATE& s, uint32_t* percent);
