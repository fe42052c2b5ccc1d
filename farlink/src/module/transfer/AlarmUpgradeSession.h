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
#include "module/transfer/UpgradeState.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"
#include "xrt/XrtSync.h"

const uint32_t kAlarmUpgradeHead = 40;
const uint32_t kAlarmUpgradeChunk = 1024;

class CAlarmUpgradeSession : public CBaseSession<CAlarmUpgradeSession>, public CPooledSession<CAlarmUpgradeSession> {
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
    void CloseUpgradeLink();
    void CloseFile();
    void SendUpgradeData();
    bool WaitForReport();
    static uint32_t UpgradeSendThread(void* param);
    static int32_t AlarmUpgradeRecvCallBack(void* user, void* data, uint32_t length, uint32_t code);
    int32_t OnMessage(const uint8_t* m, uint32_t length);
    int32_t End(int32_t state);

    int32_t m_index = -1;
    std::atomic<int32_t> m_link{-1};
    int32_t m_user = -1;
    char m_path[260] = {};
    std::mutex m_fileLock;
    XRT_FILE_T m_file = XRT_INVALID_FILE;
    XRT_THREAD_T m_thread = nullptr;
    std::atomic<int32_t> m_state{UPGRADE_NOT_BEGUN};
    std::atomic<int32_t> m_progress{0};
    XRT_SEM_T m_stopSem = nullptr;
    XRT_SEM_T m_ackSem = nullptr;
    uint32_t m_ticks = 0;
    uint32_t m_tickLimit = 6;
    uint32_t m_fileLength = 0;
    std::atomic<bool> m_stopping{false};
    bool m_moduleLinkAdded = false;
};

using CAlarmUpgradeModule = CBaseModule<CAlarmUpgradeSession, ModuleParams::AlarmUpgrade.id, CAlarmUpgradeSession,
                                        ModuleParams::AlarmUpgrade.cap>;

class CAlarmUpgradeEngine {
public:
    static int Init();
    static int Fini();
    static int Upgrade(int32_t user, const char* path, int32_t* handleOut);
    static int CloseUpgradeHandle(int32_t handle);
    static int GetUpgradeState(int32_t handle, int32_t* state);
    static int GetUpgradeProgress(int32_t handle, int32_t* progress);
};
