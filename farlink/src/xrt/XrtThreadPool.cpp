/*
 * Runs work items on pools taken from one table allocated by ThreadPoolTableInit, which must come
 * before any pool is created. Each worker thread sleeps on its own semaphore: XRT_ThreadPool_Work
 * claims an idle worker or starts one, stores the function and argument in its slot and posts the
 * semaphore, and f_Thread_Svc runs the item and marks the slot idle again. The pool lock covers
 * claiming, starting and retiring workers, while g_tableLock covers which pools are in use. There
 * is no queue, so a full pool makes the caller poll or fail.
 */
#include "xrt/XrtThreadPool.h"

#include "xrt/XrtInternal.h"

#include <cstring>
#include <new>

namespace {

XRT_THREADPOOL_T* g_pools = nullptr;
XRT_MUTEX_T g_tableLock;

uint32_t f_Thread_Svc(void* param);

// A null hThread is what marks a slot as free. nIndex and pPool are left as they are, since
// CreateThreadLocal sets both again.
void ClearWorker(XRT_POOL_WORKER_T* w)
{
    w->hThread = nullptr;
    w->hWake = nullptr;
    w->pfnWork = nullptr;
    w->pArg = nullptr;
    w->bIdle = 0;
    w->bExit = 0;
}

// Under the pool lock.
XRT_POOL_WORKER_T* CreateThreadLocal(XRT_THREADPOOL_T* pool)
{
    if (pool->nCurrCount >= pool->nMaxCount) {
        XRT_OutputDebug("XRT_CreateThread_Local: nCurrCount == nMaxCount [1]");
        return nullptr;
    }
    XRT_POOL_WORKER_T* w = nullptr;
    for (uint32_t i = 0; i < pool->nMaxCount; ++i) {
        // The lowest free slot is taken, so the first nInitCount workers get the indexes that
        // f_Thread_Svc exempts from the idle limit.
        if (!pool->workers[i].hThread) {
            w = &pool->workers[i];
            w->nIndex = i;
            break;
        }
    }
    if (!w)
        return nullptr;
    w->pfnWork = nullptr;
    w->pArg = nullptr;
    // The semaphore, bExit and pPool must be ready before the thread starts, since f_Thread_Svc
    // uses them at once.
    if (XRT_SemCreate(&w->hWake, 0) != XRT_OK) {
        XRT_OutputDebug("XRT_CreateThread_Local: XRT_SemCreate failed [2]");
        ClearWorker(w);
        return nullptr;
    }
    w->bExit = 0;
    w->pPool = pool;
    // A stack size of 0 means 1 MiB.
    uint32_t stack = pool->nStackSize == 0 ? 0x100000u : static_cast<uint32_t>(pool->nStackSize);
    XRT_THREAD_T h = XRT_Thread_Create(f_Thread_Svc, w, stack, 0);
    if (!h) {
        XRT_OutputDebug("XRT_CreateThread_Local: XRT_Thread_Create failed [3]");
        XRT_SemDestroy(&w->hWake);
        ClearWorker(w);
        return nullptr;
    }
    w->bIdle = 1;
    // Stored after the thread is already running. A worker reads its own hThread under the pool
    // lock, which the caller holds, so it cannot find the field still null.
    w->hThread = h;
    ++pool->nCurrCount;
    return w;
}

// Stops the first live worker and joins it. Returns XRT_ERROR when none is left, which
// StopAndRelease relies on to make surplus calls harmless.
int DestroyThreadLocal(XRT_THREADPOOL_T* pool)
{
    XRT_MutexLock(&pool->lock);
    if (pool->nCurrCount == 0) {
        XRT_MutexUnlock(&pool->lock);
        return XRT_ERROR;
    }
    XRT_POOL_WORKER_T* w = nullptr;
    for (uint32_t i = 0; i < pool->nMaxCount; ++i) {
        if (pool->workers[i].hThread) {
            w = &pool->workers[i];
            break;
        }
    }
    if (!w) {
        XRT_MutexUnlock(&pool->lock);
        return XRT_ERROR;
    }
    // No longer idle, so GetIdleLocal will not hand this worker an item while it is being stopped.
    w->bIdle = 0;
    w->bExit = 1;
    XRT_SemPost(&w->hWake);
    XRT_THREAD_T h = w->hThread;
    // Let go before the join: a worker ending an item needs this lock to mark itself idle, and
    // would otherwise never get to exit.
    XRT_MutexUnlock(&pool->lock);
    XRT_Thread_Wait(h);
    XRT_MutexLock(&pool->lock);
    // Safe to destroy only after the join, as the worker may be waiting on it until then.
    XRT_SemDestroy(&w->hWake);
    ClearWorker(w);
    --pool->nCurrCount;
    XRT_MutexUnlock(&pool->lock);
    return XRT_OK;
}

uint32_t f_Thread_Svc(void* param)
{
    auto* w = static_cast<XRT_POOL_WORKER_T*>(param);
    if (!w || !w->pPool) {
        XRT_OutputDebug("f_Thread_Svc: param == NULL [1]");
        return 0;
    }
    XRT_THREADPOOL_T* pool = w->pPool;
    for (;;) {
        // Slots below nInitCount wait without limit, as do all slots when nIdleTime is -1. With 2
        // initial and 8 maximum workers, slots 0 and 1 stay and slots 2 to 7 may retire.
        if (pool->nIdleTime == -1 || w->nIndex < pool->nInitCount) {
            // A failed wait is retried, so the slot is not read before a post has arrived.
            while (XRT_SemWait(&w->hWake) != XRT_OK) {
            }
        } else if (XRT_SemTimedWait(&w->hWake, pool->nIdleTime) != XRT_OK) {
            // Work and stop requests are posted under this lock, so one may have come in between
            // the timeout and here. The second try picks it up, and the worker retires if there is
            // still nothing.
            XRT_MutexLock(&pool->lock);
            if (xrt::SemTryWait(&w->hWake) != XRT_OK) {
                // Idle too long: end and give the record back.
                XRT_THREAD_T self = w->hThread;
                XRT_SemDestroy(&w->hWake);
                ClearWorker(w);
                --pool->nCurrCount;
                XRT_MutexUnlock(&pool->lock);
                // Nobody will join a worker that retires, so it closes its own handle; the record
                // is then freed as the thread ends. The handle was copied first because
                // ClearWorker wiped it.
                XRT_Thread_Close(self);
                return 0;
            }
            XRT_MutexUnlock(&pool->lock);
        }
        // The slot is left untouched, because DestroyThreadLocal is joining this thread and clears
        // it afterwards.
        if (w->bExit)
            return 0;
        if (w->pfnWork) {
            w->pfnWork(w->pArg);
            // Emptied before bIdle is set: once idle, the slot may be given a new item, which a
            // later clear would wipe out.
            w->pfnWork = nullptr;
            w->pArg = nullptr;
        }
        XRT_MutexLock(&pool->lock);
        w->bIdle = 1;
        XRT_MutexUnlock(&pool->lock);
    }
}

// Under the pool lock.
XRT_POOL_WORKER_T* GetIdleLocal(XRT_THREADPOOL_T* pool)
{
    for (uint32_t i = 0; i < pool->nMaxCount; ++i) {
        XRT_POOL_WORKER_T* w = &pool->workers[i];
        if (w->bIdle && w->hThread) {
            // Claimed under the lock, so two callers cannot get the same worker.
            w->bIdle = 0;
            return w;
        }
    }
    return nullptr;
}

// Each stop ends one worker (one busy with an item finishes it first); then the
// pool's record goes back to the table.
void StopAndRelease(XRT_THREADPOOL_T* pool, uint32_t maxCount)
{
    // With maxCount 8 and 3 live workers, three calls join a thread and five return at once.
    for (uint32_t i = 0; i < maxCount; ++i)
        DestroyThreadLocal(pool);
    XRT_MutexDestroy(&pool->lock);
    XRT_MutexLock(&g_tableLock);
    // Released last, so XRT_ThreadPool_Create cannot pick the record while it is still being taken
    // down.
    pool->bInUse = 0;
    XRT_MutexUnlock(&g_tableLock);
}

} // namespace

