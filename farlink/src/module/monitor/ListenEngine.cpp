/*
 * Starts, finds and stops listening sessions: those in a table addressed by index, and one
 * old-style listener outside it. A session is entered only after it has started to listen, and is
 * deleted only after it has stopped. Locks are taken in the order slot, table, old-style; a new
 * path must keep to it or two threads can block each other. Starting needs a use count above zero,
 * so Init comes first.
 */
#include "module/monitor/ListenEngine.h"

#include <new>

#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/ModuleRegistry.h"
#include "base/sdklog/SdkLog.h"

namespace {

// The engine's static state: the table of ten, its lock, a lock per slot, and
// the old-style listener outside the table.
std::atomic<int32_t> g_useCount{0};
// Changed only under the table lock; atomic so that LiveCount can read it without.
std::atomic<int32_t> g_liveCount{0};
// The slot tried last, under the table lock. Searching onward from it keeps a freed index from
// being given out again at once.
int32_t g_lastPosition = -1;
std::mutex g_tableLock;
CListenSession* g_table[kListenCap] = {};
// Held for the whole stop of a slot while the table lock stays free. A second stop of the same
// index waits here and then finds the slot empty.
std::mutex g_slotLocks[kListenCap];
CListenSession* g_oldStyle = nullptr;
std::mutex g_oldStyleLock;

// Its constructor runs during static initialisation and registers the closing of all sessions for
// the clean-up.
struct InitListenModule {
    InitListenModule() { RegisterExtraFiniFunc(0, &CListenEngine::CloseAllListenSessions); }
} g_initListenModule;

}  // namespace

int CListenEngine::Init()
{
    g_useCount.fetch_add(1);
    return 0;
}

// Only lowers the count; open sessions are closed by CloseAllListenSessions.
int CListenEngine::Fini()
{
    g_useCount.fetch_sub(1);
    return 0;
}

int32_t CListenEngine::LiveCount() { return g_liveCount.load(); }

// Under the table lock.
bool CListenEngine::IsAddressInUse(const char* address, uint16_t port)
{
    {
        // Takes the old-style lock itself, so a caller must not hold it: std::mutex cannot be
        // locked twice by one thread.
        std::lock_guard<std::mutex> g(g_oldStyleLock);
        if (g_oldStyle != nullptr && g_oldStyle->IsSameAddress(address, port)) {
            return true;
        }
    }
    for (CListenSession* s : g_table) {
        if (s != nullptr && s->IsSameAddress(address, port)) {
            return true;
        }
    }
    return false;
}

