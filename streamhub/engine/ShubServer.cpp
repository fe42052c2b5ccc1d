/*
 * Holds the process-wide server state, and creates and starts the engine for a server type. Makers
 * registered for a type supply the handler factory that CreateHandlerFactory builds an engine
 * around; StartEngine then works on the engine stored in the config. The publish table is an
 * atomic pointer readable without the server mutex, while the config is a plain pointer.
 */
#include "ShubServer.h"

#include "ShubIocpServer.h"
#include "ShubPublishTable.h"

#include <atomic>
#include <new>

namespace {

// Indexed by the type number itself, so type 3 needs four places and place 1 stays empty.
SHUB_ServerTypeMakers g_types[4];
std::mutex g_typesLock;
std::atomic<SHUB_PublishTable*> g_table{nullptr};

bool KnownType(int32_t type) { return type == 0 || type == 2 || type == 3; }

} // namespace

bool SHUB_RegisterServerType(int32_t type, const SHUB_ServerTypeMakers& makers)
{
    if (!KnownType(type))
        return false;
    std::lock_guard<std::mutex> g(g_typesLock);
    g_types[type] = makers;
    return true;
}

// A known type that was not registered gives a non-null result with null makers, so callers test
// the maker as well.
const SHUB_ServerTypeMakers* SHUB_FindServerType(int32_t type)
{
    if (!KnownType(type))
        return nullptr;
    std::lock_guard<std::mutex> g(g_typesLock);
    return &g_types[type];
}

SHUB_ServerConfig* SHUB_Server::config = nullptr;

std::mutex& SHUB_Server::Mutex()
{
    static std::mutex m;
    return m;
}

// Acquire here pairs with release in SetTable, so a reader that sees the pointer also sees the
// constructed table.
SHUB_PublishTable* SHUB_Server::Table() { return g_table.load(std::memory_order_acquire); }
void SHUB_Server::SetTable(SHUB_PublishTable* t) { g_table.store(t, std::memory_order_release); }

SHUB_IocpServer* SHUB_Server::Engine()
{
    std::lock_guard<std::mutex> g(Mutex());
    return config ? config->engine : nullptr;
}

int32_t SHUB_Server::CreateHandlerFactory(int32_t type, int32_t port, SHUB_IocpServer** engine)
{
    const SHUB_ServerTypeMakers* m = SHUB_FindServerType(type);
    if (!m)
        return SHUB_E_TYPE;
    SHUB_HandlerFactory* f = m->makeFactory ? m->makeFactory() : nullptr;
    if (!f)
        return SHUB_E_MEMORY;
    *engine = new (std::nothrow) SHUB_IocpServer(port, f);
    // No engine has taken the factory yet, so it is deleted here.
    if (!*engine) {
        delete f;
        return SHUB_E_MEMORY;
    }
    return 0;
}

// Takes no lock and needs a non-null config. A workerThreads of 0 or less keeps the engine's own
// worker count.
int32_t SHUB_Server::StartEngine(int32_t workerThreads)
{
    SHUB_ServerConfig* c = config;
    if (c->started == 1 || !c->engine || c->engine->Running())
        return SHUB_E_STATE;
    SHUB_IocpServer* e = c->engine;
    e->SetIdleTimeout(60);
    if (workerThreads > 0)
        e->SetWorkerCount(workerThreads);
    e->SetBusyText("HTTP/1.1 500 Sorry, server is busy now!\r\n");
    e->SetQueueLimit(100);
    e->ClearStopRequest();
    SHUB_IocpServer::SetCurrent(e);
    int32_t r = e->Start();
    c->started = 1;
    return r == SHUB_IocpServer::kStartOk ? 0 : SHUB_E_RESOURCE;
}
