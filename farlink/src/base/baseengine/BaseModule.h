// The session table of one module: a fixed table of Cap slots, handed out
// round robin after the last position, with a lock per slot that stop and
// close hold while they end a session. One set of static state per module.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "base/baseengine/ModuleTable.h"
#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/ModuleRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtBase.h"

template <class Session, uint32_t ModuleId, class Impl, uint32_t Cap>
class CBaseModule {
public:
    static_assert(Cap > 0, "a module has at least one slot");

    virtual ~CBaseModule() {}

    // The module's static initialiser (library load) and its destructor (unload).
    static void InitModule()
    {
        s_useCount.store(0);
        s_liveCount.store(0);
        s_lastPosition = -1;
        RegisterFuncCloseUIDLink(ModuleId, &CBaseModule::ForceCloseSessions);
        FormatName();
        for (uint32_t i = 0; i < Cap; ++i) {
            s_table[i].store(nullptr);
        }
        XRT_MutexCreate(&s_tableLock, 0);
        for (uint32_t i = 0; i < Cap; ++i) {
            s_slotLockMade[i].store(0);
        }
        for (uint32_t i = 0; i < Cap; ++i) {
            s_slotUser[i].store(-1);
        }
    }
    static void FiniModule()
    {
        XRT_MutexDestroy(&s_tableLock);
        for (uint32_t i = 0; i < Cap; ++i) {
            if (s_slotLockMade[i].load() != 0) {
                XRT_MutexDestroy(&s_slotLocks[i]);
                s_slotLockMade[i].store(0);
            }
        }
    }

    // The engine's Init: the exported functions call it before each start.
    static int EngineInit()
    {
        s_useCount.fetch_add(1);
        return 0;
    }

