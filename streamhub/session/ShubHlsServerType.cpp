// Server type 0: the HTTP adapter around the HLS handler, and the HLS publish
// session.
#include "HlsSession.h"
#include "ShubHlsHandler.h"
#include "ShubServer.h"

#include <new>

namespace {

SHUB_HandlerFactory* MakeFactory()
{
    SHUB_HlsHandlerFactory* inner = new (std::nothrow) SHUB_HlsHandlerFactory;
    if (!inner)
        return nullptr;
    SHUB_HttpHandlerAdapterFactory* f = new (std::nothrow) SHUB_HttpHandlerAdapterFactory(inner);
    if (!f)
        delete inner;
    return f;
}

IPublishSession* MakeSession(int32_t port)
{
    (void)port;
    return new (std::nothrow) HlsSession;
}

struct Registrar {
    Registrar()
    {
        SHUB_ServerTypeMakers m;
        m.makeFactory = MakeFactory;
        m.makeSession = MakeSession;
        SHUB_RegisterServerType(0, m);
    }
};
const Registrar g_registrar;

} // namespace
