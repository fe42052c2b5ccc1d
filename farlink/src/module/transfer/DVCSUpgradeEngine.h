// Video-control-system upgrade (module 24): the device runs an upgrade itself.
// The module sends one command with the caller's body on a link of its own and
// hands each progress report to the application's callback; a broken link is
// reconnected in the background while the SDK's reconnect setting allows it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

const uint32_t kDVCSReportSize = 36;

// The report given to the callback: +0 progress 0..100, +4 state (1 finished,
// 2 in progress, 3 failed), 28 zero bytes.
struct DVCS_UPGRADE_REPORT {
    uint32_t dwProgress;
    uint32_t dwState;
    uint8_t byRes[28];
};
static_assert(sizeof(DVCS_UPGRADE_REPORT) == kDVCSReportSize, "upgrade report size");

// (handle, report, its length 36, user data); on the link's receive thread.
typedef void (*DVCS_UPGRADE_CALLBACK)(int32_t handle, void* report, uint32_t length, void* userData);

class CDVCSUpgradeSession : public CBaseSession<CDVCSUpgradeSession>, public CPooledSession<CDVCSUpgradeSession> {
public:
    ~CDVCSUpgradeSession() override;
    int32_t GetUserID() override { return m_user.load(); }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index, int32_t user, uint32_t command, const void* body, uint32_t length,
                    DVCS_UPGRADE_CALLBACK callback, void* userData);
    int StartUpgrade();
    uint32_t Progress() const { return m_progress.load(); }

private:
    static int32_t DVCSUpgradeRecvCallBack(void* self, void* data, uint32_t length, uint32_t code);
    static uint32_t ReconnectThread(void* self);
    int32_t OnMessage(const void* data, uint32_t length);
    int32_t ReconnectStep();
    int StartReconnect();
    void Reconnect();
    int LinkToDVR();
    void Report(uint32_t progress, uint32_t state);

    std::atomic<int32_t> m_index{-1};
    std::atomic<int32_t> m_user{-1};
    uint32_t m_command = 0;
    std::atomic<int32_t> m_link{-1};
    std::atomic<uint32_t> m_ticks{0};
    std::atomic<uint32_t> m_tickLimit{6};
    uint32_t m_perReceiveMs = 5000;
    std::mutex m_threadLock;  // the reconnect thread's handle
    XRT_THREAD_T m_reconnectThread = nullptr;
    XRT_SEM_T m_stopSem = nullptr;
    std::atomic<int32_t> m_reconnecting{0};
    std::atomic<int32_t> m_stop{0};
    std::atomic<uint32_t> m_progress{0};
    uint8_t* m_body = nullptr;
    uint32_t m_bodyLength = 0;
    DVCS_UPGRADE_CALLBACK m_callback = nullptr;
    void* m_userData = nullptr;
};

class CDVCSUpgradeInterface {
public:
    virtual ~CDVCSUpgradeInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int StartUpgrade(int32_t user, uint32_t command, const void* body, uint32_t length, int32_t* handle,
                             DVCS_UPGRADE_CALLBACK callback, void* userData) = 0;
    virtual int StopUpgrade(int32_t handle) = 0;
    virtual int GetUpgradeProgress(int32_t handle, uint32_t* progress) = 0;
};

class CDVCSUpgradeEngine
    : public CDVCSUpgradeInterface,
      public CBaseModule<CDVCSUpgradeSession, ModuleParams::DVCSUpgrade.id, CDVCSUpgradeSession,
                         ModuleParams::DVCSUpgrade.cap> {
public:
    int Init() override;
    int Fini() override;
    int StartUpgrade(int32_t user, uint32_t command, const void* body, uint32_t length, int32_t* handle,
                     DVCS_UPGRADE_CALLBACK callback, void* userData) override;
    int StopUpgrade(int32_t handle) override;
    int GetUpgradeProgress(int32_t handle, uint32_t* progress) override;
};

CDVCSUpgradeEngine* GetDVCSUpgradeEngineInstance();
