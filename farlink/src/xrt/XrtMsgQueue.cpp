/*
 * Provides two message queues. The first lives in a fixed table of slots, each with a linked list
 * kept in priority order; xrt::MsgQueueTableInit must run before a queue can be created, and
 * MsgQueueTableFini frees what is left. Senders copy a message into a node and signal, and
 * receivers unlink the head or wait for it. The second, CXrtMsgQueue, passes non-zero 32-bit
 * values in order of arrival through a locked container and a semaphore that counts them.
 */
#include "xrt/XrtSync.h"

#include "xrt/XrtInternal.h"
#include "xrt/XrtTimeScale.h"

#include <cstring>
#include <new>

namespace {

struct MsgNode {
    int32_t nKind;
    int32_t nPriority;
    uint32_t nLength;
    uint8_t data[XRT_MSG_MAX_DATA];
    MsgNode* next;
};

// queueLock guards head and count, while waitLock belongs to notEmpty. Where both are needed,
// queueLock is taken first; the reverse order could deadlock a sender with a receiver.
struct MsgQueueSlot {
    int32_t inUse;
    XRT_MUTEX_T queueLock;
    int32_t count;
    XRT_MUTEX_T waitLock;
    XRT_COND_T* notEmpty;
    MsgNode* head;
};

MsgQueueSlot g_slots[XRT_MSGQ_MAX];
// Guards the claiming and freeing of slots, not the messages in them.
XRT_MUTEX_T g_tableLock;
bool g_tableReady = false;

// Deletes undelivered messages and then the slot's locks. Callers hold g_tableLock, so
// XRT_MsgQ_Create cannot claim the slot halfway through.
void FreeSlot(MsgQueueSlot* q)
{
    for (MsgNode* n = q->head; n;) {
        MsgNode* next = n->next;
        delete n;
        n = next;
    }
    q->head = nullptr;
    q->count = 0;
    XRT_Cond_Destroy(&q->notEmpty);
    XRT_MutexDestroy(&q->waitLock);
    XRT_MutexDestroy(&q->queueLock);
    q->inUse = 0;
}

// A handle is the address of its slot, so a pointer outside the table is refused before it is
// read.
MsgQueueSlot* SlotOf(XRT_MSGQ_T queue)
{
    auto* q = static_cast<MsgQueueSlot*>(queue);
    if (!q || q < g_slots || q >= g_slots + XRT_MSGQ_MAX)
        return nullptr;
    return q;
}

} // namespace

namespace xrt {

int MsgQueueTableInit()
{
    // Clears every slot, so this must come before the first queue is created.
    std::memset(g_slots, 0, sizeof g_slots);
    if (XRT_MutexCreate(&g_tableLock, 0) != XRT_OK)
        return XRT_ERROR;
    g_tableReady = true;
    return XRT_OK;
}

void MsgQueueTableFini()
{
    if (!g_tableReady)
        return;
    XRT_MutexLock(&g_tableLock);
    for (MsgQueueSlot& q : g_slots) {
        if (q.inUse)
            FreeSlot(&q);
    }
    // Cleared before the table lock goes, because later calls to create or destroy test this flag
    // first.
    g_tableReady = false;
    XRT_MutexUnlock(&g_tableLock);
    XRT_MutexDestroy(&g_tableLock);
}

} // namespace xrt

int XRT_MsgQ_Create(XRT_MSGQ_T* queue)
{
    if (!queue || !g_tableReady)
        return XRT_ERROR;
    XRT_MutexLock(&g_tableLock);
    MsgQueueSlot* q = nullptr;
    for (MsgQueueSlot& s : g_slots) {
        if (!s.inUse) {
            q = &s;
            break;
        }
    }
    int rc = XRT_ERROR;
    if (q) {
        q->count = 0;
        q->head = nullptr;
        q->notEmpty = nullptr;
        if (XRT_MutexCreate(&q->queueLock, 0) == XRT_OK) {
            if (XRT_MutexCreate(&q->waitLock, 0) == XRT_OK) {
                if (XRT_Cond_Create(&q->notEmpty) == XRT_OK) {
                    // Marked in use only when both locks and the condition exist. Each failure
                    // branch destroys just what was made before it, leaving the slot free.
                    q->inUse = 1;
                    *queue = q;
                    rc = XRT_OK;
                } else {
                    XRT_MutexDestroy(&q->waitLock);
                    XRT_MutexDestroy(&q->queueLock);
                }
            } else {
                XRT_MutexDestroy(&q->queueLock);
            }
        }
    }
    XRT_MutexUnlock(&g_tableLock);
    return rc;
}

int XRT_MsgQ_Destroy(XRT_MSGQ_T queue)
{
    MsgQueueSlot* q = SlotOf(queue);
    if (!q || !g_tableReady)
        return XRT_ERROR;
    XRT_MutexLock(&g_tableLock);
    int rc = XRT_ERROR;
    if (q->inUse) {
        FreeSlot(q);
        rc = XRT_OK;
    }
    XRT_MutexUnlock(&g_tableLock);
    return rc;
}