// Common path of StartListen_V30 and StartServer. The index is written only on success; on failure
// it keeps its old value and no slot is taken.
int CListenEngine::StartInSlot(const char* address, uint16_t port, int32_t mode, MSG_CALLBACK_FORM4 callback,
                               void* user, int32_t transport, int32_t byteOrder, int32_t raw, int32_t* index)
{
    if (index == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (g_useCount.load() == 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // The check and the start under one lock: two starts on one address cannot both pass.
    std::lock_guard<std::mutex> g(g_tableLock);
    if (IsAddressInUse(address, port)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (g_liveCount.load() == kListenCap) {
        SetLastErrorNumber(FLK_ERR_OVER_SDK_LIMIT);
        return -1;
    }
    int32_t slot = -1;
    for (int32_t round = 0; round < kListenCap; ++round) {
        // Round robin: with ten slots, 9 is followed by (9 + 1) % 10 = 0, and the starting value
        // -1 makes 0 the first. If 5 was tried last and 3 is then freed, the search still begins
        // at 6.
        int32_t p = (g_lastPosition + 1) % kListenCap;
        g_lastPosition = p;
        if (g_table[p] == nullptr) {
            slot = p;
            break;
        }
    }
    if (slot == -1) {
        SetLastErrorNumber(FLK_ERR_OVER_SDK_LIMIT);
        return -1;
    }
    CListenSession* s = new (std::nothrow) CListenSession;
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    s->SetParam(address, port, mode, callback, user, transport, byteOrder, raw);
    // The session is not in the table yet, so on failure deleting it is all there is to undo.
    if (s->StartListen() != 0) {
        delete s;
        return -1;
    }
    g_table[slot] = s;
    g_liveCount.fetch_add(1);
    *index = slot;
    return 0;
}

int CListenEngine::StartListen_V30(const char* address, uint16_t port, MSG_CALLBACK_FORM4 callback, void* user,
                                   int32_t* index, int32_t transport, int32_t raw)
{
    // Mode 0 sends the alarms straight to the given callback.
    return StartInSlot(address, port, 0, callback, user, transport, 0, raw, index);
}

int CListenEngine::StartServer(const char* address, uint16_t port, uint8_t transport, int32_t* index, int32_t byteOrder)
{
    if (g_useCount.load() == 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (transport != 0 && transport != 1) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Mode 1 without a callback: the alarms go to the process-wide callbacks.
    return StartInSlot(address, port, 1, nullptr, nullptr, transport, byteOrder, 0, index);
}

// Looks the session up under the table lock, stops it without that lock, then takes the lock again
// to clear the slot. Holding it throughout would make every other listener's start and stop wait
// for this one's connections.
int CListenEngine::StopListen_V30(int32_t index)
{
    if (g_useCount.load() == 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (index < 0 || index >= kListenCap) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::lock_guard<std::mutex> slot(g_slotLocks[index]);
    CListenSession* s = nullptr;
    {
        std::lock_guard<std::mutex> g(g_tableLock);
        s = g_table[index];
    }
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // The server stops (and waits for its connections) before the session goes.
    s->StopListen();
    {
        std::lock_guard<std::mutex> g(g_tableLock);
        // Cleared only after the stop: until then the slot cannot be given away and its address
        // still counts as in use.
        g_table[index] = nullptr;
        g_liveCount.fetch_sub(1);
    }
    delete s;
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "listen session [%d] destroyed", index);
    return 0;
}

int CListenEngine::StartListen(const char* address, uint16_t port)
{
    if (g_useCount.load() == 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // Held to the end, so the check for an existing old-style listener is still true when the new
    // one is stored, although the old-style lock is released in between.
    std::lock_guard<std::mutex> g(g_tableLock);
    {
        std::lock_guard<std::mutex> o(g_oldStyleLock);
        if (g_oldStyle != nullptr) {
            SetLastErrorNumber(FLK_ERR_ORDER);
            return -1;
        }
    }
    if (IsAddressInUse(address, port)) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    CListenSession* s = new (std::nothrow) CListenSession;
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    s->SetParam(address, port, 1, nullptr, nullptr, 0, 0, 0);
    if (s->StartListen() != 0) {
        delete s;
        return -1;
    }
    std::lock_guard<std::mutex> o(g_oldStyleLock);
    g_oldStyle = s;
    return 0;
}

int CListenEngine::StopListen()
{
    std::lock_guard<std::mutex> g(g_tableLock);
    CListenSession* s = nullptr;
    {
        std::lock_guard<std::mutex> o(g_oldStyleLock);
        s = g_oldStyle;
    }
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // If the stop fails the session stays registered, so the call can be repeated.
    if (s->StopListen() != 0) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> o(g_oldStyleLock);
        g_oldStyle = nullptr;
    }
    delete s;
    return 0;
}

int CListenEngine::SetNakedDataRecvCallBack(int32_t index, NAKED_DATA_CALLBACK callback, void* user)
{
    if (g_useCount.load() == 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // No session is touched through an index that names none.
    if (index < 0 || index >= kListenCap) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // With both locks held the session can be neither stopped by index nor deleted while its
    // callback is set.
    std::lock_guard<std::mutex> slot(g_slotLocks[index]);
    std::lock_guard<std::mutex> g(g_tableLock);
    if (g_table[index] == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    g_table[index]->SetNakedDataCallBack(callback, user);
    return 0;
}

// Does not look at the use count, so it also works once Fini has brought that to zero. Results of
// the individual stops are ignored, and one failure does not keep the others open.
int CListenEngine::CloseAllListenSessions()
{
    {
        std::lock_guard<std::mutex> g(g_tableLock);
        CListenSession* s = nullptr;
        {
            std::lock_guard<std::mutex> o(g_oldStyleLock);
            s = g_oldStyle;
            g_oldStyle = nullptr;
        }
        if (s != nullptr) {
            s->StopListen();
            delete s;
        }
    }
    for (int32_t i = 0; i < kListenCap; ++i) {
        // The same sequence as in StopListen_V30, so a stop by index running at the same time
        // either finishes first or finds the slot empty.
        std::lock_guard<std::mutex> slot(g_slotLocks[i]);
        CListenSession* s = nullptr;
        {
            std::lock_guard<std::mutex> g(g_tableLock);
            s = g_table[i];
        }
        if (s == nullptr) {
            continue;
        }
        s->StopListen();
        {
            std::lock_guard<std::mutex> g(g_tableLock);
            g_table[i] = nullptr;
            g_liveCount.fetch_sub(1);
        }
        delete s;
    }
    return 0;
}

CListenEngine* GetListenEngineInstance()
{
    // C++ initialises a local static once, even when several threads make the first call together.
    static CListenEngine s_engine;
    return &s_engine;
}
