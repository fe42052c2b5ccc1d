// Fast configuration (module 16): the device sets up its disk array on its
// own, given the array's name, and reports the job's state on the same link
// until the application closes it.
#pragma once

#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "base/baseengine/StatusWordJob.h"

const uint32_t kFastConfigNameLength = 16;

// The start record: the user, then the name (16 characters, no terminator).
struct FAST_CONFIG_START {
    int32_t lUserID;
    char sName[kFastConfigNameLength];
};
static_assert(sizeof(FAST_CONFIG_START) == 20, "fast configuration start record");

// The record an exported function builds; a longer name is cut to 16 characters.
FAST_CONFIG_START MakeFastConfigStart(int32_t user, const char* name);

class CFastConfigSession : public CBaseSession<CFastConfigSession>, public CPooledSession<CFastConfigSession> {
public:
    CFastConfigSession();
    int32_t GetUserID() override { return m_job.User(); }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index);
    int Start(const FAST_CONFIG_START* record);
    uint32_t State() const { return m_job.Status(); }
    // The link status callback, on the link's receive thread.
    static int32_t StatusCallBack(void* session, void* data, uint32_t length, uint32_t status);

private:
    int32_t m_index = -1;
    CBufferedStatusWordJob m_job;  // the request is the first 16 bytes of the buffer
    uint32_t m_requestLength = 0;
};

class CFastConfigInterface {
public:
    virtual ~CFastConfigInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int RaidFastConfig(const FAST_CONFIG_START* record, uint32_t length, int32_t* handle) = 0;
    virtual int CloseFastConfig(int32_t handle) = 0;
    virtual int FastConfigProcess(int32_t handle, uint32_t* state) = 0;
};

class CFastConfigEngine
    : public CFastConfigInterface,
      public CBaseModule<CFastConfigSession, ModuleParams::FastConfig.id, CFastConfigSession,
                         ModuleParams::FastConfig.cap> {
public:
    int Init() override;
    int Fini() override;
    int RaidFastConfig(const FAST_CONFIG_START* record, uint32_t length, int32_t* handle) override;
    int CloseFastConfig(int32_t handle) override;
    int FastConfigProcess(int32_t handle, uint32_t* state) override;
};

CFastConfigEngine* GetFastConfigEngineInstance();
