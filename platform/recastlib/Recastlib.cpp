// The exported RCL_ functions: a registry of live handles, so that a handle
// already destroyed is refused rather than used.
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "FileProbe.h"
#include "RecastSession.h"
#include "StreamHeader.h"
#include "RecastlibApi.h"
#include "Trace.h"

namespace {

// Guards the registry only; the work on a session is done after it is released, so one handle's
// long call does not block the others.
std::mutex g_mx;
std::unordered_map<void*, std::shared_ptr<rcl::RecastSession>>& Registry()
{
    // Allocated once and never freed, so the map is still there for calls made while the process
    // is shutting down.
    static auto* map = new std::unordered_map<void*, std::shared_ptr<rcl::RecastSession>>;
    return *map;
}

// Returns an owning copy: the session outlives the call even if another thread destroys the handle
// meanwhile. An unknown or null handle gives an empty pointer.
std::shared_ptr<rcl::RecastSession> Find(RCL_HANDLE h)
{
    std::lock_guard<std::mutex> lock(g_mx);
    auto it = Registry().find(h);
    return it == Registry().end() ? nullptr : it->second;
}

} // namespace

extern "C" {

// The handle is the session's own address, which is also its key in the registry.
RCL_HANDLE RCL_CreateHandle(void)
{
    static std::once_flag quiet;
    std::call_once(quiet, rcl::QuietFfmpegUnlessTraced);
    std::shared_ptr<rcl::RecastSession> s(new (std::nothrow) rcl::RecastSession);
    if (!s)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_mx);
    Registry()[s.get()] = s;
    return s.get();
}

// Once the entry is erased, new calls with this handle are refused, and so is a second destroy.
// Stop comes after the lock is released, since it may wait for the worker.
int32_t RCL_DestroyHandle(RCL_HANDLE h)
{
    std::shared_ptr<rcl::RecastSession> s;
    {
        std::lock_guard<std::mutex> lock(g_mx);
        auto it = Registry().find(h);
        if (it == Registry().end())
            return (int32_t)RCL_ERR_PARAM;
        s = std::move(it->second);
        Registry().erase(it);
    }
    // A call still inside the handle on another thread keeps it alive; the
    // last one out stops it.
    s->Stop();
    return 0;
}

int32_t RCL_GetFileInfo(RCL_HANDLE h, const char* path, RCL_MEDIA_INFO* info)
{
    // The handle is only checked; the probe uses nothing of the session and takes none of its
    // locks.
    if (!Find(h))
        return (int32_t)RCL_ERR_PARAM;
    return rcl::ProbeFile(path, info);
}

int32_t RCL_SetSourceSessionInfo(RCL_HANDLE h, int32_t type, RCL_SESSION_INFO* session)
{
    auto s = Find(h);
    if (!s)
        return (int32_t)RCL_ERR_PARAM;
    RCL_MEDIA_INFO info;
    // A header that cannot be read returns before the session is touched, so an earlier source
    // stays.
    const int32_t r = rcl::ReadStreamHeader(type, session, &info);
    if (r)
        return r; // the caller tries the next header
    return s->SetSource(info, session->pHeader);
}

int32_t RCL_GetSourceMediaInfo(RCL_HANDLE h, RCL_MEDIA_INFO* info)
{
    auto s = Find(h);
    return s ? s->GetSource(info) : (int32_t)RCL_ERR_PARAM;
}

int32_t RCL_SetTargetMediaInfo(RCL_HANDLE h, const RCL_MEDIA_INFO* info)
{
    auto s = Find(h);
    // Checked here because SetTarget takes a reference; GetSource and GetProgress check their own
    // pointers.
    if (!s || !info)
        return (int32_t)RCL_ERR_PARAM;
    return s->SetTarget(*info);
}

int32_t RCL_SetFileSwitch(RCL_HANDLE h, int32_t mode, int32_t packageMB)
{
    auto s = Find(h);
    return s ? s->SetFileSwitch(mode, packageMB) : (int32_t)RCL_ERR_PARAM;
}

// A null src is allowed and selects pushed data; dst is checked by the session.
int32_t RCL_Start(RCL_HANDLE h, const char* src, const char* dst)
{
    auto s = Find(h);
    return s ? s->Start(src, dst) : (int32_t)RCL_ERR_PARAM;
}

int32_t RCL_InputSourceData(RCL_HANDLE h, int32_t, const uint8_t* data, int32_t length)
{
    auto s = Find(h);
    if (!s)
        return (int32_t)RCL_ERR_PARAM;
    // Must come before the cast below: a length of -1 would turn into 4294967295.
    if (!data || length <= 0)
        return (int32_t)RCL_ERR_PARAM;
    return s->InputData(data, (uint32_t)length);
}

int32_t RCL_GetProgress(RCL_HANDLE h, float* value)
{
    auto s = Find(h);
    return s ? s->GetProgress(value) : (int32_t)RCL_ERR_PARAM;
}

int32_t RCL_Pause(RCL_HANDLE h, int32_t pause)
{
    auto s = Find(h);
    return s ? s->Pause(pause != 0) : (int32_t)RCL_ERR_PARAM;
}

// The handle stays registered and keeps its source and target, so it can be started again.
int32_t RCL_Stop(RCL_HANDLE h)
{
    auto s = Find(h);
    return s ? s->Stop() : (int32_t)RCL_ERR_PARAM;
}

} // extern "C"
