// Display configuration, display control, zoom and video-wall scenes of a
// decoder device: one-shot commands whose wire form follows the device version.
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ExportFrame.h"
#include "KeepLastError.h"
#include "MatrixBodyExchange.h"
#include "base/globalcontrol/LastError.h"
#include "FlkMatrixDisplay.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConfigReentry.h"
#include "module/config/ConvertDecChanNo.h"
#include "module/config/decoder/DisplayCfg.h"
#include "module/config/engine/ConvSpan.h"

using namespace flkexport;

namespace {

// Each generation of the display record has its own get and set command. The command must match
// the form of the body, so the functions below choose both from the same version test.
constexpr uint32_t kCmdGetDisplay = 0x4053B, kCmdSetDisplay = 0x4053C, kCmdDisplayControl = 0x4053D;
constexpr uint32_t kCmdGetDisplayV40 = 0x111324, kCmdSetDisplayV40 = 0x111325;
constexpr uint32_t kCmdGetDisplayV41 = 0x111904, kCmdSetDisplayV41 = 0x111905;
constexpr uint32_t kCmdZoomIn = 0x111903;
constexpr uint32_t kCmdSetScene = 0x111907, kCmdGetScene = 0x111908, kCmdSceneControl = 0x111909;
constexpr uint32_t kCmdCurrentSceneMode = 0x11190A;
// Versions are compared as plain numbers. Below the first limit a device gets the 48-byte form,
// and from the second on the V41 form and scene layouts given as codes.
constexpr uint32_t kVersionV40 = 0x040028C1, kVersionV41 = 0x04012E05;
// The scene commands pass these limits to the exchange, where the display commands pass 0. Control
// has half the time allowed for moving a whole scene.
constexpr uint32_t kSceneTimeout = 60000, kSceneControlTimeout = 30000;
// 2 MiB, the largest scene reply accepted. It is taken from the heap because it is far too big for
// the stack.
constexpr uint32_t kSceneReplyMax = 0x200000;
constexpr uint16_t kDevType201 = 201;

uint32_t Version(int32_t user) { return GetUserCtrl()->GetDevVersionByIndex(user); }

// Reads the type out of a full copy of the user's login data. The lookup's result is not examined;
// the copy is zeroed beforehand, so if nothing is filled in the type is 0, which does not match
// 201.
uint16_t DeviceType(int32_t userId)
{
    USER_LOGIN_DATA data;
    std::memset(&data, 0, sizeof data);
    GetUserCtrl()->GetUserDataByIndex(userId, &data);
    uint16_t type = 0;
    std::memcpy(&type, data.struSummary.wDevType16, 2);
    // The copy holds login data and must not linger on the stack. explicit_bzero is used because a
    // compiler may drop an ordinary memset on a variable that is not read again.
    explicit_bzero(&data, sizeof data);
    return type;
}

// One exchange; got is the reply's length. False with the command's error.
// The display channel as the old forms send it: one byte and three zero bytes.
std::vector<uint8_t> ByteChannel(uint32_t channel, size_t size)
{
    // The size covers the channel and the record behind it, and must be at least 1. Only the
    // channel's low eight bits survive: 258 goes out as 2.
    std::vector<uint8_t> body(size, 0);
    body[0] = uint8_t(channel);
    return body;
}

// The counterpart of ByteChannel for the V40 and V41 calls, with the channel's form left to
// ConvertDecChanNo. A size above 4 leaves zeroed room for the record, which the callers write from
// offset 4.
std::vector<uint8_t> ChannelField(int32_t user, uint32_t channel, size_t size)
{
    std::vector<uint8_t> body(size, 0);
    ConvertDecChanNo(user, channel, body.data());
    return body;
}

// The reply of the oldest form into the 48-byte host form.
int32_t Get48(int32_t user, uint32_t command, const std::vector<uint8_t>& body, uint8_t* inter)
{
    uint8_t reply[kDisplayCfg48Size] = {};
    uint32_t got = 0;
    if (!Exchange(user, command, body, 0, reply, sizeof reply, &got)) {
        return FALSE;
    }
    // The wire span has the length that came, not the buffer's size, so the converter can tell a
    // short reply from a full one.
    return ConvertDisplayCfg48(ApiSpan{inter, kDisplayCfg48Size}, WireSpan{reply, got}, 1) == 0;
}

// Reads the 212-byte form in one conversion, with no 48-byte record in between. Like GetV40Old it
// fills a buffer of the caller, so the two can stand in for each other.
int32_t GetV40Ex(int32_t user, const std::vector<uint8_t>& body, uint8_t* v40)
{
    uint8_t reply[kDisplayCfgV40Wire] = {};
    uint32_t got = 0;
    if (!Exchange(user, kCmdGetDisplayV40, body, 0, reply, sizeof reply, &got)) {
        return FALSE;
    }
    return ConvertDisplayCfgV40Ex(ApiSpan{v40, kDisplayCfgV40Api}, WireSpan{reply, got}, 1) == 0;
}

// The oldest devices' V40 read: the 48-byte reply widened through the host form.
int32_t GetV40Old(int32_t user, const std::vector<uint8_t>& body, uint8_t* v40)
{
    uint8_t inter[kDisplayCfg48Size] = {};
    if (!Get48(user, kCmdGetDisplay, body, inter)) {
        return FALSE;
    }
    // Both spans are host records, so their order does not show the direction; the flag does. 1
    // leads towards the caller, here from the second span to the first, and 0 towards the device.
    return ConvertDisplayCfgV40(ApiSpan{v40, kDisplayCfgV40Api}, ApiSpan{inter, kDisplayCfg48Size}, 1) == 0;
}

// The V40 record into the older wire forms: channel field then 48 or 212 bytes.
bool BuildSetV40(int32_t user, uint32_t channel, bool ex, uint8_t* v40, std::vector<uint8_t>& body)
{
    // The flag decides the body's length, 4 + 212 = 216 bytes or 4 + 48 = 52. The caller must pick
    // the command by the same flag, or the device gets a record of the wrong form.
    if (ex) {
        body = ChannelField(user, channel, 4 + kDisplayCfgV40Wire);
        return ConvertDisplayCfgV40Ex(ApiSpan{v40, kDisplayCfgV40Api}, WireSpan{body.data() + 4, kDisplayCfgV40Wire},
                                      0) == 0;
    }
    body = ChannelField(user, channel, 4 + kDisplayCfg48Size);
    uint8_t inter[kDisplayCfg48Size] = {};
    // The order matters: the first conversion fills the 48-byte host record and the second turns
    // it into wire bytes. If the first fails, the second is skipped and the caller sends nothing.
    return ConvertDisplayCfgV40(ApiSpan{v40, kDisplayCfgV40Api}, ApiSpan{inter, kDisplayCfg48Size}, 0) == 0 &&
           ConvertDisplayCfg48(ApiSpan{inter, kDisplayCfg48Size}, WireSpan{body.data() + 4, kDisplayCfg48Size}, 0) ==
               0;
}

uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }

