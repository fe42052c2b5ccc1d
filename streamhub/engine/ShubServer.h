#pragma once
// The process-wide server holder and the choice of handler factory and
// publish session by server type. Internal: not part of the library's
// boundary.
#include "IPublishSession.h"
#include "ShubHandler.h"

#include <cstdint>
#include <mutex>

class SHUB_IocpServer;
class SHUB_PublishTable;

// What a server type brings: the engine's handler factory (the adapter around
// the protocol's factory) and its publish session class.
struct SHUB_ServerTypeMakers {
    SHUB_HandlerFactory* (*makeFactory)() = nullptr;
    IPublishSession* (*makeSession)(int32_t port) = nullptr;
};

// Installs the makers of type 0, 2 or 3; false for another type.
bool SHUB_RegisterServerType(int32_t type, const SHUB_ServerTypeMakers& makers);
const SHUB_ServerTypeMakers* SHUB_FindServerType(int32_t type);

struct SHUB_ServerConfig {
    int32_t serverType = 0;
    int32_t port = 0;
    int32_t started = 0;
    SHUB_IocpServer* engine = nullptr;
};

struct SHUB_Server {
    static std::mutex& Mutex();
    static SHUB_ServerConfig* config;
    // Read by the publish-level exports without the server mutex.
    static SHUB_PublishTable* Table();
    static void SetTable(SHUB_PublishTable* t);
    // The engine of the current server, or null; for internal tests.
    static SHUB_IocpServer* Engine();

    // 0x80000001 for an unknown type, 0x80000002 when a factory cannot be made.
    static int32_t CreateHandlerFactory(int32_t type, int32_t port, SHUB_IocpServer** engine);
    static int32_t StartEngine(int32_t workerThreads);
};
