/*
 * Loads the Relaytap library on demand and forwards session calls to exports looked up by name at
 * each call. The library handle and the count of live sessions are shared by all threads; one
 * mutex orders loading, unloading and timeout changes, while the session calls take no lock.
 * LoadTransUnitLib has to succeed before a session can be created, and each session created needs
 * one DestroySession, because UnloadWhenUnused goes by the count.
 */
#include "base/protocol/TransUnitMgr.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSocket.h"

int32_t CTransUnitMgr::m_iInitCount = 0;

namespace {

// These types must match the exports they are used for: the lookup goes by name alone, and nothing
// checks the signature.
typedef int (*FN_VOID)();
typedef int (*FN_INT)(int);
typedef int (*FN_INT2)(int, int);
typedef int (*FN_LOGFUN)(void (*)(int, const char*));
typedef int (*FN_LOCALIP)(const char*, int);
typedef int (*FN_CREATE)(TRANSUNIT_MSG_CB, TRANSUNIT_DATA_CB, void*);
typedef int (*FN_SESSION_PTR)(int, const void*);
typedef int (*FN_START)(int, const char*, const char*, int, const char*);

// Written with LibLock held, but atomic because IsLoaded and Resolve read it without the lock.
std::atomic<void*> g_library{nullptr};
std::atomic<int32_t> g_sessions{0};

XRT_MUTEX_T* LibLock()
{
    // A function-local static is set up once even if threads race to the first call, so the mutex
    // exists before anyone locks it, whatever the order of static initialisation.
    static XRT_MUTEX_T* lock = [] {
        static XRT_MUTEX_T m;
        XRT_MutexCreate(&m, 0);
        return &m;
    }();
    return lock;
}

// Null means either that the library is not loaded or that it lacks the export; callers that must
// tell the two apart ask IsLoaded as well.
void* Resolve(const char* name)
{
    void* lib = g_library.load();
    return lib != nullptr ? XRT_GetProcAddress(lib, name) : nullptr;
}

template <typename F>
F Fn(const char* name)
{
    return reinterpret_cast<F>(Resolve(name));
}

void NotLoaded(const char* op)
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CTransUnitMgr::%s dll(Relaytap.dll) Not Load", op);
}

void RelaytapLog(int level, const char* text)
{
    // A level outside the three known ones is logged as debug. The text goes in as an argument of
    // "%s", so percent signs in it are not read as formats.
    uint32_t l = level == SDK_LOG_ERR || level == SDK_LOG_DBG || level == SDK_LOG_INF ? uint32_t(level) : SDK_LOG_DBG;
    WriteSdkLog(l, "Relaytap", 0, "%s", text != nullptr ? text : "");
}

void CallFini()
{
    FN_VOID fini = Fn<FN_VOID>("Relaytap_FiniLib");
    if (fini != nullptr) {
        fini();
    }
}

// The caller holds LibLock. The handle has to stay set until CallFini returns, since the export is
// found through it.
void FreeLibraryLocked()
{
    if (g_library.load() != nullptr) {
        CallFini();
        XRT_Sleep(100);
        // Clearing the handle before the library is freed makes a later Resolve return null
        // instead of searching an unloaded library.
        void* lib = g_library.exchange(nullptr);
        XRT_FreeLibrary(lib);
    }
}

}  // namespace

bool CTransUnitMgr::IsLoaded()
{
    return g_library.load() != nullptr;
}

int32_t CTransUnitMgr::LiveSessions()
{
    return g_sessions.load();
}

bool CTransUnitMgr::LoadTransUnitLib()
{
    XRT_MutexLock(LibLock());
    // A repeated call finds the handle set and returns true without a second initialisation. Loads
    // are not counted, so one unload undoes any number of them.
    if (g_library.load() == nullptr) {
        void* lib = GetGlobalCtrl()->LoadComponentLib(3);
        if (lib == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Load Relaytap failed[syserr: %d]", errno);
            SetLastErrorNumber(FLK_ERR_LOAD_RELAYTAP);
            XRT_MutexUnlock(LibLock());
            return false;
        }
        // Stored before the set-up is complete because Fn resolves through this handle; the port
        // ranges and InitLib below would otherwise find no exports.
        g_library.store(lib);
        uint16_t lo = 0, hi = 0;
        FN_INT2 tcp = Fn<FN_INT2>("Relaytap_SetTCPPortRange");
        // The range is passed on only when the export exists and the global setting answers 0;
        // otherwise Relaytap keeps what it has. The same holds for UDP.
        if (tcp != nullptr && GetGlobalCtrl()->GetTcpPortRange(&lo, &hi) == 0) {
            tcp(lo, hi);
        }
        FN_INT2 udp = Fn<FN_INT2>("Relaytap_SetUDPPortRange");
        lo = hi = 0;
        if (udp != nullptr && GetGlobalCtrl()->GetUdpPortRange(&lo, &hi) == 0) {
            udp(lo, hi);
        }
        if (InitLib() != 0) {
            // No CallFini is needed here: InitLib has already undone a successful initialisation
            // before it reports failure.
            g_library.store(nullptr);
            XRT_FreeLibrary(lib);
            XRT_MutexUnlock(LibLock());
            return false;
        }
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "CTransUnitMgr::LoadTransUnitLib Load Succ, m_iInitCount = %d",
                    m_iInitCount);
    }
    XRT_MutexUnlock(LibLock());
    return true;
}

