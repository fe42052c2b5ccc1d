/*
 * Lists the host's network adapters with their hardware, IPv4, IPv6 and gateway addresses, and
 * looks up a hardware address by IPv4 address. Both queries take a fresh snapshot from the system,
 * merged into one record per interface name and sorted by interface index. The list query then
 * turns the snapshot into linked nodes on the heap, which the caller owns and must hand back to
 * the matching free function. No state is kept between calls.
 */
#include "xrt/XrtFile.h"

#include "xrt/XrtBase.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <map>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <new>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Interface {
    unsigned index = 0;
    std::string name;
    std::vector<uint8_t> hw;
    unsigned short hwType = 0;
    std::vector<std::pair<std::string, std::string>> ip4;
    std::vector<std::string> gateways;
    std::vector<std::vector<uint8_t>> ip6;
};

// Loopback gives 24, Ethernet 6, or 71 when sysfs has a wireless directory for the interface, and
// the rest 1. An interface without a packet-level entry keeps hwType 0 and so gets 1.
uint32_t AdapterType(const Interface& i)
{
    if (i.hwType == ARPHRD_LOOPBACK)
        return 24;
    if (i.hwType == ARPHRD_ETHER) {
        struct stat st;
        std::string wireless = "/sys/class/net/" + i.name + "/wireless";
        return stat(wireless.c_str(), &st) == 0 ? 71 : 6;
    }
    return 1;
}

// A null address, as a missing netmask may be, gives an empty string. Otherwise the caller must
// have made sure that it is an IPv4 one.
std::string Text4(const sockaddr* sa)
{
    char buf[INET_ADDRSTRLEN] = "";
    if (sa)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
    return buf;
}

// Default gateways per interface from the kernel's IPv4 routing table.
void ReadGateways(std::map<std::string, Interface>& ifs)
{
    std::ifstream in("/proc/net/route");
    std::string line;
    // The first line holds the column titles. If the file cannot be opened, both reads fail and
    // the interfaces simply have no gateways.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string name;
        unsigned long dest = 0, gw = 0, flags = 0;
        // std::hex stays in force for all three numbers. The destination is read only to reach the
        // columns after it.
        s >> name >> std::hex >> dest >> gw >> flags;
        auto it = ifs.find(name);
        // Flag 0x2 marks a route that goes through a gateway. Using find rather than indexing
        // keeps names unknown to getifaddrs from creating empty interfaces.
        if (it == ifs.end() || !(flags & 0x2) || gw == 0)
            continue;
        in_addr a;
        a.s_addr = static_cast<in_addr_t>(gw);  // the file holds it in host order of the wire bytes
        char buf[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a, buf, sizeof buf);
        auto& list = it->second.gateways;
        // Several routes can share one gateway, which is listed once.
        if (std::find(list.begin(), list.end(), buf) == list.end())
            list.push_back(buf);
    }
}

bool ReadInterfaces(std::vector<Interface>* out)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        XRT_OutputDebug("XRT_GetAdapterList: getifaddrs failed");
        return false;
    }
    std::map<std::string, Interface> ifs;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name || !a->ifa_addr)
            continue;
        // getifaddrs gives one entry per address, so the same name comes up repeatedly; indexing
        // by name gathers them all in one record.
        Interface& i = ifs[a->ifa_name];
        i.name = a->ifa_name;
        if (a->ifa_addr->sa_family == AF_PACKET) {
            auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            i.hwType = ll->sll_hatype;
            // sll_addr has room for 8 bytes while sll_halen can state more, hence the cap.
            i.hw.assign(ll->sll_addr, ll->sll_addr + std::min<int>(ll->sll_halen, 8));
        } else if (a->ifa_addr->sa_family == AF_INET) {
            i.ip4.emplace_back(Text4(a->ifa_addr), Text4(a->ifa_netmask));
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            auto* s6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            const auto* b = reinterpret_cast<const uint8_t*>(&s6->sin6_addr);
            i.ip6.emplace_back(b, b + 16);
        }
    }
    // Everything needed has been copied into strings and vectors by now, so the system's list can
    // go.
    freeifaddrs(list);
    ReadGateways(ifs);
    for (auto& kv : ifs) {
        // The gateways had to be matched while the records were still in the map, as the next line
        // moves them out. The index is 0 if the interface has vanished meanwhile.
        kv.second.index = if_nametoindex(kv.first.c_str());
        out->push_back(std::move(kv.second));
    }
    // The map runs in name order, which puts eth10 before eth2; callers get index order instead.
    std::sort(out->begin(), out->end(), [](const Interface& a, const Interface& b) { return a.index < b.index; });
    return true;
}

void FreeNodes(XRT_IP_NODE_T* n)
{
    while (n) {
        XRT_IP_NODE_T* next = n->pNext;
        delete n;
        n = next;
    }
}

