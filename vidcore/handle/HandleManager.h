// The registry of live engine handles. A call pins the record of its handle
// so that neither the record, the handle lock nor the player goes away under
// it; a destroyed handle is found no more, and its memory is freed once no
// call holds it (managed handles: at the next managed creation).
#pragma once
#include <cstdint>
#include <mutex>

#include "os/OsLock.h"

class CPlayer;

struct HANDLE_RECORD {
    CPlayer* pPlayer;
    OS_CRITICAL_SECTION* pLock;
    HANDLE_RECORD* pPrev;
    HANDLE_RECORD* pNext;
    int32_t nPins;          // calls in flight
    int32_t nLive;          // 0 once destroyed
};

struct HANDLE_LIST {
    HANDLE_RECORD* pFirst;
    HANDLE_RECORD* pLast;
    uint32_t nCount;
};

class CHandleManager {
public:
    // Made on first use; freed only by End.
    static CHandleManager* Instance();
    // At the library's end: deletes the destroyed handles' players and
    // frees the registry; false (kept) while a handle is live or in a call.
    static bool End();

    // 1, or 0 when no record could be had.
    int Register(CPlayer* player, OS_CRITICAL_SECTION* lock);
    // The pinned record of a live handle, or null.
    HANDLE_RECORD* Acquire(const void* handle);
    // Unpins; a destroyed plain handle's player is deleted by its last call.
    void Release(HANDLE_RECORD* record);
    bool IsLive(const HANDLE_RECORD* record);
    // Takes a live handle out of use: it moves to the pending list. Returns
    // whether a record matched.
    bool Unregister(CPlayer* player);
    // Deletes the pending players (with their locks) that no call holds.
    void PurgePending();

    uint32_t ActiveCount();
    uint32_t PendingCount();

private:
    CHandleManager() = default;
    static void Append(HANDLE_LIST* list, HANDLE_RECORD* r);
    static void Unlink(HANDLE_LIST* list, HANDLE_RECORD* r);
    // Takes the record off the pending list for deletion (under the mutex).
    void TakeForDelete(HANDLE_RECORD* r, CPlayer** player, OS_CRITICAL_SECTION** lock);
    static void DeleteObjects(CPlayer* player, OS_CRITICAL_SECTION* lock);

    std::mutex m_mx;
    HANDLE_LIST m_Free{};
    HANDLE_LIST m_Active{};
    HANDLE_LIST m_Pending{};
};