int CTransUnitMgr::InitLib()
{
    // The log hook goes in first so that messages from Relaytap_InitLib already reach the SDK log.
    FN_LOGFUN setLog = Fn<FN_LOGFUN>("Relaytap_SetWriteLogFun");
    if (setLog != nullptr) {
        setLog(&RelaytapLog);
    }
    FN_VOID init = Fn<FN_VOID>("Relaytap_InitLib");
    // A library without this export counts as failed, and the -1 makes LoadTransUnitLib free it
    // again.
    int rc = init != nullptr ? init() : -1;
    uint32_t timeout = GetGlobalCtrl()->GetCommandTimeout(0x30003);
    FN_INT setTimeout = Fn<FN_INT>("Relaytap_SetRecvTimeout");
    if (timeout != 0 && setTimeout != nullptr) {
        setTimeout(static_cast<int>(timeout));
    }
    GlobalCtrl* g = GetGlobalCtrl();
    // The bind flag is set when the answer is 0.
    if (g->IsBindLocalIP() == 0) {
        FN_LOCALIP setIp = Fn<FN_LOCALIP>("Relaytap_SetLocalIP");
        char ip4[16] = {};
        g->GetValidIPString(ip4);
        if (setIp == nullptr || setIp(ip4, XRT_AF_INET) == -1) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Set ipv4 fail.");
            // Only a successful Relaytap_InitLib is paired with a fini; the caller then just frees
            // the library.
            if (rc == 0) {
                CallFini();
            }
            return -1;
        }
        uint8_t ip6[16] = {};
        g->GetValidIPv6Addr(ip6);
        if (SetLocalIP(ip6, XRT_AF_INET6) == -1) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Set ipv6 fail.");
            if (rc == 0) {
                CallFini();
            }
            return -1;
        }
    }
    return rc;
}

// Unloads whatever the session count says and returns true even when nothing was loaded.
// UnloadWhenUnused is the entry that looks at the count first.
bool CTransUnitMgr::UnloadTransUnitLib()
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CTransUnitMgr::UnloadTransUnitLib");
    XRT_MutexLock(LibLock());
    if (g_library.load() != nullptr) {
        FreeLibraryLocked();
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CTransUnitMgr::UnloadTransUnitLib, m_iInitCount = %d",
                    m_iInitCount);
    }
    XRT_MutexUnlock(LibLock());
    return true;
}

void CTransUnitMgr::UnloadWhenUnused()
{
    XRT_MutexLock(LibLock());
    bool unused = g_sessions.load() == 0;
    XRT_MutexUnlock(LibLock());
    if (unused) {
        UnloadTransUnitLib();
    }
}

// Zero means no change and succeeds at once. False comes back only when the library is not loaded
// and report is set; a missing export still counts as success.
bool CTransUnitMgr::SetRecvTimeout(uint32_t ms, bool report)
{
    if (ms == 0) {
        return true;
    }
    XRT_MutexLock(LibLock());
    bool ok = true;
    if (g_library.load() != nullptr) {
        FN_INT fn = Fn<FN_INT>("Relaytap_SetRecvTimeout");
        if (fn != nullptr) {
            fn(static_cast<int>(ms));
        }
    } else if (report) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CTransUnitMgr::InitLib dll(Relaytap.dll) Not Load");
        ok = false;
    }
    XRT_MutexUnlock(LibLock());
    return ok;
}

