/*
 * Binds a QoS library at run time and shares one loaded copy among its users by a count. The first
 * LoadQosLib loads the library, fills the entry table and runs its init; further ones only add to
 * the count, and the last UnloadQosLib runs fini, empties the table and frees the library. The
 * client calls read the atomic pointers without taking the lock, so a user must keep its load
 * until its last call has returned. A failure code from a client call is logged, stored as 700
 * plus the code, and returned as -1.
 */
#include "base/QosOperate.h"

#include <atomic>
#include <cerrno>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtBase.h"

namespace {

typedef int (*FN_VOID)();
typedef int (*FN_CREATE)(const void*);
typedef int (*FN_INT)(int);
typedef int (*FN_INT2)(int, int);
typedef int (*FN_ADD)(int, const void*, int);
typedef int (*FN_CB)(int, QOS_RAW_DATA_CB, void*);

enum {
    kInit, kFini, kCreate, kDestroy, kAddPacket, kSetCb, kSetMode, kGetInfo, kErrString, kVersion, kNames
};
// In the order of the enum above, which indexes this table and g_entries alike. The library is
// searched for exactly these strings, so their spelling is part of the binding; the error lines
// name the same entries with private_ in place of orv_.
const char* const kNamesOf[kNames] = {
    "orv_qos_lib_init",          "orv_qos_lib_fini",
    "orv_qos_client_create",     "orv_qos_client_destroy",
    "orv_qos_client_add_pacekt", "orv_qos_client_set_cb_for_raw_data",
    "orv_qos_client_set_mode",   "orv_qos_get_qos_info",
    "orv_qos_get_err_string",    "orv_qos_lib_get_version",
};

// Atomic because the client calls read them without Lock().
std::atomic<void*> g_library{nullptr};
std::atomic<void*> g_entries[kNames];
// Uses of the loaded library, read and changed only under Lock().
int32_t g_initCount = 0;

// The initializer of a local static runs once even when threads race to the first call, so nobody
// can lock the mutex before it is created.
XRT_MUTEX_T* Lock()
{
    static XRT_MUTEX_T* lock = [] {
        static XRT_MUTEX_T m;
        XRT_MutexCreate(&m, 0);
        return &m;
    }();
    return lock;
}

// F must be the signature of the entry at that index, as the cast can't check it.
template <typename F>
F Entry(int which)
{
    return reinterpret_cast<F>(g_entries[which].load());
}

// Not loaded: a debug line and -1, the last error left alone. Entry missing: an
// error line and -1.
template <typename F>
bool Reach(int which, const char* shortName, const char* entryName, F* fn)
{
    if (g_library.load() == nullptr) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CQosOperate::DLL Not Load(%s)", shortName);
        return false;
    }
    *fn = Entry<F>(which);
    if (*fn == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CQosOperate::GetAddress %s fail", entryName);
        return false;
    }
    return true;
}

}  // namespace

int32_t CQosOperate::InitCount()
{
    XRT_MutexLock(Lock());
    int32_t n = g_initCount;
    XRT_MutexUnlock(Lock());
    return n;
}

int CQosOperate::LoadQosLib()
{
    XRT_MutexLock(Lock());
    // Init runs only when the count leaves 0. A further use just adds to it and needs an
    // UnloadQosLib of its own.
    if (g_initCount > 0) {
        ++g_initCount;
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "CQosOperate::LoadQosLib Lib Already Load, m_iInitCount = %d",
                    g_initCount);
        XRT_MutexUnlock(Lock());
        return 1;
    }
    void* lib = g_library.load();
    if (lib == nullptr) {
        lib = GetGlobalCtrl()->LoadComponentLib(4);
        if (lib == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Load Qos failed[syserr: %d]", errno);
            SetLastErrorNumber(FLK_ERR_LOAD_REMUXLIB);
            XRT_MutexUnlock(Lock());
            return 0;
        }
        // The results aren't tested here: a null entry is reported by the call that needs it.
        for (int i = 0; i < kNames; ++i) {
            g_entries[i].store(XRT_GetProcAddress(lib, kNamesOf[i]));
        }
        // Stored after the entries, so a thread that finds the library set also finds the table
        // filled.
        g_library.store(lib);
    }
    ++g_initCount;
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "CQosOperate::LoadQosLib Load Succ, m_iInitCount = %d", g_initCount);
    int result = 1;
    FN_VOID init = Entry<FN_VOID>(kInit);
    if (init == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CQosOperate::GetAddress private_qos_lib_init fail");
        result = 0;
    } else {
        int rc = init();
        if (rc != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CQosOperate::private_qos_lib_init fail [%#x]",
                        static_cast<unsigned>(rc));
            SetLastErrorNumber(static_cast<uint32_t>(700 + rc));
            result = 0;
        }
    }
    XRT_MutexUnlock(Lock());
    return result;
}

