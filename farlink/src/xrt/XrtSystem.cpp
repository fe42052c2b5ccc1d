/*
 * Reports processor, memory and network interface figures from sysconf, /proc and /sys, and also
 * makes UUIDs, converts text and draws random numbers. Each query rereads its source, fills the
 * caller's record and returns 0, or -1 on failure. Two small readers serve the memory and
 * interface queries: one finds a "key: number" line, the other reads a file holding one number.
 * Both text conversions go through one iconv helper, whose result the caller frees.
 */
#include "xrt/XrtFile.h"

#include "xrt/XrtTimeScale.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <net/if.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <uuid/uuid.h>
#include <vector>

int XRT_GetCPUNumber()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// Meant to be called twice: a null or short buffer returns -1 with the needed size in len, and the
// second call brings that much room. The processors are counted anew each time, so the needed size
// can change in between.
int XRT_GetCPUPerformance(void* buf, uint32_t* len)
{
    if (!len)
        return -1;
    const int count = XRT_GetCPUNumber();
    const uint32_t needed = static_cast<uint32_t>(count) * sizeof(XRT_CPU_PERF_T);
    if (!buf || *len < needed) {
        *len = needed;
        return -1;
    }
    std::ifstream in("/proc/stat");
    if (!in)
        return -1;
    // At 100 ticks a second, 250 ticks become 250 * 10000000 / 100 = 25000000 units, or 2.5
    // seconds.
    const long hz = sysconf(_SC_CLK_TCK);
    if (hz <= 0)
        return -1;
    // Clock ticks to 100-ns units.
    auto units = [hz](unsigned long long ticks) { return static_cast<int64_t>(ticks * 10000000ull / hz); };
    std::memset(buf, 0, needed);
    auto* out = static_cast<XRT_CPU_PERF_T*>(buf);
    int filled = 0;
    std::string line;
    while (std::getline(in, line) && filled < count) {
        // Skips the "cpu" line with the totals, whose fourth character is a space, and takes
        // "cpu0" and so on. Records follow the order of the file: if cpu1 is offline, cpu2 lands
        // at index 1.
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        std::istringstream s(line);
        std::string name;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
        s >> name >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
        XRT_CPU_PERF_T& p = out[filled++];
        // Waiting for I/O counts as idle. Busy time is kernel plus user minus idle: with user 10,
        // system 5, idle 80 and iowait 5 that is 90 + 10 - 85 = 15.
        p.llIdleTime = units(idle + iowait);
        // Kernel time includes the idle time, as callers expect of it.
        p.llKernelTime = units(system + irq + softirq + idle + iowait);
        p.llUserTime = units(user + nice);
        // This and the interrupt time are already part of the kernel time, so don't add them
        // again.
        p.llDpcTime = units(softirq);
        p.llInterruptTime = units(irq);
    }
    return filled == count ? 0 : -1;
}

namespace {

bool ReadKeyed(const char* path, const char* key, uint64_t* kb)
{
    std::ifstream in(path);
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line)) {
        // The colon test keeps a key from matching a longer one, as "Active" would match
        // "Active(anon)".
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') {
            *kb = std::strtoull(line.c_str() + n + 1, nullptr, 10);
            return true;
        }
    }
    return false;
}

bool ReadNumber(const std::string& path, uint64_t* value)
{
    std::ifstream in(path);
    long long v;
    // Read as signed so that a -1, which the speed file can hold for an unknown speed, is refused
    // instead of becoming a huge number. On failure the caller's value stays as it was.
    if (!(in >> v) || v < 0)
        return false;
    *value = static_cast<uint64_t>(v);
    return true;
}

} // namespace

int XRT_GetMemoryStatus(XRT_MEMORY_STATUS_T* out)
{
    if (!out)
        return -1;
    uint64_t total, avail, swapTotal, swapFree, vmSize;
    // All five values are read before the record is touched, so a failure here leaves it
    // unchanged.
    if (!ReadKeyed("/proc/meminfo", "MemTotal", &total) || !ReadKeyed("/proc/meminfo", "MemAvailable", &avail) ||
        !ReadKeyed("/proc/meminfo", "SwapTotal", &swapTotal) || !ReadKeyed("/proc/meminfo", "SwapFree", &swapFree) ||
        !ReadKeyed("/proc/self/status", "VmSize", &vmSize))
        return -1;
    out->ullTotalPhys = total * 1024;
    out->ullAvailPhys = avail * 1024;
    out->ullTotalPageFile = swapTotal * 1024;
    out->ullAvailPageFile = swapFree * 1024;
    // The process's address space: its limit, else the 47-bit user space.
    rlimit rl;
    uint64_t limit = 1ull << 47;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        limit = rl.rlim_cur;
    out->ullTotalVirtual = limit;
    uint64_t used = vmSize * 1024;
    // Guards the unsigned subtraction, which would wrap if more is in use than the limit allows.
    out->ullAvailVirtual = used < limit ? limit - used : 0;
    return 0;
}

