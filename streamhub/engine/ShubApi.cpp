// The eleven exports.
#include "ShubApi.h"

#include "ShubIocpServer.h"
#include "ShubPublishTable.h"
#include "ShubServer.h"

#include <new>

namespace {

// Unloading the library tears the server down.
struct Unloader {
    // Runs at library unload or process exit. If no server exists, the call just returns
    // SHUB_E_STATE, which is ignored.
    ~Unloader() { SHUB_Destory(); }
} g_unloader;

} // namespace

SHUB_API int32_t SHUB_Create(int32_t serverType, int32_t port)
{
    std::lock_guard<std::mutex> g(SHUB_Server::Mutex());
    if (SHUB_Server::config)
        return SHUB_E_STATE;
    // The nothrow form turns a failed allocation into an error code, so no exception from it
    // crosses the C interface.
    SHUB_ServerConfig* c = new (std::nothrow) SHUB_ServerConfig;
    if (!c)
        return SHUB_E_MEMORY;
    c->serverType = serverType;
    c->port = port;
    SHUB_PublishTable* t = new (std::nothrow) SHUB_PublishTable(serverType, port);
    if (!t) {
        delete c;
        return SHUB_E_MEMORY;
    }
    // The last step that can fail. The config and table are still local here, so both are freed by
    // hand and a later Create can try again.
    int32_t r = SHUB_Server::CreateHandlerFactory(serverType, port, &c->engine);
    if (r != 0) {
        delete t;
        delete c;
        return r;
    }
    // Set only once everything has succeeded; until then the other calls keep answering
    // SHUB_E_STATE.
    SHUB_Server::config = c;
    SHUB_Server::SetTable(t);
    return 0;
}

SHUB_API int32_t SHUB_Start(int32_t workerThreads)
{
    std::lock_guard<std::mutex> g(SHUB_Server::Mutex());
    if (!SHUB_Server::config)
        return SHUB_E_STATE;
    return SHUB_Server::StartEngine(workerThreads);
}

SHUB_API int32_t SHUB_Stop(void)
{
    std::lock_guard<std::mutex> g(SHUB_Server::Mutex());
    SHUB_ServerConfig* c = SHUB_Server::config;
    if (!c)
        return SHUB_E_STATE;
    // Publishes are stopped before the engine and whether or not it is running, so they stop even
    // when the result is SHUB_E_STATE. The results for single slots are ignored.
    if (SHUB_PublishTable* t = SHUB_Server::Table())
        for (int32_t i = 0; i < SHUB_PublishTable::kSlots; ++i)
            t->StopPublish(i);
    if (c->started == 1 && c->engine && c->engine->Running()) {
        c->engine->RequestStop();
        // A second Stop therefore returns SHUB_E_STATE. The config and table stay until
        // SHUB_Destory.
        c->started = 0;
        return 0;
    }
    return SHUB_E_STATE;
}

SHUB_API int32_t SHUB_Destory(void)
{
    std::lock_guard<std::mutex> g(SHUB_Server::Mutex());
    SHUB_ServerConfig* c = SHUB_Server::config;
    SHUB_PublishTable* t = SHUB_Server::Table();
    if (!c || !t)
        return SHUB_E_STATE;
    // Teardown order matters: publishes first, then the engine, and the table last, since the
    // engine's threads may still use it.
    for (int32_t i = 0; i < SHUB_PublishTable::kSlots; ++i)
        t->DestroyPublish(i);
    // The engine's threads are joined before the table goes.
    delete c->engine;
    delete c;
    // Nulling both lets SHUB_Create succeed again and makes later publish calls return
    // SHUB_E_STATE.
    SHUB_Server::config = nullptr;
    SHUB_Server::SetTable(nullptr);
    delete t;
    return 0;
}

SHUB_API int32_t SHUB_CreatePublish(SHUB_PUBLISH_INFO* info)
{
    SHUB_PublishTable* t = SHUB_Server::Table();
    // Checked before info, so without a server even a null info gives SHUB_E_STATE.
    if (!t)
        return SHUB_E_STATE;
    if (!info)
        return SHUB_E_NULL;
    return t->CreatePublish(info);
}

SHUB_API int32_t SHUB_SetMsgCallBack(int32_t index, SHUB_MsgCallBack cb, void* user)
{
    // Like the publish calls below, this only finds the table and passes the index on as given;
    // the table's result is returned unchanged.
    SHUB_PublishTable* t = SHUB_Server::Table();
    if (!t)
        return SHUB_E_STATE;
    return t->SetMsgCallBack(index, cb, user);
}

SHUB_API int32_t SHUB_SetPublishParam(int32_t index, int32_t paramType, void* block, int32_t len)
{
    SHUB_PublishTable* t = SHUB_Server::Table();
    if (!t)
        return SHUB_E_STATE;
    return t->SetParam(index, paramType, block, len);
}

SHUB_API int32_t SHUB_StartPublish(int32_t index)
{
    SHUB_PublishTable* t = SHUB_Server::Table();
    if (!t)
        return SHUB_E_STATE;
    return t->StartPublish(index);
}

SHUB_API int32_t SHUB_StopPublish(int32_t index)
{
    SHUB_PublishTable* t = SHUB_Server::Table();
    if (!t)
        return SHUB_E_STATE;
    return t->StopPublish(index);
}

SHUB_API int32_t SHUB_InputData(int32_t index, int32_t dataType, void* data, int32_t len)
{
    SHUB_PublishTable* t = SHUB_Server::Table();
    if (!t)
        return SHUB_E_STATE;
    return t->InputData(index, dataType, data, len);
}

SHUB_API int32_t SHUB_DestoryPublish(int32_t index)
{
    SHUB_PublishTable* t = SHUB_Server::Table();
    if (!t)
        return SHUB_E_STATE;
    return t->DestroyPublish(index);
}
