// Network flow test (module 17): the device measures the traffic of one of its
// interfaces and reports three words at a time on a link of its own; a long
// silence or a receive error ends the test with exception 0x8018.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/JobCloseThread.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"

// (handle, the three words of the report, user data).
typedef void (*NETWORK_FLOW_CALLBACK)(int32_t handle, uint32_t* report, void* userData);

// The start record the exported function builds (in memory, natural layout):
// the application's 20-byte parameter unchanged (its words at +4 and +8 go to
// the device), the report callback, the user, the user data.
struct NETWORK_FLOW_START {
    uint8_t byParam[20];
    NETWORK_FLOW_CALLBACK fnCallback;
    int32_t lUserID;
    void* pUserData;
};

const uint32_t kNetworkFlowBodySize = 20;
// The 20-byte body of command 0x111145 from the application's parameter.
void BuildNetworkFlowBody(const uint8_t* param20, uint8_t* body20);

class CNetworkFlowSession : public CBaseSession<CNetworkFlowSession>, public CPooledSession<CNetworkFlowSession> {
public:
    int32_t GetUserID() override { return m_record.lUserID; }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index);
    int StartTest(const NETWORK_FLOW_START* record);

    static int32_t NetworkFlowRecvCallBack(void* self, void* data, uint32_t length, uint32_t status);

private:
    int LinkToDVR();
    void CloseLink();
    void DeliverReport(const void* message, uint32_t length);
    void EndTest();

    NETWORK_FLOW_START m_record{};
    std::atomic<int32_t> m_index{-1};
    CJobCloseThread m_closer;
    std::atomic<int32_t> m_link{-1};
    std::atomic<int32_t> m_finished{0};
    std::atomic<uint32_t> m_timeoutLimit{6};
    std::atomic<uint32_t> m_timeouts{0};
    // Set once the test ended with 0x8018: nothing more reaches the application.
    std::atomic<int32_t> m_ended{0};
    uint32_t m_lastReport[3] = {};
};

class CNetworkFlowInterface {
public:
    virtual ~CNetworkFlowInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int StartNetworkFlowTest(const NETWORK_FLOW_START* record, int32_t* handle) = 0;
    virtual int StopNetworkFlowTest(int32_t handle) = 0;
};

class CNetworkFlowEngine
    : public CNetworkFlowInterface,
      public CBaseModule<CNetworkFlowSession, ModuleParams::NetworkFlow.id, CNetworkFlowSession,
                         ModuleParams::NetworkFlow.cap> {
public:
    int Init() override;
    int Fini() override;
    int StartNetworkFlowTest(const NETWORK_FLOW_START* record, int32_t* handle) override;
    int StopNetworkFlowTest(int32_t handle) override;
};

CNetworkFlowEngine* GetNetworkFlowEngineInstance();