namespace xrt {

int ThreadPoolTableInit()
{
    if (!g_pools) {
        g_pools = new (std::nothrow) XRT_THREADPOOL_T[MAX_THREADPOOL_COUNT];
        if (!g_pools)
            return XRT_ERROR;
    }
    for (int i = 0; i < MAX_THREADPOOL_COUNT; ++i) {
        // The array comes from new without initialisers, so the flags and slots tested later have
        // to be set here. A repeated call keeps the array but marks its pools free.
        g_pools[i].bInUse = 0;
        for (XRT_POOL_WORKER_T& w : g_pools[i].workers)
            ClearWorker(&w);
    }
    return XRT_MutexCreate(&g_tableLock, 0);
}

// Stops no workers: pools must be destroyed first, since their threads use the slots in this
// array. Afterwards creating a pool fails until the table is set up again.
void ThreadPoolTableFini()
{
    XRT_MutexDestroy(&g_tableLock);
    delete[] g_pools;
    g_pools = nullptr;
}

} // namespace xrt

XRT_THREADPOOL_T* XRT_ThreadPool_Create(uint32_t initCount, uint32_t maxCount, int32_t stackSize, int32_t idleTime)
{
    if (maxCount > MAX_THREAD_PER_THREADPOOL) {
        XRT_OutputDebug("XRT_ThreadPool_Create: nMaxCount > MAX_THREAD_PER_THREADPOOL [1]");
        return nullptr;
    }
    if (!g_pools || initCount > maxCount)
        return nullptr;
    XRT_THREADPOOL_T* pool = nullptr;
    XRT_MutexLock(&g_tableLock);
    for (int i = 0; i < MAX_THREADPOOL_COUNT; ++i) {
        if (!g_pools[i].bInUse) {
            pool = &g_pools[i];
            // Once marked, no other caller takes this record, so the fields below can be filled
            // without the table lock.
            pool->bInUse = 1;
            break;
        }
    }
    XRT_MutexUnlock(&g_tableLock);
    if (!pool) {
        XRT_OutputDebug("XRT_ThreadPool_Create: no free pool record [2]");
        return nullptr;
    }
    pool->bQuit = 0;
    pool->nMaxCount = maxCount;
    pool->nInitCount = initCount;
    pool->nCurrCount = 0;
    pool->nStackSize = stackSize;
    pool->nIdleTime = idleTime;
    XRT_MutexCreate(&pool->lock, 0);
    XRT_MutexLock(&pool->lock);
    bool failed = false;
    for (uint32_t i = 0; i < initCount; ++i) {
        if (!CreateThreadLocal(pool)) {
            failed = true;
            break;
        }
    }
    XRT_MutexUnlock(&pool->lock);
    if (failed) {
        XRT_OutputDebug("XRT_ThreadPool_Create: worker start failed [3]");
        // Some workers may have started before the failure; they are stopped and the table record
        // is given back.
        StopAndRelease(pool, maxCount);
        return nullptr;
    }
    return pool;
}