// The members that do not clear the last error: success gives back the error
// the call found, whatever the exchange left.
// The layout kind of a scene item for the older devices, by its byte 4; the
// values outside the ranges keep the kind of the item before.
int ItemLayoutKind(uint8_t byte4, int previous)
{
    // Kind 1 is for 1 to 8, kind 2 for 25 to 28 and kind 3 for 29 and up. Zero and 9 to 24 fall
    // through: items with 4, 12, 26, 0 in turn get kinds 1, 1, 2, 2.
    if (byte4 >= 1 && byte4 <= 8) {
        return 1;
    }
    if (byte4 >= 25 && byte4 <= 28) {
        return 2;
    }
    if (byte4 >= 29) {
        return 3;
    }
    return previous;
}

}  // namespace

extern "C" int32_t FLK_MatrixGetDisplayCfg(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_DISPLAY_CFG* lpCfg)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    uint8_t inter[kDisplayCfg48Size] = {};
    uint8_t reply[kDisplayCfg48Size] = {};
    uint32_t got = 0;
    if (!Exchange(lUserID, kCmdGetDisplay, ByteChannel(dwDispChan, 4), 0, reply, sizeof reply, &got)) {
        return FALSE;
    }
    // Tested after the exchange, unlike in the other calls here. With a null pointer the command
    // still goes out, and an error of the exchange is reported before this one.
    if (lpCfg == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Converted into a local record and copied only on success, so a bad reply does not leave the
    // caller's configuration half written.
    if (ConvertDisplayCfg48(ApiSpan{inter, sizeof inter}, WireSpan{reply, got}, 1) != 0) {
        return FALSE;
    }
    std::memcpy(lpCfg, inter, sizeof inter);
    return Succeed(TRUE);
}

