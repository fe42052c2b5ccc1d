// Server type 3: the HTTP adapter around the DASH handler, and the DASH publish
// session.
#include "DashSession.h"
#include "ShubDashHandler.h"
#include "ShubHttpServerType.h"

namespace {
const SHUB_HttpServerType<SHUB_DashHandlerFactory, DashSession> g_registrar(3);
} // namespace
