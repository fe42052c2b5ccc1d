/*
 * Holds one process-wide queue handle behind a mutex and an atomic. Creating and destroying take
 * the mutex, so they run one after the other, while the getter only loads the atomic and does not
 * block. A second create before a destroy returns -1 and leaves the existing queue in place.
 */
#include "base/protocol/ProtocolAsyncIOManager.h"

#include "base/sdklog/SdkLog.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_lock;
std::atomic<XRT_ASYNCIO_QUEUE_T> s_hAsyncIOQueue{nullptr};

} // namespace

int CreateAsyncIOQueue()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (s_hAsyncIOQueue.load() != nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "s_hAsyncIOQueue is valid!");
        return -1;
    }
    XRT_ASYNCIO_QUEUE_T q = XRT_AsyncIO_CreateQueueEx();
    if (q == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create asyncio queue failed!");
        return -1;
    }
    s_hAsyncIOQueue.store(q);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Create asyncio queue succ!");
    return 0;
}

int DestroyAsyncIOQueue()
{
    std::lock_guard<std::mutex> g(g_lock);
    // Null is published before the queue is destroyed, so a getter called after this point no
    // longer hands it out.
    XRT_ASYNCIO_QUEUE_T q = s_hAsyncIOQueue.exchange(nullptr);
    if (q == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "s_hAsyncIOQueue is unvalid!");
        return -1;
    }
    XRT_AsyncIO_DestroyQueueEx(q);
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Destroy asyncio queue succ!");
    return 0;
}

XRT_ASYNCIO_QUEUE_T GetAsyncIOQueue() { return s_hAsyncIOQueue.load(); }