XRT_THREADPOOL_T* XRT_ThreadPool_CreateDefault(uint32_t initCount, uint32_t maxCount, int32_t stackSize)
{
    return XRT_ThreadPool_Create(initCount, maxCount, stackSize, -1);
}

XRT_THREADPOOL_T* XRT_ThreadPool_CreateSimple(uint32_t initCount, uint32_t maxCount)
{
    return XRT_ThreadPool_Create(initCount, maxCount, 0, -1);
}

int XRT_ThreadPool_Destroy(XRT_THREADPOOL_T* pool)
{
    if (!pool) {
        XRT_OutputDebug("XRT_ThreadPool_Destroy: pool == NULL [1]");
        return XRT_ERROR;
    }
    XRT_MutexLock(&pool->lock);
    // Set under the lock so that a caller polling in XRT_ThreadPool_Work sees it on its next pass
    // and gives up.
    pool->bQuit = 1;
    uint32_t maxCount = pool->nMaxCount;
    XRT_MutexUnlock(&pool->lock);
    StopAndRelease(pool, maxCount);
    return XRT_OK;
}

// Tries an idle worker first, then a new one below nMaxCount. If neither is to be had, a zero wait
// fails at once and any other value polls until a worker is free or the pool is quitting. XRT_OK
// means handed over, not finished.
int XRT_ThreadPool_Work(XRT_THREADPOOL_T* pool, XRT_WORK_FN fn, void* arg, int wait)
{
    if (!pool || !fn) {
        XRT_OutputDebug("XRT_ThreadPool_Work: pool == NULL || fn == NULL [1]");
        return XRT_ERROR;
    }
    XRT_MutexLock(&pool->lock);
    for (;;) {
        if (pool->bQuit) {
            XRT_MutexUnlock(&pool->lock);
            return XRT_ERROR;
        }
        XRT_POOL_WORKER_T* w = GetIdleLocal(pool);
        if (!w && pool->nCurrCount < pool->nMaxCount) {
            w = CreateThreadLocal(pool);
            if (!w) {
                XRT_MutexUnlock(&pool->lock);
                return XRT_ERROR;
            }
            // A new worker starts out idle; it is claimed here for this item.
            w->bIdle = 0;
        }
        if (w) {
            // Both fields are written before the post, because the worker reads them as soon as it
            // wakes.
            w->pfnWork = fn;
            w->pArg = arg;
            XRT_SemPost(&w->hWake);
            XRT_MutexUnlock(&pool->lock);
            return XRT_OK;
        }
        if (!wait) {
            XRT_OutputDebug("XRT_ThreadPool_Work: pool full [2]");
            XRT_MutexUnlock(&pool->lock);
            return XRT_ERROR;
        }
        // Released during the pause, or no worker could mark itself idle.
        XRT_MutexUnlock(&pool->lock);
        XRT_Sleep(5);
        XRT_MutexLock(&pool->lock);
    }
}

int XRT_ThreadPool_WorkNoWait(XRT_THREADPOOL_T* pool, XRT_WORK_FN fn, void* arg)
{
    return XRT_ThreadPool_Work(pool, fn, arg, 0);
}

int CXrtThreadPool::Create(uint32_t initCount, uint32_t maxCount)
{
    // The idle time of -1 keeps workers started on demand alive until Destroy.
    m_pPool = XRT_ThreadPool_Create(initCount, maxCount, 0, -1);
    return m_pPool ? XRT_OK : XRT_ERROR;
}

int CXrtThreadPool::Destroy()
{
    int rc = XRT_ThreadPool_Destroy(m_pPool);
    // A second Destroy then passes null and gets XRT_ERROR.
    m_pPool = nullptr;
    return rc;
}

int CXrtThreadPool::Work(XRT_WORK_FN fn, void* arg) { return XRT_ThreadPool_WorkNoWait(m_pPool, fn, arg); }