    static int AllocSession(int32_t* indexOut)
    {
        XRT_MutexLock(&s_tableLock);
        if (s_liveCount.load() == static_cast<int32_t>(Cap)) {
            SetLastErrorNumber(FLK_ERR_OVER_SDK_LIMIT);
            XRT_MutexUnlock(&s_tableLock);
            return -1;
        }
        *indexOut = -1;
        bool found = false;
        int32_t slot = -1;
        for (uint32_t round = 0; round < Cap; ++round) {
            // Unsigned, so that a cap that is not a power of two (100) wraps the same way.
            slot = static_cast<int32_t>(static_cast<uint32_t>(s_lastPosition + 1) % Cap);
            s_lastPosition = slot;
            if (s_table[slot].load() != nullptr) {
                continue;
            }
            found = true;
            Impl* session = new Impl;
            if (session == nullptr) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "AllocSession alloc _M_KerSession_[%d] failed", slot);
                SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
                XRT_MutexUnlock(&s_tableLock);
                return -1;
            }
            *indexOut = slot;
            // The lock exists before the slot is seen filled: stop and close take it as soon as they see a session.
            if (s_slotLockMade[slot].load() == 0) {
                XRT_MutexCreate(&s_slotLocks[slot], 0);
                s_slotLockMade[slot].store(1);
            }
            s_table[slot].store(static_cast<Session*>(session));
            s_liveCount.fetch_add(1);
            break;
        }
        XRT_MutexUnlock(&s_tableLock);
        if (!found) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "BaseEngine[%s/ %d / %d / %d]::AllocSession find position failed, serious problem!!!", s_name,
                        static_cast<int>(Cap), s_liveCount.load(), s_useCount.load());
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
        Session* session = s_table[slot].load();
        if (session == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "BaseEngine[%s / %d / %d]::AllocSession[%d] memory alloc failed",
                        s_name, s_liveCount.load(), s_useCount.load(), slot);
            *indexOut = -1;
            s_liveCount.fetch_sub(1);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "BaseEngine[%s / %d / %d]::AllocSession[%d] get instance[%p]", s_name,
                    s_liveCount.load(), s_useCount.load(), slot, static_cast<void*>(session));
        return 0;
    }

    // Destroys a session whose InitSession failed, without Stop or Fini.
    static int FreeSession(int32_t index)
    {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "BaseEngine[%s / %d / %d / %d]::FreeSession[%d]", s_name,
                    static_cast<int>(Cap), s_liveCount.load(), s_useCount.load(), index);
        if (CheckSessionIndex(index) != 0 || PointerIsValid(index) != 0) {
            return -1;
        }
        XRT_MutexLock(&s_slotLocks[index]);
        DestroySessionByIndex(index);
        XRT_MutexUnlock(&s_slotLocks[index]);
        return 0;
    }

    static void DestroySessionByIndex(int32_t index)
    {
        Session* session = s_table[index].load();
        if (session == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "BaseEngine[%s / %d / %d / %d]::DestroySessionByIndex[%d] but ptr's NULL", s_name,
                        static_cast<int>(Cap), s_liveCount.load(), s_useCount.load(), index);
            return;
        }
        s_slotUser[index].store(-1);
        delete session;
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "BaseEngine[%s / %d / %d / %d]::DestroySessionByIndex[%d] instance[%p]",
                    s_name, static_cast<int>(Cap), s_liveCount.load(), s_useCount.load(), index,
                    static_cast<void*>(session));
        s_table[index].store(nullptr);
        s_liveCount.fetch_sub(1);
    }

    static int CheckEngineInitState()
    {
        if (s_useCount.load() == 0) {
            SetLastErrorNumber(FLK_ERR_ORDER);
            return -1;
        }
        return 0;
    }
    static int CheckSessionIndex(int32_t index)
    {
        if (index < 0 || index >= static_cast<int32_t>(Cap)) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CheckSessionIndex Failed, _session_index = %d, _size_ = %d", index,
                        static_cast<int>(Cap));
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        return 0;
    }
    static int PointerIsValid(int32_t index)
    {
        if (s_table[index].load() == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "PointerIsValid Failed, _session_index = %d", index);
            SetLastErrorNumber(FLK_ERR_ORDER);
            return -1;
        }
        return 0;
    }
    static int CheckInitAndIndex(int32_t index)
    {
        if (s_useCount.load() == 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CheckEngineInitState in CheckInitAndIndex failed, index = %d",
                        index);
            SetLastErrorNumber(FLK_ERR_ORDER);
            return -1;
        }
        if (CheckSessionIndex(index) != 0 || PointerIsValid(index) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CheckSessionIndex in CheckInitAndIndex failed, index = %d", index);
            return -1;
        }
        return 0;
    }

    // The body of every module's stop operation.
    static int ModuleStop(int32_t index)
    {
        if (CheckInitAndIndex(index) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CheckEngineInitState in ModuleStop failed, index = %d", index);
            return -1;
        }
        XRT_MutexLock(&s_slotLocks[index]);
        int result = CrashSessionByIndex(index);
        XRT_MutexUnlock(&s_slotLocks[index]);
        return result;
    }

    // Runs under the slot lock. A slot whose start still runs is refused, the last error left as it was.
    static int CrashSessionByIndex(int32_t index)
    {
        Session* session = s_table[index].load();
        if (session == nullptr || s_slotUser[index].load() == -1) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "nIndex is invalid in CrashSessionByIndex, nIndex = %d", index);
            return -1;
        }
        s_slotUser[index].store(-1);
        session->Stop();
        session->Fini();
        DestroySessionByIndex(index);
        s_useCount.fetch_sub(1);
        return 0;
    }

    // The close-by-user function of the close registry; -1 closes every session, started or not.
    static int ForceCloseSessions(int32_t user)
    {
        if (s_liveCount.load() == 0) {
            return 0;
        }
        int32_t n = s_liveCount.load();
        for (uint32_t slot = 0; n > 0 && slot < Cap; ++slot) {
            if (!ClosableBy(slot, user)) {
                continue;
            }
            XRT_MutexLock(&s_slotLocks[slot]);
            if (ClosableBy(slot, user)) {
                Session* session = s_table[slot].load();
                s_slotUser[slot].store(-1);
                session->Stop();
                session->Fini();
                DestroySessionByIndex(static_cast<int32_t>(slot));
                s_useCount.fetch_sub(1);
                WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "force close [%s][type:%u] link[%u] of user[%d]", s_name,
                            ModuleId, slot, user);
                --n;
            }
            XRT_MutexUnlock(&s_slotLocks[slot]);
        }
        return 0;
    }

    // Steps 2 to 4 of a start operation. init(Impl*, index) is the module's
    // InitSession (its failure frees the slot without Stop or Fini);
    // start(Impl*, index) the session's start method, 0 or -1 with the last error.
    template <class Init, class Start>
    static int StartSession(int32_t user, int32_t* indexOut, Init&& init, Start&& start)
    {
        int32_t index = -1;
        if (AllocSession(&index) != 0) {
            *indexOut = -1;
            return -1;
        }
        Session* session = s_table[index].load();
        if (init(static_cast<Impl*>(session), index) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] InitSession fail in FiniSession", index);
            uint32_t error = GetLastErrorNumber();
            FreeSession(index);
            SetLastErrorNumber(error);
            *indexOut = -1;
            return -1;
        }
        int started = start(static_cast<Impl*>(session), index);
        return FinishStart(index, session, user, started == 0, indexOut);
    }
    template <class Start>
    static int StartSession(int32_t user, int32_t* indexOut, Start&& start)
    {
        return StartSession(user, indexOut, [](Impl*, int32_t) { return 0; }, start);
    }
    // A start operation's steps 1 to 4: 12 while the engine is not initialised, else StartSession.
    template <class Init, class Start>
    static int StartInitialisedSession(int32_t user, int32_t* indexOut, Init&& init, Start&& start)
    {
        if (CheckEngineInitState() != 0) {
            return -1;
        }
        return StartSession(user, indexOut, init, start);
    }
    template <class Start>
    static int StartInitialisedSession(int32_t user, int32_t* indexOut, Start&& start)
    {
        if (CheckEngineInitState() != 0) {
            return -1;
        }
        return StartSession(user, indexOut, start);
    }

    // A getter's body: read(Impl*) runs on the session at a checked index under
    // its slot lock; 12 when the slot holds none.
    template <class Read>
    static int ReadSession(int32_t index, Read&& read)
    {
        if (CheckInitAndIndex(index) != 0) {
            return -1;
        }
        XRT_MutexLock(&s_slotLocks[index]);
        Impl* session = GetSession(index);
        if (session != nullptr) {
            read(session);
        } else {
            SetLastErrorNumber(FLK_ERR_ORDER);
        }
        XRT_MutexUnlock(&s_slotLocks[index]);
        return session != nullptr ? 0 : -1;
    }

    // The session at a checked index, or null.
    static Impl* GetSession(int32_t index)
    {
        if (index < 0 || index >= static_cast<int32_t>(Cap)) {
            return nullptr;
        }
        return static_cast<Impl*>(s_table[index].load());
    }
    static XRT_MUTEX_T* SlotLock(int32_t index) { return &s_slotLocks[index]; }

    static int32_t UseCount() { return s_useCount.load(); }
    static int32_t LiveCount() { return s_liveCount.load(); }
    static int32_t LastPosition()
    {
        XRT_MutexLock(&s_tableLock);
        int32_t last = s_lastPosition;
        XRT_MutexUnlock(&s_tableLock);
        return last;
    }
    static int32_t SlotUser(int32_t index) { return s_slotUser[index].load(); }
    static const char* NameText() { return s_name; }

