/*
 * Builds and takes apart XRT_ADDR_T values, which hold a family, a port in network byte order and
 * either an IPv4 or an IPv6 address. The makers zero the record before filling it, so the bytes of
 * the unused address form stay zero, and the readers turn the port back into host order. Bad
 * arguments give -1 or a null pointer instead of a crash. Byte copying and host name lookup sit
 * beside them and share no state with the address code.
 */
#include "xrt/XrtSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <unistd.h>

int XRT_MakeAddrByString(int family, const char* text, uint16_t port, XRT_ADDR_T* addr)
{
    if (!addr || (family != XRT_AF_INET && family != XRT_AF_INET6))
        return -1;
    // Built in a local first, so text that fails to parse leaves the caller's record as it was.
    XRT_ADDR_T a;
    std::memset(&a, 0, sizeof a);
    a.family = static_cast<uint16_t>(family);
    a.port = htons(port);
    // Null or empty text is accepted and leaves the address zero, which is the any-address of the
    // family, with the port set.
    if (text && *text) {
        if (family == XRT_AF_INET) {
            // The classic dotted conversion: the all-ones address is its error value.
            in_addr_t v = inet_addr(text);
            if (v == INADDR_NONE)
                return -1;
            a.ip4 = v;
        } else if (XRT_InetPton(XRT_AF_INET6, text, a.ip6) != 0) {
            return -1;
        }
    }
    *addr = a;
    return 0;
}

int XRT_MakeAddrByInt(uint32_t ip, uint16_t port, XRT_ADDR_T* addr)
{
    if (!addr)
        return -1;
    std::memset(addr, 0, sizeof *addr);
    addr->family = XRT_AF_INET;
    addr->port = htons(port);
    addr->ip4 = ip;
    return 0;
}

int XRT_MakeAddr6(const uint8_t* ip6, uint16_t port, XRT_ADDR_T* addr)
{
    if (!addr || !ip6)
        return -1;
    std::memset(addr, 0, sizeof *addr);
    addr->family = XRT_AF_INET6;
    addr->port = htons(port);
    std::memcpy(addr->ip6, ip6, 16);
    return 0;
}

int XRT_SetAddrPort(XRT_ADDR_T* addr, uint16_t port)
{
    if (!addr)
        return -1;
    addr->port = htons(port);
    return 0;
}

int XRT_GetAddrType(const XRT_ADDR_T* addr) { return addr ? addr->family : -1; }

char* XRT_GetAddrString(const XRT_ADDR_T* addr, char* buf, size_t len)
{
    if (!addr || !buf)
        return nullptr;
    if (addr->family == XRT_AF_INET)
        return XRT_InetNtop(XRT_AF_INET, &addr->ip4, buf, len);
    if (addr->family == XRT_AF_INET6)
        return XRT_InetNtop(XRT_AF_INET6, addr->ip6, buf, len);
    return nullptr;
}

char* XRT_GetAddrStringStatic(const XRT_ADDR_T* addr)
{
    // Log lines on many threads call this at once: one buffer per thread.
    static thread_local char buf[128];
    // Cleared first, so a null address or unknown family yields an empty string, not the text of
    // the previous call. The next call on the same thread overwrites the result.
    buf[0] = '\0';
    XRT_GetAddrString(addr, buf, sizeof buf);
    return buf;
}

uint16_t XRT_GetAddrPort(const XRT_ADDR_T* addr) { return addr ? ntohs(addr->port) : 0; }

int XRT_GetAddr4Int(const XRT_ADDR_T* addr, uint32_t* out)
{
    if (!addr || !out || addr->family != XRT_AF_INET)
        return -1;
    *out = addr->ip4;
    return 0;
}

int XRT_GetAddr6(const XRT_ADDR_T* addr, uint8_t* out16)
{
    if (!addr || !out16 || addr->family == XRT_AF_INET)
        return -1;
    std::memcpy(out16, addr->ip6, 16);
    return 0;
}

int XRT_AddrToInfo(const XRT_ADDR_T* addr, XRT_ADDR_INFO_T* info)
{
    if (!addr || !info)
        return -1;
    // Zeroing matters for IPv4, which fills 4 of the address bytes. Unlike the source record, info
    // carries the port in host order.
    std::memset(info, 0, sizeof *info);
    info->family = addr->family;
    if (addr->family == XRT_AF_INET)
        std::memcpy(info->addr, &addr->ip4, 4);
    else
        std::memcpy(info->addr, addr->ip6, 16);
    info->port = ntohs(addr->port);
    return 0;
}

int XRT_CopyBytes(const void* src, size_t len, void* dst)
{
    if (!src || !len || !dst)
        return -1;
    std::memmove(dst, src, len);
    return 0;
}

int XRT_GetHostName(char* buf, size_t size)
{
    if (!buf || size == 0)
        return -1;
    return gethostname(buf, size) == 0 ? 0 : -1;
}

struct hostent* XRT_GetHostByName(const char* name)
{
    if (!name)
        return nullptr;
    // The entry lives in this thread's storage until its next call.
    struct Slot {
        hostent entry;
        char buf[8192];
    };
    static thread_local Slot slot;
    hostent* result = nullptr;
    int herr = 0;
    // A failed lookup can return 0 and still leave result null, so both are tested.
    if (gethostbyname_r(name, &slot.entry, slot.buf, sizeof slot.buf, &result, &herr) != 0 || !result)
        return nullptr;
    return result;
}