extern "C" int32_t FLK_MatrixSetDisplayCfg(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_DISPLAY_CFG* lpCfg)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpCfg == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // One buffer takes both parts, the byte channel in the first four bytes and the 48-byte record
    // behind it.
    std::vector<uint8_t> body = ByteChannel(dwDispChan, 4 + kDisplayCfg48Size);
    if (ConvertDisplayCfg48(ApiSpan{Bytes(lpCfg), kDisplayCfg48Size}, WireSpan{body.data() + 4, kDisplayCfg48Size},
                            0) != 0) {
        return FALSE;
    }
    return Exchange(lUserID, kCmdSetDisplay, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

extern "C" int32_t FLK_MatrixGetDisplayCfg_V40(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_DISPLAY_CFG_V40* lpCfg)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpCfg == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const std::vector<uint8_t> body = ChannelField(lUserID, dwDispChan, 4);
    uint8_t v40[kDisplayCfgV40Api] = {};
    // Both readers take the same channel field and fill the same host record, so the caller cannot
    // tell which wire form the device used.
    const int32_t ok = Version(lUserID) < kVersionV40 ? GetV40Old(lUserID, body, v40) : GetV40Ex(lUserID, body, v40);
    if (!ok) {
        return FALSE;
    }
    std::memcpy(lpCfg, v40, sizeof v40);
    return Succeed(TRUE);
}

extern "C" int32_t FLK_MatrixSetDisplayCfg_V40(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_DISPLAY_CFG_V40* lpCfg)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpCfg == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Kept in one variable because it selects the body's form and the command; the two tests must
    // not drift apart.
    const bool ex = Version(lUserID) >= kVersionV40;
    std::vector<uint8_t> body;
    if (!BuildSetV40(lUserID, dwDispChan, ex, Bytes(lpCfg), body)) {
        return FALSE;
    }
    return Exchange(lUserID, ex ? kCmdSetDisplayV40 : kCmdSetDisplay, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

// Gives the caller the V41 layout whatever the device speaks. A new device's reply is converted
// directly; the older forms are first read as a V40 record and then widened.
extern "C" int32_t FLK_MatrixGetDisplayCfg_V41(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_DISPLAY_CFG_V41* lpCfg)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpCfg == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint32_t version = Version(lUserID);
    const std::vector<uint8_t> body = ChannelField(lUserID, dwDispChan, 4);
    uint8_t v41[kDisplayCfgV41Size] = {};
    if (version >= kVersionV41) {
        uint8_t reply[kDisplayCfgV41Size] = {};
        uint32_t got = 0;
        if (!Exchange(lUserID, kCmdGetDisplayV41, body, 0, reply, sizeof reply, &got) ||
            ConvertDisplayCfgV41Item(ApiSpan{v41, sizeof v41}, WireSpan{reply, got}, 1) != 0) {
            return FALSE;
        }
    } else {
        // Exactly this version has the 212-byte form; the others the oldest one.
        uint8_t v40[kDisplayCfgV40Api] = {};
        const int32_t ok = version == kVersionV40 ? GetV40Ex(lUserID, body, v40) : GetV40Old(lUserID, body, v40);
        // The V40 record is the first span here, while ConvertDisplayCfgV40 takes the newer record
        // first. Flag 1 still means towards the caller, so the V41 record is the one written.
        if (!ok || ConvertDisplayCfgV41(ApiSpan{v40, sizeof v40}, ApiSpan{v41, sizeof v41}, 1, 0) != 0) {
            return FALSE;
        }
    }
    std::memcpy(lpCfg, v41, sizeof v41);
    return Succeed(TRUE);
}