// Appends at *tail; false when out of memory.
bool AddText(XRT_IP_NODE_T*** tail, const std::string& addr, const std::string& mask)
{
    auto* n = new (std::nothrow) XRT_IP_NODE_T;
    if (!n)
        return false;
    // Zeroing ends the list at this node and, with the copies below stopping one byte short, keeps
    // both texts terminated.
    std::memset(n, 0, sizeof *n);
    std::strncpy(n->v4.szAddr, addr.c_str(), sizeof n->v4.szAddr - 1);
    std::strncpy(n->v4.szMask, mask.c_str(), sizeof n->v4.szMask - 1);
    **tail = n;
    *tail = &n->pNext;
    return true;
}

bool AddBinary(XRT_IP_NODE_T*** tail, const std::vector<uint8_t>& addr)
{
    auto* n = new (std::nothrow) XRT_IP_NODE_T;
    if (!n)
        return false;
    std::memset(n, 0, sizeof *n);
    // Needs at least 16 bytes in addr; ReadInterfaces stores exactly that many.
    std::memcpy(n->byAddr6, addr.data(), 16);
    **tail = n;
    *tail = &n->pNext;
    return true;
}

} // namespace

int XRT_GetAdapterList(XRT_ADAPTER_T** out)
{
    if (!out)
        return -1;
    *out = nullptr;
    std::vector<Interface> ifs;
    if (!ReadInterfaces(&ifs))
        return -1;
    // With any IPv4 address about, the adapters that carry one; else every
    // adapter with IPv6 addresses.
    const bool anyIPv4 = std::any_of(ifs.begin(), ifs.end(), [](const Interface& i) { return !i.ip4.empty(); });
    XRT_ADAPTER_T* head = nullptr;
    XRT_ADAPTER_T** tail = &head;
    bool ok = true;
    for (const Interface& i : ifs) {
        // Where one adapter has IPv4 and another only IPv6, the second is left out, while the
        // first still lists its IPv6 addresses too.
        if (anyIPv4 ? i.ip4.empty() : i.ip6.empty())
            continue;
        auto* a = new (std::nothrow) XRT_ADAPTER_T;
        if (!a) {
            ok = false;
            break;
        }
        // Linked in straight after zeroing and before it is filled, so that a later failure can
        // free this adapter and its nodes through head.
        std::memset(a, 0, sizeof *a);
        *tail = a;
        tail = &a->pNext;
        a->dwIndex = i.index;
        std::strncpy(a->szName, i.name.c_str(), sizeof a->szName - 1);
        std::strncpy(a->szDescription, i.name.c_str(), sizeof a->szDescription - 1);
        a->dwAddrLen = static_cast<uint32_t>(i.hw.size());
        // At most 8 bytes, by the cap in ReadInterfaces.
        std::copy(i.hw.begin(), i.hw.end(), a->byAddr);
        a->dwType = AdapterType(i);
        a->bDhcpEnabled = 0;
        XRT_IP_NODE_T** ipTail = &a->pIpList;
        // Once ok is false the && skips every further allocation, in this loop and the two below.
        for (const auto& p : i.ip4)
            ok = ok && AddText(&ipTail, p.first, p.second);
        XRT_IP_NODE_T** gwTail = &a->pGatewayList;
        for (const auto& g : i.gateways)
            ok = ok && AddText(&gwTail, g, "");
        XRT_IP_NODE_T** v6Tail = &a->pIp6List;
        for (const auto& v : i.ip6)
            ok = ok && AddBinary(&v6Tail, v);
        if (!ok)
            break;
    }
    // All or nothing: a partial list is freed and the caller's pointer stays null. Success with a
    // null list means that no adapter had an address.
    if (!ok) {
        XRT_FreeAdapterList(head);
        return -1;
    }
    *out = head;
    return 0;
}

// Accepts null. The next pointer is read before its adapter is deleted, and lists that were never
// filled are null, which FreeNodes takes as empty.
int XRT_FreeAdapterList(XRT_ADAPTER_T* list)
{
    while (list) {
        XRT_ADAPTER_T* next = list->pNext;
        FreeNodes(list->pIpList);
        FreeNodes(list->pGatewayList);
        FreeNodes(list->pDnsList);
        FreeNodes(list->pIp6List);
        delete list;
        list = next;
    }
    return 0;
}

int XRT_GetMacAddr(const char* ip, uint8_t* mac, uint32_t* len)
{
    if (!ip || !mac || !len || *len == 0) {
        XRT_OutputDebug("XRT_GetMacAddr: parameter error, return XRT_ERROR");
        return -1;
    }
    std::vector<Interface> ifs;
    if (!ReadInterfaces(&ifs))
        return -1;
    for (const Interface& i : ifs) {
        // The match is on text and on the interface's first IPv4 address only, so ip must be
        // written the way inet_ntop writes it.
        if (!i.ip4.empty() && std::strcmp(i.ip4.front().first.c_str(), ip) == 0) {
            // On entry len is the room in mac, on return the full address length, even if less was
            // copied: room for 4 and a 6-byte address copies 4 and reports 6.
            uint32_t n = std::min<uint32_t>(*len, static_cast<uint32_t>(i.hw.size()));
            std::copy(i.hw.begin(), i.hw.begin() + n, mac);
            *len = static_cast<uint32_t>(i.hw.size());
            return 0;
        }
    }
    return -1;
}
