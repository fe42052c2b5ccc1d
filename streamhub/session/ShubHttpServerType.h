#pragma once
// An HTTP server type: the HTTP adapter around the type's handler, and its
// publish session. A file that defines one registers it at load time.
#include "ShubServer.h"

#include <cstdint>
#include <new>

template <class HandlerFactory, class Session>
struct SHUB_HttpServerType {
    explicit SHUB_HttpServerType(int32_t type)
    {
        SHUB_ServerTypeMakers m;
        m.makeFactory = MakeFactory;
        m.makeSession = MakeSession;
        SHUB_RegisterServerType(type, m);
    }

    static SHUB_HandlerFactory* MakeFactory()
    {
        HandlerFactory* inner = new (std::nothrow) HandlerFactory;
        if (!inner)
            return nullptr;
        SHUB_HttpHandlerAdapterFactory* f = new (std::nothrow) SHUB_HttpHandlerAdapterFactory(inner);
        if (!f)
            delete inner;
        return f;
    }

    static IPublishSession* MakeSession(int32_t port)
    {
        (void)port;
        return new (std::nothrow) Session;
    }
};
