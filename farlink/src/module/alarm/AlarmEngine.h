// The alarm module (id 7, cap 1024): arming and disarming of alarm channels.
#pragma once

#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/ModuleTable.h"
#include "export/include/FlkAlarmRecords.h"
#include "module/alarm/AlarmSession.h"

class CAlarmInterface {
public:
    virtual ~CAlarmInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int SetupAlarmChan(int32_t user, uint32_t command, int32_t* handle, int32_t socket,
                               const ALARM_ARM_PARAM* param) = 0;
    virtual int CloseAlarmChan(int32_t handle) = 0;
};

class CAlarmEngine
    : public CAlarmInterface,
      public CBaseModule<CAlarmSession, ModuleParams::Alarm.id, CAlarmSession, ModuleParams::Alarm.cap> {
public:
    int Init() override;
    int Fini() override;
    // 0 and the handle (the slot), or -1 with the last error set.
    int SetupAlarmChan(int32_t user, uint32_t command, int32_t* handle, int32_t socket,
                       const ALARM_ARM_PARAM* param) override;
    int CloseAlarmChan(int32_t handle) override;
};

CAlarmEngine* GetAlarmEngineInstance();
