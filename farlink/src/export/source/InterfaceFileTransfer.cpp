// Background file transfers: an upload of a local file by the upload engine
// with the device command of its type, a download of a device object into a
// local file by the download engine.
#include "ExportFrame.h"
#include "FlkDeviceJobs.h"
#include "module/download/DownloadSession.h"
#include "module/inquest/InquestUploadSession.h"

using namespace flkexport;

namespace {

constexpr size_t kDownloadNameMax = 256;

// 0 for a type that has no command; type 4 also needs somewhere for the answer.
uint32_t UploadCommand(uint32_t type, const void* out, uint32_t outSize)
{
    // Type 4 without an output buffer gets 0 just like an unknown type, so FLK_UploadFile_V40
    // refuses both with one test. FLK_UploadFile passes no output buffer, and can therefore start
    // types 1 and 3 only.
    switch (type) {
    case 1:
        return 0x113014;
    case 3:
        return 0x111961;
    case 4:
        return out != nullptr && outSize != 0 ? 0x116146 : 0;
    default:
        return 0;
    }
}

}  // namespace

extern "C" {

// The library, the user and the arguments are checked before the engine is touched, so a call
// refused by these checks has no Init to give back.
int32_t FLK_UploadFile_V40(int32_t lUserID, uint32_t dwUploadType, void* lpInBuffer, uint32_t dwInBufferSize,
                           const char* sFileName, void* lpOutBuffer, uint32_t dwOutBufferSize)
{
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, -1);
    }
    if (!UserLoggedIn(lUserID)) {
        // Replaces whatever error the user check left with the parameter error, whereas
        // FLK_StartDownload leaves that error as it is.
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    const uint32_t command = UploadCommand(dwUploadType, lpOutBuffer, dwOutBufferSize);
    if (command == 0 || sFileName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    CInquestUploadEngine* engine = GetInquestUploadEngineInstance();
    // Held once for each running upload: a failed start gives it back below, and a successful one
    // leaves it to FLK_UploadClose.
    engine->Init();
    int32_t handle = -1;
    if (engine->UploadFile(lUserID, sFileName, &handle, 0, command, lpInBuffer, dwInBufferSize, lpOutBuffer,
                           dwOutBufferSize) != 0) {
        engine->Fini();
        return -1;
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "Start Upload file%d succ!", handle);
    return Succeed(handle);
}

int32_t FLK_UploadFile(int32_t lUserID, uint32_t dwUploadType, void* lpInBuffer, uint32_t dwInBufferSize,
                       const char* sFileName)
{
    return FLK_UploadFile_V40(lUserID, dwUploadType, lpInBuffer, dwInBufferSize, sFileName, nullptr, 0);
}

int32_t FLK_GetUploadState(int32_t lUploadHandle, uint32_t* pProgress)
{
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, -1);
    }
    CInquestUploadEngine* engine = GetInquestUploadEngineInstance();
    int32_t state = -1;
    int32_t progress = -1;
    // Both queries must succeed before anything is written, so the caller's progress value is
    // unchanged on failure. If the state query fails, the progress is not asked for.
    if (engine->GetUploadState(lUploadHandle, &state) != 0 ||
        engine->GetUploadProgress(lUploadHandle, &progress) != 0) {
        return -1;
    }
    // A null pProgress is allowed for callers that want the state only.
    if (pProgress != nullptr) {
        *pProgress = uint32_t(progress);
    }
    return Succeed(state);
}

int32_t FLK_UploadClose(int32_t lUploadHandle)
{
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, FALSE);
    }
    CInquestUploadEngine* engine = GetInquestUploadEngineInstance();
    if (engine->UploadClose(lUploadHandle) != 0) {
        return FALSE;
    }
    // A refused handle returns before this point, so it cannot take away the Init that another
    // upload holds.
    engine->Fini();
    FLK_EXPORT_LOG(SDK_LOG_INF, "Close Upload file handle %d succ!", lUploadHandle);
    return Succeed(TRUE);
}

int32_t FLK_StartDownload(int32_t lUserID, uint32_t dwDownloadType, void* lpInBuffer, uint32_t dwInBufferSize,
                          const char* sFileName)
{
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, -1);
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    if (sFileName == nullptr || BoundedLength(sFileName, kDownloadNameMax) > kDownloadNameMax) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // DownloadEngineFini in FLK_StopDownload is the counterpart. Reading a finished state does not
    // release anything, so a completed download still needs its stop call.
    DownloadEngineInit();
    int32_t handle = -1;
    if (StartDownload(lUserID, dwDownloadType, lpInBuffer, dwInBufferSize, sFileName, &handle) != 0) {
        return -1;
    }
    return Succeed(handle);
}

int32_t FLK_GetDownloadState(int32_t lDownloadHandle, uint32_t* pProgress)
{
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, -1);
    }
    uint32_t state = 0xFFFFFFFFu;
    uint32_t progress = 0xFFFFFFFFu;
    if (GetDownloadState(lDownloadHandle, &state) != 0 || GetDownloadProgress(lDownloadHandle, &progress) != 0) {
        return -1;
    }
    if (pProgress != nullptr) {
        *pProgress = progress;
    }
    // The session keeps its last message's state; everything came when it reads 100.
    if (state == DOWNLOAD_UNKNOWN_MESSAGE && progress == 100) {
        // With progress 99 the state DOWNLOAD_UNKNOWN_MESSAGE is returned as it is; with 100 the
        // caller sees DOWNLOAD_FINISHED. Other states pass through whatever the progress.
        state = DOWNLOAD_FINISHED;
    }
    return Succeed(int32_t(state));
}

int32_t FLK_StopDownload(int32_t lHandle)
{
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, FALSE);
    }
    if (StopDownload(lHandle) != 0) {
        return FALSE;
    }
    // Comes after the stop, so the session is ended while the engine is still held.
    DownloadEngineFini();
    return Succeed(TRUE);
}

}  // extern "C"
