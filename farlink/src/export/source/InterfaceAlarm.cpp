// Alarm channels on logged-in devices: one opening routine behind the three
// set-up exports, and the close, which needs no user: the handle alone names
// the channel.
#include "ExportFrame.h"
#include "FlkAlarm.h"
#include "module/alarm/AlarmEngine.h"

using namespace flkexport;

namespace {

// The old device command; 0 lets the session choose by the device version.
const uint32_t kOldAlarmCommand = 0x30400;
const uint32_t kCommandByVersion = 0;

// SetupAlarmChan copies the caller's record into the session's type byte for byte, so both must
// have the same size, and the two fields checked here must sit at the same offsets. A change that
// moves either of them in one record stops the build instead of shifting values silently.
static_assert(sizeof(FLK_SETUPALARM_PARAM) == sizeof(ALARM_ARM_PARAM) &&
                  offsetof(FLK_SETUPALARM_PARAM, byDefendV40) == offsetof(ALARM_ARM_PARAM, byDefendV40) &&
                  offsetof(FLK_SETUPALARM_PARAM, byOptionD) == offsetof(ALARM_ARM_PARAM, byOptionD),
              "the public set-up record is the session's");

// Returns the channel handle, or -1. A channel that opens keeps the engine use taken by Init until
// FLK_CloseAlarmChan_V30 gives it back; a set-up that fails gives it back here.
int32_t SetupAlarmChan(int32_t userId, uint32_t command, const FLK_SETUPALARM_PARAM* setup)
{
    if (!Started()) {
        return -1;
    }
    if (!UserLoggedIn(userId)) {
        return -1;
    }
    ALARM_ARM_PARAM copy;
    const ALARM_ARM_PARAM* param = nullptr;
    // Without a record, copy stays uninitialised and param stays null, so the engine gets a null
    // pointer and never the unset bytes.
    if (setup != nullptr) {
        std::memcpy(&copy, setup, sizeof copy);
        param = &copy;
    }
    CAlarmEngine* engine = GetAlarmEngineInstance();
    engine->Init();
    int32_t handle = -1;
    if (engine->SetupAlarmChan(userId, command, &handle, -1, param) != 0) {
        engine->Fini();
        return -1;
    }
    FLK_EXPORT_LOG(SDK_LOG_INF, "Setup alarm chan %d in user %d succ!", handle, userId);
    return Succeed(handle);
}

}  // namespace

extern "C" {

int32_t FLK_SetupAlarmChan(int32_t lUserID) { return SetupAlarmChan(lUserID, kOldAlarmCommand, nullptr); }

int32_t FLK_SetupAlarmChan_V30(int32_t lUserID) { return SetupAlarmChan(lUserID, kCommandByVersion, nullptr); }

int32_t FLK_SetupAlarmChan_V41(int32_t lUserID, FLK_SETUPALARM_PARAM* lpSetupParam)
{
    return SetupAlarmChan(lUserID, kCommandByVersion, lpSetupParam);
}

int32_t FLK_CloseAlarmChan_V30(int32_t lAlarmHandle)
{
    if (!Started()) {
        return FALSE;
    }
    CAlarmEngine* engine = GetAlarmEngineInstance();
    // The engine use is released only after the handle has been closed. A refused handle must not
    // reach Fini, or the count would drop for a channel that is still open.
    if (engine->CloseAlarmChan(lAlarmHandle) != 0) {
        return FALSE;
    }
    engine->Fini();
    FLK_EXPORT_LOG(SDK_LOG_INF, "Close alarm chan %d!", lAlarmHandle);
    return Succeed(TRUE);
}

int32_t FLK_CloseAlarmChan(int32_t lAlarmHandle) { return FLK_CloseAlarmChan_V30(lAlarmHandle); }

}  // extern "C"
