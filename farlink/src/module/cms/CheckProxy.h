// One thread for all push users: every 5 s it sweeps the heart links of one
// period class (20, 25 or 30 s) and reports each link that stayed silent for a
// whole period, with status 10, to its receive callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/protocol/LinkRecords.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

const int32_t kCheckProxyEntries = 2048;

struct CHECK_PROXY_ENTRY {
    int32_t nSessionIndex;  // -1: free
    LINK_RECV_CALLBACK fnCallback;
    void* pUser;
    uint32_t dwPeriodMs;  // 20000, 25000 or 30000
    std::atomic<uint8_t> byAlive;  // 1: nothing came since the last sweep
};

class ICheckProxy {
public:
    ICheckProxy();
    ~ICheckProxy();
    int RegisterIndex(int32_t index, LINK_RECV_CALLBACK callback, void* user, uint32_t periodMs);
    int UnregisterIndex(int32_t index);
    void MarkAlive(int32_t index);
    int32_t Count() const { return m_nCount.load(); }
    // Sweeps that could not take the table lock within its tries.
    uint32_t SkippedSweeps() const { return m_skipped.load(); }
    // Ticks whose sweeps ended after the next tick was due.
    uint32_t LateSweeps() const { return m_late.load(); }

private:
    static uint32_t CheckProxyThread(void* self);
    void Run();
    void Sweep(uint32_t periodMs);
    static int PeriodClass(uint32_t periodMs);

    std::atomic<int32_t> m_nCount{0};
    XRT_MUTEX_T m_lock;
    XRT_SEM_T m_hExit = nullptr;
    XRT_THREAD_T m_hThread = nullptr;
    CHECK_PROXY_ENTRY m_entries[kCheckProxyEntries];
    int32_t m_classCount[3] = {0, 0, 0};
    std::atomic<uint32_t> m_skipped{0};
    std::atomic<uint32_t> m_late{0};
};

ICheckProxy& GetCheckProxy();
