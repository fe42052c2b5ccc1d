// T1 test (module 26): one device-side test per session on a long link. The
// device streams test messages; data goes to the application's callback and a
// status the application polls: -1 not started, 2 running, 1 finished, 3 failed.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"

enum T1_TEST_STATUS : int32_t {
    T1_TEST_NOT_STARTED = -1,
    T1_TEST_FINISHED = 1,
    T1_TEST_RUNNING = 2,
    T1_TEST_FAILED = 3,
};

// (user index, 0, payload, payload length, user data); a null payload once at the end.
typedef void (*T1_TEST_CALLBACK)(int32_t user, int32_t reserved, uint8_t* data, uint32_t length, void* userData);

// The caller's request: the module reads only the callback and its user data,
// which follow the caller's 268 bytes (pointer-sized, in natural layout).
struct T1_TEST_REQUEST {
    uint8_t byHead[268];
    T1_TEST_CALLBACK fnCallback;
    void* pUserData;
};

class CT1TestSession : public CBaseSession<CT1TestSession>, public CPooledSession<CT1TestSession> {
public:
    int32_t GetUserID() override { return m_user.load(); }
    int Stop() override;
    int Fini() override { return 0; }

    int InitSession(int32_t index);
    int Start(int32_t user, const T1_TEST_REQUEST* request);
    int32_t Status() const { return m_status.load(); }

private:
    static int32_t RecvDataCallBack(void* self, void* data, uint32_t length, uint32_t status);
    int32_t OnMessage(uint8_t* message, uint32_t length);
    void CloseLink();

    std::atomic<int32_t> m_index{-1};
    std::atomic<int32_t> m_link{-1};
    std::atomic<int32_t> m_user{-1};
    std::atomic<uint32_t> m_timeouts{0};
    std::atomic<uint32_t> m_timeoutLimit{6};
    std::atomic<int32_t> m_status{T1_TEST_NOT_STARTED};
    std::atomic<uint32_t> m_messages{0};
    void* m_userData = nullptr;
    T1_TEST_CALLBACK m_callback = nullptr;
};

class CT1TestAbstractInterface {
public:
    virtual ~CT1TestAbstractInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int StartT1Test(int32_t user, const T1_TEST_REQUEST* request, int32_t* handle) = 0;
    virtual int GetT1TestStatus(int32_t handle, int32_t* status) = 0;
    virtual int StopT1Test(int32_t handle) = 0;
};

class CT1TestEngine
    : public CT1TestAbstractInterface,
      public CBaseModule<CT1TestSession, ModuleParams::T1Test.id, CT1TestSession, ModuleParams::T1Test.cap> {
public:
    int Init() override;
    int Fini() override;
    int StartT1Test(int32_t user, const T1_TEST_REQUEST* request, int32_t* handle) override;
    int GetT1TestStatus(int32_t handle, int32_t* status) override;
    int StopT1Test(int32_t handle) override;
};

CT1TestEngine* GetT1TestEngineInstance();
