// Firmware upgrades: FLK_Upgrade picks the engine (a multi-device package, an
// alarm host, or a plain image) and stores its kind process-wide; the state,
// progress, step and close calls route by the stored kind.
#include "ExportFrame.h"
#include "FlkDeviceJobs.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/transfer/AlarmUpgradeSession.h"
#include "module/transfer/NetUpgradeSession.h"
#include "module/transfer/UnPackUpgradeSession.h"
#include "module/transfer/UnpackUpgradeFile.h"
#include "xrt/XrtBase.h"

using namespace flkexport;

namespace {

// Sent without a body. FLK_Upgrade looks only at whether it succeeds and, if not, at the error
// number.
constexpr uint32_t kCmdAlarmHostProbe = 0x11124C;
// FLK_Upgrade stores one of these three kinds. The routing code tests for plain and package by
// name and sends whatever is left to the alarm host.
constexpr uint32_t kKindPlain = 0;
constexpr uint32_t kKindAlarmHost = 1;
constexpr uint32_t kKindPackage = 2;
// An alarm host needs this long after the probe before it takes the image.
constexpr uint32_t kAlarmHostSettleMs = 4000;
// FLK_OpticalUpgrade takes an untyped pointer, so this constant is the only statement of how many
// bytes stand behind it.
constexpr uint32_t kOpticalParamSize = 24;

// One value for the whole process, not one per handle. It is read afresh on each routed call.
uint32_t StoredKind() { return GetGlobalCtrl()->GetUpgradeType(); }

// The plain engine's forms; none of them changes the stored kind.
int32_t PlainUpgrade(int32_t userId, uint32_t subKind, const char* file, const void* extra, uint32_t extraSize)
{
    // A successful Init stays open as long as the upgrade handle does. FLK_CloseUpgradeHandle
    // gives it back with Fini.
    if (CNetUpgradeEngine::Init() != 0) {
        return -1;
    }
    int32_t handle = -1;
    // The sub-kinds passed in are 1 for the adapter, 2 for Vcalib and 3 for the optical form.
    // FLK_Upgrade calls the engine itself with 0. The extra data may be null with size 0.
    if (CNetUpgradeEngine::Upgrade(userId, subKind, file, &handle, extra, extraSize) != 0) {
        // No handle reaches the caller on this path, so no later close could balance the Init
        // above.
        CNetUpgradeEngine::Fini();
        return -1;
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "Start upgrade %d succ!", handle);
    return Succeed(handle);
}

// A state or progress read: -1 on the engine's failure, else the value.
int32_t Routed(int32_t handle, int (*plain)(int32_t, int32_t*), int (*package)(int32_t, int32_t*),
               int (*alarmHost)(int32_t, int32_t*))
{
    // Only the library's start is checked here. Judging the handle is left to the engine that
    // receives it.
    if (!Started()) {
        return -1;
    }
    const uint32_t kind = StoredKind();
    // The three readers share one signature, so the kind simply selects a pointer: 0 takes plain,
    // 2 takes package and 1 falls through to alarmHost.
    int (*read)(int32_t, int32_t*) = kind == kKindPlain ? plain : kind == kKindPackage ? package : alarmHost;
    int32_t value = -1;
    if (read(handle, &value) != 0) {
        return -1;
    }
    return Succeed(value);
}

}  // namespace

