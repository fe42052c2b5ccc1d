/*
 * Puts the alarm module on the shared session framework. Arming takes a session slot, prepares it
 * for one user and starts it; disarming stops the session by the handle that arming gave out. One
 * engine object serves every caller of the accessor.
 */
#include "module/alarm/AlarmEngine.h"

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {

using AlarmModule = CBaseModule<CAlarmSession, ModuleParams::Alarm.id, CAlarmSession, ModuleParams::Alarm.cap>;

// The module's static initialiser and its unload: the session table and the block pool.
const CModuleLoad<AlarmModule, CAlarmSession> g_initAlarmModule(ModuleParams::Alarm);

}  // namespace

int CAlarmEngine::Init() { return EngineInit(); }

int CAlarmEngine::Fini() { return 0; }

int CAlarmEngine::SetupAlarmChan(int32_t user, uint32_t command, int32_t* handle, int32_t socket,
                                 const ALARM_ARM_PARAM* param)
{
    if (handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Preparing and starting are separate callbacks because StartAlarm relies on the user, command
    // and socket that InitSession has stored in the slot.
    return StartInitialisedSession(
        user, handle,
        [&](CAlarmSession* s, int32_t index) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[%d] SetupAlarmChan in user[%d]", index, user);
            return s->InitSession(index, user, command, socket);
        },
        [&](CAlarmSession* s, int32_t) { return s->StartAlarm(param); });
}

int CAlarmEngine::CloseAlarmChan(int32_t handle) { return ModuleStop(handle); }

CAlarmEngine* GetAlarmEngineInstance()
{
    static CAlarmEngine s_engine;
    return &s_engine;
}
