// Disk format: a session of the format engine per disk; the progress reads only
// the session's state.
#include "ExportFrame.h"
#include "FlkDeviceJobs.h"
#include "module/transfer/NetFormatEngine.h"

using namespace flkexport;

extern "C" {

// Starts a disk format, polls it and closes it by handle through the shared format engine. A start
// that succeeds leaves the engine's Init standing, and the successful close balances it with Fini,
// so a started format must be closed even after its progress shows it has ended. The start reports
// failure as -1, the other two calls as FALSE.
int32_t FLK_FormatDisk(int32_t lUserID, int32_t lDiskNumber)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    CNetFormatEngine* engine = GetNetFormatEngineInstance();
    if (engine->Init() != 0) {
        return -1;
    }
    int32_t handle = -1;
    if (engine->FormatDisk(lUserID, lDiskNumber, &handle) != 0) {
        // Gives back the Init above, since without a handle no later close could do it.
        engine->Fini();
        return -1;
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "start disk format succ: %d!", handle);
    return Succeed(handle);
}

int32_t FLK_GetFormatProgress(int32_t lFormatHandle, int32_t* pCurrentFormatDisk, int32_t* pCurrentDiskPos,
                              int32_t* pFormatStatic)
{
    if (!Started()) {
        return FALSE;
    }
    if (pCurrentFormatDisk == nullptr || pCurrentDiskPos == nullptr || pFormatStatic == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (GetNetFormatEngineInstance()->GetFormatProgress(lFormatHandle, pCurrentFormatDisk, pCurrentDiskPos,
                                                        pFormatStatic) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_CloseFormatHandle(int32_t lFormatHandle)
{
    if (!Started()) {
        return FALSE;
    }
    CNetFormatEngine* engine = GetNetFormatEngineInstance();
    if (engine->CloseFormatHandle(lFormatHandle) != 0) {
        return FALSE;
    }
    // Reached after a successful close alone, so a wrong handle cannot release another session's
    // Init.
    engine->Fini();
    return Succeed(TRUE);
}

}  // extern "C"
