// The network flow test: the device sends traffic and reports what came.
#include "ExportFrame.h"
#include "FlkPicUpload.h"
#include "module/NetworkFlow/NetworkFlowEngine.h"

using namespace flkexport;

extern "C" {

// Each started test holds one engine Init, which the matching stop gives back with Fini. On
// success the handle returned is the one FLK_StopNetworkFlowTest takes; every failure returns -1.
int32_t FLK_StartNetworkFlowTest(int32_t lUserID, void* pFlowTest, FLK_NETWORK_FLOW_CALLBACK fCallBack, void* pUser)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    if (pFlowTest == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    CNetworkFlowEngine* engine = GetNetworkFlowEngineInstance();
    // The start itself refuses when the engine cannot be used.
    engine->Init();
    NETWORK_FLOW_START record{};
    // Copies a fixed number of bytes, so the caller's buffer must be at least as large as byParam.
    std::memcpy(record.byParam, pFlowTest, sizeof record.byParam);
    static_assert(sizeof record.fnCallback == sizeof fCallBack, "one function pointer");
    std::memcpy(&record.fnCallback, &fCallBack, sizeof fCallBack);
    record.lUserID = lUserID;
    record.pUserData = pUser;
    int32_t handle = -1;
    if (engine->StartNetworkFlowTest(&record, &handle) != 0) {
        // Undoes the Init above, since a failed start leaves no handle to stop.
        engine->Fini();
        return -1;
    }
    return Succeed(handle);
}

int32_t FLK_StopNetworkFlowTest(int32_t lHandle)
{
    if (!Started()) {
        return FALSE;
    }
    CNetworkFlowEngine* engine = GetNetworkFlowEngineInstance();
    // On a failed stop the function returns before Fini, so the Init taken at start stays in
    // place.
    if (engine->StopNetworkFlowTest(lHandle) != 0) {
        return FALSE;
    }
    engine->Fini();
    return Succeed(TRUE);
}

}  // extern "C"
