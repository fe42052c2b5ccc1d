// Passive decode and transcode: the caller pushes its own stream to a decoder
// or a transcoding device. The sessions live in the two engines; the exports
// check, forward and keep the engines' results. The control record is the one
// one-shot command of the family.
#include <cstddef>

#include "FlkMatrixDecode.h"
#include "MatrixDecodeFrame.h"
#include "module/matrix/PassiveDecodeSession.h"
#include "module/matrix/PassiveTransSession.h"

using namespace flkexport;
using namespace flkexport::matrix;

namespace {

// FLK_MatrixStartPassiveDecode copies the caller's record into the engine's type with one memcpy
// of the engine's size. If either struct changed size alone, that copy would read past the
// caller's record or cut it short, so the build stops here instead. The assert compares sizes and
// not field order.
static_assert(sizeof(FLK_PASSIVE_LINK_PARAM) == sizeof(FLK_PASSIVEDECODE_PARAM), "the engine takes the record as it is");
static_assert(sizeof(FLK_STREAM_INFO) == 72, "the first record");
// FLK_StartPassiveTransCode also copies this record as one block. Equal size alone would not show
// a shifted field, so the offsets of the mode byte and of the pointer are pinned too; the
// pointer's offset depends on the alignment of the platform.
static_assert(sizeof(FLK_PASSIVE_TRANS_PARAM) == sizeof(FLK_PASSIVETRANS_INFO) &&
                  offsetof(FLK_PASSIVE_TRANS_PARAM, byDataMode) == offsetof(FLK_PASSIVETRANS_INFO, byDataMode) &&
                  offsetof(FLK_PASSIVE_TRANS_PARAM, pHeader) == offsetof(FLK_PASSIVETRANS_INFO, pExtraData),
              "the engine's session record");
constexpr uint32_t kControlSize = 28;
constexpr uint32_t kCompressionSize = 116;

CPassiveDecodeEngine* Decode() { return GetPassiveDecodeEngineInstance(); }
CPassiveTransEngine* Trans() { return GetPassiveTransEngineInstance(); }

}  // namespace

extern "C" {

int32_t FLK_MatrixStartPassiveDecode(int32_t lUserID, uint32_t dwDecChanNum, FLK_PASSIVE_LINK_PARAM* lpParam)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    CPassiveDecodeEngine* engine = Decode();
    // Init and Fini form a pair around the life of a session. A failed start gives its use back
    // below, while a successful one keeps it until FLK_MatrixStopPassiveDecode calls Fini. A
    // failed Init is not followed by Fini.
    if (engine->Init() != 0) {
        return -1;
    }
    int32_t handle = -1;
    FLK_PASSIVEDECODE_PARAM param;
    // A null record from the caller is passed on as null. The local copy is then uninitialised and
    // must not reach the engine, which is why p points to it only after the memcpy.
    const FLK_PASSIVEDECODE_PARAM* p = nullptr;
    if (lpParam != nullptr) {
        std::memcpy(&param, lpParam, sizeof param);
        p = &param;
    }
    if (engine->StartPassiveDecode(lUserID, dwDecChanNum, p, &handle) == 0) {
        return Succeed(handle);
    }
    FLK_EXPORT_LOG(SDK_LOG_ERR, "MatrixStartPassiveDecode PassiveDecodeStart failed, lUserID: %d, chan : %d!", lUserID,
                   dwDecChanNum);
    engine->Fini();
    return -1;
}

int32_t FLK_MatrixSendData(int32_t lPassiveHandle, char* pSendBuf, uint32_t dwBufSize)
{
    if (!Started()) {
        return FALSE;
    }
    // The last error is read before the push and put back after a success, so a stream of
    // successful pushes leaves it unchanged for the caller. When the push fails, the restore is
    // skipped and the engine's error stays.
    const uint32_t before = GetLastErrorNumber();
    if (Decode()->SendData(lPassiveHandle, pSendBuf, dwBufSize) != 0) {
        return FALSE;
    }
    SetLastErrorNumber(before);
    return TRUE;
}

int32_t FLK_MatrixGetPassiveDecodeStatus(int32_t lPassiveHandle)
{
    if (!Started()) {
        return -1;
    }
    // The engine's value is returned without Succeed, so both the status and the last error are as
    // the engine left them.
    return Decode()->GetPassiveDecodeStatus(lPassiveHandle);
}

