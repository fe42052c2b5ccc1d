#include "handle/HandleManager.h"

#include <new>

#include "player/Player.h"

namespace {
CHandleManager* g_pManager = nullptr;
}

CHandleManager* CHandleManager::Instance()
{
    static CHandleManager* s_pManager = g_pManager = new CHandleManager();
    return s_pManager;
}

bool CHandleManager::End()
{
    CHandleManager* m = g_pManager;
    if (!m)
        return true;
    if (m->ActiveCount() != 0)
        return false;
    m->PurgePending();
    {
        std::lock_guard<std::mutex> guard(m->m_mx);
        if (m->m_Pending.nCount != 0)
            return false;
        while (HANDLE_RECORD* r = m->m_Free.pFirst) {
            Unlink(&m->m_Free, r);
            delete r;
        }
    }
    g_pManager = nullptr;
    delete m;
    return true;
}

void CHandleManager::Append(HANDLE_LIST* list, HANDLE_RECORD* r)
{
    r->pNext = nullptr;
    r->pPrev = list->pLast;
    if (list->pLast)
        list->pLast->pNext = r;
    else
        list->pFirst = r;
    list->pLast = r;
    ++list->nCount;
}

void CHandleManager::Unlink(HANDLE_LIST* list, HANDLE_RECORD* r)
{
    if (r->pPrev)
        r->pPrev->pNext = r->pNext;
    else
        list->pFirst = r->pNext;
    if (r->pNext)
        r->pNext->pPrev = r->pPrev;
    else
        list->pLast = r->pPrev;
    r->pPrev = r->pNext = nullptr;
    --list->nCount;
}

int CHandleManager::Register(CPlayer* player, OS_CRITICAL_SECTION* lock)
{
    std::lock_guard<std::mutex> guard(m_mx);
    HANDLE_RECORD* r = m_Free.pFirst;
    if (r)
        Unlink(&m_Free, r);
    else
        r = new (std::nothrow) HANDLE_RECORD{};
    if (!r)
        return 0;
    r->pPlayer = player;
    r->pLock = lock;
    r->nPins = 0;
    r->nLive = 1;
    Append(&m_Active, r);
    return 1;
}

HANDLE_RECORD* CHandleManager::Acquire(const void* handle)
{
    if (!handle)
        return nullptr;
    std::lock_guard<std::mutex> guard(m_mx);
    for (HANDLE_RECORD* r = m_Active.pFirst; r; r = r->pNext) {
        if (r->pPlayer == handle) {
            ++r->nPins;
            return r;
        }
    }
    return nullptr;
}

bool CHandleManager::IsLive(const HANDLE_RECORD* record)
{
    std::lock_guard<std::mutex> guard(m_mx);
    return record->nLive != 0;
}

void CHandleManager::TakeForDelete(HANDLE_RECORD* r, CPlayer** player, OS_CRITICAL_SECTION** lock)
{
    Unlink(&m_Pending, r);
    *player = r->pPlayer;
    *lock = r->pLock;
    r->pPlayer = nullptr;
    r->pLock = nullptr;
    Append(&m_Free, r);
}

void CHandleManager::DeleteObjects(CPlayer* player, OS_CRITICAL_SECTION* lock)
{
    delete player;
    if (lock) {
        OS_DeleteLock(lock);
        delete lock;
    }
}

void CHandleManager::Release(HANDLE_RECORD* record)
{
    CPlayer* player = nullptr;
    OS_CRITICAL_SECTION* lock = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_mx);
        if (--record->nPins > 0 || record->nLive || record->pLock || !record->pPlayer)
            return;
        // The last call on a destroyed plain handle frees it.
        TakeForDelete(record, &player, &lock);
    }
    DeleteObjects(player, lock);
}

bool CHandleManager::Unregister(CPlayer* player)
{
    std::lock_guard<std::mutex> guard(m_mx);
    for (HANDLE_RECORD* r = m_Active.pFirst; r; r = r->pNext) {
        if (r->pPlayer == player) {
            Unlink(&m_Active, r);
            r->nLive = 0;
            Append(&m_Pending, r);
            return true;
        }
    }
    return false;
}

void CHandleManager::PurgePending()
{
    for (;;) {
        CPlayer* player = nullptr;
        OS_CRITICAL_SECTION* lock = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_mx);
            HANDLE_RECORD* r = m_Pending.pFirst;
            while (r && (r->nPins > 0 || !r->pLock))
                r = r->pNext;
            if (!r)
                return;
            TakeForDelete(r, &player, &lock);
        }
        DeleteObjects(player, lock);
    }
}

uint32_t CHandleManager::ActiveCount()
{
    std::lock_guard<std::mutex> guard(m_mx);
    return m_Active.nCount;
}

uint32_t CHandleManager::PendingCount()
{
    std::lock_guard<std::mutex> guard(m_mx);
    return m_Pending.nCount;
}
