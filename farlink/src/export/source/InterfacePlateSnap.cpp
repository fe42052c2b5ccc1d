// A plate camera's snapshot on demand and the snapshots it has stored: the
// reply (up to 2 MB) is converted into a plate result, whose fixed fields go to
// the caller's record and whose pictures go to the caller's buffers. A picture
// that runs past the bytes received is refused before anything is copied.
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "FlkAlarmRecords.h"
#include "FlkTools.h"
#include "OneShotReply.h"
#include "module/config/alarm/ConvertAlarmRecords.h"

using namespace flkexport;
using namespace flkexport::oneshot;

namespace {

constexpr uint32_t kCmdManualSnap = 0x1110AA;
constexpr uint32_t kCmdHistoricData = 0x140004;
constexpr uint32_t kReplyRoom = 0x200000;
constexpr uint32_t kManualSnapBody = 24;

struct Picture {
    uint8_t* SNAP_PLATE_RESULT::*ptr;
    uint32_t SNAP_PLATE_RESULT::*len;
};
// The destinations in the order the pictures follow the record.
constexpr Picture kPictures[] = {
    {&SNAP_PLATE_RESULT::pPicA, &SNAP_PLATE_RESULT::dwPicLenA},
    {&SNAP_PLATE_RESULT::pPicB, &SNAP_PLATE_RESULT::dwPicLenB},
    {&SNAP_PLATE_RESULT::pPicD, &SNAP_PLATE_RESULT::dwPicLenD},
    {&SNAP_PLATE_RESULT::pPicE, &SNAP_PLATE_RESULT::dwPicLenE},
    {&SNAP_PLATE_RESULT::pPicF, &SNAP_PLATE_RESULT::dwPicLenF},
};

// A's length: the combined picture's when it stands alone in A.
uint64_t PictureLength(const SNAP_PLATE_RESULT& r, size_t i)
{
    if (i == 0 && r.dwPicLenA == 0 && r.dwPicLenC != 0 && r.dwPicLenC != kSnapIncomplete) {
        return r.dwPicLenC;
    }
    return r.*(kPictures[i].len);
}

// The exchange, the conversion and the copies; destinations: how many of the
// pictures the caller's record may ask for.
int32_t TakePlateResult(int32_t userId, uint32_t command, const std::vector<uint8_t>& body,
                        SNAP_PLATE_RESULT* caller, size_t destinations, const char* who)
{
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[kReplyRoom]());
    if (!reply) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "%s alloc memory failed[syserr: %d]", who, ENOMEM);
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    uint32_t got = 0;
    if (Exchange(userId, command, body, reply.get(), kReplyRoom, &got) != 0) {
        return FALSE;
    }
    if (got > kReplyRoom) {
        got = kReplyRoom;
    }
    SNAP_PLATE_RESULT local;
    std::memset(&local, 0, sizeof local);
    bool good = ConvertSnapPlateResult(WireSpan{reply.get(), got}, &local, got, 0) == 0;
    // Every picture the caller asks for must lie inside what arrived.
    const uint8_t* end = reply.get() + got;
    for (size_t i = 0; good && i < destinations; ++i) {
        const uint64_t len = PictureLength(local, i);
        if (caller->*(kPictures[i].ptr) == nullptr || len == 0) {
            continue;
        }
        const uint8_t* from = local.*(kPictures[i].ptr);
        good = from != nullptr && from >= reply.get() && len <= uint64_t(end - from);
    }
    if (!good) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "%s picture data error[%d]", who, int(got));
        return Fail(FLK_ERR_NETWORK_DATA, FALSE);
    }
    for (size_t i = 0; i < destinations; ++i) {
        const uint64_t len = PictureLength(local, i);
        uint8_t* to = caller->*(kPictures[i].ptr);
        if (to != nullptr && len != 0) {
            std::memcpy(to, local.*(kPictures[i].ptr), len);
        }
    }
    ConvertSnapPlateResultCopy(caller, &local);
    return TRUE;
}

}  // namespace

extern "C" {

int32_t FLK_ManualSnap(int32_t lUserID, FLK_MANUALSNAP* lpInter, SNAP_PLATE_RESULT* lpOutBuffer)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpInter == nullptr || lpOutBuffer == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body(kManualSnapBody, 0);
    body[0] = lpInter->byOSDEnable;
    // Success leaves the last error as the exchange left it.
    return TakePlateResult(lUserID, kCmdManualSnap, body, lpOutBuffer, 3, "ManualSnap");
}

int32_t FLK_GetHistoricData(int32_t lUserID, int32_t lChannel, SNAP_PLATE_RESULT* lpOutBuffer)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpOutBuffer == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (TakePlateResult(lUserID, kCmdHistoricData, Words({uint32_t(lChannel)}), lpOutBuffer, 5,
                        "GetHistoricData") != TRUE) {
        return FALSE;
    }
    return Succeed(TRUE);
}

}  // extern "C"
