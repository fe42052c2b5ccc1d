/*
 * Runs the server as a State behind a static pointer: Create builds the list, the handler
 * factories and the engine, Start sets the engine's limits and starts it, Stop ends the publishes
 * and asks the engine to stop, and Destroy takes it all down. One mutex serializes these calls.
 * The list is also kept in a holder with a short lock of its own, so List does not wait for a
 * server call in progress.
 */
#include "SegcastServer.h"

#include <atomic>
#include <new>

#include "SegcastHttpHandler.h"
#include "ShubIocpServer.h"

namespace segcast {

namespace {

// Never destroyed: the library's unload destroys the server after the
// file's other objects are gone.
struct ListHolder {
    std::mutex mx;
    std::shared_ptr<SegcastPublishList> list;
};
ListHolder& Holder()
{
    static ListHolder* h = new ListHolder;
    return *h;
}

void SetList(const std::shared_ptr<SegcastPublishList>& l)
{
    std::lock_guard<std::mutex> g(Holder().mx);
    Holder().list = l;
}

} // namespace

std::mutex& SegcastServer::Mutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

SegcastServer::State*& SegcastServer::Current()
{
    static State* s = nullptr;
    return s;
}

std::shared_ptr<SegcastPublishList> SegcastServer::List()
{
    std::lock_guard<std::mutex> g(Holder().mx);
    return Holder().list;
}

int32_t SegcastServer::BoundPort()
{
    std::lock_guard<std::mutex> g(Mutex());
    State* s = Current();
    return s && s->engine ? s->engine->BoundPort() : 0;
}

int32_t SegcastServer::Create(int32_t serverType, int32_t port)
{
    if (serverType != SEGCAST_SERVER_HLS)
        return SEGCAST_E_ARGUMENT;
    if (port < 0 || port > 65535)
        return SEGCAST_E_ARGUMENT;
    std::lock_guard<std::mutex> g(Mutex());
    if (Current())
        return SEGCAST_E_STATE;
    std::unique_ptr<State> s(new (std::nothrow) State);
    if (!s)
        return SEGCAST_E_MEMORY;
    try {
        s->list = std::make_shared<SegcastPublishList>();
    } catch (const std::bad_alloc&) {
        return SEGCAST_E_MEMORY;
    }
    SegcastHttpHandlerFactory* inner = new (std::nothrow) SegcastHttpHandlerFactory(s->list);
    if (!inner)
        return SEGCAST_E_MEMORY;
    // From here each factory is handed to the next object out, so a failure deletes by hand only
    // the outermost one made so far; the State goes with its unique_ptr.
    SHUB_HttpHandlerAdapterFactory* f = new (std::nothrow) SHUB_HttpHandlerAdapterFactory(inner);
    if (!f) {
        delete inner;
        return SEGCAST_E_MEMORY;
    }
    s->engine = new (std::nothrow) SHUB_IocpServer(port, f);
    if (!s->engine) {
        delete f;
        return SEGCAST_E_MEMORY;
    }
    // Set only once nothing can fail any more, so List does not hand out the list of a half-built
    // server.
    SetList(s->list);
    Current() = s.release();
    return SEGCAST_OK;
}

int32_t SegcastServer::Start(int32_t workers)
{
    std::lock_guard<std::mutex> g(Mutex());
    State* s = Current();
    if (!s || s->started || s->engine->Running())
        return SEGCAST_E_STATE;
    SHUB_IocpServer* e = s->engine;
    e->SetIdleTimeout(kIdleTimeout);
    if (workers > 0)
        e->SetWorkerCount(workers);
    e->SetBusyText("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    e->SetQueueLimit(kQueueLimit);
    // Clears what an earlier Stop requested before the engine starts again.
    e->ClearStopRequest();
    int32_t r = e->Start();
    // As Streamhub's: a failed start leaves the server made but not startable.
    s->started = true;
    return r == SHUB_IocpServer::kStartOk ? SEGCAST_OK : SEGCAST_E_RESOURCE;
}

int32_t SegcastServer::Stop()
{
    std::lock_guard<std::mutex> g(Mutex());
    State* s = Current();
    if (!s)
        return SEGCAST_E_STATE;
    // Comes before the engine's state is looked at, so the publishes end even when the call then
    // returns SEGCAST_E_STATE.
    for (const auto& p : s->list->All())
        p->Stop();
    if (s->started && s->engine->Running()) {
        s->engine->RequestStop();
        // RequestStop only asks: until Running turns false, Start is still refused.
        s->started = false;
        return SEGCAST_OK;
    }
    return SEGCAST_E_STATE;
}

int32_t SegcastServer::Destroy()
{
    std::lock_guard<std::mutex> g(Mutex());
    State* s = Current();
    if (!s)
        return SEGCAST_E_STATE;
    SetList(nullptr);
    // The engine's threads are joined first: no request runs after this.
    delete s->engine;
    // Callers may still hold the list or a publish, so the list is emptied and each publish
    // stopped here instead of leaving that to the last pointer.
    for (const auto& p : s->list->TakeAll())
        p->Stop();
    delete s;
    Current() = nullptr;
    return SEGCAST_OK;
}

} // namespace segcast
