/*
 * Copies one converted plate result over another while the destination keeps its own five picture
 * pointers.
 */
#include <cstring>

#include "module/config/alarm/ConvertAlarmRecords.h"

int ConvertSnapPlateResultCopy(SNAP_PLATE_RESULT* dst, const SNAP_PLATE_RESULT* src)
{
    if (dst == nullptr || src == nullptr) {
        return -1;
    }
    // The destination's picture pointers are the caller's buffers: they stay.
    uint8_t* const keep[5] = {dst->pPicA, dst->pPicB, dst->pPicD, dst->pPicE, dst->pPicF};
    // Overwrites the pointers too, so they must be saved before this line.
    std::memcpy(dst, src, sizeof *dst);
    dst->dwSize = sizeof *dst;
    dst->pPicA = keep[0];
    dst->pPicB = keep[1];
    dst->pPicD = keep[2];
    dst->pPicE = keep[3];
    dst->pPicF = keep[4];
    return 0;
}
