// xrt thread pools: the fixed pool (a table of 64, work handed straight to an
// idle worker) and the flexible pool (a FIFO of values, workers on demand).
#pragma once

#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

#include <cstdint>

#define MAX_THREADPOOL_COUNT 64
#define MAX_THREAD_PER_THREADPOOL 512

typedef void (*XRT_WORK_FN)(void* arg);

struct XRT_THREADPOOL_T;

// One slot of a pool, reused by successive threads. It is free while hThread is null.
struct XRT_POOL_WORKER_T {
    uint32_t nIndex;
    XRT_THREADPOOL_T* pPool;
    int32_t bIdle;
    int32_t bExit;
    XRT_THREAD_T hThread;
    XRT_SEM_T hWake;
    // The pending item; the worker sets it back to null after running it.
    XRT_WORK_FN pfnWork;
    void* pArg;
};

struct XRT_THREADPOOL_T {
    // Guarded by the table's lock, unlike the fields below, which belong to the pool's own.
    int32_t bInUse;
    int32_t bQuit;
    uint32_t nMaxCount;
    uint32_t nInitCount;
    uint32_t nCurrCount;
    int32_t nStackSize;
    // Limit for idle workers beyond nInitCount; -1 means they never retire.
    int32_t nIdleTime;
    XRT_MUTEX_T lock;
    XRT_POOL_WORKER_T workers[MAX_THREAD_PER_THREADPOOL];
};

XRT_THREADPOOL_T* XRT_ThreadPool_Create(uint32_t initCount, uint32_t maxCount, int32_t stackSize, int32_t idleTime);
XRT_THREADPOOL_T* XRT_ThreadPool_CreateDefault(uint32_t initCount, uint32_t maxCount, int32_t stackSize);
XRT_THREADPOOL_T* XRT_ThreadPool_CreateSimple(uint32_t initCount, uint32_t maxCount);
int XRT_ThreadPool_Destroy(XRT_THREADPOOL_T* pool);
int XRT_ThreadPool_Work(XRT_THREADPOOL_T* pool, XRT_WORK_FN fn, void* arg, int wait);
int XRT_ThreadPool_WorkNoWait(XRT_THREADPOOL_T* pool, XRT_WORK_FN fn, void* arg);

class CXrtThreadPool {
public:
    CXrtThreadPool() : m_pPool(nullptr) {}
    // Does not stop the pool: the owner must call Destroy.
    ~CXrtThreadPool() {}
    int Create(uint32_t initCount, uint32_t maxCount);
    int Destroy();
    int Work(XRT_WORK_FN fn, void* arg);

private:
    XRT_THREADPOOL_T* m_pPool;
};

// ---- flexible pool ----

struct XRT_FLEX_NODE_T {
    XRT_FLEX_NODE_T* pNext;
    void* pValue;
};

struct XRT_THREADPOOL_FLEX_T {
    uint32_t nStackSize;
    volatile int32_t bQuit;
    int32_t nMaxThreads;
    // Live workers, changed under lock; the last to leave a quitting pool posts hExitSem.
    int32_t nCurThreads;
    // Counted atomically, since workers change it without holding lock.
    volatile int32_t nWaitingThreads;
    int32_t nIdleTime;
    XRT_WORK_FN pfnWork;
    XRT_SEM_T hExitSem;
    // Posted once for each queued value, and once for each live worker at shutdown.
    XRT_SEM_T hWorkSem;
    XRT_MUTEX_T lock;
    XRT_FLEX_NODE_T* pHead;
    // Null exactly when pHead is null, which is how an append knows the queue is empty.
    XRT_FLEX_NODE_T* pTail;
    uint32_t nCount;
};

XRT_THREADPOOL_FLEX_T* XRT_ThreadPoolFlex_Create(int32_t maxThreads, int32_t idleTime, XRT_WORK_FN fn,
                                                 int32_t stackSize);
int XRT_ThreadPoolFlex_Work(XRT_THREADPOOL_FLEX_T* pool, void* value);
void XRT_ThreadPoolFlex_Destroy(XRT_THREADPOOL_FLEX_T* pool);
