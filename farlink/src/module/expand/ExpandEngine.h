// Disk expansion (module 15): the device expands a disk array given one
// 32-bit value and reports status words on the job's link. No status ends the
// job: the link stays until the application closes the handle or it is lost.
#pragma once

#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "base/baseengine/StatusWordJob.h"

// The start record: the user, then the caller's value.
struct EXPAND_START {
    int32_t lUserID;
    uint32_t dwValue;
};
static_assert(sizeof(EXPAND_START) == 8, "expansion start record");

class CExpandSession : public CBaseSession<CExpandSession>, public CPooledSession<CExpandSession> {
public:
    CExpandSession();
    int32_t GetUserID() override { return m_job.User(); }
    int Stop() override;
    int Fini() override;

    int ExpandInit(int32_t index);
    int ExpandStart(const EXPAND_START* record);
    uint32_t Progress() const { return m_job.Status(); }

private:
    int32_t m_index = -1;
    CBufferedStatusWordJob m_job;  // the value, big-endian, is the first word of the buffer
    uint32_t m_value = 0;
};

class CExpandInterface {
public:
    virtual ~CExpandInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int ExpandDisk(const EXPAND_START* record, uint32_t length, int32_t* handle) = 0;
    virtual int CloseExpandHandle(int32_t handle) = 0;
    virtual int GetExpandProgress(int32_t handle, uint32_t* progress) = 0;
};

class CExpandEngine
    : public CExpandInterface,
      public CBaseModule<CExpandSession, ModuleParams::Expand.id, CExpandSession, ModuleParams::Expand.cap> {
public:
    int Init() override;
    int Fini() override;
    int ExpandDisk(const EXPAND_START* record, uint32_t length, int32_t* handle) override;
    int CloseExpandHandle(int32_t handle) override;
    int GetExpandProgress(int32_t handle, uint32_t* progress) override;
};

CExpandEngine* GetExpandEngineInstance();
