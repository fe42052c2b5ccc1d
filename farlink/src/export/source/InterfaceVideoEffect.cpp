// Brightness, contrast, saturation and hue of a channel, on a running live view
// or by user and channel. The API's levels 0..10 map to the device's bytes.
#include "ExportFrame.h"
#include "base/protocol/WireBytes.h"
#include "FlkPicUpload.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/preview/PreviewEngine.h"

using namespace flkexport;
using wire::GetBe32;
using wire::PutBe16;
using wire::PutBe32;

namespace {

// Both requests start with the channel word; only the set carries the four effect bytes after it.
constexpr uint32_t kCmdGetVideoEffect = 0x30007;
constexpr uint32_t kCmdSetVideoEffect = 0x30008;

// The byte of levels 1..10; level 0 is 0 as well.
constexpr uint8_t kLevelByte[11] = {0, 0, 25, 50, 75, 100, 128, 160, 192, 224, 255};

// Level 5 gives 100. Anything above 10 is clamped to 255 and not refused, which also keeps the
// index inside the table.
uint8_t LevelToByte(uint32_t level) { return level > 10 ? 255 : kLevelByte[level]; }

// The highest level whose byte is not above the device's.
uint32_t ByteToLevel(uint8_t value)
{
    // Searches from the top down. For 130, level 7 needs 160 and is too high, level 6 needs 128
    // and is returned. A byte below 25 ends the loop and gives 1, so a level 0 that was set reads
    // back as 1.
    for (uint32_t level = 10; level > 1; --level) {
        if (kLevelByte[level] <= value) {
            return level;
        }
    }
    return 1;
}

}  // namespace

extern "C" {

int32_t FLK_ClientSetVideoEffect(int32_t lRealHandle, uint32_t dwBrightValue, uint32_t dwContrastValue,
                                 uint32_t dwSaturationValue, uint32_t dwHueValue)
{
    if (!Started()) {
        return FALSE;
    }
    // The levels go to the preview engine as given; the byte table is not applied on this route.
    if (GetNetPreviewEngineInstance()->SetVideoEffect(lRealHandle, dwBrightValue, dwContrastValue, dwSaturationValue,
                                                      dwHueValue) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_ClientGetVideoEffect(int32_t lRealHandle, uint32_t* pBrightValue, uint32_t* pContrastValue,
                                 uint32_t* pSaturationValue, uint32_t* pHueValue)
{
    if (!Started()) {
        return FALSE;
    }
    // All four pointers are required here, whereas FLK_GetVideoEffect skips the null ones.
    if (pBrightValue == nullptr || pContrastValue == nullptr || pSaturationValue == nullptr || pHueValue == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (GetNetPreviewEngineInstance()->GetVideoEffect(lRealHandle, pBrightValue, pContrastValue, pSaturationValue,
                                                      pHueValue) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_SetVideoEffect(int32_t lUserID, int32_t lChannel, uint32_t dwBrightValue, uint32_t dwContrastValue,
                           uint32_t dwSaturationValue, uint32_t dwHueValue)
{
    if (!Started()) {
        return FALSE;
    }
    // Channel 1 with all levels at 5 gives 00 00 00 01 64 64 64 64 in hex.
    uint8_t body[8];
    PutBe32(body, uint32_t(lChannel));
    body[4] = LevelToByte(dwBrightValue);
    body[5] = LevelToByte(dwContrastValue);
    body[6] = LevelToByte(dwSaturationValue);
    body[7] = LevelToByte(dwHueValue);
    uint8_t scratch[4];
    uint32_t got = 0;
    // Only success counts; the reply bytes in scratch are ignored.
    if (SimpleCommandToDvr(lUserID, kCmdSetVideoEffect, body, sizeof body, 0, scratch, sizeof scratch, &got, 0, 1) !=
        0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_GetVideoEffect(int32_t lUserID, int32_t lChannel, uint32_t* pBrightValue, uint32_t* pContrastValue,
                           uint32_t* pSaturationValue, uint32_t* pHueValue)
{
    if (!Started()) {
        return FALSE;
    }
    uint8_t body[4];
    PutBe32(body, uint32_t(lChannel));
    uint8_t reply[8] = {};
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, kCmdGetVideoEffect, body, sizeof body, 0, reply, sizeof reply, &got, 0, 1) != 0) {
        return FALSE;
    }
    // A reply must be exactly one byte per effect. Any other length is refused before a caller's
    // value is written.
    if (got != 4) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // This order must match both the reply and the setter's bytes 4 to 7: brightness, contrast,
    // saturation, hue. A caller may pass null for a value it does not want.
    uint32_t* const out[4] = {pBrightValue, pContrastValue, pSaturationValue, pHueValue};
    for (int i = 0; i < 4; ++i) {
        if (out[i] != nullptr) {
            *out[i] = ByteToLevel(reply[i]);
        }
    }
    return Succeed(TRUE);
}

}  // extern "C"
