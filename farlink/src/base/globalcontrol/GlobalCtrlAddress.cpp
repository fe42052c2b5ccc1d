// The local address tables, the chosen entries and the port pools' test binds
// on them. The address lock guards the tables and the chosen entries.
#include "base/globalcontrol/GlobalCtrlInstance.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/PendingServices.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtFile.h"
#include "xrt/XrtSocket.h"
#include "xrt/XrtTimeScale.h"

namespace {

// Microseconds, to match the clock read in GetLocalIP: four seconds.
const int64_t kRefreshPeriodUs = 4000000;

uint32_t NumberOfDottedText(const char* text)
{
    int a = -1, b = -1, c = -1, d = -1;
    if (std::sscanf(text, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) {
        return 0;
    }
    for (int v : {a, b, c, d}) {
        if (v < 0 || v > 255) {
            return 0;
        }
    }
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(c) << 8) |
           static_cast<uint32_t>(d);
}

// Keeps the first six adapter bytes, which GetLocalMAC hands out, and overwrites the last two.
// Byte 7 set to 1 marks the entry as filled; the list and choice methods rely on that mark.
void HardwareHead(const XRT_ADAPTER_T* adapter, uint8_t* head)
{
    std::memcpy(head, adapter->byAddr, 8);
    head[6] = 0;
    head[7] = 1;
}

bool IsLoopback6(const uint8_t* addr)
{
    static const uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(addr, kLoopback, 16) == 0;
}

}  // namespace

int GlobalCtrlInstance::GetLocalIP()
{
    // The monotonic clock: a wall clock set back would hold the refresh off.
    int64_t now = xrt::ScaledMonotonicUs();
    // The flag is needed because the stored time starts at 0: on a clock still below four seconds,
    // the first call would otherwise pass for a recent refresh.
    if (m_byRefreshed.load() != 0 && now - m_nLastRefreshUs.load() < kRefreshPeriodUs) {
        return 0;
    }
    // The time is stored before the flag, so a thread that sees the flag also finds a real time.
    // Both are set before the query, so threads arriving meanwhile return instead of queueing to
    // read the adapters again.
    m_nLastRefreshUs.store(now);
    m_byRefreshed.store(1);

    CXrtMutexGuard guard(&m_addrLock);
    XRT_ADAPTER_T* list = nullptr;
    // A failed query returns before the tables are cleared, so the addresses of the last good
    // refresh stay in use.
    if (XRT_GetAdapterList(&list) != 0) {
        SetLastErrorNumber(FLK_ERR_GET_LOCAL_ADDRESS);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "GetLocalIP failed in op[GetAdapterInfo]");
        return -1;
    }
    // A fresh list replaces the whole table, so no address of an earlier
    // refresh stays behind the new entries.
    std::memset(m_struIPv4, 0, sizeof m_struIPv4);
    std::memset(m_struIPv6, 0, sizeof m_struIPv6);

    uint32_t count4 = 0;
    for (XRT_ADAPTER_T* a = list; a != nullptr && count4 < kTableSize; a = a->pNext) {
        for (XRT_IP_NODE_T* ip = a->pIpList; ip != nullptr && count4 < kTableSize; ip = ip->pNext) {
            const char* text = ip->v4.szAddr;
            // Loopback, unassigned and empty addresses are of no use for reaching a device.
            // Skipping them before count4 moves on keeps the filled entries together at the front
            // of the table.
            if (std::strcmp(text, "127.0.0.1") == 0 || std::strcmp(text, "0.0.0.0") == 0 || text[0] == '\0') {
                continue;
            }
            LOCAL_IPV4_ENTRY& e = m_struIPv4[count4];
            std::snprintf(e.szAddr, sizeof e.szAddr, "%s", text);
            // Parsed from the stored copy, so the number and the text of an entry agree.
            e.dwAddr = NumberOfDottedText(e.szAddr);
            HardwareHead(a, e.byHead);
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "GetLocalIP IPv4 No.%d [%#08x:%s]", static_cast<int>(count4),
                        e.dwAddr, e.szAddr);
            ++count4;
        }
    }
    if (count4 == 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "GetLocalIP failed to retrieve valid ip address");
    }

    uint32_t count6 = 0;
    for (XRT_ADAPTER_T* a = list; a != nullptr && count6 < kTableSize; a = a->pNext) {
        for (XRT_IP_NODE_T* ip = a->pIp6List; ip != nullptr && count6 < kTableSize; ip = ip->pNext) {
            // Only ::1 is left out here; link-local addresses are kept.
            if (IsLoopback6(ip->byAddr6)) {
                continue;
            }
            LOCAL_IPV6_ENTRY& e = m_struIPv6[count6];
            std::memcpy(e.byAddr, ip->byAddr6, 16);
            HardwareHead(a, e.byHead);
            const uint8_t* b = e.byAddr;
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__,
                        "GetLocalIP IPv6 No.%d [%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x]",
                        static_cast<int>(count6), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10],
                        b[11], b[12], b[13], b[14], b[15]);
            ++count6;
        }
    }
    // The tables hold copies of everything needed, so the adapter list can be freed on this one
    // path that all successful queries take.
    XRT_FreeAdapterList(list);
    // One family is enough: a host with IPv6 addresses alone gets the IPv4 error line in the log
    // but still succeeds.
    if (count4 == 0 && count6 == 0) {
        SetLastErrorNumber(FLK_ERR_GET_LOCAL_ADDRESS);
        return -1;
    }
    return 0;
}

// An unfilled entry reads as address 0 with result 0, so a caller has to check the address as well
// as the result.
int GlobalCtrlInstance::GetValidIPv4Addr(uint32_t* addr)
{
    if (addr == nullptr) {
        return -1;
    }
    CXrtMutexGuard guard(&m_addrLock);
    *addr = m_struIPv4[m_nIPv4Index.load() % kTableSize].dwAddr;
    return 0;
}

