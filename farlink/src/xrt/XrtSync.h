// xrt waiting and signalling: counting semaphores, conditions, prioritised
// message queues and periodic timers.
#pragma once

#include "xrt/XrtBase.h"

#include <cstdint>
#include <deque>

// ---- semaphores ----

// The caller's pointer-sized word receives the semaphore.
typedef void* XRT_SEM_T;

// These calls take the address of the caller's word, not the value in it.
int XRT_SemCreate(XRT_SEM_T* sem, uint32_t initial);
int XRT_SemDestroy(XRT_SEM_T* sem);
int XRT_SemWait(XRT_SEM_T* sem);
int XRT_SemTimedWait(XRT_SEM_T* sem, int32_t ms);
int XRT_SemPost(XRT_SEM_T* sem);

namespace xrt {
int SemCreateMax(XRT_SEM_T* sem, uint32_t initial, uint32_t maximum);
int SemPostN(XRT_SEM_T* sem, uint32_t n);
int SemTryWait(XRT_SEM_T* sem);
} // namespace xrt

class CXrtSem {
public:
    CXrtSem(uint32_t initial, uint32_t maximum);
    ~CXrtSem();
    int Destroy();
    int Wait();
    int TimedWait(int32_t ms);
    int Post();

private:
    // A copy would hold the same semaphore word, leaving two objects to destroy one semaphore.
    CXrtSem(const CXrtSem&) = delete;
    CXrtSem& operator=(const CXrtSem&) = delete;
    XRT_SEM_T m_hSem;
};

class CXrtCountingSem {
public:
    explicit CXrtCountingSem(uint32_t initial = 0);
    virtual ~CXrtCountingSem();
    int Post(uint32_t n = 1);
    int Wait(int32_t ms);

private:
    CXrtCountingSem(const CXrtCountingSem&) = delete;
    CXrtCountingSem& operator=(const CXrtCountingSem&) = delete;
    XRT_SEM_T m_hSem;
};

// ---- conditions ----

struct XRT_COND_T;

// Create and destroy take the address of the caller's pointer; the other condition calls take the
// pointer itself.
int XRT_Cond_Create(XRT_COND_T** cond);
int XRT_Cond_Destroy(XRT_COND_T** cond);
int XRT_Cond_Wait(XRT_COND_T* cond, XRT_MUTEX_T* mutex);
int XRT_Cond_TimedWait(XRT_COND_T* cond, XRT_MUTEX_T* mutex, int32_t ms);
int XRT_Cond_Signal(XRT_COND_T* cond);
int XRT_Cond_Broadcast(XRT_COND_T* cond);

// ---- message queues ----

#define XRT_MSGQ_MAX 100
#define XRT_MSG_MAX_DATA 8096

struct XRT_MSG_T {
    int32_t nKind;
    int32_t nPriority;
    uint32_t nLength;
    uint8_t data[XRT_MSG_MAX_DATA];
};
// Three 4-byte fields and 8096 data bytes make 8108, a multiple of 4, so there is no padding.
static_assert(sizeof(XRT_MSG_T) == 8108, "message record size");

// This and XRT_SEM_T are both void*, so the compiler can't tell them apart. Destroy takes the
// queue by value, unlike XRT_SemDestroy, and passing its address by mistake would still compile.
typedef void* XRT_MSGQ_T;

int XRT_MsgQ_Create(XRT_MSGQ_T* queue);
int XRT_MsgQ_Destroy(XRT_MSGQ_T queue);
int XRT_MsgQ_Send(XRT_MSGQ_T queue, const XRT_MSG_T* msg, uint32_t ignored);
int XRT_MsgQ_Receive(XRT_MSGQ_T queue, XRT_MSG_T* msg, int32_t ms);

// Carries single 32-bit values in its own deque and has nothing to do with XRT_MSG_T records.
class CXrtMsgQueue {
public:
    CXrtMsgQueue();
    virtual ~CXrtMsgQueue();
    int Send(uint32_t value);
    int Receive(uint32_t* value, int32_t ms);

private:
    CXrtMsgQueue(const CXrtMsgQueue&) = delete;
    CXrtMsgQueue& operator=(const CXrtMsgQueue&) = delete;
    CXrtLockable m_lock;
    CXrtCountingSem m_sem;
    // std::deque does no locking of its own, so concurrent access has to be guarded.
    std::deque<uint32_t> m_queue;
};

// ---- timers ----

#define XRT_TIMER_MAX 1000

// Nothing in a bare user pointer keeps its target alive; its owner must see to that for as long as
// the callback may use it.
typedef void (*XRT_TIMER_FN)(int32_t timerId, void* user);

int XRT_Timer_Create(XRT_TIMER_FN fn, void* user, uint32_t periodMs, int32_t* timerId, int multimedia);
int XRT_Timer_Destroy(int32_t timerId);