int CQosOperate::UnloadQosLib()
{
    XRT_MutexLock(Lock());
    if (g_initCount == 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CQosOperate::UnloadQosLib, Lib Not Load");
    } else if (g_initCount > 1) {
        --g_initCount;
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "CQosOperate::UnloadQosLib, m_iInitCount = %d", g_initCount);
    } else {
        // The last use is ending. Fini has to run while the library is still loaded; its failure
        // is only logged, and the unload goes on.
        FN_VOID fini = Entry<FN_VOID>(kFini);
        if (fini == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CQosOperate::GetAddress private_qos_lib_fini fail");
        } else {
            int rc = fini();
            if (rc != 0) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CQosOperate::private_qos_lib_fini fail [%#x]",
                            static_cast<unsigned>(rc));
            }
        }
        // The library pointer is cleared first, so a call that starts now stops in Reach with the
        // debug line instead of reporting a missing entry.
        void* lib = g_library.exchange(nullptr);
        for (int i = 0; i < kNames; ++i) {
            g_entries[i].store(nullptr);
        }
        XRT_FreeLibrary(lib);
        g_initCount = 0;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CQosOperate::UnloadQosLib, m_iInitCount = %d", g_initCount);
    }
    XRT_MutexUnlock(Lock());
    return 1;
}

int CQosOperate::private_qos_client_create(const void* param)
{
    FN_CREATE fn;
    if (!Reach(kCreate, "Create", "private_qos_client_create", &fn)) {
        return -1;
    }
    int rc = fn(param);
    // Only negative codes fail here, because 0 and up are client indices.
    if (rc < 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CQosOperate::private_qos_client_create fail [%#x]",
                    static_cast<unsigned>(rc));
        // Both branches agree with the 700 rule: -1 gives 699 and -2 gives 698.
        SetLastErrorNumber(rc == -1 ? 699u : static_cast<uint32_t>(700 + rc));
        return -1;
    }
    return rc;
}

namespace {

// Shared ending of the client calls whose only success is 0, so positive codes fail too: 5 is
// stored as 705, -1 as 699. The format must take the code as unsigned first and the client index
// second.
int Failed(int rc, const char* format, int client)
{
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, format, static_cast<unsigned>(rc), client);
    SetLastErrorNumber(static_cast<uint32_t>(700 + rc));
    return -1;
}

}  // namespace

int CQosOperate::private_qos_client_destroy(int client)
{
    FN_INT fn;
    if (!Reach(kDestroy, "Destroy", "private_qos_client_destroy", &fn)) {
        return -1;
    }
    int rc = fn(client);
    return rc == 0 ? 0 : Failed(rc, "CQosOperate::private_qos_client_destroy fail [%#x], index = %d", client);
}

int CQosOperate::private_qos_client_set_mode(int client, int mode)
{
    FN_INT2 fn;
    if (!Reach(kSetMode, "SetQosMode", "private_qos_client_set_mode", &fn)) {
        return -1;
    }
    int rc = fn(client, mode);
    return rc == 0 ? 0 : Failed(rc, "CQosOperate::private_qos_client_set_mode fail [%#x], index = %d", client);
}

int CQosOperate::private_qos_client_add_pacekt(int client, const void* data, int len)
{
    FN_ADD fn;
    if (!Reach(kAddPacket, "AddPacket", "private_qos_client_add_pacekt", &fn)) {
        return -1;
    }
    int rc = fn(client, data, len);
    return rc == 0 ? 0 : Failed(rc, "CQosOperate::private_qos_client_add_pacekt fail[%#x], index = %d", client);
}

// cb and user are passed on unchanged and nothing is kept here, so the caller answers for how long
// user stays valid.
int CQosOperate::private_qos_client_set_cb_for_raw_data(int client, QOS_RAW_DATA_CB cb, void* user)
{
    FN_CB fn;
    if (!Reach(kSetCb, "SetCbForRawData", "private_qos_client_set_cb_for_raw_data", &fn)) {
        return -1;
    }
    int rc = fn(client, cb, user);
    return rc == 0 ? 0
                   : Failed(rc, "CQosOperate::private_qos_client_set_cb_for_raw_data fail [%#x], index = %d", client);
}
