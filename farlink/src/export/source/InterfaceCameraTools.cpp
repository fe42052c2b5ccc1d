// Camera maintenance commands whose records go through a converter: dead-pixel
// correction, continuous shooting and a plate camera's shutter. Each is one
// request with no reply body.
#include <cstring>
#include <vector>

#include "FlkTools.h"
#include "OneShotReply.h"
#include "module/config/ConvertRecordLabel.h"
#include "module/config/snap/SnapCfg.h"

using namespace flkexport;
using namespace flkexport::oneshot;

namespace {

constexpr uint32_t kCmdDeadPixel = 0x111211;
constexpr uint32_t kCmdContinuousShoot = 0x1110B6;
constexpr uint32_t kCmdShutter = 0x140002;
constexpr uint32_t kContinuousShootSize = 40;
constexpr uint32_t kShutterSize = 68;

// The request bodies are sized from these constants while the converters read the API structs, so
// a struct that grows must stop the build instead of going out cut short.
static_assert(sizeof(FLK_CORRECT_DEADPIXEL_PARAM) == kDeadPixelCondLength, "dead-pixel record");
static_assert(sizeof(FLK_CONTINUOUS_SHOOT) == kContinuousShootSize, "continuous shoot record");
static_assert(sizeof(FLK_VPD_SHUTTER) == kShutterSize, "shutter record");

// Started is tested first, so the user table is not asked before the library has been started.
bool Ready(int32_t userId) { return Started() && UserLoggedIn(userId); }

}  // namespace

extern "C" {

int32_t FLK_CorrectDeadPixel(int32_t lUserID, int32_t lChannel, FLK_CORRECT_DEADPIXEL_PARAM* lpInParam)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpInParam == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The converter takes its source through a non-const pointer, so it works on a copy and the
    // caller's record stays as given.
    FLK_CORRECT_DEADPIXEL_PARAM copy = *lpInParam;
    // The body is the channel in four bytes, high byte first, then the converted record. Channel 1
    // opens it with 00 00 00 01.
    std::vector<uint8_t> body(4 + kDeadPixelCondLength, 0);
    PutBe32(body.data(), uint32_t(lChannel));
    // Destination first, source second. A refused record ends the call before anything is sent.
    if (ConvertDeadPixelCond(body.data() + 4, reinterpret_cast<uint8_t*>(&copy), 0) != 0) {
        return FALSE;
    }
    return Send(lUserID, kCmdDeadPixel, body);
}

int32_t FLK_ContinuousShoot(int32_t lUserID, FLK_CONTINUOUS_SHOOT* lpInter)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpInter == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    FLK_CONTINUOUS_SHOOT copy = *lpInter;
    // No channel word here: the command carries the 40-byte record alone, so the converter writes
    // from offset 0.
    std::vector<uint8_t> body(kContinuousShootSize, 0);
    if (ConvertContinuousShoot(WireSpan{body.data(), body.size()},
                               ApiSpan{reinterpret_cast<uint8_t*>(&copy), sizeof copy}, 0) != 0) {
        return FALSE;
    }
    // This command leaves the last error as the exchange left it.
    uint32_t got = 0;
    return Exchange(lUserID, kCmdContinuousShoot, body, nullptr, 0, &got) == 0 ? TRUE : FALSE;
}

int32_t FLQ_SetShutter(int32_t lUserID, int32_t lChannel, FLK_VPD_SHUTTER* lpShutter)
{
    if (!Ready(lUserID)) {
        return FALSE;
    }
    if (lpShutter == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    FLK_VPD_SHUTTER copy = *lpShutter;
    // 72 bytes in all: the channel word at 0 and the 68-byte record at 4. The span given to the
    // converter starts after the channel word and is limited to the record, so it covers only that
    // part.
    std::vector<uint8_t> body(4 + kShutterSize, 0);
    PutBe32(body.data(), uint32_t(lChannel));
    if (ConvertVPDShutter(WireSpan{body.data() + 4, kShutterSize},
                          ApiSpan{reinterpret_cast<uint8_t*>(&copy), sizeof copy}, 0) != 0) {
        return FALSE;
    }
    return Send(lUserID, kCmdShutter, body);
}

}  // extern "C"