private:
    static bool ClosableBy(uint32_t slot, int32_t user)
    {
        return s_table[slot].load() != nullptr && (user == -1 || s_slotUser[slot].load() == user);
    }

    // The end of a start, under the slot lock: a close with -1 may have ended the
    // session meanwhile, and then neither the user index nor a second destroy applies.
    static int FinishStart(int32_t index, Session* session, int32_t user, bool ok, int32_t* indexOut)
    {
        uint32_t error = ok ? 0 : GetLastErrorNumber();
        XRT_MutexLock(&s_slotLocks[index]);
        bool stillOurs = s_table[index].load() == session;
        if (stillOurs && ok) {
            s_slotUser[index].store(user);
        } else if (stillOurs) {
            session->Fini();
            DestroySessionByIndex(index);
        }
        XRT_MutexUnlock(&s_slotLocks[index]);
        if (!ok) {
            SetLastErrorNumber(error);
            *indexOut = -1;
            return -1;
        }
        if (!stillOurs) {
            SetLastErrorNumber(FLK_ERR_ORDER);
            *indexOut = -1;
            return -1;
        }
        *indexOut = index;
        return 0;
    }

    static void FormatName()
    {
        int status = 0;
        char* plain = abi::__cxa_demangle(typeid(Impl).name(), nullptr, nullptr, &status);
        std::snprintf(s_name, sizeof(s_name), "%s", "class ");
        std::snprintf(s_name + 6, sizeof(s_name) - 6, "%s", status == 0 && plain != nullptr ? plain : typeid(Impl).name());
        std::free(plain);
    }

    // Kept in the order of the table of the framework's static state.
    static inline std::atomic<int32_t> s_useCount{0};
    static inline std::atomic<int32_t> s_liveCount{0};
    static inline int32_t s_lastPosition = -1;
    static inline char s_name[64] = {};
    static inline XRT_MUTEX_T s_tableLock;
    static inline std::atomic<Session*> s_table[Cap] = {};
    static inline XRT_MUTEX_T s_slotLocks[Cap];
    static inline std::atomic<uint8_t> s_slotLockMade[Cap] = {};
    static inline std::atomic<int32_t> s_slotUser[Cap] = {};
};

// The library load and unload of a module whose sessions come from a pool:
// its session table, then the pool; the pool goes first at unload.
template <class Module, class Session>
struct CModuleLoad {
    explicit CModuleLoad(const MODULE_PARAMS& params)
    {
        Module::InitModule();
        Session::CreatePool(params.chunk, params.poolMax);
    }
    ~CModuleLoad()
    {
        Session::DestroyPool();
        Module::FiniModule();
    }
};
