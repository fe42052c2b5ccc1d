// Alarm-host upgrade (module 20): the start command carries the file's length
// and first 40 bytes; the rest goes in chunks of at most 1024 bytes behind
// their own length prefix, one chunk for each progress report of the host.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "module/transfer/UpgradeSessionBase.h"
#include "module/transfer/UpgradeState.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"
#include "xrt/XrtSync.h"

// Also the smallest file accepted, and the offset at which chunked sending begins.
const uint32_t kAlarmUpgradeHead = 40;
const uint32_t kAlarmUpgradeChunk = 1024;

// The upgrade base is private, so users of the class reach the upgrade only through the methods
// below. The link, file, state and stop semaphore used by the methods are inherited, not declared
// here.
class CAlarmUpgradeSession : public CBaseSession<CAlarmUpgradeSession>,
                             public CPooledSession<CAlarmUpgradeSession>,
                             private CUpgradeSessionBase {
public:
    CAlarmUpgradeSession() = default;
    ~CAlarmUpgradeSession() override;
    int32_t GetUserID() override { return m_user; }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index);
    int StartUpgrade(int32_t user, const char* path);
    int GetUpgradeState(int32_t* state) const;
    int GetUpgradeProgress(int32_t* progress) const;

private:
    int StartUpgradeSendThread();
    int OpenUpgradeLink();
    void SendUpgradeData();
    // Blocks the send thread until the receive callback posts m_ackSem or the upgrade ends.
    bool WaitForReport();
    static uint32_t UpgradeSendThread(void* param);
    static int32_t AlarmUpgradeRecvCallBack(void* user, void* data, uint32_t length, uint32_t code);
    // Runs from the receive callback, so it sets state and posts semaphores but leaves sending and
    // closing to the send thread.
    int32_t OnMessage(const uint8_t* m, uint32_t length);
    int32_t End(int32_t state);

    int32_t m_user = -1;
    std::atomic<int32_t> m_progress{0};
    XRT_SEM_T m_ackSem = nullptr;
    uint32_t m_ticks = 0;
    // Receive time-outs in a row before the link counts as lost. StartSending gets its address, so
    // 6 is just the starting value.
    uint32_t m_tickLimit = 6;
    uint32_t m_fileLength = 0;
};

using CAlarmUpgradeModule = CBaseModule<CAlarmUpgradeSession, ModuleParams::AlarmUpgrade.id, CAlarmUpgradeSession,
                                        ModuleParams::AlarmUpgrade.cap>;

// Has no state of its own: all methods are static and work on the sessions held by
// CAlarmUpgradeModule.
class CAlarmUpgradeEngine {
public:
    static int Init();
    static int Fini();
    static int Upgrade(int32_t user, const char* path, int32_t* handleOut);
    static int CloseUpgradeHandle(int32_t handle);
    static int GetUpgradeState(int32_t handle, int32_t* state);
    static int GetUpgradeProgress(int32_t handle, int32_t* progress);
};
