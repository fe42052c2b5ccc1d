/*
 * Keeps the free ports of a range in a ring and lends them out. Create fills the ring, Get takes
 * ports from the head until one passes a test bind, and Release puts a port back at the tail. The
 * pool lock makes each of these a single step; the ring lock guards the indices and, where both
 * are held, is taken second.
 */
#include "base/QueuePort/PortPool.h"

#include <sys/socket.h>

#include "base/sdklog/SdkLog.h"
#include "xrt/XrtSocket.h"

CPortPool::CPortPool(Kind kind) : m_kind(kind), m_ring(), m_nHead(0), m_nTail(0)
{
    XRT_MutexCreate(&m_ringLock, -1);
    XRT_MutexCreate(&m_poolLock, -1);
}

CPortPool::~CPortPool()
{
    XRT_MutexDestroy(&m_poolLock);
    XRT_MutexDestroy(&m_ringLock);
}

// Needs the ring lock. m_nHead is the slot last emptied and m_nTail the slot last filled, so equal
// indices mean empty. Adding kSlots keeps the unsigned difference from wrapping: head 598 and tail
// 2 give 4.
uint32_t CPortPool::CountLocked()
{
    return (m_nTail + kSlots - m_nHead) % kSlots;
}

bool CPortPool::Push(uint32_t port)
{
    XRT_MutexLock(&m_ringLock);
    // One slot stays unused, since a 600th port would make the indices equal and the ring look
    // empty.
    bool ok = CountLocked() < kSlots - 1;
    if (ok) {
        m_nTail = (m_nTail + 1) % kSlots;
        m_ring[m_nTail] = port;
    }
    XRT_MutexUnlock(&m_ringLock);
    return ok;
}

uint32_t CPortPool::Pop()
{
    XRT_MutexLock(&m_ringLock);
    uint32_t port = 0;
    if (m_nHead != m_nTail) {
        m_nHead = (m_nHead + 1) % kSlots;
        port = m_ring[m_nHead];
    }
    XRT_MutexUnlock(&m_ringLock);
    return port;
}

uint32_t CPortPool::Count()
{
    XRT_MutexLock(&m_ringLock);
    uint32_t n = CountLocked();
    XRT_MutexUnlock(&m_ringLock);
    return n;
}

int CPortPool::Create(uint16_t low, uint16_t high)
{
    XRT_MutexLock(&m_poolLock);
    XRT_MutexLock(&m_ringLock);
    m_nHead = 0;
    m_nTail = 0;
    XRT_MutexUnlock(&m_ringLock);
    int result = -1;
    if (high >= low) {
        // The counter is 32 bits wide so that it can pass a high of 65535 and end the loop.
        for (uint32_t port = low; port <= high; ++port) {
            if (!Push(port)) {
                break;
            }
        }
        result = 0;
    }
    XRT_MutexUnlock(&m_poolLock);
    return result;
}

void CPortPool::Destroy()
{
    XRT_MutexLock(&m_poolLock);
    XRT_MutexLock(&m_ringLock);
    m_nHead = 0;
    m_nTail = 0;
    XRT_MutexUnlock(&m_ringLock);
    XRT_MutexUnlock(&m_poolLock);
}

uint16_t CPortPool::Get(int family, const char* ip4, const uint8_t* ip6)
{
    XRT_MutexLock(&m_poolLock);
    uint32_t count = Count();
    if (count == 0) {
        XRT_MutexUnlock(&m_poolLock);
        return 0;
    }
    XRT_SOCKET_T probe = XRT_CreateSocket(family, m_kind == kTcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (probe == XRT_INVALID_SOCKET) {
        XRT_MutexUnlock(&m_poolLock);
        return 0;
    }
    static const uint8_t kAny6[16] = {};
    uint16_t bound = 0;
    // Refused ports go back to the tail, so the count taken at the start lets each be tried once.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t port = Pop();
        XRT_ADDR_T addr;
        int made = family == XRT_AF_INET6
                       ? XRT_MakeAddr6(ip6 != nullptr ? ip6 : kAny6, static_cast<uint16_t>(port), &addr)
                       : XRT_MakeAddrByString(XRT_AF_INET, ip4 != nullptr ? ip4 : "0.0.0.0",
                                              static_cast<uint16_t>(port), &addr);
        if (made == 0 && XRT_Bind(probe, &addr) == 0) {
            WriteSdkLog(2, __FILE__, __LINE__, m_kind == kTcp ? "Get tcp port %d" : "Get udp port %d",
                        static_cast<int>(port));
            bound = static_cast<uint16_t>(port);
            break;
        }
        Push(port);
    }
    // Closed before returning so the caller can bind the port, which stays out of the ring until
    // Release.
    XRT_CloseSocket(probe, 0);
    XRT_MutexUnlock(&m_poolLock);
    return bound;
}

void CPortPool::Release(uint32_t port)
{
    XRT_MutexLock(&m_poolLock);
    Push(port & 0xFFFF);
    XRT_MutexUnlock(&m_poolLock);
}
