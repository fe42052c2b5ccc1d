// The CLIPLIB_ functions: handles are the sessions' addresses, looked up in
// the table of live ones before use, so a released or made-up handle is
// refused rather than read. A session stays alive while a call on it runs,
// even when its handle is released meanwhile.
#include "Cliplib.h"

#include <map>
#include <memory>
#include <mutex>

#include "ClipSession.h"

namespace {

std::mutex g_mxHandles;
std::map<CLIPLIB_HANDLE, std::shared_ptr<CClipSession>>& Handles()
{
    static auto* handles = new std::map<CLIPLIB_HANDLE, std::shared_ptr<CClipSession>>;
    return *handles;
}

std::shared_ptr<CClipSession> Find(CLIPLIB_HANDLE h)
{
    std::lock_guard<std::mutex> lock(g_mxHandles);
    auto it = Handles().find(h);
    return it == Handles().end() ? nullptr : it->second;
}

} // namespace

CLIPLIB_HANDLE CLIPLIB_CreateHandle(void)
{
    std::shared_ptr<CClipSession> s(CClipSession::Create());
    if (!s)
        return nullptr;
    CLIPLIB_HANDLE h = s.get();
    std::lock_guard<std::mutex> lock(g_mxHandles);
    Handles()[h] = std::move(s);
    return h;
}

int32_t CLIPLIB_DestroyHandle(CLIPLIB_HANDLE hHandle)
{
    std::shared_ptr<CClipSession> s;
    {
        std::lock_guard<std::mutex> lock(g_mxHandles);
        auto it = Handles().find(hHandle);
        if (it == Handles().end())
            return (int32_t)CLIPLIB_ERR_HANDLE;
        s = std::move(it->second);
        Handles().erase(it);
    }
    // A call still running returns soon and frees the session.
    s->Stop();
    return CLIPLIB_OK;
}

int32_t CLIPLIB_ClearMergeList(CLIPLIB_HANDLE hHandle)
{
    std::shared_ptr<CClipSession> s = Find(hHandle);
    return s ? s->ClearMergeList() : (int32_t)CLIPLIB_ERR_HANDLE;
}

int32_t CLIPLIB_AddToMergeList(CLIPLIB_HANDLE hHandle, const char* szPath, int32_t nStartMs, int32_t nEndMs)
{
    std::shared_ptr<CClipSession> s = Find(hHandle);
    return s ? s->AddToMergeList(szPath, nStartMs, nEndMs) : (int32_t)CLIPLIB_ERR_HANDLE;
}

int32_t CLIPLIB_MergeFileInList(CLIPLIB_HANDLE hHandle, const char* szTarget)
{
    std::shared_ptr<CClipSession> s = Find(hHandle);
    return s ? s->MergeFileInList(szTarget) : (int32_t)CLIPLIB_ERR_HANDLE;
}

int32_t CLIPLIB_Clip(CLIPLIB_HANDLE hHandle, const char* szSource, uint32_t nStartMs, uint32_t nEndMs,
                     const char* szTarget)
{
    std::shared_ptr<CClipSession> s = Find(hHandle);
    return s ? s->Clip(szSource, nStartMs, nEndMs, szTarget) : (int32_t)CLIPLIB_ERR_HANDLE;
}

int32_t CLIPLIB_GetPercent(CLIPLIB_HANDLE hHandle, uint32_t* pPercent)
{
    std::shared_ptr<CClipSession> s = Find(hHandle);
    return s ? s->GetPercent(pPercent) : (int32_t)CLIPLIB_ERR_HANDLE;
}

int32_t CLIPLIB_Stop(CLIPLIB_HANDLE hHandle)
{
    std::shared_ptr<CClipSession> s = Find(hHandle);
    return s ? s->Stop() : (int32_t)CLIPLIB_ERR_HANDLE;
}