int XRT_MsgQ_Send(XRT_MSGQ_T queue, const XRT_MSG_T* msg, uint32_t)
{
    MsgQueueSlot* q = SlotOf(queue);
    if (!q || !msg || !q->inUse || msg->nLength > XRT_MSG_MAX_DATA)
        return XRT_ERROR;
    // Allocated and filled before the lock is taken, which keeps the locked part short.
    auto* node = new (std::nothrow) MsgNode;
    if (!node)
        return XRT_ERROR;
    node->nKind = msg->nKind;
    node->nPriority = msg->nPriority;
    node->nLength = msg->nLength;
    std::memcpy(node->data, msg->data, msg->nLength);
    node->next = nullptr;

    XRT_MutexLock(&q->queueLock);
    // After every message of equal or higher priority.
    MsgNode** at = &q->head;
    // Equal priorities keep their order of arrival. With 5, 3, 3 queued, a new 3 goes last and a
    // new 4 goes right after the 5.
    while (*at && (*at)->nPriority >= node->nPriority)
        at = &(*at)->next;
    node->next = *at;
    *at = node;
    ++q->count;
    // A receiver that found the queue empty holds waitLock until it is really waiting, so taking
    // it here keeps the signal from falling into the gap before the wait.
    XRT_MutexLock(&q->waitLock);
    XRT_Cond_Signal(q->notEmpty);
    XRT_MutexUnlock(&q->waitLock);
    XRT_MutexUnlock(&q->queueLock);
    return XRT_OK;
}

// msg->nLength is the caller's capacity on entry and the message's size on success. ms 0 only
// looks, a negative ms waits without limit, and a positive one is held to a single deadline across
// wake-ups.
int XRT_MsgQ_Receive(XRT_MSGQ_T queue, XRT_MSG_T* msg, int32_t ms)
{
    MsgQueueSlot* q = SlotOf(queue);
    if (!q || !msg || !q->inUse)
        return XRT_ERROR;
    const int64_t deadline = xrt::MonotonicNs() + xrt::ScaledWaitNs(ms);
    for (;;) {
        if (XRT_MutexLock(&q->queueLock) != XRT_OK)
            return XRT_ERROR;
        if (MsgNode* n = q->head) {
            q->head = n->next;
            --q->count;
            XRT_MutexUnlock(&q->queueLock);
            msg->nKind = n->nKind;
            msg->nPriority = n->nPriority;
            int rc = XRT_ERROR;
            // The node is already off the queue, so a message larger than the capacity is deleted
            // and the call fails.
            if (msg->nLength >= n->nLength) {
                msg->nLength = n->nLength;
                std::memcpy(msg->data, n->data, n->nLength);
                rc = XRT_OK;
            }
            delete n;
            return rc;
        }
        if (ms == 0) {
            XRT_MutexUnlock(&q->queueLock);
            return XRT_ERROR;
        }
        // Taken before queueLock is let go: a sender can then add its message, but cannot signal
        // until the wait below releases waitLock.
        XRT_MutexLock(&q->waitLock);
        XRT_MutexUnlock(&q->queueLock);
        int32_t wait = -1;
        if (ms > 0) {
            int64_t left = deadline - xrt::MonotonicNs();
            // Back into caller milliseconds for the scaled wait.
            double scale = xrt::TimeScale();
            // The added 1 rounds up, so a remainder under a millisecond does not become a zero
            // wait: 2.5 ms left at scale 1 gives 3.
            wait = left <= 0 ? 0 : static_cast<int32_t>(static_cast<double>(left) / 1e6 / scale + 1);
        }
        if (wait != 0)
            XRT_Cond_TimedWait(q->notEmpty, &q->waitLock, wait);
        XRT_MutexUnlock(&q->waitLock);
        if (ms > 0 && xrt::MonotonicNs() >= deadline) {
            // One last look: a message may have come with the time-out.
            XRT_MutexLock(&q->queueLock);
            // If something is there, the loop goes round and takes it in the usual way.
            bool empty = q->head == nullptr;
            XRT_MutexUnlock(&q->queueLock);
            if (empty)
                return XRT_ERROR;
        }
    }
}

CXrtMsgQueue::CXrtMsgQueue() : m_sem(0) {}
CXrtMsgQueue::~CXrtMsgQueue() {}

int CXrtMsgQueue::Send(uint32_t value)
{
    // Zero is not accepted as a value.
    if (value == 0)
        return XRT_ERROR;
    m_lock.Lock();
    // Stored before the semaphore is posted, so a receiver let through by that post finds the
    // value in place.
    m_queue.push_back(value);
    m_lock.Unlock();
    return m_sem.Post(1);
}

int CXrtMsgQueue::Receive(uint32_t* value, int32_t ms)
{
    if (!value)
        return XRT_ERROR;
    for (;;) {
        int64_t start = ms == -1 ? 0 : xrt::ScaledMonotonicUs();
        if (m_sem.Wait(ms) != XRT_OK)
            return XRT_ERROR;
        m_lock.Lock();
        if (!m_queue.empty()) {
            *value = m_queue.front();
            m_queue.pop_front();
            m_lock.Unlock();
            return XRT_OK;
        }
        m_lock.Unlock();
        if (ms == -1)
            continue;
        // Rounds to the nearest millisecond: 1499 us counts as 1 and 1500 us as 2. Only the time
        // still left is waited for in the next round.
        int64_t elapsed = (xrt::ScaledMonotonicUs() - start + 500) / 1000;
        ms -= static_cast<int32_t>(elapsed);
        if (ms <= 0)
            return XRT_ERROR;
    }
}
