// Pools of local ports for links confined to a range: a ring of free ports,
// each handed out only after a test bind on the chosen local address.
#pragma once

#include <cstdint>

#include "xrt/XrtBase.h"

class CPortPool {
public:
    enum Kind { kTcp, kUdp };

    explicit CPortPool(Kind kind);
    ~CPortPool();

    // Fills the ring with low..high (at most 599 ports); -1 when high < low.
    int Create(uint16_t low, uint16_t high);
    void Destroy();
    // A port that binds on the local address of the family (2 IPv4, 23 IPv6),
    // or 0. ip4 is the dotted text, ip6 16 bytes; a null one means any.
    uint16_t Get(int family, const char* ip4, const uint8_t* ip6);
    void Release(uint32_t port);

    uint32_t Count();

    static const uint32_t kSlots = 600;

private:
    CPortPool(const CPortPool&) = delete;
    CPortPool& operator=(const CPortPool&) = delete;

    bool Push(uint32_t port);
    uint32_t Pop();
    uint32_t CountLocked();

    Kind m_kind;
    uint32_t m_ring[kSlots];
    uint32_t m_nHead;
    uint32_t m_nTail;
    XRT_MUTEX_T m_ringLock;
    XRT_MUTEX_T m_poolLock;
};
