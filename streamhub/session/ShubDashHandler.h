#pragma once
// The DASH server's inner HTTP handler: the manifest by publish URL, the
// initialization and media segments by their registered names, all with
// cross-origin headers.
#include "ShubHttpHandler.h"

class SHUB_DashHandler : public SHUB_HttpHandler {
public:
    int32_t Handle(SHUB_HttpRequest* request, SHUB_HttpResponse* response) override;
};

class SHUB_DashHandlerFactory : public SHUB_HttpHandlerFactory {
public:
    SHUB_HttpHandler* CreateHandler() override;
};
