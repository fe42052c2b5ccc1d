// xrt sockets and addresses: one 28-byte address record for IPv4 and IPv6
// (family 23 is IPv6 in it and in every call here) and socket calls whose waits
// are poll() with time-outs in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/select.h>
#include <sys/time.h>

#define XRT_AF_INET 2
// Linux's own AF_INET6 is 10, so a family has to be translated on its way to or from a system
// call. The IPv4 value 2 is the same on both sides.
#define XRT_AF_INET6 23
// Descriptor 0 is a valid socket, so test against this value and not against zero.
#define XRT_INVALID_SOCKET (-1)

typedef int XRT_SOCKET_T;

// The fields fall at the same offsets as in Linux's sockaddr_in6, but the IPv6 family number
// differs and offset 4 holds ip4 where the system has flow information. A cast is therefore no
// substitute for converting the record.
struct XRT_ADDR_T {
    uint16_t family;
    // On a little-endian machine port 80 reads here as 20480 (0x5000), so convert before comparing
    // or printing.
    uint16_t port;     // network order
    // Check family before reading this: the same four bytes are an address or an interface index.
    uint32_t ip4;      // IPv4 (network order); for family 23 the multicast interface index
    uint8_t ip6[16];
    uint32_t scope;
};
static_assert(sizeof(XRT_ADDR_T) == 28, "address record size");
// The size alone would not catch two fields of equal width changing places, such as family and
// port.
static_assert(offsetof(XRT_ADDR_T, port) == 2 && offsetof(XRT_ADDR_T, ip4) == 4 &&
                  offsetof(XRT_ADDR_T, ip6) == 8 && offsetof(XRT_ADDR_T, scope) == 24,
              "address record offsets");

// On a little-endian machine the port needs a byte swap when copied between this and XRT_ADDR_T.
// Two bytes of padding after port make the record 24 bytes.
struct XRT_ADDR_INFO_T {
    int32_t family;
    uint8_t addr[16];
    uint16_t port;     // host order
};

// Addresses.
int XRT_MakeAddrByString(int family, const char* text, uint16_t port, XRT_ADDR_T* addr);
int XRT_MakeAddrByInt(uint32_t ip, uint16_t port, XRT_ADDR_T* addr);
int XRT_MakeAddr6(const uint8_t* ip6, uint16_t port, XRT_ADDR_T* addr);
int XRT_SetAddrPort(XRT_ADDR_T* addr, uint16_t port);
int XRT_GetAddrType(const XRT_ADDR_T* addr);
char* XRT_GetAddrString(const XRT_ADDR_T* addr, char* buf, size_t len);
// One buffer per thread: valid until the same thread's next call.
char* XRT_GetAddrStringStatic(const XRT_ADDR_T* addr);
uint16_t XRT_GetAddrPort(const XRT_ADDR_T* addr);
int XRT_GetAddr4Int(const XRT_ADDR_T* addr, uint32_t* out);
int XRT_GetAddr6(const XRT_ADDR_T* addr, uint8_t* out16);
int XRT_AddrToInfo(const XRT_ADDR_T* addr, XRT_ADDR_INFO_T* info);
int XRT_InetPton(int family, const char* text, void* out);
char* XRT_InetNtop(int family, const void* src, char* buf, size_t len);
int XRT_InetAddr(const char* text, void* out);
int XRT_ParseDottedIPv4(const char* text, uint32_t* out);
int XRT_CopyBytes(const void* src, size_t len, void* dst);
int XRT_GetHostName(char* buf, size_t size);
struct hostent* XRT_GetHostByName(const char* name);

