// The second form of the asynchronous queue: one completion function per
// registered handle, and every completion under the form's one lock.
#include "xrt/XrtAsyncIOCore.h"

#include <map>
#include <mutex>

#include <sys/stat.h>

using xrt::aio::Op;
using xrt::aio::Queue;

namespace {

// One registration. The queue is never null here, so RegisteredQueue can use null for "not
// registered"; fn stays null until XRT_AsyncIO_BindCallBackToIOHandle sets it, and completions
// that arrive before then are dropped.
struct HandleEntry {
    Queue* queue = nullptr;
    XRT_ASYNCIO_HANDLE_FN fn = nullptr;
};

// Recursive: a completion function may start the next operation of its handle.
std::recursive_mutex g_lock;
// Keyed by descriptor number and read or changed only under g_lock.
std::map<int, HandleEntry> g_handles;

Queue* RegisteredQueue(int handle)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    auto it = g_handles.find(handle);
    return it == g_handles.end() ? nullptr : it->second.queue;
}

// Common path of the sends, receives and file operations. A return of 0 means only that the
// operation was started; its outcome comes later through DispatchSecond. The record keeps the
// buffer pointer, not a copy, so the memory must stay valid until then.
int StartOn(int handle, int32_t kind, void* buf, uint32_t len, void* user, const XRT_ADDR_T* target,
            XRT_ADDR_T* from)
{
    Queue* q = RegisteredQueue(handle);
    if (!q)
        return -1;
    Op* op = xrt::aio::AllocOp();
    if (!op)
        return -1;
    op->kind = kind;
    op->fd = handle;
    op->buf = static_cast<char*>(buf);
    op->len = len;
    op->user = user;
    op->addr = from;
    // The target is copied into the record, so the caller's address may go once the call returns;
    // from is kept as a pointer and has to live until the completion.
    if (target)
        op->target = *target;
    // A false return leaves the record with us to free. After a true one it belongs to the engine
    // and must not be touched here.
    if (!xrt::aio::Start(q, op)) {
        xrt::aio::FreeOp(op);
        return -1;
    }
    return 0;
}

} // namespace

namespace xrt {
namespace aio {

// Looks the handle up again at completion time, so the function bound now is called, not the one
// bound when the operation started. It runs with g_lock held: a slow function holds up the other
// completions of this form as well as registering and unregistering.
void DispatchSecond(Op* op, uint32_t a, uint32_t b)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    auto it = g_handles.find(op->fd);
    if (it == g_handles.end() || !it->second.fn)
        return; // unregistered meanwhile: dropped
    // The iterator is not used after the call, so the function may unregister its own handle.
    it->second.fn(a, b, op->user);
}

} // namespace aio
} // namespace xrt

XRT_ASYNCIO_QUEUE_T XRT_AsyncIO_CreateQueue()
{
    int cpus = XRT_GetCPUNumber();
    if (cpus < 1 || cpus > 64)
        return nullptr;
    Queue* q = xrt::aio::CreateQueue(30, true);
    // The public handle is the address of the port inside the record; FindQueue leads back from it
    // to the Queue.
    return q ? &q->port : nullptr;
}

XRT_ASYNCIO_QUEUE_T XRT_AsyncIO_CreateQueueN(int32_t workers)
{
    // 4 processors give 10 workers and 64 give 130, the most allowed below; with 65 the default
    // would be 132 and creation fails.
    if (workers <= 0)
        workers = 2 * XRT_GetCPUNumber() + 2;
    if (workers > 130)
        return nullptr;
    Queue* q = xrt::aio::CreateQueue(workers, true);
    return q ? &q->port : nullptr;
}

int XRT_AsyncIO_DestroyQueue(XRT_ASYNCIO_QUEUE_T queue)
{
    {
        // The registrations go first, so late completions find no function. The lock is released
        // before DestroyQueue, since a worker it stops may itself be waiting for g_lock in
        // DispatchSecond.
        std::lock_guard<std::recursive_mutex> g(g_lock);
        for (auto it = g_handles.begin(); it != g_handles.end();)
            it = it->second.queue == xrt::aio::FindQueue(queue) && queue ? g_handles.erase(it) : std::next(it);
    }
    return xrt::aio::DestroyQueue(queue, true);
}

int XRT_AsyncIO_RegisterIOHandle(int handle, XRT_ASYNCIO_QUEUE_T queue)
{
    Queue* q = xrt::aio::FindQueue(queue);
    if (handle < 0 || !q || !q->second)
        return -1;
    std::lock_guard<std::recursive_mutex> g(g_lock);
    if (g_handles.count(handle))
        return -1;
    // Binding comes before the map entry, so a failed bind leaves no registration behind.
    if (xrt::aio::BindHandle(handle, q) != 0)
        return -1;
    g_handles[handle] = HandleEntry{q, nullptr};
    return 0;
}

