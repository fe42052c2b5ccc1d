// The mail-server test: the device sends a test mail and reports how it went.
#include "ExportFrame.h"
#include "FlkDeviceJobs.h"
#include "module/emailtest/EmailTestEngine.h"

using namespace flkexport;

extern "C" {

// Each started test holds one Init of the shared engine, which FLK_StopEmailTest gives back with
// Fini. Until then the returned handle serves FLK_GetEmailTestProgress.
int32_t FLK_StartEmailTest(int32_t lUserID)
{
    if (!Started()) {
        return Fail(FLK_ERR_NOT_INIT, -1);
    }
    if (!UserLoggedIn(lUserID)) {
        return -1;
    }
    CEmailTestEngine* engine = GetEmailTestEngineInstance();
    if (engine->Init() != 0) {
        return -1;
    }
    int32_t handle = -1;
    if (engine->StartEmailTest(lUserID, &handle) != 0) {
        // No handle reaches the caller on this path, so no stop call will follow to balance the
        // Init above.
        engine->Fini();
        return -1;
    }
    return handle == -1 ? -1 : Succeed(handle);
}

int32_t FLK_GetEmailTestProgress(int32_t lEmailTestHandle, uint32_t* pState)
{
    if (!Started()) {
        return FALSE;
    }
    if (pState == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    if (GetEmailTestEngineInstance()->GetEmailTestProgress(lEmailTestHandle, pState) != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_StopEmailTest(int32_t lEmailTestHandle)
{
    if (!Started()) {
        return FALSE;
    }
    CEmailTestEngine* engine = GetEmailTestEngineInstance();
    if (engine->StopEmailTest(lEmailTestHandle) != 0) {
        return FALSE;
    }
    // Runs once the engine has accepted the stop; a refused handle returns earlier and leaves the
    // Init of a running test in place.
    engine->Fini();
    return Succeed(TRUE);
}

}  // extern "C"
