// A stand-in for Remuxlib with the six entry points the binding resolves: it
// records each call and its arguments, and fails the call it is told to.
// Built twice: whole, and without the output registration and input entries.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

// Each library entry point writes its name and arguments into one shared text through Record, and
// returns the armed code if its name matches, else 0. Probe_Reset sets the failure and clears the
// text, and Probe_Calls reads it back. Create and Release also keep the set of live handles that
// Probe_Live counts.
#define PROBE_API extern "C" __attribute__((visibility("default")))

namespace {
std::mutex g_lock;
std::string g_calls;
std::string g_failName;
uint32_t g_failCode = 0;
std::set<uintptr_t> g_live;  // created and not released
// Handles are plain numbers that are never dereferenced: the first is 0x1000, the next 0x1010.
// Probe_Reset does not restart them, so they stay distinct.
uintptr_t g_next = 0x1000;

uint32_t Record(const char* name, const std::string& args)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_calls += std::string(name) + "(" + args + ");";
    // The match is on the full name, RMXL_ prefix included. An armed code of 0 still reads as
    // success.
    return g_failName == name ? g_failCode : 0;
}

std::string Hex(const void* p)
{
    char b[32];
    std::snprintf(b, sizeof b, "%#lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return p ? b : "null";
}

// Read straight through the caller's pointer, so the layout must match the struct the caller fills
// in.
struct CreateParam {
    const uint8_t* pHeader;
    uint32_t nHeaderLength;
    uint32_t nTarget;
    uint32_t nPacketSize;
};
}  // namespace

PROBE_API void Probe_Reset(const char* failName, uint32_t code)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_calls.clear();
    g_failName = failName ? failName : "";
    g_failCode = code;
}

PROBE_API const char* Probe_Calls()
{
    std::lock_guard<std::mutex> l(g_lock);
    static std::string copy;
    copy = g_calls;
    return copy.c_str();
}

PROBE_API int Probe_Live()
{
    std::lock_guard<std::mutex> l(g_lock);
    return int(g_live.size());
}

PROBE_API uint32_t RMXL_Create(void** handle, const CreateParam* p)
{
    // Only the first header byte is recorded, so a header that is not null must have at least one.
    uint32_t rc = Record("RMXL_Create", "header=" + std::string(p->pHeader ? std::to_string(p->pHeader[0]) : "null") +
                                            ",len=" + std::to_string(p->nHeaderLength) +
                                            ",target=" + std::to_string(p->nTarget) +
                                            ",packet=" + std::to_string(p->nPacketSize));
    // On failure *handle is left untouched and no handle number is used up.
    if (rc == 0) {
        std::lock_guard<std::mutex> l(g_lock);
        *handle = reinterpret_cast<void*>(g_next);
        g_live.insert(g_next);
        g_next += 0x10;
    }
    return rc;
}

PROBE_API uint32_t RMXL_Start(void* h, const char* source, const char* target)
{
    return Record("RMXL_Start", Hex(h) + "," + (source ? source : "null") + "," + (target ? target : "null"));
}

#ifndef PROBE_PARTIAL
PROBE_API uint32_t RMXL_RegisterOutputDataCallBack(void* h, void (*cb)(void*, void*), void* user)
{
    // The callback is only noted, not stored or called. user is printed as a decimal number: a
    // pointer value of 3 gives "slot=3".
    return Record("RMXL_RegisterOutputDataCallBack",
                  Hex(h) + "," + (cb ? "cb" : "null") + ",slot=" + std::to_string(reinterpret_cast<uintptr_t>(user)));
}

PROBE_API uint32_t RMXL_InputData(void* h, int32_t type, const uint8_t* data, uint32_t len)
{
    // The byte widens to int, so -1 for null data cannot be mistaken for a real byte of 0 to 255.
    return Record("RMXL_InputData", Hex(h) + ",type=" + std::to_string(type) + ",len=" + std::to_string(len) +
                                        ",first=" + std::to_string(data ? data[0] : -1));
}
#endif

PROBE_API uint32_t RMXL_Stop(void* h)
{
    return Record("RMXL_Stop", Hex(h));
}

PROBE_API uint32_t RMXL_Release(void* h)
{
    uint32_t rc = Record("RMXL_Release", Hex(h));
    // A release told to fail keeps its handle in the live count.
    if (rc == 0) {
        std::lock_guard<std::mutex> l(g_lock);
        g_live.erase(reinterpret_cast<uintptr_t>(h));
    }
    return rc;
}
