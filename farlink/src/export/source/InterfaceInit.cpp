// Start and stop, and the two error readers that work without a start.
#include <mutex>

#include "ExportFrame.h"
#include "base/usercontrol/AsynLogonDevice.h"

using namespace flkexport;

namespace {

// Starts and stops are serialised here as well, so that the stop that ends the
// SDK is known before the asynchronous logins are ended.
std::mutex g_startStop;

}  // namespace

extern "C" {

int32_t FLK_Init(void)
{
    std::lock_guard<std::mutex> guard(g_startStop);
    if (GetGlobalCtrl()->InitSDK() != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

int32_t FLK_Cleanup(void)
{
    std::lock_guard<std::mutex> guard(g_startStop);
    if (!Started()) {
        return FALSE;
    }
    // Only the stop that ends the SDK ends the asynchronous logins: the other
    // starts' queued logins still belong to a started SDK.
    if (GetGlobalCtrl()->GetInitCount() == 1) {
        DestroyAsynLogonPool(GetAsynLogonTable());
    }
    if (GetGlobalCtrl()->FiniSDK() != 0) {
        return FALSE;
    }
    return Succeed(TRUE);
}

uint32_t FLK_GetLastError(void) { return GetLastErrorNumber(); }

char* FLK_GetErrorMsg(uint32_t* pErrorNo)
{
    return const_cast<char*>(GetGlobalCtrl()->GetErrorMsg(pErrorNo));
}

}  // extern "C"