int GlobalCtrlInstance::GetValidIPString(char* text16)
{
    if (text16 == nullptr) {
        return -1;
    }
    CXrtMutexGuard guard(&m_addrLock);
    // The modulo keeps the read inside the table for any stored index. An unfilled entry gives an
    // empty text.
    std::memcpy(text16, m_struIPv4[m_nIPv4Index.load() % kTableSize].szAddr, 16);
    text16[15] = '\0';
    return 0;
}

int GlobalCtrlInstance::GetLocalMAC(uint8_t* mac6)
{
    if (mac6 == nullptr) {
        return -1;
    }
    CXrtMutexGuard guard(&m_addrLock);
    // The MAC follows the family chosen last: SetValidIPv6 sets this flag, while SetValidIP and
    // ResetSettings clear it.
    if (m_nIPv6Chosen.load() != 0) {
        std::memcpy(mac6, m_struIPv6[m_nIPv6Index.load() % kTableSize].byHead, 6);
    } else {
        std::memcpy(mac6, m_struIPv4[m_nIPv4Index.load() % kTableSize].byHead, 6);
    }
    return 0;
}

int GlobalCtrlInstance::GetValidIPv6Addr(uint8_t* addr16)
{
    if (addr16 == nullptr) {
        return -1;
    }
    CXrtMutexGuard guard(&m_addrLock);
    std::memcpy(addr16, m_struIPv6[m_nIPv6Index.load() % kTableSize].byAddr, 16);
    return 0;
}

int GlobalCtrlInstance::IsBindLocalIP()
{
    return m_nBindLocalIP.load() != 0 ? 0 : -1;
}

int GlobalCtrlInstance::GetLocalIPList(char (*list)[16], uint32_t* count, uint32_t* bind)
{
    if (list == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    CXrtMutexGuard guard(&m_addrLock);
    // Clears all kTableSize rows of 16 bytes, so rows past the count read as empty texts.
    std::memset(list, 0, kTableSize * 16);
    uint32_t n = 0;
    // Stopping at the first unmarked entry is enough, since a refresh fills the table from the
    // front without gaps.
    while (n < kTableSize && m_struIPv4[n].byHead[7] == 1) {
        std::memcpy(list[n], m_struIPv4[n].szAddr, 16);
        ++n;
    }
    if (count != nullptr) {
        *count = n;
    }
    if (bind != nullptr) {
        *bind = m_nBindLocalIP.load();
    }
    return 0;
}

int GlobalCtrlInstance::GetLocalIPv6List(uint8_t (*list)[16], uint32_t* count, uint32_t* bind)
{
    if (list == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    CXrtMutexGuard guard(&m_addrLock);
    std::memset(list, 0, kTableSize * 16);
    uint32_t n = 0;
    while (n < kTableSize && m_struIPv6[n].byHead[7] == 1) {
        std::memcpy(list[n], m_struIPv6[n].byAddr, 16);
        ++n;
    }
    if (count != nullptr) {
        *count = n;
    }
    if (bind != nullptr) {
        *bind = m_nBindLocalIP.load();
    }
    return 0;
}

int GlobalCtrlInstance::SetValidIP(uint32_t index, uint32_t bind)
{
    // A copy made under the lock, because a refresh may rewrite the table as soon as the lock is
    // released.
    char text[16];
    {
        CXrtMutexGuard guard(&m_addrLock);
        // With two addresses listed, index 2 is inside the table but has no mark, so it is refused
        // and the earlier choice stands.
        if (index >= kTableSize || m_struIPv4[index].byHead[7] != 1) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        m_nIPv4Index.store(index);
        m_nIPv6Chosen.store(0);
        m_nBindLocalIP.store(bind);
        std::memcpy(text, m_struIPv4[index].szAddr, sizeof text);
    }
    // Relaytap takes the address when it is loaded; its answer does not matter here.
    CTransUnitMgr::SetLocalIP(text, XRT_AF_INET);
    return 0;
}

// Shares the bind switch with SetValidIP, so the later of the two calls decides it for both
// families. As there, relaytap is called after the address lock is released.
int GlobalCtrlInstance::SetValidIPv6(uint32_t index, uint32_t bind)
{
    uint8_t addr[16];
    {
        CXrtMutexGuard guard(&m_addrLock);
        if (index >= kTableSize || m_struIPv6[index].byHead[7] != 1) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        m_nIPv6Index.store(index);
        m_nIPv6Chosen.store(1);
        m_nBindLocalIP.store(bind);
        std::memcpy(addr, m_struIPv6[index].byAddr, sizeof addr);
    }
    CTransUnitMgr::SetLocalIP(addr, XRT_AF_INET6);
    return 0;
}

// Copies both chosen addresses first and enters the pool with the address lock free, so a slow
// search for a port does not hold up address readers.
uint16_t GlobalCtrlInstance::GetTcpPort(int family)
{
    char ip4[16];
    uint8_t ip6[16];
    GetValidIPString(ip4);
    GetValidIPv6Addr(ip6);
    // An empty text means that no IPv4 address is chosen, and the pool is told so with null. The
    // IPv6 bytes have no such test and are passed even when they are all zero.
    return m_tcpPortPool.Get(family, ip4[0] != '\0' ? ip4 : nullptr, ip6);
}

uint16_t GlobalCtrlInstance::GetUdpPort(int family)
{
    char ip4[16];
    uint8_t ip6[16];
    GetValidIPString(ip4);
    GetValidIPv6Addr(ip6);
    return m_udpPortPool.Get(family, ip4[0] != '\0' ? ip4 : nullptr, ip6);
}
