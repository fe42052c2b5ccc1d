// Pictures to a device, a device's screen pictures and picture stream, and the
// upgrade of a video control system. Request bodies are built here, numbers in
// network order.
#include "ExportFrame.h"
#include "base/protocol/WireBytes.h"
#include "FlkPicUpload.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConvertIpAddr.h"
#include "module/screenpic/PicUploadSession.h"
#include "module/transfer/DVCSUpgradeEngine.h"

using namespace flkexport;
using wire::GetBe32;
using wire::PutBe16;
using wire::PutBe32;

namespace {

// For upload, preview and upgrade one constant serves twice: as the dwSize the caller must fill in
// and as the length of the body sent. The view request differs: the caller's record is 180 bytes
// and its body 60, hence two constants.
constexpr uint32_t kUploadSize = 80;
constexpr uint32_t kPreviewSize = 56;
constexpr uint32_t kUpgradeSize = 56;
constexpr uint32_t kViewRequestSize = 180;
constexpr uint32_t kViewBodySize = 60;
constexpr uint32_t kCmdPicView = 0x1119D0;
constexpr uint32_t kCmdDvcsUpgrade = 0x1119CB;
// From this version the screen-picture value is sent in network order.
constexpr uint32_t kVerScreenPicNetworkOrder = 0x040028C1;

// The public and the engine's callback types differ, so the pointer's bits are copied instead of
// cast. The assert keeps the copy whole, and a null callback stays null on platforms where it is
// all zero bits.
PIC_VIEW_DATA_CALLBACK EngineCallback(FLK_PIC_VIEW_CALLBACK fn)
{
    static_assert(sizeof(PIC_VIEW_DATA_CALLBACK) == sizeof(FLK_PIC_VIEW_CALLBACK), "one function pointer");
    PIC_VIEW_DATA_CALLBACK out;
    std::memcpy(&out, &fn, sizeof out);
    return out;
}

// Common end of FLK_StartScreenPic and FLK_StartPicPreview; body56 must hold the full 56 bytes. A
// failed start gives the engine's use back here, while the Fini for a successful one is in
// FLK_StopScreenPic, which ends sessions from both starts.
int32_t StartPicture(int32_t userId, const uint8_t* body56, FLK_PIC_VIEW_CALLBACK fn, void* user)
{
    CPicUploadEngine* engine = GetPicUploadEngineInstance();
    if (engine->Init() != 0) {
        return -1;
    }
    int32_t handle = -1;
    if (engine->StartPicPreview(userId, body56, EngineCallback(fn), user, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "Start Picture Preview %d succ!", handle);
    return Succeed(handle);
}

}  // namespace

extern "C" {

int32_t FLK_PicUpload(int32_t lUserID, const char* sFileName, FLK_PICTURE_UPLOAD* lpPicUpload)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    if (sFileName == nullptr || lpPicUpload == nullptr || lpPicUpload->dwSize != kUploadSize) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    CPicUploadEngine* engine = GetPicUploadEngineInstance();
    if (engine->Init() != 0) {
        return -1;
    }
    // The body is filled field by field because its layout is not that of the caller's record:
    // dwValue48, for example, goes to offset 52, after the name at 20. Bytes that are not set
    // below, such as 6, 7, 10 and 11, go out as zero.
    uint8_t body[kUploadSize] = {};
    PutBe32(body, kUploadSize);
    body[4] = lpPicUpload->byValue4;
    body[5] = lpPicUpload->byValue5;
    body[8] = lpPicUpload->byValue8;
    body[9] = lpPicUpload->byValue9;
    PutBe16(body + 12, lpPicUpload->wValue12);
    PutBe16(body + 14, lpPicUpload->wValue14);
    std::memcpy(body + 20, lpPicUpload->byName, sizeof lpPicUpload->byName);
    PutBe32(body + 52, lpPicUpload->dwValue48);
    int32_t handle = -1;
    if (engine->PicUpload(lUserID, sFileName, body, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "Start upload %d succ!", handle);
    return Succeed(handle);
}

int32_t FLK_GetPicUploadProgress(int32_t lUploadHandle)
{
    if (!Started()) {
        return -1;
    }
    // The engine's return code and the progress are kept apart: the code decides between failure
    // and success, and the progress itself becomes the export's result. A caller sees -1 when the
    // engine refuses the handle.
    int32_t progress = -1;
    if (GetPicUploadEngineInstance()->GetPicUploadProgress(lUploadHandle, &progress) != 0) {
        return -1;
    }
    return Succeed(progress);
}

int32_t FLK_GetPicUploadState(int32_t lUploadHandle)
{
    if (!Started()) {
        return -1;
    }
    int32_t state = -1;
    if (GetPicUploadEngineInstance()->GetPicUploadState(lUploadHandle, &state) != 0) {
        return -1;
    }
    return Succeed(state);
}

int32_t FLK_CloseUploadHandle(int32_t lUploadHandle)
{
    if (!Started()) {
        return FALSE;
    }
    CPicUploadEngine* engine = GetPicUploadEngineInstance();
    // Fini follows only a successful close. If the close fails, the engine's use from
    // FLK_PicUpload is kept, so the count still matches the open handles.
    if (engine->CloseUploadHandle(lUploadHandle) != 0) {
        return FALSE;
    }
    engine->Fini();
    FLK_EXPORT_LOG(SDK_LOG_INF, "Close upload handle %d succ!", lUploadHandle);
    return Succeed(TRUE);
}

int32_t FLK_StartScreenPic(int32_t lUserID, uint32_t dwValue, FLK_PIC_VIEW_CALLBACK fCallBack, void* pUser)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    uint8_t body[kPreviewSize] = {};
    PutBe32(body, kPreviewSize);
    // Older devices read the value as the client holds it.
    if (GetUserCtrl()->GetDevVersionByIndex(lUserID) >= kVerScreenPicNetworkOrder) {
        // In network order a value of 1 is sent as 00 00 00 01. The other branch copies the host's
        // bytes, which on a little-endian machine gives 01 00 00 00 for the same value.
        PutBe32(body + 4, dwValue);
    } else {
        std::memcpy(body + 4, &dwValue, sizeof dwValue);
    }
    return StartPicture(lUserID, body, fCallBack, pUser);
}

int32_t FLK_StopScreenPic(int32_t lHandle)
{
    if (!Started()) {
        return FALSE;
    }
    CPicUploadEngine* engine = GetPicUploadEngineInstance();
    // This stops picture previews as well as screen pictures, as both were opened through
    // StartPicture. The engine's use is given back only when the stop succeeded.
    if (engine->StopPicPreview(lHandle) != 0) {
        return FALSE;
    }
    engine->Fini();
    FLK_EXPORT_LOG(SDK_LOG_INF, "Close upload handle %d succ!", lHandle);
    return Succeed(TRUE);
}

int32_t FLK_StartPicPreview(int32_t lUserID, FLK_PICTURE_PREVIEW* lpPreview, FLK_PIC_VIEW_CALLBACK fCallBack,
                            void* pUser)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    if (lpPreview == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // A wrong size is reported as a version mismatch here, whereas FLK_PicUpload reports it as a
    // parameter error. Callers that tell the two apart depend on the difference.
    if (lpPreview->dwSize != kPreviewSize) {
        return Fail(FLK_ERR_VERSION_MISMATCH, -1);
    }
    // The offsets in the body are fixed by the device's format. Bytes 12 to 23, 25 to 27 and those
    // after 40 are not filled from the record and stay zero.
    uint8_t body[kPreviewSize] = {};
    PutBe32(body, kPreviewSize);
    PutBe32(body + 4, lpPreview->dwValue4);
    PutBe32(body + 8, lpPreview->dwValue8);
    body[24] = lpPreview->byValue24;
    PutBe32(body + 28, lpPreview->dwValue28);
    PutBe32(body + 32, lpPreview->dwValue32);
    PutBe32(body + 36, lpPreview->dwValue36);
    body[40] = lpPreview->byValue40;
    return StartPicture(lUserID, body, fCallBack, pUser);
}

int32_t FLK_SetPicViewDataCallBack(int32_t lHandle, FLK_PIC_VIEW_CALLBACK fCallBack, void* pUser)
{
    if (!Started()) {
        return FALSE;
    }
    if (GetPicUploadEngineInstance()->SetPicViewDataCallBack(lHandle, EngineCallback(fCallBack), pUser) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_PicViewRequest(int32_t lUserID, FLK_PIC_VIEW_REQUEST* lpRequest)
{
    if (!Started()) {
        // This export sets the not-initialised error itself; the others in the file return at once
        // when Started() is false and leave the last error to it.
        return Fail(FLK_ERR_NOT_INIT, FALSE);
    }
    if (!UserLoggedIn(lUserID)) {
        return FALSE;
    }
    if (lpRequest == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (lpRequest->dwSize != kViewRequestSize) {
        return Fail(FLK_ERR_VERSION_MISMATCH, FALSE);
    }
    // The 180-byte record shrinks to 60 bytes on the wire: the size at 0, the address block from
    // 4, the port at 28 and one byte at 30. The address block therefore has at most 24 bytes
    // before the port.
    uint8_t body[kViewBodySize] = {};
    PutBe32(body, kViewBodySize);
    char address[kIpAddrApiSize];
    // The address is copied to a local buffer of kIpAddrApiSize bytes, the form ConvertIpAddr
    // takes, and converted from there into the body. The port is written after the conversion.
    std::memcpy(address, lpRequest->sIpV4, sizeof address);
    ConvertIpAddr(body + 4, address, 0);
    PutBe16(body + 28, lpRequest->wPort);
    body[30] = lpRequest->byValue150;
    uint8_t scratch[4];
    uint32_t got = 0;
    // The scratch buffer gives the command somewhere to put a reply, but neither it nor the count
    // is read: the return code alone decides the result.
    if (SimpleCommandToDvr(lUserID, kCmdPicView, body, sizeof body, 0, scratch, sizeof scratch, &got, 0, 1) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_StartUpgrade(int32_t lUserID, FLK_DVCS_UPGRADE* lpUpgrade, FLK_DVCS_UPGRADE_CALLBACK fCallBack,
                         void* pUser)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    if (lpUpgrade == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    if (lpUpgrade->dwSize != kUpgradeSize) {
        return Fail(FLK_ERR_VERSION_MISMATCH, -1);
    }
    // Both record checks come before Init, so their early returns have no use of the engine to
    // give back. After this point each failure must call Fini, except that of Init itself.
    CDVCSUpgradeEngine* engine = GetDVCSUpgradeEngineInstance();
    if (engine->Init() != 0) {
        return -1;
    }
    // The start carries only the three words; the rest of the body is zero.
    uint8_t body[kUpgradeSize] = {};
    PutBe32(body, kUpgradeSize);
    PutBe32(body + 4, lpUpgrade->dwValue4);
    PutBe32(body + 8, lpUpgrade->dwValue8);
    DVCS_UPGRADE_CALLBACK callback;
    static_assert(sizeof callback == sizeof fCallBack, "one function pointer");
    std::memcpy(&callback, &fCallBack, sizeof callback);
    int32_t handle = -1;
    if (engine->StartUpgrade(lUserID, kCmdDvcsUpgrade, body, kUpgradeSize, &handle, callback, pUser) != 0) {
        engine->Fini();
        return -1;
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "Start upgrade %d succ!", handle);
    return Succeed(handle);
}

int32_t FLK_StopUpgrade(int32_t lUserID, FLK_DVCS_UPGRADE* lpUpgrade, int32_t lHandle)
{
    if (!Started()) {
        return FALSE;
    }
    if (lpUpgrade == nullptr || lpUpgrade->dwSize != kUpgradeSize) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // Unlike the start, the stop sends the caller's whole record. The first three words are then
    // overwritten in network order, so a size of 56 goes out as 00 00 00 38, and the remaining
    // bytes go out as the caller set them.
    uint8_t body[kUpgradeSize];
    std::memcpy(body, lpUpgrade, sizeof body);
    PutBe32(body, lpUpgrade->dwSize);
    PutBe32(body + 4, lpUpgrade->dwValue4);
    PutBe32(body + 8, lpUpgrade->dwValue8);
    uint8_t scratch[4];
    uint32_t got = 0;
    // The device is told first, with the same command code as the start. If it refuses, the
    // function returns before StopUpgrade, so the local session and the engine's use are both kept
    // and the stop can be called again.
    if (SimpleCommandToDvr(lUserID, kCmdDvcsUpgrade, body, sizeof body, 0, scratch, sizeof scratch, &got, 0, 1) != 0) {
        return FALSE;
    }
    CDVCSUpgradeEngine* engine = GetDVCSUpgradeEngineInstance();
    if (engine->StopUpgrade(lHandle) != 0) {
        return FALSE;
    }
    engine->Fini();
    FLK_EXPORT_LOG(SDK_LOG_INF, "Close upgrade handle %d succ!", lHandle);
    return Succeed(TRUE);
}

}  // extern "C"