int32_t FLK_MatrixStopPassiveDecode(int32_t lPassiveHandle)
{
    if (!Started()) {
        return FALSE;
    }
    // The order matters: Fini runs only after the session has stopped. With a handle the engine
    // refuses, the short circuit skips Fini and the engine's use stays held for the session that
    // is still open.
    if (Decode()->StopPassiveDecode(lPassiveHandle) != 0 || Decode()->Fini() != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_MatrixPassiveDecodeControl(int32_t lUserID, uint32_t dwDecChanNum, FLK_PASSIVE_CTRL_PARAM* lpControl)
{
    if (!Started()) {
        return FALSE;
    }
    // The user is checked by the command layer.
    if (lpControl == nullptr || lpControl->dwSize != kControlSize) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    // The request is 32 bytes: the channel field at 0, then the 28-byte record with its size at 4,
    // the code at 8 and the parameter at 12. That leaves 16 bytes from offset 16 for byRes, which
    // is copied without a change of byte order.
    uint8_t request[4 + kControlSize] = {};
    ChannelField(lUserID, dwDecChanNum, request);
    PutBe32(request + 4, kControlSize);
    PutBe32(request + 8, lpControl->dwCode);
    PutBe32(request + 12, lpControl->dwParam);
    std::memcpy(request + 16, lpControl->byRes, sizeof lpControl->byRes);
    return Exchange(lUserID, 0x4053A, request, sizeof request) ? Succeed(TRUE) : FALSE;
}

int32_t FLK_StartPassiveTransCode(int32_t lUserID, FLK_STREAM_INFO* lpStream, void* lpCompression,
                                  FLK_PASSIVE_TRANS_PARAM* lpTransCode,
                                  FLK_PASSIVE_TRANS_CALLBACK fnDataCallBack, void* pUser)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    if (lpStream == nullptr || lpCompression == nullptr || lpTransCode == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // The engine's block in its natural layout: pointer-sized callback, user
    // value and stream-header pointer.
    PASSIVE_TRANS_START start;
    start.user = lUserID;
    std::memcpy(&start.struStreamInfo, lpStream, sizeof start.struStreamInfo);
    std::memcpy(&start.struTransInfo, lpTransCode, sizeof start.struTransInfo);
    // The compression record comes as an untyped pointer with no size to check, so the caller must
    // supply at least 116 readable bytes.
    std::memcpy(start.byCompression, lpCompression, kCompressionSize);
    start.fnDataCallBack = fnDataCallBack;
    start.pUserData = pUser;
    int32_t handle = -1;
    CPassiveTransEngine* engine = Trans();
    if (engine->Init() != 0) {
        return -1;
    }
    if (engine->StartPassiveTransCode(&start, &handle) == 0) {
        return Succeed(handle);
    }
    engine->Fini();
    return -1;
}

int32_t FLK_TransCodeInputData(int32_t lPassiveHandle, char* pBuffer, uint32_t dwBufSize)
{
    if (!Started()) {
        return FALSE;
    }
    // As in FLK_MatrixSendData, a successful push restores the last error found here and a failed
    // one leaves the engine's.
    const uint32_t before = GetLastErrorNumber();
    if (Trans()->TransCodeInputData(lPassiveHandle, pBuffer, dwBufSize) != 0) {
        return FALSE;
    }
    SetLastErrorNumber(before);
    return TRUE;
}

int32_t FLK_StopPassiveTransCode(int32_t lPassiveHandle)
{
    if (!Started()) {
        return FALSE;
    }
    // The session's stop command clears the last error; the export keeps it.
    const uint32_t before = GetLastErrorNumber();
    if (Trans()->StopPassiveTransCode(lPassiveHandle) != 0 || Trans()->Fini() != 0) {
        return FALSE;
    }
    SetLastErrorNumber(before);
    return TRUE;
}

int32_t FLK_GetPassiveTransChanNum(int32_t lPassiveHandle)
{
    if (!Started()) {
        return -1;
    }
    return Trans()->GetPassiveTransChanNum(lPassiveHandle);
}

}  // extern "C"
