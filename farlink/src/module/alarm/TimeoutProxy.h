// One thread for every alarm channel: once per tick it calls each registered
// session's time-out callback, which counts the silence and starts the
// reconnect when it reaches the session's limit.
#pragma once

#include <atomic>
#include <cstdint>

#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

const int32_t ALARM_NUM = 1024;

typedef int (*TIMEOUT_PROXY_CALLBACK)(void* user, void* data, uint32_t length, uint32_t status);

struct TIMEOUT_PROXY_ENTRY {
    int32_t nSessionIndex;  // -1 when free
    TIMEOUT_PROXY_CALLBACK fnCallback;
    void* pUser;
};

class CTimeoutProxy {
public:
    CTimeoutProxy();
    ~CTimeoutProxy();
    CTimeoutProxy(const CTimeoutProxy&) = delete;
    CTimeoutProxy& operator=(const CTimeoutProxy&) = delete;

    int RigisterCommandIndex(const TIMEOUT_PROXY_ENTRY& entry);
    int UnRigisterCommandIndex(int32_t index);
    int32_t RegisteredCount() const { return m_nCount.load(); }

private:
    static uint32_t TimeoutThread(void* self);
    void Run();
    static uint32_t Tick();

    std::atomic<int32_t> m_nCount{0};
    XRT_MUTEX_T m_lock;
    XRT_SEM_T m_hWake = nullptr;
    XRT_THREAD_T m_hThread = nullptr;
    TIMEOUT_PROXY_ENTRY m_entries[ALARM_NUM];
};

CTimeoutProxy& GetTimeoutProxy();