// Newer devices get the record as a single V41 item. For the others it is narrowed to a V40 host
// record, and BuildSetV40 carries on from there as in the V40 call.
extern "C" int32_t FLK_MatrixSetDisplayCfg_V41(int32_t lUserID, uint32_t dwDispChan, FLK_MATRIX_DISPLAY_CFG_V41* lpCfg)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpCfg == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint32_t version = Version(lUserID);
    std::vector<uint8_t> body;
    uint32_t command = 0;
    if (version >= kVersionV41) {
        command = kCmdSetDisplayV41;
        body = ChannelField(lUserID, dwDispChan, 4 + kDisplayCfgV41Size);
        if (ConvertDisplayCfgV41Item(ApiSpan{Bytes(lpCfg), kDisplayCfgV41Size},
                                     WireSpan{body.data() + 4, kDisplayCfgV41Size}, 0) != 0) {
            return FALSE;
        }
    } else {
        // An equality test as in the V41 read, so both directions use the same wire form for a
        // given device.
        const bool ex = version == kVersionV40;
        command = ex ? kCmdSetDisplayV40 : kCmdSetDisplay;
        // Type-201 devices look the mode code up in the column the record names.
        const int kind = DeviceType(lUserID) == kDevType201 ? Bytes(lpCfg)[6] : 0;
        uint8_t v40[kDisplayCfgV40Api] = {};
        // A setting that has no V40 counterpart is the caller's mistake and is reported as a bad
        // parameter, before anything is sent.
        if (ConvertDisplayCfgV41(ApiSpan{v40, sizeof v40}, ApiSpan{Bytes(lpCfg), kDisplayCfgV41Size}, 0, kind) != 0) {
            return Fail(FLK_ERR_PARAMETER, FALSE);
        }
        if (!BuildSetV40(lUserID, dwDispChan, ex, v40, body)) {
            return FALSE;
        }
    }
    return Exchange(lUserID, command, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

// Sends three four-byte fields with the value in the first byte of each and zeros behind it. Just
// the low eight bits are sent: 300 goes out as 44.
extern "C" int32_t FLK_MatrixDiaplayControl(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, uint32_t dwValue3)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    std::vector<uint8_t> body(12, 0);
    body[0] = uint8_t(dwValue1);
    body[4] = uint8_t(dwValue2);
    body[8] = uint8_t(dwValue3);
    return Exchange(lUserID, kCmdDisplayControl, body, 0, nullptr, 0) ? Succeed(TRUE) : FALSE;
}

extern "C" int32_t FLK_ScreenZoomIn(int32_t lUserID, FLK_MATRIX_ZOOM* lpZoom)
{
    // Built before the checks, so that it holds the error as it stood when the call began. The
    // failure paths return without it and leave their own error in place.
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpZoom == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::vector<uint8_t> body(sizeof(FLK_MATRIX_ZOOM), 0);
    // The struct's own size is sent as the length, not a size given by the caller. Six big-endian
    // words follow at 4 to 24, and the seventh value fills the last four bytes at 28.
    PutBe32(body.data(), sizeof(FLK_MATRIX_ZOOM));
    for (uint32_t i = 0; i < 6; ++i) {
        PutBe32(body.data() + 4 + 4 * i, lpZoom->dwValues[i]);
    }
    // The last value goes as the caller holds it.
    std::memcpy(body.data() + 28, &lpZoom->dwValues[6], 4);
    return Exchange(lUserID, kCmdZoomIn, body, 0, nullptr, 0) ? keep.Success() : FALSE;
}

