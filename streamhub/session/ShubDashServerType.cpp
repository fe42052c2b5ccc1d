// Server type 3: the HTTP adapter around the DASH handler, and the DASH publish
// session.
#include "DashSession.h"
#include "ShubDashHandler.h"
#include "ShubServer.h"

#include <new>

namespace {

SHUB_HandlerFactory* MakeFactory()
{
    SHUB_DashHandlerFactory* inner = new (std::nothrow) SHUB_DashHandlerFactory;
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
    return new (std::nothrow) DashSession;
}

struct Registrar {
    Registrar()
    {
        SHUB_ServerTypeMakers m;
        m.makeFactory = MakeFactory;
        m.makeSession = MakeSession;
        SHUB_RegisterServerType(3, m);
    }
};
const Registrar g_registrar;

} // namespace
