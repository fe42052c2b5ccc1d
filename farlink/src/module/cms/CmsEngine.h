// The heartbeat sessions of push-mode users (module 18): started by the device
// server at a push login, stopped by the logout, and the path of every command
// the SDK sends such a user.
#pragma once

#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/ModuleTable.h"
#include "base/protocol/LinkRecords.h"
#include "module/cms/CmsSession.h"

class CCmsInterface {
public:
    virtual ~CCmsInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int StartCmsWork(int32_t user, int32_t* handle, int32_t socket, uint16_t heartbeatTime,
                             uint8_t overtimes) = 0;
    virtual int StopCmsWork(int32_t handle) = 0;
    virtual int SendCommandUseHeartLink(int32_t handle, SHORT_CMD_REQ* request) = 0;
    virtual int GetCmsHeartParam(int32_t handle, uint16_t* heartbeatTime, uint8_t* overtimes) = 0;
};

class CCmsEngine : public CCmsInterface,
                   public CBaseModule<CCmsSession, ModuleParams::Cms.id, CCmsSession, ModuleParams::Cms.cap> {
public:
    int Init() override;
    int Fini() override;
    // On success the link owns the socket; on failure the caller keeps it.
    int StartCmsWork(int32_t user, int32_t* handle, int32_t socket, uint16_t heartbeatTime, uint8_t overtimes) override;
    int StopCmsWork(int32_t handle) override;
    int SendCommandUseHeartLink(int32_t handle, SHORT_CMD_REQ* request) override;
    int GetCmsHeartParam(int32_t handle, uint16_t* heartbeatTime, uint8_t* overtimes) override;
    // The user whose heart link the handle is, or -1.
    int32_t HandleUser(int32_t handle);
};

CCmsEngine* GetCmsEngineInstance();