// Sockets.
XRT_SOCKET_T XRT_CreateSocket(int family, int type, int protocol);
int XRT_CloseSocket(XRT_SOCKET_T sock, int shutdownFirst);
int XRT_Shutdown(XRT_SOCKET_T sock, int how);
int XRT_Bind(XRT_SOCKET_T sock, const XRT_ADDR_T* addr);
int XRT_Listen(XRT_SOCKET_T sock, int backlog);
XRT_SOCKET_T XRT_Accept(XRT_SOCKET_T sock, XRT_ADDR_T* addr, int32_t ms);
int XRT_ConnectWithTimeOut(XRT_SOCKET_T sock, const XRT_ADDR_T* addr, int32_t ms);
// Both addresses have the same type, so the compiler won't notice if local and group are swapped.
int XRT_JoinMulticastGroup(XRT_SOCKET_T sock, const XRT_ADDR_T* local, const XRT_ADDR_T* group);
int XRT_LeaveMulticastGroup(XRT_SOCKET_T sock, const XRT_ADDR_T* local, const XRT_ADDR_T* group);
int XRT_SetNonBlock(XRT_SOCKET_T sock, int on);
int XRT_SetTTL(XRT_SOCKET_T sock, int ttl);
int XRT_GetTTL(XRT_SOCKET_T sock, int* ttl);
int XRT_SetTTL6(XRT_SOCKET_T sock, int hops);
int XRT_GetTTL6(XRT_SOCKET_T sock, int* hops);
int XRT_SetMultiCastTTL(XRT_SOCKET_T sock, int ttl);
int XRT_SetMultiCastTTL6(XRT_SOCKET_T sock, int hops);
int XRT_SetTOS(XRT_SOCKET_T sock, int tos);
int XRT_GetTOS(XRT_SOCKET_T sock, int* tos);
int XRT_SetReuseAddr(XRT_SOCKET_T sock, int on);
int XRT_SetTimeOut(XRT_SOCKET_T sock, int32_t sendMs, int32_t recvMs);
int XRT_SetBuffSize(XRT_SOCKET_T sock, int32_t sendSize, int32_t recvSize);
int XRT_GetBuffSize(XRT_SOCKET_T sock, int32_t* sendSize, int32_t* recvSize);
int XRT_LingerOff(XRT_SOCKET_T sock);
int XRT_LingerOn(XRT_SOCKET_T sock, int seconds);
int XRT_SetNoDelay(XRT_SOCKET_T sock, int on);
int XRT_SetBroadcast(XRT_SOCKET_T sock);
int XRT_GetSockAddr(XRT_SOCKET_T sock, XRT_ADDR_T* local, XRT_ADDR_T* peer);
// Lengths are signed 32-bit in the send and receive calls, so a buffer of more than 2147483647
// bytes has to go in pieces.
int XRT_Send(XRT_SOCKET_T sock, const void* buf, int32_t len);
int XRT_SendWithTimeOut(XRT_SOCKET_T sock, const void* buf, int32_t len, int32_t ms);
int XRT_Recv(XRT_SOCKET_T sock, void* buf, int32_t len);
int XRT_RecvWithTimeOut(XRT_SOCKET_T sock, void* buf, int32_t len, int32_t ms);
int XRT_RecvN(XRT_SOCKET_T sock, void* buf, int32_t len, int32_t ms);
int XRT_SendTo(XRT_SOCKET_T sock, const void* buf, int32_t len, const XRT_ADDR_T* addr);
int XRT_RecvFrom(XRT_SOCKET_T sock, void* buf, int32_t len, XRT_ADDR_T* addr);
int XRT_Ioctl(XRT_SOCKET_T sock, unsigned long cmd, void* arg);
// select() forms kept for their callers; they refuse socket numbers at or above
// FD_SETSIZE. Nothing in Farlink waits through them.
int XRT_Select(int n, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, struct timeval* tv);
// select() leaves only the ready sockets in the sets, and Linux may also change the time value, so
// refill both before waiting again. FD_SET on a number at or above FD_SETSIZE is undefined, so
// check the number before adding it.
int XRT_SelectEx(int n, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, struct timeval* tv);
int XRT_FdIsSet(XRT_SOCKET_T sock, fd_set* set);
int XRT_NetInit();
int XRT_NetFini();