extern "C" {

// Detection runs from the file to the device: first try the file as a package, then probe for an
// alarm host, and settle on plain if neither fits. Only then is the kind stored and the matching
// engine started. The returned handle must go to FLK_CloseUpgradeHandle.
int32_t FLK_Upgrade(int32_t lUserID, const char* sFileName)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    if (sFileName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    uint32_t kind = kKindPlain;
    {
        // The inner block destroys this object before an engine starts on the same file.
        CUnpackUpgradeFile package;
        // A failure here does not fail the call. It only means the file is not taken as a package.
        if (package.OpenPackage(lUserID, sFileName) == 0) {
            kind = kKindPackage;
        }
    }
    if (kind != kKindPackage) {
        uint8_t scratch[4];
        uint32_t got = 0;
        // Any successful answer marks an alarm host. The bytes in scratch are never examined.
        if (SimpleCommandToDvr(lUserID, kCmdAlarmHostProbe, nullptr, 0, 0, scratch, sizeof scratch, &got, 0, 1) ==
            0) {
            kind = kKindAlarmHost;
        } else if (GetLastErrorNumber() != 23) {
            // Error 23 is the one failure that leaves the kind plain. With any other error the
            // device's type is unknown, so the call ends before the stored kind changes.
            return -1;
        }
    }
    // Stored before the engine starts, so the kind stays set even when Init or Upgrade fails
    // below.
    GetGlobalCtrl()->SetUpgradeType(kind);
    int32_t handle = -1;
    if (kind == kKindAlarmHost) {
        // This blocks the calling thread, and only on the alarm host route.
        XRT_Sleep(kAlarmHostSettleMs);
        if (CAlarmUpgradeEngine::Init() != 0) {
            return -1;
        }
        if (CAlarmUpgradeEngine::Upgrade(lUserID, sFileName, &handle) != 0) {
            CAlarmUpgradeEngine::Fini();
            return -1;
        }
    } else if (kind == kKindPackage) {
        if (CUnpackUpgradeEngine::Init() != 0) {
            return -1;
        }
        if (CUnpackUpgradeEngine::Upgrade(lUserID, sFileName, &handle) != 0) {
            CUnpackUpgradeEngine::Fini();
            return -1;
        }
    } else {
        if (CNetUpgradeEngine::Init() != 0) {
            return -1;
        }
        if (CNetUpgradeEngine::Upgrade(lUserID, 0, sFileName, &handle, nullptr, 0) != 0) {
            CNetUpgradeEngine::Fini();
            return -1;
        }
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "Start upgrade %d succ!", handle);
    return Succeed(handle);
}

int32_t FLK_AdapterUpgrade(int32_t lUserID, const char* sFileName)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    if (sFileName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    return PlainUpgrade(lUserID, 1, sFileName, nullptr, 0);
}

int32_t FLK_VcalibUpgrade(int32_t lUserID, uint32_t dwValue, const char* sFileName)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    if (sFileName == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    // The extra data is the address of this call's own parameter, four bytes in host order, and is
    // valid only until the call returns.
    return PlainUpgrade(lUserID, 2, sFileName, &dwValue, sizeof dwValue);
}

int32_t FLK_OpticalUpgrade(int32_t lUserID, const char* sFileName, void* pOpticalParam)
{
    if (!Started() || !UserLoggedIn(lUserID)) {
        return -1;
    }
    if (sFileName == nullptr || pOpticalParam == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    return PlainUpgrade(lUserID, 3, sFileName, pOpticalParam, kOpticalParamSize);
}

int32_t FLK_GetUpgradeState(int32_t lUpgradeHandle)
{
    return Routed(lUpgradeHandle, &CNetUpgradeEngine::GetUpgradeState, &CUnpackUpgradeEngine::GetUpgradeState,
                  &CAlarmUpgradeEngine::GetUpgradeState);
}

int32_t FLK_GetUpgradeProgress(int32_t lUpgradeHandle)
{
    return Routed(lUpgradeHandle, &CNetUpgradeEngine::GetUpgradeProgress,
                  &CUnpackUpgradeEngine::GetUpgradeProgress, &CAlarmUpgradeEngine::GetUpgradeProgress);
}

// Kept apart from Routed because the step readers fill two outputs, the step and its sub-progress.
int32_t FLK_GetUpgradeStep(int32_t lUpgradeHandle, int32_t* pSubProgress)
{
    if (!Started()) {
        return -1;
    }
    if (pSubProgress == nullptr) {
        return Fail(FLK_ERR_PARAMETER, -1);
    }
    const uint32_t kind = StoredKind();
    int32_t step = -1;
    *pSubProgress = -1;
    if (kind == kKindPlain || kind == kKindPackage) {
        const int rc = kind == kKindPlain ? CNetUpgradeEngine::GetUpgradeStep(lUpgradeHandle, &step, pSubProgress)
                                          : CUnpackUpgradeEngine::GetUpgradeStep(lUpgradeHandle, &step, pSubProgress);
        if (rc != 0) {
            return -1;
        }
    }
    // An alarm host has no steps: -1 and -1, and that is no failure.
    return Succeed(step);
}

int32_t FLK_CloseUpgradeHandle(int32_t lUpgradeHandle)
{
    if (!Started()) {
        return FALSE;
    }
    const uint32_t kind = StoredKind();
    if (kind == kKindPlain) {
        // Fini runs only after the engine has accepted the close. If it refuses, the engine stays
        // initialised and the caller gets FALSE.
        if (CNetUpgradeEngine::CloseUpgradeHandle(lUpgradeHandle) != 0) {
            return FALSE;
        }
        CNetUpgradeEngine::Fini();
    } else if (kind == kKindPackage) {
        if (CUnpackUpgradeEngine::CloseUpgradeHandle(lUpgradeHandle) != 0) {
            return FALSE;
        }
        CUnpackUpgradeEngine::Fini();
    } else {
        if (CAlarmUpgradeEngine::CloseUpgradeHandle(lUpgradeHandle) != 0) {
            return FALSE;
        }
        CAlarmUpgradeEngine::Fini();
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "Close upgrade handle %d succ!", lUpgradeHandle);
    return Succeed(TRUE);
}

int32_t FLK_SetNetworkEnvironment(uint32_t dwEnvironmentLevel)
{
    if (!Started()) {
        return FALSE;
    }
    // Levels 0 and 1 are accepted. The argument is unsigned, so a negative number from the caller
    // turns into a large one and is refused too.
    if (dwEnvironmentLevel > 1) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    GetGlobalCtrl()->SetNetworkEnvironment(dwEnvironmentLevel);
    return Succeed(TRUE);
}

}  // extern "C"
