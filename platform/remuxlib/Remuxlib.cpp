// The RMXL_ functions: handles are the sessions' addresses, looked up in the
// table of live ones before use, so a released or made-up handle is refused
// rather than read. A session stays alive while a call on it runs.
#include "RemuxlibApi.h"

#include <map>
#include <memory>
#include <mutex>

#include "RemuxSession.h"

using rmx::RemuxSession;

namespace {

// Guards the table only. Find, RMXL_Create and RMXL_Release hold it just for the lookup or change,
// not while a session works.
std::mutex g_mxHandles;
std::map<RMXL_HANDLE, std::shared_ptr<RemuxSession>>& Handles()
{
    // An object, not a pointer to one: the loader may unload the library,
    // and the table goes with it.
    static std::map<RMXL_HANDLE, std::shared_ptr<RemuxSession>> handles;
    return handles;
}

// Returns a counted copy, or null for an unknown handle. The copy keeps the session alive for the
// caller even if another thread releases the handle meanwhile.
std::shared_ptr<RemuxSession> Find(RMXL_HANDLE h)
{
    std::lock_guard<std::mutex> lock(g_mxHandles);
    auto it = Handles().find(h);
    return it == Handles().end() ? nullptr : it->second;
}

} // namespace

uint32_t RMXL_Create(RMXL_HANDLE* handle, const RMXL_CREATE_PARAM* param)
{
    if (!handle)
        return RMXL_ERR_ARGUMENT;
    std::shared_ptr<RemuxSession> s;
    uint32_t r = RemuxSession::Create(param, &s);
    if (r != RMXL_OK)
        return r;
    // Read before the move below, which leaves s empty.
    RMXL_HANDLE h = s.get();
    std::lock_guard<std::mutex> lock(g_mxHandles);
    Handles()[h] = std::move(s);
    *handle = h;
    return RMXL_OK;
}

uint32_t RMXL_RegisterDetailDataCallBack(RMXL_HANDLE handle, RMXL_DETAIL_CB callback, void* user)
{
    std::shared_ptr<RemuxSession> s = Find(handle);
    return s ? s->Register(callback, user) : RMXL_ERR_ARGUMENT;
}

uint32_t RMXL_RegisterOutputDataCallBack(RMXL_HANDLE handle, RMXL_OUTPUT_CB callback, void* user)
{
    std::shared_ptr<RemuxSession> s = Find(handle);
    return s ? s->RegisterOutput(callback, user) : RMXL_ERR_ARGUMENT;
}

uint32_t RMXL_Start(RMXL_HANDLE handle, const char* source, const char* target)
{
    std::shared_ptr<RemuxSession> s = Find(handle);
    if (!s)
        return RMXL_ERR_ARGUMENT;
    if (source)
        return RMXL_ERR_UNSUPPORTED;
    return s->Start(s, target);
}

// The data type is ignored: Input recognises a header by its bytes.
uint32_t RMXL_InputData(RMXL_HANDLE handle, int32_t, const uint8_t* data, uint32_t length)
{
    std::shared_ptr<RemuxSession> s = Find(handle);
    return s ? s->Input(data, length) : RMXL_ERR_ARGUMENT;
}

uint32_t RMXL_SetParameterSets(RMXL_HANDLE handle, const uint8_t* sps, uint32_t spsLength, const uint8_t* pps,
                               uint32_t ppsLength)
{
    std::shared_ptr<RemuxSession> s = Find(handle);
    return s ? s->SetParameterSets(sps, spsLength, pps, ppsLength) : RMXL_ERR_ARGUMENT;
}

// The handle stays in the table, so later calls still find the session and input gets
// RMXL_ERR_STATE; only RMXL_Release removes it.
uint32_t RMXL_Stop(RMXL_HANDLE handle)
{
    std::shared_ptr<RemuxSession> s = Find(handle);
    return s ? s->Stop() : RMXL_ERR_ARGUMENT;
}

uint32_t RMXL_Release(RMXL_HANDLE handle)
{
    std::shared_ptr<RemuxSession> s;
    {
        std::lock_guard<std::mutex> lock(g_mxHandles);
        auto it = Handles().find(handle);
        if (it == Handles().end())
            return RMXL_ERR_ARGUMENT;
        // The entry goes first, so a second release of the handle gets RMXL_ERR_ARGUMENT.
        s = std::move(it->second);
        Handles().erase(it);
    }
    // Outside the table lock, because this may wait for the worker, whose callback may itself be
    // calling an RMXL_ function that needs that lock. s keeps the session alive until this
    // returns.
    s->Release();
    return RMXL_OK;
}

#include "RemuxTestHooks.h"

// False also for an unknown handle, not just on time-out.
bool RemuxTest_WaitIdle(RMXL_HANDLE handle, int milliseconds)
{
    std::shared_ptr<RemuxSession> s = Find(handle);
    return s && s->WaitIdle(milliseconds);
}

// An unknown handle gives 0, the same as a queue that has held no bytes.
size_t RemuxTest_QueuedPeak(RMXL_HANDLE handle)
{
    std::shared_ptr<RemuxSession> s = Find(handle);
    return s ? s->QueuedPeak() : 0;
}

size_t RemuxTest_QueueLimit() { return RemuxSession::QUEUE_LIMIT; }