// The family decides how addr is read: 16 raw bytes for XRT_AF_INET6, otherwise text that is
// already terminated. Fifteen zero bytes followed by a 1, for instance, reach Relaytap as "::1".
int CTransUnitMgr::SetLocalIP(const void* addr, int family)
{
    FN_LOCALIP fn = Fn<FN_LOCALIP>("Relaytap_SetLocalIP");
    if (!IsLoaded() || fn == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CTransUnitMgr::Start dll(Relaytap.dll) Not Load");
        return -1;
    }
    if (family == XRT_AF_INET6) {
        // Relaytap takes text; no chosen address clears its setting.
        static const uint8_t kZero[16] = {};
        char text[INET6_ADDRSTRLEN] = {};
        if (addr != nullptr && std::memcmp(addr, kZero, 16) != 0) {
            inet_ntop(AF_INET6, addr, text, sizeof text);
        }
        return fn(text, family);
    }
    return fn(addr != nullptr ? static_cast<const char*>(addr) : "", family);
}

// Binds nothing: it only tells whether the loaded library offers per-session port binding, which
// SetBindPort then performs. It is also false while no library is loaded.
bool CTransUnitMgr::SetClientBindPort()
{
    if (Resolve("Relaytap_SetBindPort") == nullptr) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Relaytap.dll did not find Relaytap_SetBindPort ");
        return false;
    }
    return true;
}

uint32_t CTransUnitMgr::MapRelaytapError(int32_t error)
{
    // This range is shifted down by 100000, so 100404 becomes 404. Codes 1 and 2 land on numbers
    // that 100403 and 100402 also give, and anything else becomes 7.
    if (error >= 100401 && error <= 100446) {
        return static_cast<uint32_t>(error - 100000);
    }
    switch (error) {
    case 0: return 0;
    case 1: return 403;
    case 2: return 402;
    default: return 7;
    }
}

uint32_t CTransUnitMgr::Relaytap_GetLastError()
{
    FN_VOID fn = Fn<FN_VOID>("Relaytap_GetLastErrorByTls");
    if (fn == nullptr) {
        NotLoaded("Relaytap_GetLastError");
        // The same 7 that MapRelaytapError gives for an unlisted code, so the log line is what
        // shows that the library could not be asked.
        return 7;
    }
    return MapRelaytapError(fn());
}

int CTransUnitMgr::CreateSession(TRANSUNIT_MSG_CB msg, TRANSUNIT_DATA_CB data)
{
    FN_CREATE fn = Fn<FN_CREATE>("Relaytap_CreateSessionEx");
    if (fn == nullptr) {
        NotLoaded("CreateSession");
        return -1;
    }
    int session = fn(msg, data, nullptr);
    // A failed creation is not counted and must not be followed by DestroySession, or the count
    // would fall below the number of real sessions.
    if (session >= 0) {
        g_sessions.fetch_add(1);
    }
    return session;
}

int CTransUnitMgr::DestroySession(int session)
{
    FN_INT fn = Fn<FN_INT>("Relaytap_DestroySession");
    if (fn == nullptr) {
        NotLoaded("DestroySession");
        return -1;
    }
    int rc = fn(session);
    // The count drops whatever Relaytap answered, so a destroy that reports failure must not be
    // repeated for the same session.
    g_sessions.fetch_sub(1);
    return rc;
}

int CTransUnitMgr::SetBindPort(int session, const void* ports40)
{
    FN_SESSION_PTR fn = Fn<FN_SESSION_PTR>("Relaytap_SetBindPort");
    if (fn == nullptr) {
        NotLoaded("SetBindPort");
        return -1;
    }
    return fn(session, ports40);
}

int CTransUnitMgr::SetParams(int session, const void* params)
{
    // Checked apart from the export so that the log distinguishes a library that is not loaded
    // from one too old to have Relaytap_SetParams.
    if (!IsLoaded()) {
        NotLoaded("SetParams");
        return -1;
    }
    FN_SESSION_PTR fn = Fn<FN_SESSION_PTR>("Relaytap_SetParams");
    if (fn == nullptr) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Relaytap.dll is old, Relaytap_SetParams is not defined");
        return -1;
    }
    return fn(session, params);
}

// Does not load the library by itself; without it the call logs and returns -1. Otherwise the
// result is Relaytap's own, passed on unchanged.
int CTransUnitMgr::Start(int session, const char* url, const char* userAgent, int transport, const char* credentials)
{
    FN_START fn = Fn<FN_START>("Relaytap_Start");
    if (fn == nullptr) {
        NotLoaded("Start");
        return -1;
    }
    return fn(session, url, userAgent, transport, credentials);
}

// Leaves the live count alone, so a stopped session still keeps UnloadWhenUnused from unloading
// until DestroySession is called.
int CTransUnitMgr::Stop(int session)
{
    FN_INT fn = Fn<FN_INT>("Relaytap_Stop");
    if (fn == nullptr) {
        NotLoaded("Stop");
        return -1;
    }
    return fn(session);
}
