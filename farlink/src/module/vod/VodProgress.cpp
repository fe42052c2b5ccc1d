/*
 * Turns a snapshot of a session's counters into the percentage reported to callers: the end states
 * are settled first, then the running ratio, and reverse play is mirrored last.
 */
#include "module/vod/VodProgress.h"

#include "base/globalcontrol/LastError.h"
#include "module/vod/VodRecords.h"

namespace {

uint32_t Running(const VOD_PROGRESS_STATE& s)
{
    uint64_t value = 0;
    if (VodIsByName(s.dwType)) {
        const uint32_t step = s.dwSizeLow / 100;
        // A size of 1000 gives step 10, so base 20 and 305 bytes give 20 + 30 = 50.
        value = s.dwBasePercent + (step == 0 ? 0 : s.dwBytesSinceBase / step);
    } else if (s.dwType == VOD_PLAY_BY_TIME || s.dwType == VOD_DOWN_BY_TIME) {
        const uint64_t step = s.qwTimeTotalLen / 100;
        value = s.dwBasePercent + (step == 0 ? 0 : s.qwTimePlayLen / step);
    } else {
        return 0;
    }
    // Capped at 99, because 100 is kept for a finished session.
    return value > 99 ? 99u : static_cast<uint32_t>(value);
}

} // namespace

int ComputeVodPlayPos(const VOD_PROGRESS_STATE& s, uint32_t* percent)
{
    uint32_t value = 0;
    if (!s.bNormalExit) {
        value = s.bFinished ? 100 : 200;
    } else if (s.bFinished) {
        value = 100;
    } else if (s.bWriteError) {
        SetLastErrorNumber(FLK_ERR_WRITE_FILE);
        return -1;
    } else {
        value = Running(s);
    }
    if (s.dwDirection == 2 && value != 200) {
        value = value > 100 ? 0 : 100 - value;
    }
    *percent = value;
    return 0;
}