// Reads the whole scene in one reply, a head followed by walls, windows and items, and spreads it
// over the caller's struct and three arrays. All lengths and pointers are checked before the first
// byte of the caller's memory is written.
extern "C" int32_t FLK_MatrixGetSceneCfg(int32_t lUserID, uint32_t dwSceneNum, FLK_MATRIX_SCENE_CFG* lpScene)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpScene == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The non-throwing form gives a null pointer that can be turned into an error code; an
    // exception must not leave a function with C linkage.
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[kSceneReplyMax]);
    if (!reply) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "FLK_MatrixGetSceneCfg alloc memory failed[syserr: %d]", errno);
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    std::vector<uint8_t> body(4, 0);
    PutBe32(body.data(), dwSceneNum);
    uint32_t got = 0;
    if (!Exchange(lUserID, kCmdGetScene, body, kSceneTimeout, reply.get(), kSceneReplyMax, &got)) {
        return FALSE;
    }
    const uint8_t* wire = reply.get();
    // The counts read next lie at 36 to 43 of the head, and the buffer was not cleared, so a
    // shorter reply would yield leftover bytes as counts.
    if (got < kSceneHeadWire) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // The parts the head announces must all have come.
    const uint64_t walls = wire[36], windows = GetBe16(wire + 40), items = GetBe16(wire + 42);
    // Computed in 64 bits. The counts come from one byte and two 16-bit fields, at most 255, 65535
    // and 65535, so the sum cannot wrap. Bytes beyond the announced parts are accepted and
    // ignored.
    const uint64_t need = kSceneHeadWire + walls * kSceneWallSize + windows * kSceneWinWire + items * kSceneTailSize;
    if (need > got) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // An array may be null only if its count is 0. The struct brings no capacities that are looked
    // at here, so the caller's arrays must have room for as many entries as the device announces.
    if ((walls != 0 && lpScene->pWalls == nullptr) || (windows != 0 && lpScene->pWindows == nullptr) ||
        (items != 0 && lpScene->pItems == nullptr)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (ConvertSceneCfgHead(ApiSpan{Bytes(lpScene), kSceneHeadApi}, WireSpan{reply.get(), kSceneHeadWire}, 1) != 0) {
        return FALSE;
    }
    bool ok = true;
    // Runs on through all three loops without a reset, so the loops must keep the wire order of
    // walls, windows, items.
    uint64_t at = kSceneHeadWire;
    for (uint64_t i = 0; i < walls; ++i, at += kSceneWallSize) {
        // A wall that fails clears ok but does not stop the loop, so the caller still gets the
        // parts that convert, though the call returns FALSE.
        ok &= ConvertSceneCfgWall(ApiSpan{lpScene->pWalls + i * kSceneWallSize, kSceneWallSize},
                                  WireSpan{reply.get() + at, kSceneWallSize}, 1) == 0;
    }
    for (uint64_t i = 0; i < windows; ++i, at += kSceneWinWire) {
        // Target and source advance by different steps: the host window size for the caller's
        // array, the wire size for the reply.
        ok &= ConvertSceneCfgWin(ApiSpan{lpScene->pWindows + i * kSceneWinApi, kSceneWinApi},
                                 WireSpan{reply.get() + at, kSceneWinWire}, 1) == 0;
    }
    const bool older = Version(lUserID) < kVersionV41;
    for (uint64_t i = 0; i < items; ++i, at += kSceneTailSize) {
        uint8_t* item = lpScene->pItems + i * kSceneTailSize;
        if (ConvertSceneCfgTail(ApiSpan{item, kSceneTailSize}, WireSpan{reply.get() + at, kSceneTailSize}, 1) != 0) {
            ok = false;
            // Skips the layout step for an item that was not filled. The for statement still moves
            // the offset on, so the next item is read from its proper place.
            continue;
        }
        if (older) {
            // The older devices give the layout as an index; the caller reads its code.
            uint8_t index = uint8_t(GetHost<uint32_t>(item + 12));
            uint32_t code = 0;
            if (ConvertWinLayout(&index, &code, 1, 0) != 0) {
                SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
                ok = false;
                continue;
            }
            // Replaces the index in place, so the field at 12 has one meaning for the caller
            // whatever the device's age. FLK_MatrixSetSceneCfg undoes this step.
            PutHost<uint32_t>(item + 12, code);
        }
    }
    return ok ? keep.Success() : FALSE;
}

