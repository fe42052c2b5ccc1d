// Server type 2: the RTSP adapter around the publish router, and the RTSP
// publish session.
#include "RtspSession.h"
#include "ShubRtspExHandler.h"
#include "ShubServer.h"

#include <new>

namespace {

SHUB_HandlerFactory* MakeFactory()
{
    SHUB_RtspExHandlerFactory* inner = new (std::nothrow) SHUB_RtspExHandlerFactory;
    if (!inner)
        return nullptr;
    SHUB_RtspHandlerAdapterFactory* f = new (std::nothrow) SHUB_RtspHandlerAdapterFactory(inner);
    if (!f)
        delete inner;
    return f;
}

IPublishSession* MakeSession(int32_t port) { return new (std::nothrow) RtspSession(port); }

struct Registrar {
    Registrar()
    {
        SHUB_ServerTypeMakers m;
        m.makeFactory = MakeFactory;
        m.makeSession = MakeSession;
        SHUB_RegisterServerType(2, m);
    }
};
const Registrar g_registrar;

} // namespace
