#pragma once
// The local side of a link's socket, shared by the link kinds that open their
// own sockets: a port from the SDK's pools when they are on, and the address to
// bind (the link's configured local address, or any address of its family).
#include <cstdint>

#include "base/protocol/LinkRecords.h"
#include "xrt/XrtSocket.h"

bool LinkAddrEmpty(const XRT_ADDR_T& a);
// What an open takes from the SDK where the link's parameters leave it open:
// the connect time-out, and with the bind flag the local address (IPv6 or IPv4).
void FillLinkOpenDefaults(LINK_PARAM* p, bool ipv6);
// The SDK was told to bind its sockets to a chosen local address.
bool LinkBindFlagSet();
// -1: the pool had no port (error 104 set); 0: nothing to bind; 1: bind to *local.
// usesTcpPool/usesUdpPool say which pool the link's mode draws from.
int PrepareLocalBind(const XRT_ADDR_T& configured, int family, bool usesTcpPool, bool usesUdpPool, uint16_t* port,
                     XRT_ADDR_T* local);
