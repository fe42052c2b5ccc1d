// Email test (module 12): the device tests its mail server and reports status
// words on the job's link; 100 and 500 end the test.
#pragma once

#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "base/baseengine/StatusWordJob.h"

// A thin shell around m_job, which holds the user and the status. EmailTestInit must come before
// EmailTestStart, as it gives the job its index.
class CEmailTestSession : public CBaseSession<CEmailTestSession>, public CPooledSession<CEmailTestSession> {
public:
    CEmailTestSession();
    int32_t GetUserID() override { return m_job.User(); }
    int Stop() override;
    int Fini() override;

    int EmailTestInit(int32_t index);
    int EmailTestStart(int32_t user);
    // Returns the raw status word, so 500 is a possible value and not a percentage.
    uint32_t Progress() const { return m_job.Status(); }

private:
    int32_t m_index = -1;
    CStatusWordJob m_job;
};

// The abstract face of the engine, so callers can work without knowing the module template behind
// it.
class CEmailTestInterface {
public:
    virtual ~CEmailTestInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int StartEmailTest(int32_t user, int32_t* handle) = 0;
    virtual int StopEmailTest(int32_t handle) = 0;
    virtual int GetEmailTestProgress(int32_t handle, uint32_t* progress) = 0;
};

// Joins the interface to the module framework. Its template arguments must stay equal to those of
// EmailTestModule in the source file: the loader there sets up that same instantiation, and
// different arguments would make a separate module.
class CEmailTestEngine
    : public CEmailTestInterface,
      public CBaseModule<CEmailTestSession, ModuleParams::EmailTest.id, CEmailTestSession,
                         ModuleParams::EmailTest.cap> {
public:
    int Init() override;
    int Fini() override;
    int StartEmailTest(int32_t user, int32_t* handle) override;
    int StopEmailTest(int32_t handle) override;
    int GetEmailTestProgress(int32_t handle, uint32_t* progress) override;
};

CEmailTestEngine* GetEmailTestEngineInstance();
