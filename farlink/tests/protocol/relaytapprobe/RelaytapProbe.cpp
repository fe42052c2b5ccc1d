// A stand-in for Relaytap with the fourteen entry points the binding resolves:
// it records each call and its arguments, fails the call it is told to, and
// answers a start with a description at once. Built twice: whole, and without
// Relaytap_SetBindPort as older libraries are.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

// Calls that go through Record build up one text of names and arguments, which Probe_Calls hands
// back, so order and values can be compared as a string. Probe_Reset empties that text and names
// the call to fail. The message callback given at session creation is kept and used by Start. The
// shared state sits behind g_lock, while the last error belongs to each thread.
#define PROBE_API extern "C" __attribute__((visibility("default")))

namespace {
typedef int (*MsgCallBack)(int, int, void*, int, const char*, int*);
typedef int (*DataCallBack)(int, int, int, const char*, int);
typedef void (*LogFun)(int, const char*);

// Start hands this over as an untyped pointer, so the order and sizes of the fields are the
// contract with the callback.
struct DescribeInfo {
    uint32_t dwSize;
    uint32_t dwSdpLen;
    char szMediaHeader[80];
    char byZero[8];
    const char* pSdp;
};

std::mutex g_lock;
std::string g_calls;
std::string g_failName;
int g_failError = 0;
thread_local int t_lastError = 0;
LogFun g_log = nullptr;
MsgCallBack g_msg = nullptr;
int g_next = 0;
int g_live = 0;

// 0, or -1 with the last error set when the call is the one to fail.
int Record(const std::string& name, const std::string& args)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_calls += name + "(" + args + ");";
    if (g_failName == name) {
        t_lastError = g_failError;
        return -1;
    }
    t_lastError = 0;
    return 0;
}
}  // namespace

// A null failName disarms the failure. Live sessions, the next session number and the stored
// callbacks carry over.
PROBE_API void Probe_Reset(const char* failName, int error)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_calls.clear();
    g_failName = failName ? failName : "";
    g_failError = error;
}

PROBE_API const char* Probe_Calls()
{
    std::lock_guard<std::mutex> l(g_lock);
    // Static, so the returned pointer outlives the lock; the next Probe_Calls overwrites the text.
    static std::string copy;
    copy = g_calls;
    return copy.c_str();
}

PROBE_API int Probe_LiveSessions()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_live;
}

PROBE_API int Relaytap_SetTCPPortRange(int first, int last)
{
    return Record("SetTCPPortRange", std::to_string(first) + "," + std::to_string(last));
}

PROBE_API int Relaytap_SetUDPPortRange(int first, int last)
{
    return Record("SetUDPPortRange", std::to_string(first) + "," + std::to_string(last));
}

PROBE_API int Relaytap_SetWriteLogFun(LogFun fn)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_log = fn;
    return 0;
}

PROBE_API int Relaytap_InitLib()
{
    int rc = Record("InitLib", "");
    LogFun fn;
    {
        std::lock_guard<std::mutex> l(g_lock);
        fn = g_log;
    }
    // Called with g_lock released: the mutex is not recursive, so a log function that called back
    // into the probe would otherwise deadlock.
    if (fn != nullptr)
        fn(1, "probe library ready");
    return rc;
}

PROBE_API int Relaytap_FiniLib()
{
    return Record("FiniLib", "");
}

PROBE_API int Relaytap_SetRecvTimeout(int ms)
{
    return Record("SetRecvTimeout", std::to_string(ms));
}

PROBE_API int Relaytap_SetLocalIP(const char* addr, int family)
{
    // The family is part of the recorded name, so a failure can be armed for one family:
    // "SetLocalIP/2" fails family 2 alone.
    return Record("SetLocalIP/" + std::to_string(family), addr ? addr : "null");
}

PROBE_API int Relaytap_CreateSessionEx(MsgCallBack msg, DataCallBack, void*)
{
    // Record takes g_lock itself, so it must return before the lock below. A failed create uses up
    // no session number.
    if (Record("CreateSessionEx", "") != 0)
        return -1;
    std::lock_guard<std::mutex> l(g_lock);
    g_msg = msg;
    ++g_live;
    return g_next++;
}

PROBE_API int Relaytap_DestroySession(int session)
{
    int rc = Record("DestroySession", std::to_string(session));
    std::lock_guard<std::mutex> l(g_lock);
    --g_live;
    return rc;
}

#ifndef PROBE_NO_BIND_PORT
PROBE_API int Relaytap_SetBindPort(int session, const uint16_t* ports)
{
    std::string args = std::to_string(session);
    // The caller's array must hold at least five ports.
    for (int i = 0; i < 5; ++i)
        args += "," + std::to_string(ports[i]);
    return Record("SetBindPort", args);
}
#endif

PROBE_API int Relaytap_SetParams(int session, const void*)
{
    return Record("SetParams", std::to_string(session));
}

PROBE_API int Relaytap_Start(int session, const char* url, const char* agent, int transport, const char* credentials)
{
    if (Record("Start", std::to_string(session) + "," + url + "," + agent + "," + std::to_string(transport) + "," +
                            credentials) != 0)
        return -1;
    MsgCallBack msg;
    {
        std::lock_guard<std::mutex> l(g_lock);
        msg = g_msg;
    }
    static const char kSdp[] = "v=0\r\ns=probe\r\n";
    DescribeInfo info = {};
    info.dwSize = sizeof info;
    // The length leaves out the terminating zero: 14 bytes here.
    info.dwSdpLen = sizeof kSdp - 1;
    // All 80 characters are filled, the first eight then overwritten, so the field has no
    // terminator.
    std::memset(info.szMediaHeader, '0', sizeof info.szMediaHeader);
    std::memcpy(info.szMediaHeader, "5A515742", 8);
    info.pSdp = kSdp;
    // Runs on the caller's thread before Start returns. info lives on this stack, so the callback
    // must copy what it keeps.
    if (msg != nullptr)
        msg(session, 1, &info, 0, nullptr, nullptr);
    return 0;
}

PROBE_API int Relaytap_Stop(int session)
{
    return Record("Stop", std::to_string(session));
}

PROBE_API int Relaytap_GetLastErrorByTls()
{
    return t_lastError;
}
