/*
 * Settles the local address and port of a link's socket from the link's own parameters and the
 * SDK's global settings. FillLinkOpenDefaults completes the parameters, and PrepareLocalBind turns
 * a configured address into the one to bind.
 */
#include "base/protocol/LinkLocalBind.h"

#include <cstring>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"

// The port is not looked at: an address with a port but no IP still counts as empty.
bool LinkAddrEmpty(const XRT_ADDR_T& a)
{
    static const uint8_t kZero[16] = {};
    return a.family == 0 || (a.ip4 == 0 && std::memcmp(a.ip6, kZero, 16) == 0);
}

void FillLinkOpenDefaults(LINK_PARAM* p, bool ipv6)
{
    GlobalCtrl* g = GetGlobalCtrl();
    if (p->dwConnectTimeout == 0) {
        g->GetConnectTime(&p->dwConnectTimeout, nullptr);
    }
    if (LinkBindFlagSet() && LinkAddrEmpty(p->struLocalAddr)) {
        if (ipv6) {
            uint8_t ip6[16];
            g->GetValidIPv6Addr(ip6);
            XRT_MakeAddr6(ip6, 0, &p->struLocalAddr);
        } else {
            char text[16];
            g->GetValidIPString(text);
            XRT_MakeAddrByString(XRT_AF_INET, text, 0, &p->struLocalAddr);
        }
    }
}

bool LinkBindFlagSet()
{
    // A result of 0 counts as the flag being set.
    return GetGlobalCtrl()->IsBindLocalIP() == 0;
}

// When no pool is drawn from, *port keeps the caller's value and is still used in the address, so
// it must be set beforehand. *local is written only when the result is 1.
int PrepareLocalBind(const XRT_ADDR_T& configured, int family, bool usesTcpPool, bool usesUdpPool, uint16_t* port,
                     XRT_ADDR_T* local)
{
    GlobalCtrl* g = GetGlobalCtrl();
    bool tcpPool = g->IsTcpPortPoolEnabled() != 0;
    bool udpPool = g->IsUdpPortPoolEnabled() != 0;
    if (usesTcpPool && tcpPool) {
        *port = g->GetTcpPort(family);
        if (*port == 0) {
            SetLastErrorNumber(FLK_ERR_PORT_POOL_EXHAUSTED);
            return -1;
        }
    } else if (usesUdpPool && udpPool) {
        *port = g->GetUdpPort(family);
        if (*port == 0) {
            SetLastErrorNumber(FLK_ERR_PORT_POOL_EXHAUSTED);
            return -1;
        }
    }
    // Either pool being on is enough to bind, even for a link that does not draw from it.
    if (!LinkBindFlagSet() && !tcpPool && !udpPool) {
        return 0;
    }
    std::memset(local, 0, sizeof *local);
    if (LinkAddrEmpty(configured)) {
        if (family == XRT_AF_INET6) {
            static const uint8_t kAny[16] = {};
            XRT_MakeAddr6(kAny, *port, local);
        } else {
            XRT_MakeAddrByInt(0, *port, local);
        }
    } else {
        *local = configured;
        XRT_SetAddrPort(local, *port);
    }
    return 1;
}