// Only the registration goes: the descriptor stays open, and operations still under way have their
// completions dropped.
int XRT_AsyncIO_UnregisterIOHandle(int handle)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    return g_handles.erase(handle) ? 0 : -1;
}

int XRT_AsyncIO_BindCallBackToIOHandle(int handle, XRT_ASYNCIO_HANDLE_FN fn)
{
    std::lock_guard<std::recursive_mutex> g(g_lock);
    auto it = g_handles.find(handle);
    if (handle < 0 || it == g_handles.end())
        return -1;
    it->second.fn = fn;
    return 0;
}

int XRT_AsyncIO_Send(int h, const void* b, uint32_t n, void* u)
{
    return StartOn(h, xrt::aio::kOpSend, const_cast<void*>(b), n, u, nullptr, nullptr);
}
int XRT_AsyncIO_Recv(int h, void* b, uint32_t n, void* u) { return StartOn(h, xrt::aio::kOpRecv, b, n, u, nullptr, nullptr); }
int XRT_AsyncIO_SendTo(int h, const void* b, uint32_t n, void* u, const XRT_ADDR_T* a)
{
    return a ? StartOn(h, xrt::aio::kOpSendTo, const_cast<void*>(b), n, u, a, nullptr) : -1;
}
int XRT_AsyncIO_RecvFrom(int h, void* b, uint32_t n, void* u, XRT_ADDR_T* a)
{
    return StartOn(h, xrt::aio::kOpRecvFrom, b, n, u, nullptr, a);
}
int XRT_AsyncIO_WriteFile(int h, const void* b, uint32_t n, void* u)
{
    return StartOn(h, xrt::aio::kOpWriteFile, const_cast<void*>(b), n, u, nullptr, nullptr);
}
int XRT_AsyncIO_ReadFile(int h, void* b, uint32_t n, void* u)
{
    return StartOn(h, xrt::aio::kOpReadFile, b, n, u, nullptr, nullptr);
}

int XRT_AsyncIO_PostQueuedCompleteStatus(XRT_ASYNCIO_QUEUE_T queue, int handle, uint32_t value, uint32_t bytes,
                                         void* user)
{
    Queue* q = xrt::aio::FindQueue(queue);
    if (!q || !q->second || RegisteredQueue(handle) == nullptr)
        return -1;
    Op* op = xrt::aio::AllocOp();
    if (!op)
        return -1;
    op->kind = xrt::aio::kOpPosted;
    op->fd = handle;
    op->posted = value;
    op->user = user;
    // The record goes straight to the port without passing through Start, so its queue is set
    // here.
    op->queue = q;
    if (!q->port.Post(bytes, static_cast<uintptr_t>(handle), op)) {
        xrt::aio::FreeOp(op);
        return -1;
    }
    return 0;
}

int CXrtAsyncIOQueue::Create()
{
    // A bare port: the owner takes completions itself.
    Queue* q = xrt::aio::CreateQueue(0, true);
    m_hQueue = q ? &q->port : nullptr;
    return m_hQueue ? 0 : -1;
}

int CXrtAsyncIOQueue::Destroy()
{
    if (!m_hQueue)
        return -1;
    // The lower call reports success as 1, which becomes 0 here. The handle is cleared whatever
    // the outcome, so a second Destroy returns -1.
    int rc = XRT_AsyncIO_DestroyQueue(m_hQueue);
    m_hQueue = nullptr;
    return rc == 1 ? 0 : -1;
}

int CXrtAsyncIO::BindToQueue(CXrtAsyncIOQueue* queue)
{
    return queue ? XRT_AsyncIO_RegisterIOHandle(m_hHandle, queue->GetHandle()) : -1;
}
// A null function is refused here, while the plain call accepts it and thereby silences the
// handle.
int CXrtAsyncIO::BindCallBack(XRT_ASYNCIO_HANDLE_FN fn) { return fn ? XRT_AsyncIO_BindCallBackToIOHandle(m_hHandle, fn) : -1; }
int CXrtAsyncIO::Send(const void* b, uint32_t n, void* u) { return XRT_AsyncIO_Send(m_hHandle, b, n, u); }
int CXrtAsyncIO::Recv(void* b, uint32_t n, void* u) { return XRT_AsyncIO_Recv(m_hHandle, b, n, u); }
int CXrtAsyncIO::SendTo(const void* b, uint32_t n, void* u, const XRT_ADDR_T* a) { return XRT_AsyncIO_SendTo(m_hHandle, b, n, u, a); }
int CXrtAsyncIO::RecvFrom(void* b, uint32_t n, void* u, XRT_ADDR_T* a) { return XRT_AsyncIO_RecvFrom(m_hHandle, b, n, u, a); }
int CXrtAsyncIO::WriteFile(const void* b, uint32_t n, void* u) { return XRT_AsyncIO_WriteFile(m_hHandle, b, n, u); }
int CXrtAsyncIO::ReadFile(void* b, uint32_t n, void* u) { return XRT_AsyncIO_ReadFile(m_hHandle, b, n, u); }
