/*
 * Finds this host's IPv4 address once and keeps it for the process. GetLocalIp tries the
 * environment override, then the network interfaces, then the host name, and stores the first
 * result that isn't empty. The mutex covers the cache and the whole lookup, so callers arriving
 * meanwhile wait for its result.
 */
#include "LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

std::mutex g_mx;
std::string g_cached;

// The first IPv4 address of an interface that is up and not loopback.
std::string InterfaceAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::string found;
    for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text))
            found = text;
    }
    freeifaddrs(list);
    return found;
}

// The host name's first IPv4 address (on Debian usually 127.0.1.1).
std::string HostNameAddress()
{
    char name[256] = {};
    // One byte is held back: a cut name need not be terminated by gethostname, and the zeroed last
    // byte ends it.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res)
        return {};
    std::string found;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text))
        found = text;
    freeaddrinfo(res);
    return found;
}

} // namespace

bool GetLocalIp(QString& out)
{
    std::lock_guard<std::mutex> lock(g_mx);
    bool looked = false;
    // A failed lookup leaves the cache empty, so the next call tries again.
    if (g_cached.empty()) {
        const char* over = std::getenv("CASTDESK_LOCAL_IP");
        std::string a = over && *over ? std::string(over) : InterfaceAddress();
        if (a.empty())
            a = HostNameAddress();
        if (!a.empty()) {
            g_cached = a;
            looked = true;
        }
    }
    out = QString::fromStdString(g_cached);
    return looked;
}
