// Server type 0: the HTTP adapter around the HLS handler, and the HLS publish
// session.
#include "HlsSession.h"
#include "ShubHlsHandler.h"
#include "ShubHttpServerType.h"

namespace {
const SHUB_HttpServerType<SHUB_HlsHandlerFactory, HlsSession> g_registrar(0);
} // namespace