int XRT_GetIfStatistics(XRT_IF_STAT_T* stat)
{
    if (!stat)
        return -1;
    char name[IF_NAMESIZE];
    // dwIndex is the one input field; the caller sets it before the call.
    if (!if_indextoname(stat->dwIndex, name))
        return -1;
    const std::string base = std::string("/sys/class/net/") + name + "/";
    uint64_t rxBytes, rxPackets, txBytes, txPackets, speed = 0;
    if (!ReadNumber(base + "statistics/rx_bytes", &rxBytes) || !ReadNumber(base + "statistics/rx_packets", &rxPackets) ||
        !ReadNumber(base + "statistics/tx_bytes", &txBytes) || !ReadNumber(base + "statistics/tx_packets", &txPackets))
        return -1;
    // Megabits per second in the system's file, bits per second here; unknown is 0.
    if (ReadNumber(base + "speed", &speed))
        speed *= 1000000;
    std::memset(stat->szName, 0, sizeof stat->szName);
    std::strncpy(stat->szName, name, sizeof stat->szName - 1);
    stat->dwSpeed = static_cast<uint32_t>(speed);
    // The counters keep their low 32 bits and start again after 4294967295. Subtracting two
    // samples as uint32_t stays right across one wrap.
    stat->dwInBytes = static_cast<uint32_t>(rxBytes);
    stat->dwInPackets = static_cast<uint32_t>(rxPackets);
    stat->dwOutBytes = static_cast<uint32_t>(txBytes);
    stat->dwOutPackets = static_cast<uint32_t>(txPackets);
    return 0;
}

int XRT_CreateUUID(XRT_UUID_T* uuid)
{
    if (!uuid)
        return -1;
    uuid_t u;
    uuid_generate(u);
    // The record's fields are numbers; the bytes come in the UUID's own order.
    uuid->Data1 = static_cast<uint32_t>(u[0]) << 24 | static_cast<uint32_t>(u[1]) << 16 |
                  static_cast<uint32_t>(u[2]) << 8 | u[3];
    // Bytes 0x12 and 0x34 give 0x1234 on any machine, so XRT_UUIDToString prints them in the same
    // order.
    uuid->Data2 = static_cast<uint16_t>(u[4] << 8 | u[5]);
    uuid->Data3 = static_cast<uint16_t>(u[6] << 8 | u[7]);
    std::memcpy(uuid->Data4, u + 8, 8);
    return 0;
}

int XRT_UUIDToString(const XRT_UUID_T* uuid, char* buf, size_t len)
{
    // 36 characters and the terminator.
    if (!uuid || !buf || len < 37)
        return -1;
    std::snprintf(buf, len, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", uuid->Data1, uuid->Data2,
                  uuid->Data3, uuid->Data4[0], uuid->Data4[1], uuid->Data4[2], uuid->Data4[3], uuid->Data4[4],
                  uuid->Data4[5], uuid->Data4[6], uuid->Data4[7]);
    return 0;
}

namespace {

char* Convert(const char* text, const char* to, const char* from)
{
    // Null text gives an allocated empty string, so a null result means the conversion failed.
    if (!text)
        return strdup("");
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    size_t inLeft = std::strlen(text);
    // Room for growth: a two-byte GB18030 character can take three bytes in UTF-8. One byte is
    // held back below for the terminator.
    std::vector<char> out(inLeft * 4 + 8);
    char* in = const_cast<char*>(text);
    char* dst = out.data();
    size_t outLeft = out.size() - 1;
    size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    // A call without input writes out anything the converter still holds.
    if (rc != static_cast<size_t>(-1))
        rc = iconv(cd, nullptr, nullptr, &dst, &outLeft);
    iconv_close(cd);
    // An invalid or cut-off sequence fails the whole conversion; no partial text is returned.
    if (rc == static_cast<size_t>(-1))
        return nullptr;
    *dst = '\0';
    return strdup(out.data());
}

} // namespace

// "Ansi" means GB18030 here, whatever the process's locale is.
char* XRT_AnsiToUtf8(const char* text) { return Convert(text, "UTF-8", "GB18030"); }
char* XRT_Utf8ToAnsi(const char* text) { return Convert(text, "GB18030", "UTF-8"); }

int XRT_Rand()
{
    // Seeded from the tick count on every call.
    srand(XRT_GetTickCount());
    return rand();
}
