// The operation record and the queue record shared by both forms of the
// asynchronous queue.
#pragma once
#include <atomic>

#include "xrt/XrtAsyncIO.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

#include "CompletionPort.h"

#include <memory>
#include <mutex>
#include <vector>

namespace xrt {
namespace aio {

enum OpKind : int32_t {
    kOpSend = 0,
    kOpRecv = 1,
    kOpSendTo = 2,
    kOpRecvFrom = 3,
    kOpConnect = 4,
    kOpAccept = 5,
    kOpWriteFile = 6,
    kOpReadFile = 7,
    kOpPosted = 8,
    kOpExit = 9,
};

struct Queue;

// A handle bound to a queue. Its descriptor is closed only when no worker is
// inside a system call on it, so a close never lets a worker read or write a
// descriptor that another socket has taken meanwhile.
struct Bound {
    Queue* queue = nullptr;
    int fd = -1;
    bool stream = false; // a short receive drains a stream socket
    std::mutex lock;
    int busy = 0;
    bool closing = false;
    bool detached = false;
    bool closed = false;
};

// Lives in memory only, in its natural layout.
struct Op : cport::Overlapped {
    int32_t kind = 0;
    void* user = nullptr;
    int acceptSock = -1;
    XRT_ADDR_T* addr = nullptr;
    int32_t addrLen = 0;
    uint32_t posted = 0;
    Queue* queue = nullptr;
    XRT_ASYNCIO_FN fn = nullptr;
    int32_t worker = 0;
    // The engine's side: what the operation works on and how far it got.
    int fd = -1;
    char* buf = nullptr;
    uint32_t len = 0;
    uint32_t done = 0;
    XRT_ADDR_T target{};
    bool pooled = false;
    bool ownAcceptSock = false; // made by AcceptEx: closed again if the start fails
    std::shared_ptr<Bound> bound;
};

struct Queue {
    cport::Port port;
    int workers = 0;
    bool second = false;
    std::vector<XRT_THREAD_T> threads;
    std::vector<XRT_SEM_T> sems;
    // The destroyer and each worker it stops; the last to let go frees the
    // record, so a worker that outlives the bounded wait for it never runs
    // on freed memory and nothing is left behind.
    std::atomic<int> holders{1};
};

// Records: from the pre-allocated pool when it is in use, else from the heap.
Op* AllocOp();
void FreeOp(Op* op);

// Queue life, shared by both forms. Null on failure.
Queue* CreateQueue(int workers, bool second);
int DestroyQueue(XRT_ASYNCIO_QUEUE_T handle, bool second);
Queue* FindQueue(XRT_ASYNCIO_QUEUE_T handle);

// Handles bound to a queue (sockets are also associated with its port).
int BindHandle(int handle, Queue* q);
std::shared_ptr<Bound> BoundEntry(int handle);

// Starts an operation filled by the caller; false when nothing was started
// (the record is then the caller's to free).
bool Start(Queue* q, Op* op);

// Second form: runs fn for op under the form's one lock, when its handle is
// still registered.
void DispatchSecond(Op* op, uint32_t a, uint32_t b);

} // namespace aio

} // namespace xrt
