// One ticker thread for all live views: every registered session's tick
// callback runs once per period under its entry lock. The ticker starts with
// the first registration and is joined at the last unregistration.
#pragma once

#include <atomic>
#include <cstdint>

#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

// (session, 0, 0, 10) on every tick.
typedef int32_t (*PROXY_TICK_CALLBACK)(void* user, void* data, uint32_t length, uint32_t status);

struct PROXY_REGISTRATION {
    int32_t handle;       // the entry index; -1 free
    int32_t link;         // main link; -1 free
    PROXY_TICK_CALLBACK callback;
    void* user;
    int32_t registered;
};

class IExchangeProxy {
public:
    static const int32_t kEntries = 512;

    IExchangeProxy();
    ~IExchangeProxy();

    // 0, or -1: handle out of range, not initialised, already registered, or
    // the ticker could not start.
    int RigisterCommandIndex(const PROXY_REGISTRATION& record);
    // 0, or -1: handle out of range, not initialised, or not registered.
    int UnRigisterCommandIndex(int32_t handle);

    int32_t RegisteredCount() const { return m_count.load(); }
    bool TickerRunning() const { return m_thread.load() != nullptr; }

private:
    static uint32_t ProxyThread(void* self);
    static uint32_t TickPeriodMs();
    void Tick();

    std::atomic<int32_t> m_count{0};
    XRT_MUTEX_T m_lock;
    XRT_SEM_T m_exit = nullptr;
    std::atomic<XRT_THREAD_T> m_thread{nullptr};
    struct Entry {
        int32_t handle = -1;
        int32_t link = -1;
        PROXY_TICK_CALLBACK callback = nullptr;
        void* user = nullptr;
        std::atomic<int32_t> registered{0};
    };
    Entry m_entries[kEntries];
    XRT_MUTEX_T m_entryLocks[kEntries];
    bool m_initialised = false;
};

IExchangeProxy* GetExchangeProxy();
