#pragma once
// The HLS server's inner HTTP handler: playlists by publish URL, segments by
// their registered names.
#include "ShubHttpHandler.h"

class SHUB_HlsHandler : public SHUB_HttpHandler {
public:
    int32_t Handle(SHUB_HttpRequest* request, SHUB_HttpResponse* response) override;
};

class SHUB_HlsHandlerFactory : public SHUB_HttpHandlerFactory {
public:
    SHUB_HttpHandler* CreateHandler() override;
};
