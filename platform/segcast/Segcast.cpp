// The SEGCAST_ functions.
#include "SegcastApi.h"
#include "SegcastServer.h"

using segcast::SegcastPublish;
using segcast::SegcastServer;

namespace {

// The returned reference keeps the publish alive for the whole call, even if another thread
// destroys it meanwhile. No server and an unknown id both give null, which the callers report as
// SEGCAST_E_ARGUMENT.
std::shared_ptr<SegcastPublish> Find(int32_t id)
{
    auto list = SegcastServer::List();
    return list ? list->Get(id) : nullptr;
}

// A server still there at unload goes with the library.
struct Unloader {
    ~Unloader() { SegcastServer::Destroy(); }
} g_unloader;

} // namespace

SEGCAST_API int32_t SEGCAST_Create(int32_t serverType, int32_t port) { return SegcastServer::Create(serverType, port); }

SEGCAST_API int32_t SEGCAST_Start(int32_t workerThreads) { return SegcastServer::Start(workerThreads); }

SEGCAST_API int32_t SEGCAST_CreatePublish(SEGCAST_PUBLISH_INFO* info)
{
    // The server must exist first: without one the result is SEGCAST_E_STATE, even for a null
    // info.
    auto list = SegcastServer::List();
    if (!list)
        return SEGCAST_E_STATE;
    if (!info)
        return SEGCAST_E_NULL;
    std::shared_ptr<SegcastPublish> p;
    int32_t r = SegcastPublish::Make(*info, &p);
    if (r != SEGCAST_OK)
        return r;
    // The list's result goes straight to the caller. If the list does not keep p, the publish ends
    // here and its destructor releases the transform.
    return list->Add(p);
}

SEGCAST_API int32_t SEGCAST_SetMsgCallBack(int32_t publishId, SEGCAST_MsgCallBack callback, void* user)
{
    auto p = Find(publishId);
    return p ? p->SetMsgCallBack(callback, user) : SEGCAST_E_ARGUMENT;
}

SEGCAST_API int32_t SEGCAST_SetPublishParam(int32_t publishId, int32_t paramType, void* block, int32_t length)
{
    auto p = Find(publishId);
    return p ? p->SetParam(paramType, block, length) : SEGCAST_E_ARGUMENT;
}

SEGCAST_API int32_t SEGCAST_StartPublish(int32_t publishId)
{
    auto p = Find(publishId);
    return p ? p->Start() : SEGCAST_E_ARGUMENT;
}

SEGCAST_API int32_t SEGCAST_InputData(int32_t publishId, int32_t dataType, void* data, int32_t length)
{
    auto p = Find(publishId);
    return p ? p->Input(dataType, static_cast<const uint8_t*>(data), length) : SEGCAST_E_ARGUMENT;
}

// The publish stays in the list, so its playlist and last segments can still be fetched, but it
// cannot be started again.
SEGCAST_API int32_t SEGCAST_StopPublish(int32_t publishId)
{
    auto p = Find(publishId);
    return p ? p->Stop() : SEGCAST_E_ARGUMENT;
}

SEGCAST_API int32_t SEGCAST_DestoryPublish(int32_t publishId)
{
    auto list = SegcastServer::List();
    // Taken out of the list before it is stopped, so a second call with the same id gets
    // SEGCAST_E_ARGUMENT.
    auto p = list ? list->Take(publishId) : nullptr;
    if (!p)
        return SEGCAST_E_ARGUMENT;
    // Requests holding it finish with what they have; no new one finds it.
    return p->Stop();
}

SEGCAST_API int32_t SEGCAST_Stop(void) { return SegcastServer::Stop(); }

SEGCAST_API int32_t SEGCAST_Destory(void) { return SegcastServer::Destroy(); }