// Builds the complete body before sending it. Unlike the read, it gives up at the first part that
// does not convert, so the device is never sent a partial scene.
extern "C" int32_t FLK_MatrixSetSceneCfg(int32_t lUserID, uint32_t dwSceneNum, FLK_MATRIX_SCENE_CFG* lpScene)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    // Here the caller's size must match exactly, for the head is converted as a record of that
    // size.
    if (lpScene == nullptr || lpScene->dwSize != kSceneHeadApi) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint64_t walls = lpScene->byWallCount, windows = lpScene->wWindowCount, items = lpScene->wItemCount;
    if ((walls != 0 && lpScene->pWalls == nullptr) || (windows != 0 && lpScene->pWindows == nullptr) ||
        (items != 0 && lpScene->pItems == nullptr)) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    const uint64_t size = 4 + kSceneHeadWire + walls * kSceneWallSize + windows * kSceneWinWire + items * kSceneTailSize;
    std::vector<uint8_t> body;
    try {
        // Zero-filled, so bytes the converters leave alone have a fixed value. The allocation
        // failure is caught here to become an error code at the C boundary.
        body.assign(size, 0);
    } catch (const std::bad_alloc&) {
        FLK_EXPORT_LOG(SDK_LOG_ERR, "FLK_MatrixSetSceneCfg alloc memory failed[syserr: %d]", errno);
        return Fail(FLK_ERR_ALLOC_RESOURCE, FALSE);
    }
    PutBe32(body.data(), dwSceneNum);
    if (ConvertSceneCfgHead(ApiSpan{Bytes(lpScene), kSceneHeadApi}, WireSpan{body.data() + 4, kSceneHeadWire}, 0) !=
        0) {
        return FALSE;
    }
    // The wire parts begin behind the scene number and the head, four bytes further on than in the
    // reply, which has no number in front.
    uint64_t at = 4 + kSceneHeadWire;
    for (uint64_t i = 0; i < walls; ++i, at += kSceneWallSize) {
        if (ConvertSceneCfgWall(ApiSpan{lpScene->pWalls + i * kSceneWallSize, kSceneWallSize},
                                WireSpan{body.data() + at, kSceneWallSize}, 0) != 0) {
            return FALSE;
        }
    }
    for (uint64_t i = 0; i < windows; ++i, at += kSceneWinWire) {
        if (ConvertSceneCfgWin(ApiSpan{lpScene->pWindows + i * kSceneWinApi, kSceneWinApi},
                               WireSpan{body.data() + at, kSceneWinWire}, 0) != 0) {
            return FALSE;
        }
    }
    const bool older = Version(lUserID) < kVersionV41;
    // Lives outside the loop because ItemLayoutKind falls back on the previous item's kind; a
    // first item outside the ranges uses this 0.
    int kind = 0;
    for (uint64_t i = 0; i < items; ++i, at += kSceneTailSize) {
        // The layout field is rewritten for older devices, and this copy keeps that change out of
        // the caller's array.
        uint8_t item[kSceneTailSize];
        std::memcpy(item, lpScene->pItems + i * kSceneTailSize, kSceneTailSize);
        if (older) {
            // Narrowed to the index of the layout's column, in the field's low byte.
            kind = ItemLayoutKind(item[4], kind);
            uint32_t code = GetHost<uint32_t>(item + 12);
            uint8_t index = uint8_t(code);
            // Flag 0 looks the code up in the column given by kind and yields its index. A code
            // with no entry stops the call before anything is sent.
            if (ConvertWinLayout(&index, &code, 0, kind) != 0) {
                return Fail(FLK_ERR_PARAMETER, FALSE);
            }
            PutHost<uint32_t>(item + 12, index);
        }
        if (ConvertSceneCfgTail(ApiSpan{item, kSceneTailSize}, WireSpan{body.data() + at, kSceneTailSize}, 0) != 0) {
            return FALSE;
        }
    }
    if (body.size() > UINT32_MAX) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    return Exchange(lUserID, kCmdSetScene, body, kSceneTimeout, nullptr, 0) ? keep.Success() : FALSE;
}

// Sends number, command and mode as three big-endian words, without checking their values. It is
// also entered through the table registered at the end, so its signature has to fit that table's
// member.
extern "C" int32_t FLK_MatrixSceneControl(int32_t lUserID, uint32_t dwSceneNum, uint32_t dwCommand, uint32_t dwMode)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    std::vector<uint8_t> body(12, 0);
    PutBe32(body.data(), dwSceneNum);
    PutBe32(body.data() + 4, dwCommand);
    PutBe32(body.data() + 8, dwMode);
    return Exchange(lUserID, kCmdSceneControl, body, kSceneControlTimeout, nullptr, 0) ? keep.Success() : FALSE;
}

extern "C" int32_t FLK_MatrixGetCurrentSceneMode(int32_t lUserID, uint32_t* lpMode)
{
    const KeepLastError keep;
    if (!Started() || !UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpMode == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    uint8_t reply[4] = {};
    uint32_t got = 0;
    if (!Exchange(lUserID, kCmdCurrentSceneMode, {}, 0, reply, sizeof reply, &got)) {
        return FALSE;
    }
    // The mode is one 32-bit word, and anything but four bytes is refused. The caller's value is
    // written after this test and stays as it was on failure.
    if (got != sizeof reply) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    *lpMode = GetBe32(reply);
    return keep.Success();
}

namespace {

// Remote-control command 1744 of the older devices runs the scene control.
struct RegisterSceneReentry {
    RegisterSceneReentry()
    {
        // Fetches the current table, changes one member and registers the result, so entries set
        // by others survive. Registering a fresh table here would lose them.
        ConfigReentry r = GetConfigReentry();
        r.MatrixSceneControl = &FLK_MatrixSceneControl;
        RegisterConfigReentry(&r);
    }
};
// Exists for its constructor, which runs during static initialisation. The order between source
// files is not fixed there, which is another reason to build on the table already present.
const RegisterSceneReentry g_registerSceneReentry;

}  // namespace
